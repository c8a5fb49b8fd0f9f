// Split play on two sample tables: the second table's physics steps on the
// flow object's worker while the first steps on the main thread; both
// logic tables run before and after on the main thread with their own
// controller node; the second table's sounds play on the main thread after
// the join, in the order a main-thread run makes them. These cases also run
// under ThreadSanitizer (./test.sh).
#include "TableFlowTestHelpers.h"

#include <filesystem>
#include <fstream>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableFlowTest;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kFrames = 150;

std::vector<ListeningLogicTable*>& made() {
    static std::vector<ListeningLogicTable*> tables;
    return tables;
}
LogicTable* makeListening(TableInfo* info, int mode) {
    made().push_back(new ListeningLogicTable(*info, mode));
    return made().back();
}
FakePauseMenu* g_Menu = nullptr;
TablePauseMenu* makeMenu() {
    g_Menu = new FakePauseMenu();
    return g_Menu;
}

// Every surface sounds, from one of three waves picked by the scene.
void giveSounds(PlayTable& table, Sfx first) {
    for (int slot = 0; slot < Physics::kMaterialSlots; ++slot) {
        Physics::MaterialProperties& m = table.material(slot);
        m.contactSoundCount = 3;
        for (int i = 0; i < 3; ++i) m.contactSounds[i] = first + i;
    }
}

std::vector<Sfx> waves(const ListeningPlayTable& table) {
    std::vector<Sfx> out;
    for (const auto& h : table.heard) out.push_back(h.wave);
    return out;
}

class SplitPlay : public HookFixture {
protected:
    void SetUp() override {
        HookFixture::SetUp();
        made().clear();
        g_Menu = nullptr;
        tableGuiHooks.createLogicTable.add(HookRank::Default, &makeListening);
        tableGuiHooks.createPauseMenu.add(HookRank::Default, &makeMenu);
    }
    void TearDown() override {
        if (flow) flow->destroy();
        flow.reset();
        controller.m_Active = &controller.m_Nodes[0];
        HookFixture::TearDown();
    }
    void enterSplit(const TableInfo* second = nullptr) {
        flow = std::make_unique<GameFlowObject_Table>();
        flow->setMetaInfo(SampleTable::info(), -1, "table.qem", "score.qem");
        if (second) flow->setSecondTableInfo(*second);
        ASSERT_EQ(flow->addTo(repository), 0);
        flow->initialize(uploads);
        flow->upload();
        flow->postInitialize();
        ASSERT_EQ(made().size(), 2u);
        ASSERT_TRUE(flow->hasWorker());
        giveSounds(made()[0]->play(), 10);
        giveSounds(made()[1]->play(), 20);
    }

    Qe::LoadRepository repository;
    Qe::UploadRepository uploads;
    std::unique_ptr<GameFlowObject_Table> flow;
};

// The second table alone, every step on this thread, as the reference.
std::vector<Sfx> mainThreadRun(int frames) {
    Qe::LoadRepository repository;
    ListeningLogicTable logic(SampleTable::info(), -1);
    logic.AddToLoadRepository(repository, "table.qem", "score.qem");
    logic.Initialize();
    giveSounds(logic.play(), 20);
    for (int i = 0; i < frames; ++i) {
        logic.PreProcess(kDt);
        const bool ran = logic.play().process(kDt, 1.0f);
        logic.play().postProcess(ran, kDt);
        logic.PostProcess(kDt, ran);
    }
    return waves(logic.play());
}

