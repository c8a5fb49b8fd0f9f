// Contact and rolling sounds: a hard contact plays one physical sound per
// frame at the ball; a rolling ball holds one looping voice on the physical
// channel whose volume follows its speed, and which stops after the decay
// count of frames without rolling. Sounds play on OpenAL Soft's null
// backend; each test case runs in a process of its own.
#include "TableTestHelpers.h"

#include "shell/_linux/OpenALDevice.h"

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableTest;

namespace {

class TableSound : public testing::Test {
protected:
    void SetUp() override {
        folder.open("table_sound_");
        ASSERT_TRUE(sfxManager.init(8, 2));

        table = std::make_unique<RecordingTable>(SampleTable::info());
        ASSERT_TRUE(loadInto(SampleTable::tableModel(), table->model()));
        table->addModelRepository("ball.qem");
        ASSERT_TRUE(loadInto(SampleTable::ballModel(), *table->extraModel("ball.qem")));
        Qe::UploadRepository uploads;
        table->initialize(uploads);
        table->add("col_playfield", playfield);
        table->add("ball.qem", ball);
    }
    void TearDown() override {
        table.reset();
        sfxManager.shutdown();
        Qe::materialRepository.shutdown();
        folder.close();
    }
    Sfx wave(const std::string& name) { return folder.wave(name, 5); }

    SoundFolder folder;
    std::unique_ptr<RecordingTable> table;
    Collider playfield;
    Physics::Ball ball;
};

TEST_F(TableSound, AHardContactPlaysOneSoundPerFrameAtTheBall) {
    Physics::MaterialProperties& floor = table->material(0);
    floor.contactSounds[0] = 7;
    floor.contactSounds[1] = 8;
    floor.contactSoundCount = 2;
    floor.restitution = 0.6f;
    ball.m_Position = {0.1f, 0.25f, 0.2f};
    int frames = 0;
    while (table->played.empty() && frames++ < 60) run(*table, 1);
    ASSERT_EQ(table->played.size(), 1u) << "the first impact";
    const RecordingTable::Played& first = table->played[0];
    EXPECT_TRUE(first.wave == 7 || first.wave == 8);
    EXPECT_GT(first.volume, 0.5f) << "a fall of 25 cm strikes hard";
    EXPECT_NEAR(first.position.x, 0.1f, 1e-4f);
    EXPECT_NEAR(first.position.y, Physics::Ball::kDefaultRadius, 0.005f);
    EXPECT_NEAR(first.position.z, 0.2f, 1e-4f);
    run(*table, 120);
    for (size_t i = 1; i < table->played.size(); ++i)
        EXPECT_NE(table->played[i].frame, table->played[i - 1].frame) << "one sound per frame";
}

TEST_F(TableSound, ARollingBallHoldsOneLoopingVoiceUntilItLeavesTheFloor) {
    const Sfx roll = wave("rollLOOP");
    ASSERT_GE(roll, 0);
    sfxManager.setVolume(SfxManager::Type_Physical, 1.0f);
    Physics::MaterialProperties& floor = table->material(0);
    floor.rollingSound = roll;
    floor.rollingDecayCounter = 10;
    floor.rollingVolumeDelta = 1.0f;
    floor.rollingMaxVolume = 0.6f;
    ball.m_Position = {-0.2f, Physics::Ball::kDefaultRadius, 0.0f};
    ball.m_Velocity = {0.5f, 0.0f, 0.0f};
    run(*table, 1);
    ASSERT_TRUE(table->rollingVoice(0).isValid());
    const int voice = table->rollingVoice(0).voiceIndex();
    EXPECT_TRUE(table->rollingVoice(0).isPlaying());
    f32 previous = table->rollingVolume(0);
    EXPECT_LE(previous, 1.0f / 60.0f + 1e-6f) << "the volume rises by the delta per second";
    run(*table, 30);
    const f32 speed = ball.m_Velocity.length();
    EXPECT_NEAR(table->rollingVolume(0), std::fmin(0.6f, speed), 0.02f);
    EXPECT_EQ(table->rollingVoice(0).voiceIndex(), voice) << "the same voice all along";
    EXPECT_NEAR(OpenALDevice::getGain(table->rollingVoice(0).source()), table->rollingVolume(0) * 0.5f, 1e-3f);

    // Lifted off the floor: the voice lasts the decay count, then stops.
    ball.m_Position.y = 0.5f;
    ball.m_GravityFactor = 0.0f;
    run(*table, 9);
    EXPECT_TRUE(table->rollingVoice(0).isValid());
    run(*table, 1);
    EXPECT_FALSE(table->rollingVoice(0).isValid());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
