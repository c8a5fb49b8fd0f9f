// The push payload reader and the commands it makes.
#include "shell/PushCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// The hook functions below write each call with its arguments as one line. Comparing the list
// therefore checks which hooks ran, in what order and with what values.
std::vector<std::string> calls;

// Guards against a null data pointer, which an empty string may have.
std::string text(const Qe::String& s) { return std::string(s.data() ? s.data() : "", s.length()); }

void onTableReleased(const Qe::String& id, int table, int dialog, const Qe::String& key, const Qe::String& unique) {
    calls.push_back("TableReleased(" + text(id) + "," + std::to_string(table) + "," + std::to_string(dialog) + "," +
                    text(key) + "," + text(unique) + ")");
}
void onOpenURL(const Qe::String& id, const Qe::String& key, const Qe::String& unique) {
    calls.push_back("OpenURL(" + text(id) + "," + text(key) + "," + text(unique) + ")");
}
void onInform(const Qe::String& id, const Qe::String& key) {
    calls.push_back("Inform(" + text(id) + "," + text(key) + ")");
}
// The loop writes the slots as they arrive, empty ones included. Two names thus give "K,a,b,,",
// which shows that the two unused slots are passed on as empty strings.
void onMulti(const Qe::String& id, const Qe::String& key, const Qe::EmbeddedArray<Qe::String, 4>& names) {
    std::string c = "MultiTableReleased(" + text(id) + "," + text(key);
    for (const Qe::String& n : names) c += "," + text(n);
    calls.push_back(c + ")");
}
void onSkillz(const Qe::String& id) { calls.push_back("StartSkillzGame(" + text(id) + ")"); }
void onStart(bool launched) { calls.push_back(std::string("SetStartWithNotification(") + (launched ? "1" : "0") + ")"); }

// Every hook is given a recording function, so an unexpected call shows up as well as a missing
// one. The hooks are global: TearDown clears them, because a second add in the next test could
// make one command record two lines.
class PushCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        pushHooks.TableReleased.add(HookRank::Default, &onTableReleased);
        pushHooks.OpenURL.add(HookRank::Default, &onOpenURL);
        pushHooks.Inform.add(HookRank::Default, &onInform);
        pushHooks.MultiTableReleased.add(HookRank::Default, &onMulti);
        pushHooks.StartSkillzGame.add(HookRank::Default, &onSkillz);
        pushHooks.SetStartWithNotification.add(HookRank::Default, &onStart);
    }
    void TearDown() override {
        pushHooks.TableReleased.clear();
        pushHooks.OpenURL.clear();
        pushHooks.Inform.clear();
        pushHooks.MultiTableReleased.clear();
        pushHooks.StartSkillzGame.clear();
        pushHooks.SetStartWithNotification.clear();
    }

    // Passes the bytes with their length, so the exact size of a payload counts. The launch flag
    // defaults to false; the test for the accepted commands sets it.
    static bool push(const std::string& payload, bool launched = false) {
        return ProcessPushNotification(payload.data(), static_cast<int>(payload.size()), launched);
    }
};

// The id comes from "i" and the rest from the fields of "p", whichever key stands first. For
// example, "NewTableReleasedCommand;12;-2;NEW;u1" with "i" as "7" gives
// TableReleased(7,12,-2,NEW,u1): the table must be at least 1, but the dialog may be negative. The
// command name ignores case, and InformCommand does without "i", passing an empty id.
TEST_F(PushCommandsTest, EachCommandMakesOneCallThenTellsTheLaunch) {
    const struct {
        const char* payload;
        // The lines expected for this payload; inside the loop, the plain name still means the
        // recorded list.
        std::vector<std::string> calls;
    } cases[] = {
        {R"({"aps":{"p":"InformCommand;WELCOME","i":"3"}})", {"Inform(3,WELCOME)", "SetStartWithNotification(1)"}},
        {R"({"aps":{"p":"informcommand;A"}})", {"Inform(,A)", "SetStartWithNotification(1)"}},
        {R"({"aps":{"i":"7","p":"NewTableReleasedCommand;12;-2;NEW;u1"}})",
         {"TableReleased(7,12,-2,NEW,u1)", "SetStartWithNotification(1)"}},
        {R"({"aps":{"p":"OpenURLCommand;KEY;entry","i":"1"}})", {"OpenURL(1,KEY,entry)", "SetStartWithNotification(1)"}},
        {R"({"aps":{"p":"MultiTableReleasedCommand;K;a;b","i":"2"}})",
         {"MultiTableReleased(2,K,a,b,,)", "SetStartWithNotification(1)"}},
        {R"({"aps":{"p":"StartSkillzGameCommand","i":"9"}})", {"StartSkillzGame(9)", "SetStartWithNotification(1)"}},
        // A notification as the push service sends it: numbers, true/false,
        // null and arrays beside the command are read and dropped.
        {R"({"aps":{"alert":{"title":"New","loc-args":["a",2]},"badge":1,"sound":"default",)"
         R"("content-available":true,"mutable-content":0,"p":"InformCommand;NEW","i":"5"},)"
         R"("sent":1.5e3,"tags":[],"extra":null,"flags":[[true,false],{"n":-7}]})",
         {"Inform(5,NEW)", "SetStartWithNotification(1)"}},
        // Other keys and nested objects are read and dropped; escapes decode.
        {"{ \"x\" : {\"y\":{\"z\":\"1\"}}, \"aps\" : { \"p\" : \"InformCommand;caf\\u00e9\\n\", \"i\" : \"\\\"q\\\"\" } }",
         {"Inform(\"q\",caf\xc3\xa9\n)", "SetStartWithNotification(1)"}},
    };
    for (const auto& c : cases) {
        // Cleared per case, so the lines of one payload do not count for the next.
        calls.clear();
        EXPECT_TRUE(push(c.payload, true)) << c.payload;
        // The launch line stands last in each expected list, so the command's hook must run before
        // SetStartWithNotification.
        EXPECT_EQ(calls, c.calls) << c.payload;
    }
}

