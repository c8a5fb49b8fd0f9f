/*
 * Runs the description compiler on files in a temporary folder and checks its exit codes,
 * messages, output names and output bytes. Compiled files are parsed by the engine again, so the
 * tests cover what the binary means as well as its header. A small logic type is registered at
 * program start, because compiler and engine look types up by name. The fixture's helpers write
 * the input, build the argument list and read the output back.
 */
#include "tslc/Tslc.h"

#include "CTessel/Common/TSDescription.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSValueProvider.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// A logic type of the tool's tests: "level" (int) and "next" (a reference).
class TslcLamp : public TSTarget {
public:
    // Fills the description while done is false. This function never sets done itself; it hands
    // out the address through m_Initialized. The description and the two providers are static
    // because their addresses stay in use after the call.
    static TSTargetDesc* GetDescStatic() {
        static bool done = false;
        static TSTargetDesc desc;
        if (!done) {
            static TSIntPVP level;
            static TSObjectPVP<TSTarget*> next;
            desc.CopyFrom(TSTarget::GetDescStatic());
            desc.m_Name = "TslcLamp";
            desc.m_Create = &TSTarget::CreateInstance<TslcLamp>;
            desc.AddProperty("level", TSBindSetter<&TslcLamp::SetLevel>(), TSBindGetter<&TslcLamp::m_Level>(), &level, 2);
            desc.AddProperty("next", TSBindSetter<&TslcLamp::SetNext>(), TSBindGetter<&TslcLamp::m_Next>(), &next, 0);
            desc.m_Initialized = &done;
            TSTarget::RegisterTarget(&desc);
        }
        return &desc;
    }
    void SetLevel(const s32& v) { m_Level = v; }
    void SetNext(TSTarget* const& v) { m_Next = v; }

    s32 m_Level = 0;
    TSTarget* m_Next = nullptr;
};

// Runs during static initialisation, before any test, so the type is known when the first
// description is compiled.
const bool registered = TSTypeInitializer::Get().Add(&TslcLamp::GetDescStatic);

class TslcTool : public ::testing::Test {
protected:

    // Returns the full path. The temporary stream closes within its statement, so the file can be
    // read at once.
    std::string Write(const char* name, const std::string& text) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The program name goes in before any pointer is taken, since inserting may move the strings
    // and leave earlier pointers dangling.
    static int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "tslc");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        return Tslc::Run(int(argv.size()), argv.data());
    }

    // The folder must be declared before dir, which is initialised from it; members are
    // initialised in the order of declaration.
    QeTest::TempFolder scratch{"tslc_test"};
    std::filesystem::path dir = scratch.path();
};

TEST_F(TslcTool, CompilesAFileThatTheEngineReads) {
    ASSERT_TRUE(registered);
    const std::string input = Write("skeleton_00.py", "ID = \"T\"\nx = TslcLamp()\ny = TslcLamp()\n"
                                                      "x.level = 4\nx.next = y\n");
    ASSERT_EQ(Run({input}), Tslc::kOk);
    const std::string bin = Read((dir / "skeleton_00.bts").string());
    ASSERT_GE(bin.size(), 8u);
    // The header is the four letters, a 1 and three zero bytes. The length is given because the
    // zeros would otherwise end the string.
    EXPECT_EQ(bin.substr(0, 8), std::string("TSLB\x01\x00\x00\x00", 8));

    TSEngine engine(16);
    Qe::MemoryInputStream in(bin.data(), int(bin.size()));
    ASSERT_TRUE(engine.ParseBin(in, true));
    auto* x = static_cast<TslcLamp*>(engine.FindObjectByShortID("x"));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->m_Level, 4);
    EXPECT_EQ(x->m_Next, engine.FindObjectByShortID("y"));

    // A debug build goes to .dbts with its flag set; -o names the file.
    ASSERT_EQ(Run({"--debug", input}), Tslc::kOk);
    // Byte 6 of the header is the debug flag: 1 here, 0 in the plain build checked above.
    EXPECT_EQ(Read((dir / "skeleton_00.dbts").string())[6], 1);
    const std::string named = (dir / "skeleton.bts").string();
    ASSERT_EQ(Run({"-o", named, input}), Tslc::kOk);
    // The same input compiled to another name gives the same bytes, so the output does not depend
    // on its own name.
    EXPECT_EQ(Read(named), bin);
}

