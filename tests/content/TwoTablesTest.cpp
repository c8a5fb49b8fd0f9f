// Two different tables side by side, headless through the table flow as the
// program runs them: the demo on the left, Harbour Night on the right (its
// physics on the flow's worker), each with its own description, texts,
// sounds and whole-table camera; each plays a ball from one keyboard (Enter
// the left table's, K the right's), and both games resume from their
// stored states bit for bit, the bumpers' randomness on.
#include "CTessel/RGX/TSTable.h"
#include "DemoRunFiles.h"
#include "support/LogCapture.h"
#include "qcontent/TableLayout.h"
#include "qcontent/TableRun.h"
#include "physics/Ball.h"
#include "physics/StateIO.h"
#include "qe/Camera.h"
#include "shell/SoundManager.h"
#include "shell/StringTable.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

char const* const kPackages[2] = {"demo.qep", "harbour.qep"};
char const* const kFolders[2] = {"demo", "harbour"};

bool launched(QContent::TableRun const& run, int i)
{
    for (std::string const& line : run.events(i).lines())
        if (line.find(" launch ") != std::string::npos)
            return true;
    return false;
}

// Each corner of table `i`'s playfield outline lies inside the view its
// camera gives a half of the phone's and the tablet's upright displays.
void expectPlayfieldInHalf(PlayTable const& play, int i)
{
    std::string const path = DemoRun::dataDir() + "/tables/" + kFolders[i] + "/layout.cfg";
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    ASSERT_TRUE(QContent::readLayout(path, text.str(), layout, diagnostics)) << diagnostics.text();
    ASSERT_FALSE(layout.outline.empty());
    for (float const aspect : {240.0f / 800.0f, 384.0f / 1024.0f}) {
        Qe::Fp::PerspectiveCamera view;
        view.setWorldMatrix(play.camera().getWorldMatrix());
        view.perspectiveFrustum = play.camera().perspectiveFrustum;
        view.setAspectRatio_keepHorizontal(aspect);
        for (QContent::Xz const& corner : layout.outline) {
            Qe::Point3_float const q = view.project(Qe::Point3_float{corner[0], 0.0f, corner[1]});
            EXPECT_TRUE(std::fabs(q.x) <= 1.0f && std::fabs(q.y) <= 1.0f)
                << kFolders[i] << " at aspect " << aspect << ": corner " << corner[0] << ", " << corner[1] << " at "
                << q.x << ", " << q.y;
        }
    }
}

// What a game is made of, as bits: the physics generator, the score, the
// balls left and every ball's position, velocity, spin and whether it is in
// play.
std::vector<u32> gameBits(PlayTable const& play)
{
    std::vector<u32> bits{play.physics().m_Random.state, u32(play.score()), u32(play.score() >> 32), u32(play.nBalls())};
    auto add = [&](auto const& v) {
        for (float f : {v.x, v.y, v.z})
            bits.push_back(std::bit_cast<u32>(f));
    };
    for (int i = 0; i < play.physics().ballCount(); ++i) {
        Physics::Ball const& ball = play.physics().ball(i);
        add(ball.m_Position);
        add(ball.m_Velocity);
        add(ball.m_AngularVelocity);
        bits.push_back(ball.m_Active);
    }
    // Every moving part as its state block has it (a flap's angle among them).
    for (auto* bodies : {&play.physics().responsiveBodies(), &play.physics().processableBodies()})
        for (int i = 0; i < bodies->count; ++i) {
            u8 block[256];
            Physics::StateWriter out(block, sizeof block);
            (*bodies)[i]->saveState(out);
            bits.push_back(out.ok() ? u32(out.size()) : 0u);
            for (size_t k = 0; k < out.size(); ++k)
                bits.push_back(block[k]);
        }
    return bits;
}

