/*
 * Covers the ids that Interface hands out per type, and the host object TSInterface with its
 * default answers, component registry, debug stream and single static instance. The host tests
 * share a fixture that routes log_ts into a Capture, because warnings and debug lines can only be
 * observed there. The capture has to be detached before the fixture goes away.
 */
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSLog.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Empty tags: they exist only to give the Interface template two different instantiations.
struct IA {};
struct IB {};

TEST(Interface, IdsAreDrawnOnceAndDiffer) {
    const int a = Interface<IA>::StaticGetInterfaceID();
    EXPECT_EQ(Interface<IA>::StaticGetInterfaceID(), a);
    EXPECT_NE(Interface<IB>::StaticGetInterfaceID(), a);
    Interface<IB> b;
    // Code that holds only the base must read the same id as the static call gives for the real
    // type.
    const InterfaceBase& base = b;
    EXPECT_EQ(base.GetInterfaceID(), Interface<IB>::StaticGetInterfaceID());
}

// Text is kept for log_ts alone but the level for every entry that arrives, so the two lists need
// not match index by index.
struct Capture : Qe::LogOutput {
    void output(const Qe::LogEntry& entry) override {
        if (entry.log == &log_ts) lines.emplace_back(entry.text.data(), size_t(entry.text.length()));
        levels.push_back(entry.level);
    }
    std::vector<std::string> lines;
    std::vector<int> levels;
};

class TSInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Qe::Log::update();
        log_ts.setOutput(0, &capture);
    }
    // The log outlives the fixture and holds a bare pointer to `capture`, so the pointer is taken
    // out first. Destroying the interface keeps a host created in one test from reaching the next.
    void TearDown() override {
        log_ts.setOutput(0, nullptr);
        TSInterface::DestroyInterface();
    }
    Capture capture;
};

TEST_F(TSInterfaceTest, BaseHostAnswers) {
    TSInterface host;
    // The base host has no translations: a key comes back as its own text, widened to UCS-2.
    EXPECT_EQ(host.GetString("KEY", false).view(), Qe::PureUcs2(u"KEY"));
    EXPECT_EQ(host.GetStringU16(Qe::PureUcs2(u"K\u00e9"), true).view(), Qe::PureUcs2(u"K\u00e9"));
    EXPECT_EQ(host.GetEngString("Million").view(), Qe::PureUcs2(u"Million"));
    EXPECT_TRUE(host.IsLocalizationEnabled());
    EXPECT_TRUE(host.IsFreeViewEnabled());
    EXPECT_EQ(host.GetControlMethod(), 2);
    EXPECT_EQ(host.GetFrameRate(), 60.0f);
    host.SetTime(2.5f);
    EXPECT_EQ(host.GetTime(), 2.5f);
    host.ResetTime();
    EXPECT_EQ(host.GetTime(), 0.0f);
}

struct Component : TSComponentInterface {
    explicit Component(const char* type_) : type(type_) {}
    TSStr GetComponentInterfaceType() const override { return TSStr(type); }
    const char* type;
};

TEST_F(TSInterfaceTest, ComponentsRegisterByTheirTypeText) {
    TSInterface host;
    Component osb("OSBInterface");
    Component other("Other");
    host.RegisterComponentInterface(&osb);
    host.RegisterComponentInterface(&other);
    EXPECT_EQ(host.GetComponentInterface("OSBInterface"), &osb);
    EXPECT_EQ(host.GetComponentInterface("Missing"), nullptr);

    Component replacement("OSBInterface");
    host.RegisterComponentInterface(&replacement);
    EXPECT_EQ(host.GetComponentInterface("OSBInterface"), &replacement);
    // Stops the test here if nothing was logged, since back() on an empty vector is undefined.
    ASSERT_FALSE(capture.levels.empty());
    EXPECT_EQ(capture.levels.back(), Qe::WARNING);

    host.UnregisterComponentInterface(&replacement);
    // Unregistering the replacement does not bring the first component back; the replaced entry is
    // gone for good.
    EXPECT_EQ(host.GetComponentInterface("OSBInterface"), nullptr);
    EXPECT_EQ(host.GetComponentInterface("Other"), &other);
}

TEST_F(TSInterfaceTest, DebugStreamSendsLinesToTheLog) {
    TSInterface host;
    EXPECT_EQ(host.writeRaw("hello", 5), 5);
    host.writeSafe(" world\nsecond", 13);
    // 5 + 13 = 18: the position counts the newline too, although the logged line leaves it out.
    // "second" is held back because no newline has followed it.
    EXPECT_EQ(host.position(), 18);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], "hello world");
    host.close(); // flushes the unfinished line
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_EQ(capture.lines[1], "second");
    EXPECT_FALSE(host.seekSet(0));
}

// Counts living hosts, so the test can tell a destroyed host from one that was merely replaced in
// m_Instance.
struct CountedHost : TSInterface {
    CountedHost() { ++live; }
    ~CountedHost() override { --live; }
    static int live;
};
int CountedHost::live = 0;

TEST_F(TSInterfaceTest, CreatingAHostReplacesTheOldOne) {
    CountedHost* first = TSInterface::CreateInterface<CountedHost>();
    EXPECT_EQ(TSInterface::m_Instance, first);
    CountedHost* second = TSInterface::CreateInterface<CountedHost>();
    EXPECT_EQ(TSInterface::m_Instance, second);
    // Two were created and one is alive, so the second creation destroyed the first; `first`
    // dangles from there on.
    EXPECT_EQ(CountedHost::live, 1);
    TSInterface::DestroyInterface();
    EXPECT_EQ(TSInterface::m_Instance, nullptr);
    EXPECT_EQ(CountedHost::live, 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
