// The table flow's music: a change asked for by the table cross-fades from
// the music playing to the new one over a second, -1 goes back to the
// table's own music, and the voice that faded out is let go. Sounds play on
// OpenAL Soft's null backend; each test case runs in a process of its own.
#include "TableFlowTestHelpers.h"

#include "shell/_linux/OpenALDevice.h"

#include <filesystem>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableFlowTest;

namespace {

ListeningLogicTable* g_Logic = nullptr;
std::vector<ListeningLogicTable*> g_Tables;
LogicTable* makeSample(TableInfo* info, int mode) {
    g_Logic = new ListeningLogicTable(*info, mode);
    g_Tables.push_back(g_Logic);
    return g_Logic;
}

class TableMusic : public HookFixture {
protected:
    void SetUp() override {
        HookFixture::SetUp();
        folder.open("table_music_");
        ASSERT_TRUE(sfxManager.init(8, 2));
        tableGuiHooks.createLogicTable.add(HookRank::Default, &makeSample);
        g_Tables.clear();
    }
    // One table, or two side by side whose music lies in their own folders.
    void enter(bool split = false) {
        flow = std::make_unique<GameFlowObject_Table>();
        TableInfo left = SampleTable::info();
        TableInfo right = SampleTable::info();
        if (split) {
            left.soundFolder = "left/";
            right.soundFolder = "right/";
            for (const char* side : {"left", "right"}) {
                std::filesystem::create_directories(folder.path / side);
                own.push_back(wave(std::string(side) + "/music"));
            }
        }
        flow->setMetaInfo(left, split ? -1 : 0, "table.qem", "score.qem");
        if (split) flow->setSecondTableInfo(right);
        ASSERT_EQ(flow->addTo(repository), 0);
        flow->initialize(uploads);
        flow->upload();
        flow->postInitialize();
    }
    void TearDown() override {
        if (flow) flow->destroy();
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
    std::vector<Sfx> own;  // each table's own music in split play
};

TEST_F(TableMusic, AMusicChangeCrossFadesOverASecondAndLetsTheOldVoiceGo) {
    ASSERT_NO_FATAL_FAILURE(enter());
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

    // A change while one fades out lets the fading voice go at once.
    table.changeMusic(first);
    run(0.1f);
    table.changeMusic(second);
    run(0.2f);
    const SfxInstance firstFading = flow->fadingMusic();
    ASSERT_TRUE(firstFading.isPlaying());
    table.changeMusic(first);
    run(0.1f);
    EXPECT_FALSE(firstFading.isPlaying()) << "the voice that faded out when the music changed again";
    EXPECT_EQ(flow->musicWave(), first);
    EXPECT_TRUE(flow->fadingMusic().isPlaying()) << "the second fades out under it";
}

// Split play: each table plays its own music in voices of its own, and one
// table's multiball music (and its way back to its own) leaves the other
// table's music playing as it was.
TEST_F(TableMusic, EachTableOfSplitPlayHasItsOwnMusicAndChangesOnlyItsOwn) {
    ASSERT_NO_FATAL_FAILURE(enter(true));
    ASSERT_EQ(g_Tables.size(), 2u);
    ASSERT_GE(own[0], 0);
    ASSERT_GE(own[1], 0);
    ASSERT_NE(own[0], own[1]);
    const Sfx multiball = wave("multiball");
    ASSERT_GE(multiball, 0);
    run(0.1f);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(flow->musicWave(i), own[i]);
        EXPECT_TRUE(flow->music(i).isPlaying());
    }
    EXPECT_NE(flow->music(0).source(), flow->music(1).source());
    const float full = gain(flow->music(0));
    EXPECT_GT(full, 0.0f);

    struct Step {
        int table;     // the one asking
        Sfx asked;
        Sfx waves[2];  // each table's music after it
    } const steps[] = {
        {1, multiball, {own[0], multiball}},
        {1, -1, {own[0], own[1]}},
        {0, multiball, {multiball, own[1]}},
        {0, -1, {own[0], own[1]}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "table " << step.table << " asks for " << step.asked);
        g_Tables[size_t(step.table)]->play().changeMusic(step.asked);
        run(0.5f);
        const int other = 1 - step.table;
        EXPECT_EQ(flow->musicWave(step.table), step.waves[step.table]);
        EXPECT_TRUE(flow->fadingMusic(step.table).isPlaying()) << "its music fades out under the new";
        EXPECT_EQ(flow->musicWave(other), step.waves[other]);
        EXPECT_TRUE(flow->music(other).isPlaying());
        EXPECT_FALSE(flow->fadingMusic(other).isValid()) << "the other table's music goes on";
        EXPECT_NEAR(gain(flow->music(other)), full, 1e-3f);
        run(0.6f);
        EXPECT_FALSE(flow->fadingMusic(step.table).isValid());
        EXPECT_NEAR(gain(flow->music(step.table)), full, 1e-3f);
    }

    // Leaving stops every voice of both tables, one fading out too.
    g_Tables[1]->play().changeMusic(multiball);
    run(0.5f);
    const SfxInstance voices[] = {flow->music(0), flow->music(1), flow->fadingMusic(1)};
    for (const SfxInstance& voice : voices) ASSERT_TRUE(voice.isPlaying());
    flow->destroy();
    for (const SfxInstance& voice : voices) EXPECT_FALSE(voice.isPlaying()) << "voice " << &voice - voices;
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
