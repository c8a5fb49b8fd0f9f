// The table flow's music: a change asked for by the table cross-fades from
// the music playing to the new one over a second, -1 goes back to the
// table's own music, and the voice that faded out is let go. Sounds play on
// OpenAL Soft's null backend; each test case runs in a process of its own.
#include "TableFlowTestHelpers.h"

#include "shell/_linux/OpenALDevice.h"

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableFlowTest;

namespace {

ListeningLogicTable* g_Logic = nullptr;
LogicTable* makeSample(TableInfo* info, int mode) {
    g_Logic = new ListeningLogicTable(*info, mode);
    return g_Logic;
}

class TableMusic : public HookFixture {
protected:
    void SetUp() override {
        HookFixture::SetUp();
        folder.open("table_music_");
        ASSERT_TRUE(sfxManager.init(8, 2));
        tableGuiHooks.createLogicTable.add(HookRank::Default, &makeSample);
        flow = std::make_unique<GameFlowObject_Table>();
        flow->setMetaInfo(SampleTable::info(), 0, "table.qem", "score.qem");
        ASSERT_EQ(flow->addTo(repository), 0);
        flow->initialize(uploads);
        flow->upload();
        flow->postInitialize();
    }
    void TearDown() override {
        flow->destroy();
        flow.reset();
        sfxManager.shutdown();
        folder.close();
        HookFixture::TearDown();
    }
    Sfx wave(const std::string& name) { return folder.wave(name, 10); }
    void run(float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.1f) flow->process(0.1f);
    }
    static float gain(const SfxInstance& voice) { return OpenALDevice::getGain(voice.source()); }

    TableTest::SoundFolder folder;
    Qe::LoadRepository repository;
    Qe::UploadRepository uploads;
    std::unique_ptr<GameFlowObject_Table> flow;
};

TEST_F(TableMusic, AMusicChangeCrossFadesOverASecondAndLetsTheOldVoiceGo) {
    const Sfx first = wave("first");
    const Sfx second = wave("second");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    PlayTable& table = g_Logic->play();
    // The sample has no music of its own: the first request plays at once.
    EXPECT_EQ(flow->musicWave(), -1);
    table.changeMusic(first);
    run(0.1f);
    ASSERT_TRUE(flow->music().isPlaying());
    EXPECT_FALSE(flow->fadingMusic().isValid());
    const float full = gain(flow->music());
    EXPECT_GT(full, 0.0f);

    table.changeMusic(second);
    run(0.5f);
    EXPECT_EQ(flow->musicWave(), second);
    ASSERT_TRUE(flow->fadingMusic().isPlaying());
    ASSERT_TRUE(flow->music().isPlaying());
    // Half-way: one rising, the other falling.
    EXPECT_NEAR(gain(flow->music()), 0.5f * full, 1e-3f);
    EXPECT_NEAR(gain(flow->fadingMusic()), 0.5f * full, 1e-3f);
    run(0.6f);
    EXPECT_FALSE(flow->fadingMusic().isValid());
    EXPECT_NEAR(gain(flow->music()), full, 1e-3f);

    // The same request again changes nothing; -1 is the table's own (none).
    table.changeMusic(second);
    run(0.1f);
    EXPECT_FALSE(flow->fadingMusic().isValid());
    table.changeMusic(-1);
    run(0.1f);
    EXPECT_EQ(flow->musicWave(), -1);
    EXPECT_FALSE(flow->music().isValid());
    EXPECT_TRUE(flow->fadingMusic().isPlaying());
    run(1.0f);
    EXPECT_FALSE(flow->fadingMusic().isValid());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
