/*
 * Builds small catalogue packages in memory, has the global package handler read them, and checks
 * what the cross promotion manager then holds, picks and does on a click. The manager, the
 * handler, the network state and the ping hook are shared by the whole process, so the fixture
 * swaps in recorders before a test and puts the defaults back after it. Pings land in a vector,
 * opened links in a text file written by a small shell script, and analytics in a file of the
 * test's folder. A test calls Read first and then looks at the manager, because promotions arrive
 * through the package.
 */
#include "wob/Catalogue/support/OnlineFixture.h"

#include "Catalogue/CrossPromotionManager.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "qe/Random.h"
#include "shell/AnalyticsGlue.h"
#include "shell/Net.h"
#include "shell/PlatformHelpers.h"
#include "shell/ShellHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using CatalogueTest::Catalogue;

// The ping hook takes a plain function pointer with no context, so what it records has to live at
// file scope. It outlives a test, hence the clear in SetUp.
std::vector<std::string> gPings;
void recordPing(const char* link) { gPings.emplace_back(link); }

std::string Text(const Qe::String& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

class CrossPromotions : public CatalogueTest::OnlineFixture {
protected:
    void SetUp() override
    {
        OnlineFixture::SetUp();
        gPings.clear();
        shellHooks.sendPing.add(HookRank::Default, &recordPing);
        opened = folder / "opened";
        const std::string opener = folder / "opener.sh";
        // The script appends its first argument as one line, so two clicks leave two lines in
        // order. The path is in single quotes and may contain spaces.
        CatalogueTest::WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
        ::chmod(opener.c_str(), 0700);
        setLinkOpener(opener.c_str());
        Analytics::SetSinkPath(Qe::PureString((folder / "analytics.jsonl").c_str()));
    }
    void TearDown() override
    {
        shellHooks.sendPing.remove(&recordPing);
        setLinkOpener("xdg-open");
        Analytics::SetSinkPath("");
        PlatformLib::NetworkStatus::SetNetworkType(0);
        // Setting the network type is followed by an Update wherever these tests change it, so
        // that `net` takes up the new state.
        net.Update();
        gApplet.SetLimitedDevice(false);
        cCrossPromotionManager::Get().Clear();
        OnlineFixture::TearDown();
    }
    // A catalogue whose "CrossPromotion.cfg" is `promotions`, with the
    // picture "promo.qet".
    void Read(const std::string& promotions, int enabled = 1)
    {
        // `enabled` becomes the catalogue's switch. With empty `promotions` the package has no
        // "CrossPromotion.cfg" member at all, which is not the same as an empty one.
        Catalogue c;
        c.config = "CrossPromotionEnabled = " + std::to_string(enabled) + "\n";
        if (!promotions.empty()) c.more.emplace_back("CrossPromotion.cfg", promotions);
        c.more.emplace_back("promo.qet", CatalogueTest::SmallIcon());
        const QePack::Bytes bytes = c.Bytes();
        gPTSHandler.CreateFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
    }
    static std::string Game(const std::string& store, const std::string& more = "")
    {
        // `more` comes after the default keys, so a key repeated there, such as a second Texture,
        // replaces the default. The block names no Class, which the "Promotions" list accepts.
        return "{ Texture = promo.qet TextKey = PROMO StoreURL = \"" + store + "\" " + more + "}";
    }
    cCrossPromotionManager& M() { return cCrossPromotionManager::Get(); }

    std::string opened;
};

// Promotions come from both lists in file order; the built list names its
// blocks by their index among all elements; only pictured promotions are
// available, and only while the catalogue switches them on.
TEST_F(CrossPromotions, PromotionsAreReadAndPickedWhenAvailable)
{
    // The elements 1, two, the block without a class and the block with one have the indexes 0 to
    // 3, so the promotion that gets built is named CrossPromotion_3.
    Read("Manager = {\n  CrossPromotions = [ 1 two { Texture = missing.qet } { Class = cGameCrossPromotion "
         "Texture = promo.qet StoreURL = \"https://b.example/\" } ]\n  Promotions = [ " +
         Game("https://a.example/") + " ]\n}\n");
    ASSERT_EQ(M().m_Promotions.count, 2) << "a block without a class builds nothing";
    EXPECT_EQ(Text(M().m_Promotions[0]->m_Name), "CrossPromotion_3");
    EXPECT_EQ(Text(static_cast<cGameCrossPromotion*>(M().m_Promotions[1].get())->m_StoreURL), "https://a.example/");
    EXPECT_NE(M().m_Promotions[1]->GetTexture(), nullptr);

    Read("M = { Promotions = [ " + Game("https://a.example/") + " " + Game("https://c.example/", "Texture = none.qet ") +
         " ] }\n");
    ASSERT_EQ(M().m_Promotions.count, 2);
    // A single pick could hit the first promotion by luck. If the one without a picture took part,
    // twenty picks in a row would miss it about once in a million runs.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(M().FindActivePromotion().get(), M().m_Promotions[0].get());

    Read("M = { Promotions = [ " + Game("https://a.example/") + " ] }\n", 0);
    EXPECT_EQ(M().FindActivePromotion().get(), nullptr);

    // A file that does not parse, or a limited device, leaves them as they are.
    Read("M = { Promotions = [ " + Game("https://a.example/") + " " + Game("https://b.example/") + " ] }\n");
    // The list is never closed, so the parse fails and the two promotions of the read before must
    // remain.
    Read("M = { Promotions = [ \n");
    EXPECT_EQ(M().m_Promotions.count, 2);
    // The next file is valid and holds one promotion. A count that stays at 2 therefore shows that
    // the device limit kept it out.
    gApplet.SetLimitedDevice(true);
    Read("M = { Promotions = [ " + Game("https://a.example/") + " ] }\n");
    EXPECT_EQ(M().m_Promotions.count, 2);
}

// Each available promotion after the first draws one bit from the engine's
// generator (the shared fast one is left alone), so a seeded run picks the
// same promotions again.
TEST_F(CrossPromotions, ThePickDrawsOneBitPerFurtherPromotionFromTheEngineGenerator)
{
    Read("M = { Promotions = [ " + Game("https://a.example/") + " " + Game("https://b.example/") + " " +
         Game("https://c.example/") + " ] }\n");
    ASSERT_EQ(M().m_Promotions.count, 3);
    // A fixed seed makes the picks repeatable. The copy must be taken after seeding and before the
    // first pick, so that both generators run through the same numbers.
    Qe::random.m_z1 = 0x9E3779B9u;
    Qe::random.m_z2 = 0x7F4A7C15u;
    Qe::Random replay = Qe::random;
    const u32 fastBefore = Qe::fastRandom.m_state;
    std::vector<int> picked;
    for (int n = 0; n < 16; ++n) {
        // The last promotion whose draw has its top bit set wins. With three promotions the bits
        // 0,0 give index 0, the bits 1,0 give 1, and both 0,1 and 1,1 give 2.
        int expected = 0;
        for (int i = 1; i < 3; ++i)
            if ((replay.getU32() >> 31) == 1) expected = i;
        EXPECT_EQ(M().FindActivePromotion().get(), M().m_Promotions[expected].get()) << n;
        picked.push_back(expected);
    }
    EXPECT_EQ(Qe::fastRandom.m_state, fastBefore);
    // Equal state after 16 rounds means the manager drew exactly as often as the replay, two
    // numbers a pick.
    EXPECT_EQ(Qe::random.m_z1, replay.m_z1);
    EXPECT_NE(std::count(picked.begin(), picked.end(), 2), 0) << "the draws never picked the last one";
}

// A press pings once while online (the id and kind put in literally),
// never offline, opens the store link and records the click.
TEST_F(CrossPromotions, APressPingsOpensTheStoreAndRecordsTheClick)
{
    Read("M = { Promotions = [ " + Game("https://store.example/game", "PingURL = \"https://ping.example/%n/%n?x=%d\" ") +
         " ] }\n");
    Qe::SharedPointer<cCrossPromotionBase> promotion = M().FindActivePromotion();
    ASSERT_TRUE(promotion);
    // The first click is made online and the second offline. Both must open the store, but one
    // ping is expected.
    PlatformLib::NetworkStatus::SetNetworkType(PlatformLib::NetworkStatus::kWifi);
    net.Update();
    promotion->OnClick();
    PlatformLib::NetworkStatus::SetNetworkType(0);
    net.Update();
    promotion->OnClick();
    ASSERT_EQ(gPings.size(), 1u);
    EXPECT_EQ(gPings[0].rfind("https://ping.example/", 0), 0u);
    // The id depends on the device, so the test checks just the text around it. The second %n has
    // become the kind, "device", and %d is still there untouched.
    EXPECT_NE(gPings[0].find("/device?x=%d"), std::string::npos) << gPings[0];
    // The script runs as a process of its own and may write after OnClick returns. The loop waits
    // for the size of two full lines, 54 bytes, and gives up after 20 seconds, when the comparison
    // below shows what did arrive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CatalogueTest::ReadText(opened).size() < 2 * std::string("https://store.example/game\n").size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(CatalogueTest::ReadText(opened), "https://store.example/game\nhttps://store.example/game\n");
    const std::string analytics = CatalogueTest::ReadText(folder / "analytics.jsonl");
    EXPECT_NE(analytics.find("BannerClick"), std::string::npos);
    EXPECT_NE(analytics.find("\"URL\""), std::string::npos) << analytics;
    EXPECT_NE(analytics.find("https://store.example/game"), std::string::npos);

    // Links over 511 bytes are not handed on.
    cGameCrossPromotion longLink;
    // The pattern has 520 characters, and 532 once the 14-digit id replaces %n, so it is over the
    // limit either way.
    longLink.m_PingURL = Qe::String((std::string("https://p.example/%n") + std::string(500, 'a')).c_str());
    EXPECT_TRUE(longLink.FormatPing(12345678901234ull, "kgs").isEmpty());
    // The first %n takes the id and the second the kind. A third has nothing left to take and
    // stays as written.
    longLink.m_PingURL = Qe::String("https://p.example/%n-%n-%n");
    EXPECT_EQ(Text(longLink.FormatPing(7, "kgs")), "https://p.example/7-kgs-%n");
}

} }  // namespace QE_TEST_FILE_SCOPE
