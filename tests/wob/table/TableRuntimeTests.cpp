// The runtime objects the 3D table binds: animation players queued, owned,
// run first in the frame and reported once when they finish, reset by the
// table reset; lamps bound to their node's material and driven by a light
// controller every frame; all of them in the state block.
#include "RuntimeFixtures.h"
#include "support/LogCapture.h"
#include "TableTestHelpers.h"


namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableTest;

namespace {

// The node "ball_light" (x = 0) moves to x = 3 over the clip "move"
// (0 to 0.1 s) and on to x = 6 over "more" (0.1 to 0.2 s).
QeAnim::Animation moveAnimation(int key) {
    QeAnim::Animation a;
    // Clip bounds and keys count in animation frames, so 3 frames at 30 a second make 0.1 s. The
    // track is the line from 0 to 6 over frames 0 to 6, which makes x equal to the frame shown: a
    // pose read from the node tells how far the clip has run.
    a.length = 6;
    a.framesPerSecond = 30;
    a.clips = {{"move", 0, 3}, {"more", 3, 6}};
    a.nodes.push_back(RuntimeTest::bound(key, 0, RuntimeTest::keyed(QeAnim::Linear_float, {{0, 0}, {6, 6}})));
    return a;
}

// Samples the node's world x each time it is processed, so the order of work inside a table frame
// shows up as numbers. It keeps a reference, so the node must outlive it.
class Recorder : public Processable {
public:
    explicit Recorder(const Qe::Fp::Space& node) : m_Node(node) {}
    void process(f32) override { seen.push_back(m_Node.getWorldMatrix().getTranslation().x); }
    std::vector<f32> seen;

private:
    const Qe::Fp::Space& m_Node;
};

// `player` points into the table that `make` built last. A second call of `make` overwrites it, so
// a test with two tables must keep the first pointer itself.
class TableRuntime : public testing::Test {
protected:
    void SetUp() override { table = make(); }
    void TearDown() override {
        // The table is released before the repository is shut down, so it is gone before the
        // materials' owner closes.
        table.reset();
        Qe::materialRepository.shutdown();
    }

    // A table of the sample's model with one player on "ball_light",
    // initialised.
    std::unique_ptr<Table> make() {
        // The order matters: the model is loaded first because the animation's key is an index
        // into its animatables, and the clip data is filled in before `initialize` runs.
        auto t = std::make_unique<Table>(SampleTable::info());
        EXPECT_TRUE(loadInto(SampleTable::tableModel(), t->model()));
        int key = -1;
        // The key stays -1 when no animatable has that name, which the check below reports.
        for (int i = 0; i < t->model().animatables.count; ++i)
            if (t->model().animatables[i]->animatableName() == "ball_light") key = i;
        EXPECT_GE(key, 0);
        player = t->addAnimationPlayer("ball_light");
        // The animation comes from memory into slot 0, the slot of the first player added, so no
        // file is read.
        RuntimeTest::load(moveAnimation(key), t->animationOf(0));
        Qe::UploadRepository uploads;
        t->initialize(uploads);
        return t;
    }