// The logic object classes are linked in: a description of each value type
// compiles, and the binary form builds the same engine as the text.
TEST_F(TslcTool, KnowsTheLogicObjectTypes) {
    const char* data = std::getenv("QE_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const std::string input = std::string(data) + "/logic/value_objects.py";
    const std::string text = Read(input);
    // Makes sure the data file was read and still holds these types; an unreadable file gives an
    // empty string.
    ASSERT_NE(text.find("= Timer()"), std::string::npos);
    ASSERT_NE(text.find("= IntRangedNumber()"), std::string::npos);
    const std::string output = (dir / "value_objects.bts").string();
    ASSERT_EQ(Run({"-o", output, input}), Tslc::kOk);
    const std::string bin = Read(output);

    auto stateOf = [](TSEngine& engine) {
        engine.PreInitialize();
        engine.Initialize();
        engine.PostInitialize();
        std::vector<u8> buffer(1 << 16);
        DataBufferIOHandler handler(buffer.data(), int(buffer.size()));
        engine.Save(handler, true);
        buffer.resize(size_t(handler.GetPosition()));
        return buffer;
    };
    TSEngine fromText(64);
    Qe::MemoryInputStream textIn(text.data(), int(text.size()));
    ASSERT_TRUE(fromText.ParseTxt(textIn, true));
    TSEngine fromBinary(64);
    Qe::MemoryInputStream binIn(bin.data(), int(bin.size()));
    ASSERT_TRUE(fromBinary.ParseBin(binIn, true));
    EXPECT_EQ(fromBinary.GetObjectCount(), fromText.GetObjectCount());
    // A lower bound, so that two nearly empty engines cannot pass by being equal.
    EXPECT_GE(fromText.GetObjectCount(), 53);
    EXPECT_EQ(stateOf(fromBinary), stateOf(fromText));
    EXPECT_EQ(fromBinary.GetConnectorCount(), fromText.GetConnectorCount());
}

TEST_F(TslcTool, ErrorsWriteNothingAndKeepAnEarlierOutput) {
    const std::string input = Write("bad.py", "x = TslcLamp()\nx.colour = 3\n");
    const std::string output = Write("bad.bts", "earlier");
    std::string messages;
    EXPECT_EQ(Tslc::CompileFile(input, output, false, messages), Tslc::kDescriptionErrors);
    EXPECT_NE(messages.find(input + ":2: error: "), std::string::npos) << messages;
    EXPECT_EQ(Read(output), "earlier");
    EXPECT_FALSE(std::filesystem::exists(output + ".tmp"));
}

// In order: no input, an unknown option, two inputs, -o without a name, a missing input and an
// output folder that does not exist. Help alone succeeds although it has no input.
TEST_F(TslcTool, UsageAndFileErrors) {
    const std::string input = Write("ok.py", "x = TslcLamp()\n");
    EXPECT_EQ(Run({}), Tslc::kUsageOrFileError);
    EXPECT_EQ(Run({"--nonsense", input}), Tslc::kUsageOrFileError);
    EXPECT_EQ(Run({input, input}), Tslc::kUsageOrFileError);
    EXPECT_EQ(Run({input, "-o"}), Tslc::kUsageOrFileError);
    EXPECT_EQ(Run({(dir / "missing.py").string()}), Tslc::kUsageOrFileError);
    EXPECT_EQ(Run({"-o", (dir / "no" / "such" / "dir.bts").string(), input}), Tslc::kUsageOrFileError);
    EXPECT_EQ(Run({"--help"}), Tslc::kOk);
}

// The extension is looked for only behind the last slash, so the dot in "dir.v2" does not count,
// and a leading dot belongs to the name: ".hidden" becomes ".hidden.bts".
TEST(TslcNames, DefaultOutputName) {
    const struct {
        const char* input;
        bool debug;
        const char* output;
    } cases[] = {
        {"skeleton_00.py", false, "skeleton_00.bts"},
        {"tables/a/skeleton_00.py", true, "tables/a/skeleton_00.dbts"},
        {"noextension", false, "noextension.bts"},
        {"dir.v2/file", false, "dir.v2/file.bts"},
        {"dir/.hidden", false, "dir/.hidden.bts"},
    };
    for (const auto& c : cases) EXPECT_EQ(Tslc::DefaultOutputName(c.input, c.debug), c.output) << c.input;
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
