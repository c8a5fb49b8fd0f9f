// The table's services on the rig: the host's table texts, the physics
// materials and settings, the score board and score emitters.
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/PhysicsDescriptors.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/TSTable.h"
#include "LogCapture.h"
#include "logic/SignalProbe.h"
#include "rig/TableRig.h"
#include "shell/UserProfile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

using Journal = std::vector<std::string>;

// Cuts each 16-bit unit to one char, which is right only for ASCII texts such as the ones expected
// here.
std::string narrow(const TSUcs2& text) {
    std::string out;
    for (unsigned i = 0; i < text.GetLength(); ++i) out += char(text.GetData()[i]);
    return out;
}

TEST(RGXInterfaceTexts, CurrentLanguageThenEnglishThenTheKey) {
    TableRig rig(TableRig::Minimal());
    // The first list holds the English texts, the second those of the current language. ONLY_ENG
    // is missing from the second and so falls back to English, while the flag passed as true goes
    // straight to English.
    rig.SetStrings({{"LANG_LANG", "eng"}, {"ONLY_ENG", "english"}}, {{"LANG_LANG", "ita"}});
    RGXInterface& host = rig.Host();
    EXPECT_EQ(narrow(host.GetString(Qe::PureString("LANG_LANG"), false)), "ita");
    EXPECT_EQ(narrow(host.GetString(Qe::PureString("LANG_LANG"), true)), "eng");
    EXPECT_EQ(narrow(host.GetString(Qe::PureString("ONLY_ENG"), false)), "english");
    EXPECT_EQ(narrow(host.GetString(Qe::PureString("NOWHERE"), false)), "NOWHERE");
    EXPECT_EQ(narrow(host.GetString(Qe::PureString(""), false)), "");
    const TSStr language = rig.Table().GetLanguage();
    EXPECT_EQ(std::string(language.GetData(), language.GetLength()), "ita");
}

// ---- physics materials --------------------------------------------------------------------------

TEST(TablePhysicsMaterials, SlotsSoundsAndRollingValues) {
    // One descriptor is put in two slots, Plastic and SpecMat1, and a second one in SpecMat5. The
    // expected calls place them at 2, 16 and 20.
    TableRig rig(TableRig::Minimal() +
                 "snd = SampleBase()\n"
                 "plastic = MaterialPhysicsDescriptor()\nplastic.ContactSound_B = snd\n"
                 "plastic.SfxMinVelocity = 1.0\nplastic.SfxMaxVelocity = 1.0\nplastic.RestitutionCoefficient = 0.5\n"
                 "plastic.RollingSfx = snd\nplastic.RollingSfxDecayCounter = 99.6\n"
                 "spec = MaterialPhysicsDescriptor()\nspec.RollingSfx = snd\nspec.RollingSfxDecayCounter = 99.4\n"
                 "phys.Plastic = plastic\nphys.SpecMat1 = plastic\nphys.SpecMat5 = spec\n");
    ASSERT_TRUE(rig.Table().IsLoaded());
    // Set before Start, because Start hands the materials to the physics and the sound number has
    // to be there by then.
    rig.Get<SampleBase>("snd")->m_SoundID = 7;  // as if its wave was found
    rig.Start();
    PlayTable& play = rig.Play();
    EXPECT_EQ(rig.Play().Calls("material"), (Journal{"material(2)", "material(16)", "material(20)"}));
    const Physics::MaterialProperties& p = play.physics().material(2);
    EXPECT_EQ(p.restitution, 0.5f);
    ASSERT_EQ(p.contactSoundCount, 1);
    EXPECT_EQ(p.contactSounds[0], 7);
    EXPECT_EQ(p.soundMinVelocity, 1.0f);
    // Minimum and maximum velocity are both 1.0, so the range is 0 and its inverse would divide by
    // zero; the stored value is 0 instead.
    EXPECT_EQ(p.inverseVelocityRange, 0.0f);
    EXPECT_EQ(p.rollingSound, 7);
    // The decay counter is rounded to the nearest whole number and not cut off: 99.6 gives 100,
    // and 99.4 in the other material gives 99.
    EXPECT_EQ(p.rollingDecayCounter, 100);
    EXPECT_EQ(play.physics().material(20).rollingDecayCounter, 99);
    // A material without contact sounds leaves the slot's sound values.
    const Physics::MaterialProperties defaults;
    EXPECT_EQ(play.physics().material(20).inverseVelocityRange, defaults.inverseVelocityRange);
    // The descriptor remembers a single slot, so after filling 2 and then 16 it holds the last
    // one.
    EXPECT_EQ(rig.Get<MaterialPhysicsDescriptor>("plastic")->m_Slot, 16);
    EXPECT_EQ(rig.Table().m_BallCollisionNudgeLimit, 1.5f);
}