TEST(TwoTables, TheDemoAndHarbourNightEachPlayABallAndResumeBitForBit)
{
    QeTest::LogCapture errors(Qe::ERROR);
    QContent::TableRun run(DemoRun::contentDir(), kPackages[0]);
    run.setGameType(-1, kPackages[1]);
    std::string why;
    ASSERT_TRUE(run.start("", 5, true, why)) << why;
    while (run.frame() < 300 && !(run.table(1) && run.table(1)->IsLoaded() && run.table(1)->GetLogicTime() > 1.0f))
        run.step();
    ASSERT_TRUE(run.table(0) && run.table(1)) << "two tables";
    EXPECT_TRUE(GameFlowObject_Table::instance()->hasWorker());

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(kFolders[i]);
        TSTable& t = *run.table(i);
        PlayTable const& play = *run.playTable(i);
        ASSERT_NE(t.GetTableInfo(), nullptr);
        EXPECT_EQ(t.GetTableInfo()->dataPath, Qe::PureString((std::string(kPackages[i]) + "|").c_str()));
        // Its own whole-table view ("camera"), its playfield in its half.
        EXPECT_EQ(play.cameraMode(), Table::Camera_Fixed);
        Qe::Fp::Space const* camera = play.findSpace(Qe::PureString("camera"));
        ASSERT_NE(camera, nullptr);
        for (int m = 12; m < 15; ++m)
            EXPECT_NEAR(play.camera().getWorldMatrix().m[m], camera->getWorldMatrix().m[m], 1e-3f);
        expectPlayfieldInHalf(play, i);
    }
    // Between the tables' logic steps the table texts are the left table's.
    EXPECT_GE(tableStringTable.getIndex(Qe::PureString("DEMO_TITLE")), 0);
    EXPECT_EQ(tableStringTable.getIndex(Qe::PureString("HARBOUR_TITLE")), -1);
    // Each table's samples come from its own sound folder.
    int own[2] = {};
    for (Sfx wave = 0; wave < 4096; ++wave) {
        Qe::String const path = sfxManager.wavePath(wave);
        for (int i = 0; i < 2; ++i)
            own[i] += Qe::PureString(path).startsWith(Qe::PureString((std::string(kPackages[i]) + "|sfx/bumper").c_str()));
    }
    EXPECT_EQ(own[0], 1) << "the demo's bumper";
    EXPECT_EQ(own[1], 1) << "Harbour Night's bumper";

    // Both players on one keyboard: the left table's presses Enter, the
    // right one's K (the right table's own key; no second game controller):
    // each press starts a game or, with the ball in the lane, pulls and
    // releases the plunger.
    for (int from = run.frame(); run.frame() < from + 1500 && !(launched(run, 0) && launched(run, 1));) {
        if ((run.frame() - from) % 130 == 0) {
            std::string downs, ups;
            for (auto [i, key] : {std::pair{0, "enter"}, std::pair{1, "k"}})
                if (!launched(run, i)) {
                    downs += std::string("1 down ") + key + "\n";
                    ups += std::string("61 up ") + key + "\n";
                }
            ASSERT_TRUE(downs.empty() || run.queueKeys(downs + ups, why)) << why;
        }
        run.step();
    }
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(launched(run, i)) << kFolders[i] << "\n" << run.events(i).text();
    // Each ball meets a bumper, whose kick draws from its table's
    // generator; both balls score.
    for (int i = 0; i < 2; ++i) {
        PlayTable* play = run.playTable(i);
        Qe::Fp::Space* bumper = play->findSpace(Qe::PureString("col_bumper_1"));
        ASSERT_NE(bumper, nullptr) << kFolders[i];
        Qe::Matrix_float const& at = bumper->getWorldMatrix();
        ASSERT_TRUE(run.placeBallAt(0, at.m[12], 0.0f, at.m[14] + 0.06f, 0.0f, 0.0f, -1.0f, i));
    }
    for (int f = 0; f < 30; ++f)
        run.step();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(kFolders[i]);
        EXPECT_TRUE(run.playTable(i)->m_GameInProgress);
        EXPECT_GT(run.playTable(i)->score(), 0u);
        EXPECT_NE(run.playTable(i)->physics().m_Random.state, 0u) << "the kick drew from the generator";
    }

    // The states taken now, resumed into fresh tables, play on to the
    // same games as the tables that went on: the generators, every ball's
    // motion and every moving part bit for bit, the scores and the balls left.
    std::vector<std::vector<u8>> saved(2);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(run.storedState(saved[i], i));
    constexpr int kFrames = 90;
    for (int f = 0; f < kFrames; ++f)
        run.step();
    std::vector<u32> const later[2] = {gameBits(*run.playTable(0)), gameBits(*run.playTable(1))};
    ASSERT_TRUE(run.resumeStoredStates(saved, why)) << why;
    for (int f = 1; f < kFrames; ++f)
        run.step();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(kFolders[i]);
        EXPECT_EQ(run.table(i)->GetTableInfo()->dataPath, Qe::PureString((std::string(kPackages[i]) + "|").c_str()));
        EXPECT_EQ(gameBits(*run.playTable(i)), later[i]);
    }
    for (std::string const& line : errors.lines)
        ADD_FAILURE() << "an error: " << line;
}

} }  // namespace QE_TEST_FILE_SCOPE