TEST_F(SplitPlay, TheSecondTablesPhysicsRunsOnTheWorkerAndEverythingElseOnTheMainThread) {
    const std::vector<Sfx> reference = mainThreadRun(kFrames);
    ASSERT_FALSE(reference.empty()) << "the sample's ball should hit something";

    enterSplit();
    ListeningLogicTable& first = *made()[0];
    ListeningLogicTable& second = *made()[1];
    const std::thread::id main = std::this_thread::get_id();
    for (int i = 0; i < kFrames; ++i) {
        flow->process(kDt);
        ASSERT_TRUE(first.lastRan && second.lastRan) << i;
        // The second table's sounds of the frame were played before its logic ran.
        ASSERT_EQ(second.soundsAtPost, second.play().heard.size()) << i;
    }
    EXPECT_EQ(first.play().processThread, main);
    EXPECT_NE(second.play().processThread, main);
    for (ListeningLogicTable* t : {&first, &second}) EXPECT_EQ(t->postThread, main);
    for (const auto& h : second.play().heard) EXPECT_EQ(h.thread, main);
    EXPECT_EQ(first.activeNode, &controller.m_Nodes[0]);
    EXPECT_EQ(first.postActiveNode, &controller.m_Nodes[0]);
    EXPECT_EQ(second.activeNode, &controller.m_Nodes[1]);
    EXPECT_EQ(second.postActiveNode, &controller.m_Nodes[1]);
    EXPECT_EQ(controller.m_Active, &controller.m_Nodes[0]);

    // Same sounds, same order as when the table steps on the main thread.
    EXPECT_EQ(waves(second.play()), reference);
    // Both tables started alike and stepped alike, wherever they ran.
    const Physics::Ball& a = first.sample()->balls[0];
    const Physics::Ball& b = second.sample()->balls[0];
    EXPECT_EQ(a.m_Position.x, b.m_Position.x);
    EXPECT_EQ(a.m_Position.z, b.m_Position.z);
    EXPECT_EQ(first.play().frameNumber(), static_cast<u32>(kFrames));
    EXPECT_EQ(second.play().frameNumber(), static_cast<u32>(kFrames));

    flow->destroy();
    EXPECT_FALSE(flow->hasWorker());
}

// Two different tables: each logic table is made with its own description
// and, while its logic runs, the table texts are its own; between frames
// they are the first table's.
TEST_F(SplitPlay, TwoDifferentTablesEachRunWithTheirOwnDescriptionAndTexts) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "split_play_two_tables";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "strings_eng.lst") << "TABLE_OWN=right\nRIGHT_ONLY=x\n";
    Qe::fileSystem->setNMaxOpenedFiles(16);  // as the engine's start does
    TableInfo second = SampleTable::info();
    second.dataPath = Qe::String((folder.string() + "/").c_str());
    second.contextId = 7;
    enterSplit(&second);
    for (int i = 0; i < 3; ++i) flow->process(kDt);
    EXPECT_EQ(flow->tableInfo(0).dataPath, SampleTable::info().dataPath);
    EXPECT_EQ(flow->tableInfo(1).dataPath, second.dataPath);
    EXPECT_EQ(made()[0]->play().info().dataPath, SampleTable::info().dataPath);
    EXPECT_EQ(made()[1]->play().info().dataPath, second.dataPath);
    EXPECT_EQ(made()[0]->ownText, u"");
    EXPECT_EQ(made()[1]->ownText, u"right");
    EXPECT_EQ(tableStringTable_eng.getIndex(Qe::PureString("RIGHT_ONLY")), -1);
    flow->destroy();
    flow.reset();
    std::filesystem::remove_all(folder);
}

TEST_F(SplitPlay, APausedFrameStopsBothTablesAndTheWorkerStillReturns) {
    enterSplit();
    flow->process(kDt);
    g_Menu->tablePaused = true;
    for (int i = 0; i < 5; ++i) flow->process(kDt);
    EXPECT_FALSE(made()[0]->lastRan);
    EXPECT_FALSE(made()[1]->lastRan);
    EXPECT_EQ(made()[1]->play().frameNumber(), 1u);
    g_Menu->tablePaused = false;
    flow->process(kDt);
    EXPECT_TRUE(made()[1]->lastRan);
    EXPECT_EQ(made()[1]->play().frameNumber(), 2u);
}

TEST_F(SplitPlay, LeavingBeforeTheTableStartedOrWhileItRunsJoinsTheWorker) {
    // A switch cancelled before postInitialize: no worker was started.
    flow = std::make_unique<GameFlowObject_Table>();
    flow->setMetaInfo(SampleTable::info(), -1, "table.qem", "score.qem");
    ASSERT_EQ(flow->addTo(repository), 0);
    flow->initialize(uploads);
    EXPECT_FALSE(flow->hasWorker());
    flow->destroy();
    EXPECT_EQ(GameFlowObject_Table::instance(), nullptr);

    // Running: the object deleted without destroy still joins its worker.
    made().clear();
    enterSplit();
    flow->process(kDt);
    flow.reset();
    EXPECT_EQ(GameFlowObject_Table::instance(), nullptr);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