TEST(TablePhysicsMaterials, DefaultsAndAnEmptyGravity) {
    TableRig rig(TableRig::Minimal());
    rig.Start();
    EXPECT_EQ(rig.Play().Calls("setTimeSlice"), Journal{"setTimeSlice(0.0012)"});
    EXPECT_EQ(rig.Play().Calls("setIterations"), Journal{"setIterations(3, 3, 3)"});
    // A table that sets no gravity makes no setGravity call at all, which leaves the scene with
    // its own value.
    EXPECT_TRUE(rig.Play().Calls("setGravity").empty());
    EXPECT_EQ(rig.Table().m_BallCollisionNudgeLimit, 1.5f);
}

TEST(TablePhysicsMaterials, OutsideSliceAndIterationsReachTheSceneWhichClampsThem) {
    {
        // Not a number cannot come through the text; a binary table or a
        // later writer could give one.
        TableRig rig(TableRig::Minimal());
        rig.Get<TablePyhicsDescriptor>("phys")->m_PhysicsSlice = std::nanf("");
        rig.Start();
        // The table passes the value on unchanged and the scene corrects it. Any comparison with
        // not a number is false, so the next check passes only if the slice was replaced.
        EXPECT_EQ(rig.Play().Calls("setTimeSlice"), Journal{"setTimeSlice(nan)"});
        EXPECT_TRUE(rig.Play().physics().timeSlice() > 0.0f);
        rig.Frame(1.0f / 60);
        EXPECT_EQ(rig.Table().m_FrameCounter, 1);
    }
    // Zero and a negative slice are both tried. The 100000 iterations also reach the scene as
    // written, beside the two defaults of 3, and the scene holds them to at most 64.
    for (const char* slice : {"0.0", "-1.0"}) {
        TableRig rig(TableRig::Minimal() + "phys.PhysicsSlice = " + slice +
                     "\nphys.NSnappingIterations = 100000\nphys.gravity = \"nowhere\"\n");
        ASSERT_TRUE(rig.Table().IsLoaded());
        rig.Start();
        EXPECT_EQ(rig.Play().Calls("setIterations"), Journal{"setIterations(100000, 3, 3)"});
        EXPECT_EQ(rig.Play().Calls("setGravity"), Journal{"setGravity(nowhere)"});
        EXPECT_GT(rig.Play().physics().timeSlice(), 0.0f);
        EXPECT_LE(rig.Play().physics().snappingIterations(), 64);
        // A whole frame is run to show that stepping still comes to an end with the corrected
        // slice.
        rig.Frame(1.0f / 60);
        EXPECT_EQ(rig.Table().m_FrameCounter, 1);
    }
}

// ---- score board -----------------------------------------------------------------------------------

struct ScoreRig {
    // Starts a table with one Score wired to a probe: addedScore arrives as a string entry and
    // noScore as a void one, so the kind of a journal entry tells an award from a refusal. The
    // journal is shared by all probes, hence it is cleared after the start and again in the
    // destructor.
    ScoreRig()
        : rig(TableRig::Minimal() + "s = Score()\ns.Score = 1000\nprobe = SignalProbe()\n"
                                    "connect(s.addedScore, probe.string)\nconnect(s.noScore, probe.void)\n") {
        rig.Start();
        board = rig.Table().m_ScoreBoard;
        SignalProbe::Journal().clear();
    }
    ~ScoreRig() { SignalProbe::Journal().clear(); }
    TableRig rig;
    // Borrowed from the rig's table, so it is valid only as long as the rig.
    ScoreBoard* board = nullptr;
};