    std::unique_ptr<Table> table;
    AnimationPlayer* player = nullptr;
};

TEST_F(TableRuntime, PlayersAreQueuedUnderTheDataPathAndOwnedByTheTable) {
    AnimationPlayer* gate = table->addAnimationPlayer("gate");
    AnimationPlayer* carried = table->addBallAnimationPlayer("lift", 2);
    // One player comes from `make`, two are added here; index 0 is therefore "ball_light".
    EXPECT_EQ(table->animationPlayerCount(), 3);
    EXPECT_EQ(&table->animationPlayer(1), gate);
    EXPECT_EQ(gate->m_BallIndex, -1);
    EXPECT_EQ(carried->m_BallIndex, 2);
    Qe::LoadRepository models, others;
    table->addToLoadRepository(models, others);
    ASSERT_EQ(models.loadables.count, 1);
    EXPECT_EQ(Qe::PureString(models.loadables[0]->name), Qe::PureString("sample/table.qem"));
    ASSERT_EQ(others.loadables.count, 3);
    // Animations are queued in the order their players were added, so "gate" holds index 1 in both
    // lists.
    EXPECT_EQ(others.loadables[1], &table->animationOf(1));
    EXPECT_EQ(Qe::PureString(others.loadables[1]->name), Qe::PureString("sample/gate.qea"));
    EXPECT_EQ(Qe::PureString(others.loadables[2]->name), Qe::PureString("sample/lift.qea"));
}

TEST_F(TableRuntime, PlayersRunFirstAndAFinishedPlayerIsListedOnce) {
    Recorder recorder(table->space("ball_light"));
    table->addProcessable(recorder);
    ASSERT_TRUE(player->playClip(0));
    int finishedIn = -1, listings = 0;
    // Twelve frames last 0.2 s, twice the clip's length, so a player listed again after its end
    // would raise the count above one.
    for (int frame = 0; frame < 12; ++frame) {
        table->process(1.0f / 60.0f, 1.0f);
        for (AnimationPlayer* p : table->finishedPlayers()) {
            EXPECT_EQ(p, player);
            ++listings;
            finishedIn = frame;
        }
    }
    EXPECT_EQ(listings, 1);
    // Each frame advances half an animation frame, so the clip's 3 are used up by the sixth frame,
    // index 5.
    EXPECT_EQ(finishedIn, 5) << "0.1 s at 60 frames a second";
    // The processed objects saw the pose the players had just shown.
    ASSERT_EQ(recorder.seen.size(), 12u);
    // The first step of 1/60 s reaches animation frame 0.5. A recorder that ran before the players
    // would still see 0 here.
    EXPECT_NEAR(recorder.seen[0], 0.5f, 1e-4f);
    // The pose holds at the clip's end, although the track itself goes on to 6.
    EXPECT_NEAR(recorder.seen[11], 3.0f, 1e-4f);
    EXPECT_EQ(player->m_FinishedClip, 0);
}

TEST_F(TableRuntime, TheFullResetResetsEveryPlayer) {
    player->m_Speed = 2.0f;
    ASSERT_TRUE(player->playClip(1));
    run(*table, 1);
    table->preReset(false);
    EXPECT_TRUE(player->m_Playing) << "a reset that is not full leaves the players";
    table->preReset(true);
    EXPECT_FALSE(player->m_Playing);
    EXPECT_EQ(player->m_CurrentClip, -1);
    EXPECT_EQ(player->m_FinishedClip, -1);
    EXPECT_EQ(player->m_Speed, 1.0f);
}

TEST_F(TableRuntime, LampsTakeTheirNodesMaterialAndFollowTheirController) {
    Light1 lamp;
    lamp.m_RiseRate = 2.0f;
    table->add("dotmatrix_01", lamp);
    EXPECT_EQ(lamp.space(), &table->space("dotmatrix_01"));
    EXPECT_EQ(static_cast<Qe::Material*>(lamp.material(0)), table->model().findMaterialByName("pf_dotmatrix_01"));
    SimpleLightController controller;
    controller.addLight(lamp);
    controller.initialize();
    controller.setControllerActive(true);
    controller.setFlashing(0, 10.0f, 10.0f, 2, true, 0.0f, false);
    table->add(controller);
    // The lamp's level rises by 2 a second, so 0.25 s brings it to 0.5, still on its way up.
    run(*table, 15);  // 0.25 s
    EXPECT_NEAR(lamp.m_Level, 0.5f, 1e-4f);
    Light1 stray;
    QeTest::LogCapture errors;
    EXPECT_FALSE(table->add("no_lamp", stray));
    EXPECT_EQ(errors.lines.size(), 1u);
    EXPECT_EQ(stray.space(), nullptr) << "left out of the lamps";
    run(*table, 1);
}

TEST_F(TableRuntime, PlayersLampsAndControllersRoundTripInTheState) {
    Light1 lamp;
    lamp.m_RiseRate = 2.0f;
    table->add("dotmatrix_01", lamp);
    SimpleLightController controller;
    controller.addLight(lamp);
    controller.initialize();
    controller.setControllerActive(true);
    controller.setFlashing(0, 0.2f, 0.1f, 7, true, 0.0f, true);
    table->add(controller);
    player->playClip(1);
    // Four frames stop the clip and the lamp partway, so the block holds values that a newly made
    // player or lamp would not have by chance.
    run(*table, 4);

    std::vector<u8> bytes(Table::kStateBudget);
    Physics::StateWriter out(bytes.data(), bytes.size());
    ASSERT_TRUE(table->saveState(out));
    bytes.resize(out.size());

    // The first table stays alive beside the fresh one, because its player and lamp are the
    // reference for the comparisons below.
    AnimationPlayer* firstPlayer = player;
    std::unique_ptr<Table> fresh = make();
    ASSERT_NE(player, firstPlayer);
    Light1 freshLamp;
    fresh->add("dotmatrix_01", freshLamp);
    SimpleLightController freshController;
    freshController.addLight(freshLamp);
    freshController.initialize();
    Physics::StateReader in(bytes.data(), bytes.size());
    // No controller yet: the counts differ.
    EXPECT_FALSE(fresh->loadState(in, 1));
    fresh->add(freshController);
    // A new reader starts at the first byte again; the failed load may have moved the other one
    // on.
    Physics::StateReader again(bytes.data(), bytes.size());
    ASSERT_TRUE(fresh->loadState(again, 1));
    EXPECT_EQ(freshLamp.m_Level, lamp.m_Level);
    EXPECT_EQ(player->m_Time, firstPlayer->m_Time);
    std::vector<u8> second(Table::kStateBudget);
    Physics::StateWriter out2(second.data(), second.size());
    ASSERT_TRUE(fresh->saveState(out2));
    second.resize(out2.size());
    // Comparing whole blocks also covers the saved values that are not checked one by one.
    EXPECT_EQ(second, bytes);
    // Locals are destroyed in reverse order, so this releases the fresh table while its lamp and
    // controller still exist.
    fresh.reset();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