// Nothing may be called before the whole payload has been read and checked. Many of these cases
// hold a good InformCommand and go wrong only later, for example in the text after the last brace.
// Acting on the command at once would make a call for a payload that is then refused.
TEST_F(PushCommandsTest, UnknownMalformedOrOutOfRangeMakesNoCall) {
    // Depth counts the outermost object as 1. In the case with "a", "b", "c" and "d", the object
    // under "d" is the fifth level. Four nested arrays under "a" reach the fifth level in the same
    // way.
    const char* cases[] = {
        R"({"aps":{"p":"T;12","i":"1"}})",                                 // unknown command
        R"({"aps":{"p":"NewTableReleasedCommand;0;1;K;U","i":"1"}})",      // table id below 1
        R"({"aps":{"p":"NewTableReleasedCommand;-5;1;K;U","i":"1"}})",
        R"({"aps":{"p":"NewTableReleasedCommand;12;1;K;U"}})",             // no "i"
        R"({"aps":{"p":"NewTableReleasedCommand;99999999999;1;K;U","i":"1"}})",  // too large
        R"({"aps":{"p":"NewTableReleasedCommand;1x;1;K;U","i":"1"}})",
        R"({"aps":{"p":"NewTableReleasedCommand;3;1;K","i":"1"}})",        // four fields
        R"({"aps":{"p":"InformCommand","i":"1"}})",                        // one field
        R"({"aps":{"p":"InformCommand;A;B","i":"1"}})",                    // three fields
        R"({"aps":{"p":"OpenURLCommand;http://x","i":"1"}})",
        R"({"aps":{"p":"MultiTableReleasedCommand","i":"1"}})",
        R"({"aps":{"p":";;;;;;;;;;;;;;;;;;;;","i":"1"}})",                 // too many fields
        R"({"aps":{"i":"1"}})",                                            // no command
        R"({"x":{"aps":{"p":"InformCommand;A","i":"1"}}})",                // "aps" inside another object
        R"({"x":[{"aps":{"p":"InformCommand;A","i":"1"}}]})",              // ... or an array
        R"({"aps":{"x":{"aps":{"p":"InformCommand;A","i":"1"}}}})",        // ... or "aps" itself
        R"({"aps":{"p":7,"i":"1"}})",                                      // a number
        R"({"aps":{"p":["InformCommand;A"]}})",                            // an array
        R"({"aps":{"p":"InformCommand;A","p":"InformCommand;B"}})",        // duplicate key
        R"({"aps":{"p":"InformCommand;A"})",                               // not closed
        R"({"aps":{"p":"InformCommand;A"}} x)",                            // trailing text
        R"({"a":{"b":{"c":{"d":{}}}},"aps":{"p":"InformCommand;A"}})",    // five deep
        "{\"aps\":{\"p\":\"InformCommand;A\x01\"}}",                       // control character
        R"({"aps":{"p":"InformCommand;\ud800"}})",                         // lone surrogate
        R"({"aps":{"p":"InformCommand;\u0000"}})",
        R"({"aps":{"p":"InformCommand;A","i":"1\u0000"}})",
        R"({"x":[{"k":1,"k":2}],"aps":{"p":"InformCommand;A"}})",          // duplicate key in an array's object
        R"({"a":[[[[]]]],"aps":{"p":"InformCommand;A"}})",                 // arrays count in the depth
        R"({"aps":{"p":"InformCommand;A","n":01}})",                       // not JSON numbers
        R"({"aps":{"p":"InformCommand;A","n":1e999}})",
        R"({"aps":{"p":"InformCommand;A","b":True}})",
        R"({"aps":{"p":"InformCommand;A","l":[1,]}})",
        "{\"aps\":{\"p\":\"InformCommand;\xff\"}}",                         // not UTF-8
        R"(["aps",{"p":"InformCommand;A"}])",                              // not an object
        "7",
        R"("aps")",
        "",
    };
    for (const char* c : cases) {
        calls.clear();
        EXPECT_FALSE(push(c)) << c;
        // The launch hook must stay silent too: a refused payload makes no call of any kind.
        EXPECT_TRUE(calls.empty()) << c;
    }
}

TEST_F(PushCommandsTest, PayloadsAreBoundedTo4096Bytes) {
    std::string padding(4096, ' ');
    // The command takes 31 bytes, so 4065 spaces are added to reach 4096. Spaces after the closing
    // brace are valid, which leaves the size as the only difference between the two payloads.
    std::string payload = R"({"aps":{"p":"InformCommand;A"}})";
    std::string fits = payload + padding.substr(0, 4096 - payload.size());
    ASSERT_EQ(fits.size(), 4096u);
    EXPECT_TRUE(push(fits));
    // The accepted payload has left its lines in the list; they must go before the check that the
    // refused one adds none.
    calls.clear();
    // One space more makes 4097 bytes, and the whole payload is refused although the command lies
    // within the first 4096.
    EXPECT_FALSE(push(fits + " "));
    EXPECT_TRUE(calls.empty());
    // Four levels of objects and arrays are allowed.
    EXPECT_TRUE(push(R"({"a":{"b":{"c":{}}},"aps":{"p":"InformCommand;A"}})"));
    // Two arrays and an object inside the outermost object make four levels, the deepest that is
    // accepted. The other case reaches four with objects alone, so both kinds count alike.
    EXPECT_TRUE(push(R"({"a":[[{"d":1}]],"aps":{"p":"InformCommand;A"}})"));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