TEST(TableScoreBoard, TheMultiplierInWholeAndFractionalSteps) {
    ScoreRig r;
    struct Case {
        f32 multiplier;
        s64 points, awarded;
    };
    // 16777217 x 1.5 in single precision would give 25165824.
    // A whole multiplier past 64 bits, or a product that overflows, awards
    // nothing, as a fractional one out of range does.
    for (const Case c : {Case{2.0f, 1000, 2000}, Case{1.5f, 1001, 1502}, Case{0.4f, 1, 0},
                         Case{1.5f, 16777217, 25165826}, Case{1e19f, 1, 0},
                         Case{-1e19f, 1, 0}, Case{4e18f, 3, 0}, Case{4e18f, -3, 0}, Case{2.0f, LLONG_MAX / 2 + 1, 0},
                         Case{1e18f, 2, 2 * s64(1e18f)}}) {
        // Products are rounded to the nearest whole: 1001 x 1.5 = 1501.5 gives 1502, and 1 x 0.4
        // gives 0. On the overflow side, LLONG_MAX / 2 + 1 is 2^62, and doubling it lands one past
        // the largest s64. The last case expects 2 * s64(1e18f) because the nearest float to 1e18
        // is not exactly 1e18.
        r.board->m_ScoreMultiplyer = c.multiplier;
        EXPECT_EQ(r.board->ApplyMultiplier(c.points), c.awarded) << c.multiplier << " " << c.points;
    }
    r.board->m_ScoreMultiplyer = 0.4f;
    r.board->m_Score = 0;
    // 1 x 0.4 rounds to 0, and an award of nothing is signalled as noScore, not as an added score
    // of 0.
    r.rig.Get<Score>("s")->AddScore(1);
    EXPECT_EQ(r.board->m_Score, 0);
    ASSERT_EQ(SignalProbe::Journal().size(), 1u);
    EXPECT_EQ(SignalProbe::Journal()[0].kind, ProbeEntry::kVoid);

    // An award the running score cannot take is refused whole: no negative
    // score beside a positive award.
    SignalProbe::Journal().clear();
    // Here the product already overflows: 4e18 x 1000 is far beyond 64 bits.
    r.board->m_ScoreMultiplyer = 4e18f;
    r.rig.Get<Score>("s")->AddScore(1000);
    EXPECT_EQ(r.board->m_Score, 0);
    // Now the product fits and the sum does not: LLONG_MAX - 10 leaves room for 10 points, and 100
    // are offered. The score stays as it was, and the award log gets no entry.
    r.board->m_ScoreMultiplyer = 1.0f;
    r.board->m_Score = LLONG_MAX - 10;
    r.rig.Get<Score>("s")->AddScore(100);
    EXPECT_EQ(r.board->m_Score, LLONG_MAX - 10);
    EXPECT_EQ(r.board->m_ScoreList.count, 0);
    // One void entry for each of the two refused awards.
    ASSERT_EQ(SignalProbe::Journal().size(), 2u);
    EXPECT_EQ(SignalProbe::Journal()[0].kind, ProbeEntry::kVoid);
    EXPECT_EQ(SignalProbe::Journal()[1].kind, ProbeEntry::kVoid);
    r.board->m_Score = 0;

    // A disabled board returns an empty text and leaves the score alone.
    r.board->m_Enabled = false;
    EXPECT_TRUE(r.board->AddScore(500, nullptr, true).IsEmpty());
    EXPECT_EQ(r.board->m_Score, 0);
}

TEST(TableScoreBoard, AResetTakesTheMultiplierBackToOne) {
    ScoreRig r;
    r.board->m_ScoreMultiplyer = 3.0f;
    r.board->m_Score = 700;
    r.board->Reset();
    EXPECT_EQ(r.board->m_Score, 0);
    // Had the multiplier of 3 survived the reset, this award would come to 3000.
    r.board->AddScore(1000, nullptr, true);
    EXPECT_EQ(r.board->m_Score, 1000);
}

