/*
 * Follows a sample section type from registration through creation with defaults to loading and
 * saving its properties. A static initialiser queues the type's set-up, and the first use of the
 * registry runs it. The serializer tests then feed text of the form name:Type = { key = "value" }
 * and look the sections up by name. Broken or unknown parts of that text are expected to be
 * skipped without losing the rest.
 */
#include "Process/PlatformLib/Section.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

namespace {
// A string view without data may hold a null pointer, which is swapped for an empty literal before
// std::string sees it.
std::string str(Qe::PureString s) { return std::string(s.data() ? s.data() : "", s.length()); }

// A property whose text must be a whole number, to show a failing parse.
class CountProperty : public BasicProperty<s32> {
public:
    using BasicProperty<s32>::BasicProperty;
    Qe::String ToString(const s32& value) const override { return Qe::String(std::to_string(value).c_str()); }
    bool ParseValue(Qe::PureString text, s32& value) const override {
        // Leaves the value as it was and reports failure, which is what makes the serializer stop
        // loading the section.
        if (!text.isS32()) return false;
        value = text.asS32();
        return true;
    }
};

// The sample type used throughout: one text, one flag and one number, each tied to a property in
// the shared description.
class ClockSection : public Section {
public:
    // Reset has to run in this constructor's body. The member initialisers below run after the
    // base constructor, so defaults applied there would be overwritten with false and 0.
    ClockSection(SectionDesc* desc, Qe::PureString name) : Section(desc, name) { Reset(); }

    static RCOReference<Section> Make(SectionDesc* desc, Qe::PureString name) {
        return RCOReference<Section>(new ClockSection(desc, name));
    }
    static SectionDesc& Desc() {
        // A local static is built on first call, so the set-up can use it during static
        // initialisation whatever the order of the source files.
        static SectionDesc desc;
        return desc;
    }
    static bool registered;
    static void Setup() {
        SectionDesc& desc = Desc();
        // Copying the base description comes first, so that the fields set below are not
        // overwritten by it.
        desc.CopyFrom(Section::GetDescStatic());
        desc.initialized = &registered;
        desc.typeName = Qe::String("Clock");
        desc.create = &Make;
        // The order of these three calls fixes the property indices: server 0, enabled 1, retries
        // 2. Later tests rely on it, both for the index look-up and for the saved text.
        desc.AddProperty<ClockSection, &ClockSection::server>(new StringProperty("server", "default.host"));
        desc.AddProperty<ClockSection, &ClockSection::enabled>(new BoolProperty("enabled", true));
        desc.AddProperty<ClockSection, &ClockSection::retries>(new CountProperty("retries", 3));
        Section::RegisterSection(&desc);
    }

    Qe::String server;
    // The initial values here and below differ from the property defaults, true and 3, so a test
    // can tell whether the defaults were applied.
    bool enabled = false;
    s32 retries = 0;
};
bool ClockSection::registered = false;

// Registered by a static initialiser, as section types are.
const bool g_Queued = Section::QueueRegistration(&ClockSection::Setup);

// The cast is unchecked, so it may be used only on sections known to be of the Clock type.
ClockSection* AsClock(const RCOReference<Section>& s) { return static_cast<ClockSection*>(s.Get()); }

bool LoadText(Serializer& serializer, const std::string& text) {
    RCOReference<DataBuffer> data = DataBuffer::Copy(text.data(), static_cast<int>(text.size()));
    ReadBuffer reader(data);
    return serializer.LoadFromConfigMemory(reader);
}
} // namespace

TEST(Section, ParseNameSplitsAtTheFirstColon) {
    struct Case {
        const char* text;
        const char* first;
        const char* second;
    };
    // Only the first colon divides, so "a:b:c" gives "a" and "b:c"; without a colon the second
    // part is empty.
    const Case cases[] = {{"clock:GameServerTime", "clock", "GameServerTime"}, {"plain", "plain", ""}, {"a:b:c", "a", "b:c"}};
    for (const Case& c : cases) {
        Qe::String first, second;
        Section::ParseName(c.text, first, second);
        EXPECT_EQ(str(first), c.first);
        EXPECT_EQ(str(second), c.second);
    }
}

TEST(Section, TypesRegisterOnFirstUseOfTheRegistry) {
    EXPECT_TRUE(g_Queued);
    // This look-up has to come before the check of the registered flag, since using the registry
    // is what runs the queued set-up.
    EXPECT_NE(Section::GetRegistry().Get("Clock"), nullptr);
    EXPECT_TRUE(ClockSection::registered);
    EXPECT_EQ(Section::GetRegistry().Get("Nope"), nullptr);
    RCOReference<Section> made = Section::Create("Clock", "c");
    ASSERT_TRUE(made);
    EXPECT_EQ(str(AsClock(made)->server), "default.host"); // defaults applied
    EXPECT_TRUE(AsClock(made)->enabled);
    EXPECT_EQ(made->FindProperty("retries"), 2);
    EXPECT_EQ(made->FindProperty("missing"), -1);
    EXPECT_TRUE(Section::Create("Nope", "c").IsNull());
}