TEST(TableScoreBoard, BestMinuteKeepsTheNewestOldEntry) {
    ScoreRig r;
    r.board->StartScoreLog();
    EXPECT_EQ(r.board->GetScoreSpeed(), 0.0f);
    TSTable& t = r.rig.Table();
    // At 30 the last minute holds the awards of 0 and 30, at 61 those of 30 and 61, so the best
    // minute is 200 both times. At 0 there is only one award of 100, which is why the check skips
    // it.
    for (f32 time : {0.0f, 30.0f, 61.0f}) {
        t.SetLogicTime(time);
        r.board->AddScore(100, nullptr, false);
        if (time > 0.0f) {
            EXPECT_EQ(r.board->m_BestOneMinute, 200) << time;
        }
    }
    // At 61 the entry of time 0 is already more than a minute old, yet it stays: the log keeps the
    // newest of its old entries.
    ASSERT_EQ(r.board->m_ScoreList.count, 3);
    EXPECT_EQ(r.board->m_ScoreList[0].time, 0.0f);
    // The minute now starts at 140, so 0, 30 and 61 are all old. Only the newest of them, 61, is
    // kept beside the new award, which leaves two entries.
    t.SetLogicTime(200.0f);
    r.board->AddScore(100, nullptr, false);
    ASSERT_EQ(r.board->m_ScoreList.count, 2);
    EXPECT_EQ(r.board->m_ScoreList[0].time, 61.0f);
}

TEST(TableScoreBoard, TheAwardLogReadsItsTextAndSurvivesASave) {
    ScoreRig r;
    TSSEPVP provider;
    // The text form is points, a colon and the time in braces; writing it back gives the time
    // three decimals.
    const ScoreboardEntry entry = provider.ParseValue(&r.rig.Table(), Qe::PureString("{100:1.500}"));
    EXPECT_FALSE(provider.HasError());
    EXPECT_EQ(entry.points, 100);
    EXPECT_EQ(entry.time, 1.5f);
    const TSStr text = provider.ToString(&r.rig.Table(), entry);
    EXPECT_EQ(std::string(text.GetData(), text.GetLength()), "{100:1.500}");
    // In turn: points that are no number, missing braces, an empty time and empty points.
    for (const char* bad : {"{x:1}", "100:1", "{100:}", "{:1}"}) {
        provider.ParseValue(&r.rig.Table(), Qe::PureString(bad));
        EXPECT_TRUE(provider.HasError()) << bad;
    }

    TSTable& t = r.rig.Table();
    t.SetLogicTime(3.0f);
    r.board->AddScore(700, nullptr, false);
    std::vector<u8> state(1 << 16);
    DataBufferIOHandler out(state.data(), int(state.size()));
    t.Save(out, true);
    // The log and the score are wiped between save and load, so the values checked below can only
    // have come from the buffer.
    r.board->m_ScoreList.removeAll();
    r.board->m_Score = 0;
    // The reader gets only the bytes that were written, not the whole 64 KiB buffer.
    DataBufferIOHandler in(state.data(), out.GetPosition());
    ASSERT_TRUE(t.Load(in, true, true));
    ASSERT_EQ(r.board->m_ScoreList.count, 1);
    EXPECT_EQ(r.board->m_ScoreList[0].points, 700);
    EXPECT_EQ(r.board->m_ScoreList[0].time, 3.0f);
    EXPECT_EQ(r.board->m_Score, 700);

    // An award's time is a logic time: one that is no number or infinite
    // refuses the state it is in.
    for (const f32 time : {3.0f, std::nanf(""), INFINITY, -INFINITY}) {
        ScoreboardEntry entry{};
        entry.points = 5;
        entry.time = time;
        std::vector<u8> bytes(16);
        DataBufferIOHandler write(bytes.data(), int(bytes.size()));
        provider.SaveValue(write, entry, 18);
        DataBufferIOHandler read(bytes.data(), write.GetPosition());
        ScoreboardEntry back{};
        provider.LoadValue(&t, read, back, 18);
        // The refusal is a flag on the handler and does not stop the read: the points still come
        // back as 5 when the time is refused.
        EXPECT_EQ(read.HasRefused(), !std::isfinite(time)) << time;
        EXPECT_EQ(back.points, 5) << time;
    }
}