TEST(Section, BoolTextIsTrueOnlyForTrueInAnyCase) {
    BoolProperty p("b");
    struct Case {
        const char* text;
        bool value;
    };
    for (const Case c : {Case{"true", true}, Case{"TRUE", true}, Case{"TrUe", true}, Case{"1", false},
                         Case{"yes", false}, Case{"truex", false}, Case{"", false}}) {
        // Starts as the opposite of the expected value, so a parse that leaves it alone fails.
        // Text other than "true" counts as a successful parse of false, not as an error.
        bool value = !c.value;
        EXPECT_TRUE(p.ParseValue(c.text, value));
        EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_EQ(str(p.ToString(true)), "true");
}

TEST(Serializer, LoadsKnownSectionsAndSkipsTheRest) {
    Serializer serializer;
    ASSERT_TRUE(LoadText(serializer,
                         "a:Clock = { server = \"time.one\" enabled = \"FALSE\" unknown = \"x\" retries = \"7\" }\n"
                         "b:Unregistered = { server = \"x\" }\n"
                         "c = { server = \"no type\" }\n"
                         "d:Clock = { server = \"time.two\" }\n"));
    // Just a and d count: the type of b is not registered and c names no type. Inside a, the
    // unknown key is passed over and the retries after it still load.
    EXPECT_EQ(serializer.GetSectionCount(), 2);
    ClockSection* a = AsClock(serializer.GetSection("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(str(a->server), "time.one");
    EXPECT_FALSE(a->enabled);
    EXPECT_EQ(a->retries, 7);
    EXPECT_EQ(str(AsClock(serializer.GetSection("d"))->server), "time.two");
    EXPECT_TRUE(serializer.GetSection("b").IsNull());
}

TEST(Serializer, LoadingAgainUpdatesTheSameSections) {
    Serializer serializer;
    LoadText(serializer, "a:Clock = { retries = \"1\" }");
    Section* first = serializer.GetSection("a").Get();
    LoadText(serializer, "a:Clock = { retries = \"2\" }");
    // The address must stay the same, so a pointer to a section remains good when its text is
    // loaded again.
    EXPECT_EQ(serializer.GetSection("a").Get(), first);
    EXPECT_EQ(serializer.GetSectionCount(), 1);
    EXPECT_EQ(AsClock(serializer.GetSection("a"))->retries, 2);
}

TEST(Serializer, AFailingPropertyStopsItsSectionOnly) {
    Serializer serializer;
    // Properties are applied in the order of the text. In the description enabled comes before
    // retries, yet here it keeps its default of true because the bad number stands ahead of it.
    LoadText(serializer, "a:Clock = { server = \"s1\" retries = \"many\" enabled = \"false\" }\n"
                         "b:Clock = { server = \"s2\" }");
    ClockSection* a = AsClock(serializer.GetSection("a"));
    EXPECT_EQ(str(a->server), "s1");
    EXPECT_TRUE(a->enabled); // not reached
    EXPECT_EQ(str(AsClock(serializer.GetSection("b"))->server), "s2");
}

TEST(Serializer, ASectionOfTheSameNameButAnotherTypeIsSkipped) {
    Serializer serializer;
    LoadText(serializer, "a:Clock = { retries = \"1\" }");
    LoadText(serializer, "a:Other = { retries = \"5\" }");
    EXPECT_EQ(AsClock(serializer.GetSection("a"))->retries, 1);
}

TEST(Serializer, PropertiesWriteTextAndBytes) {
    RCOReference<Section> s = Section::Create("Clock", "w");
    ClockSection* clock = AsClock(s);
    clock->server = Qe::String("host");
    ConfigFile file;
    SectionDesc* desc = s->GetDesc();
    for (int i = 0; i < desc->properties.count; ++i) {
        PropertyBase* p = desc->properties.items[i];
        // The getter turns the section pointer into a pointer to the field, so the loop can save
        // any property without knowing its type.
        p->SaveToConfig(file, p->name, p->getter._Call(clock));
    }
    RCOReference<WriteBuffer> out = file.GetOutput();
    EXPECT_EQ(std::string(out->GetData(), out->GetLength()),
              "server = \"host\"\nenabled = \"true\"\nretries = \"3\"\n");

    RCOReference<WriteBuffer> bytes(new WriteBuffer(0));
    PropertyBase* server = desc->properties.items[0];
    // The four characters of "host" take 5 bytes, one more than the text itself.
    EXPECT_EQ(server->GetSize(&clock->server), 5);
    server->Write(bytes, &clock->server);
    ReadBuffer reader(bytes);
    Qe::String back;
    server->Read(reader, &back);
    EXPECT_EQ(str(back), "host");
}

TEST(Serializer, LoadsAFile) {
    // Has to be a writable array, as mkstemp replaces the X characters in place with the name it
    // created.
    char name[] = "/tmp/platform-sections-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string text = "f:Clock = { server = \"from.file\" }\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    Qe::fileSystem->setNMaxOpenedFiles(16);
    Serializer serializer;
    EXPECT_TRUE(serializer.LoadFromConfigFile(name));
    EXPECT_EQ(str(AsClock(serializer.GetSection("f"))->server), "from.file");
    std::remove(name);
    // The file is gone by now, so a missing file must be reported as false.
    EXPECT_FALSE(serializer.LoadFromConfigFile(name));
}

} }  // namespace QE_TEST_FILE_SCOPE