TEST(TableScoreBoard, MillionsAndPopUps) {
    ScoreRig r;
    r.rig.SetStrings({{"Million", "MILLION"}, {"Million_s", "MILLIONS"}}, {});
    // A whole number of millions is written in words, singular for one; 1500000 is not whole and
    // keeps its digits with separators.
    EXPECT_EQ(narrow(r.board->AddScore(3000000, nullptr, true)), "3 MILLIONS");
    EXPECT_EQ(narrow(r.board->AddScore(1000000, nullptr, true)), "1 MILLION");
    EXPECT_EQ(narrow(r.board->AddScore(1500000, nullptr, true)), "1,500,000");

    // Only the step's largest award is launched, shared among the balls.
    TSTable& t = r.rig.Table();
    // The profile is a global, so the old pop-up setting is kept here and put back at the end of
    // the test.
    const int popup = userProfile.popupScore();
    userProfile.setPopupScore(1);
    r.board->SetArcadeFXs(4);
    t.m_StepBestAward = 0;
    // Balls 0 and 2 on the table, ball 1 held.
    TSBall balls[3];
    balls[1].m_Captured = true;
    // The table's own balls are set aside and put back at the end; otherwise its list would still
    // point at the local balls after they are gone.
    const Qe::DynamicArray<TSBall*> declared = t.m_Balls;
    t.m_Balls.removeAll();
    for (TSBall& b : balls) t.m_Balls.add(&b);
    // Bit i stands for ball i: balls 0 and 2 are free, and the captured ball 1 leaves its bit
    // clear.
    ASSERT_EQ(t.m_BallManager->BallsInTable(), 0b101u);
    r.board->AddScore(500, nullptr, false);
    r.board->AddScore(800, nullptr, false);
    r.rig.Play().calls.clear();
    // 800 beats 500 and is returned, and the best award goes back to 0 for the next step. There
    // are two pop-ups, one for each ball on the table.
    EXPECT_EQ(r.board->LaunchScore(&t), 800);
    EXPECT_EQ(t.m_StepBestAward, 0);
    EXPECT_EQ(r.rig.Play().Calls("addScore3d").size(), 2u);
    // Two balls and an award of 2: nothing shows.
    r.rig.Play().calls.clear();
    r.board->AddScore(2, nullptr, false);
    // Split between two balls the award leaves 1 each, too little to show; the launch still
    // returns the full 2.
    EXPECT_EQ(r.board->LaunchScore(&t), 2);
    EXPECT_TRUE(r.rig.Play().Calls("addScore3d").empty());
    userProfile.setPopupScore(popup);
    t.m_Balls = declared;
}

TEST(TableScoreBoard, AScoreNamingAMissingSpaceStillScores) {
    // Captures from before the rig exists, so the report is caught whether it comes while the
    // table is built or when it starts.
    QeTest::LogCapture log;
    TableRig rig(TableRig::Minimal() + "s = Score()\ns.geometry = \"nowhere\"\n");
    rig.Start();
    auto* score = rig.Get<Score>("s");
    EXPECT_EQ(score->m_Space, nullptr);
    bool reported = false;
    for (const std::string& line : log.lines) reported |= line.find("nowhere") != std::string::npos;
    EXPECT_TRUE(reported);
    score->AddScore(1000);
    EXPECT_EQ(rig.Table().m_ScoreBoard->m_Score, 1000);
}

TEST(TableScoreBoard, AnAwardAtASpaceRisesFromItOnTheSampleModel) {
    // Runs the same script with the compiled option off and on; both must give the same pop-up.
    for (bool compiled : {false, true}) {
        TableRig::Options options;
        options.sampleModels = true;
        options.compiled = compiled;
        QeTest::LogCapture log;
        TableRig rig(TableRig::Minimal() + "s = Score()\ns.geometry = \"col_bumper\"\ns.Score = 5000\n", options);
        ASSERT_TRUE(rig.Table().IsLoaded());
        rig.Start();
        // The message is streamed only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
        auto* score = rig.Get<Score>("s");
        ASSERT_NE(score->m_Space, nullptr);
        const int popup = userProfile.popupScore();
        userProfile.setPopupScore(1);
        rig.Play().fxFlags = 4;
        rig.Table().SetArcadeFXs(4);
        rig.Play().calls.clear();
        score->AddScore(5000);
        // A frame is run so that the step's award is launched before the calls are read.
        rig.Frame(1.0f / 60);
        // One pop-up with the full 5,000, tied to the space and not shared among balls as in the
        // test without one.
        EXPECT_EQ(rig.Play().Calls("addScore3d"), Journal{"addScore3d(5,000, space)"});
        EXPECT_EQ(rig.Play().activeScorePopUps(), 1);
        userProfile.setPopupScore(popup);
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
