// The table flow object: the meta information and the logic tables each
// game type makes, the running instance and what leaving frees, a table
// without usable logic going back to the menus, a stored game that does
// not load, the pause state of a frame, the operator-menu layer, music
// requests, the device's tilt steering the six-axis camera, and a hot-seat
// meta game that ends.
#include "TableFlowTestHelpers.h"
#include "table/ResultScreenRestart.h"
#include "support/LogCapture.h"

#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "qe/EAGLView.h"
#include "qe/Gamepad.h"
#include "shell/GameFlow.h"

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableFlowTest;

namespace {

// Copies by the stored length, so the string needs no terminating zero.
std::string text(Qe::PureString s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

// Plain pointers to what makeFake handed out, in order of creation; the list frees nothing. An
// entry can outlive its table, so a test reads it while the flow still holds that table, and SetUp
// empties the list.
std::vector<FakeLogicTable*>& fakes() {
    static std::vector<FakeLogicTable*> made;
    return made;
}
std::vector<ListeningLogicTable*>& samples() {
    static std::vector<ListeningLogicTable*> made;
    return made;
}
// The hooks are plain functions and cannot capture the fixture, so they reach the current menu and
// flow through these globals. A test that replaces `flow` while a hook reads g_Flow must set
// g_Flow again, as the game-type test does.
FakePauseMenu* g_Menu = nullptr;
GameFlowObject_Table* g_Flow = nullptr;

// The note is written before the object exists, so the journal shows when the flow asked for a
// logic table and with which mode. Split play asks twice, both times with -1.
LogicTable* makeFake(TableInfo* info, int mode) {
    note("create logic " + std::to_string(mode));
    fakes().push_back(new FakeLogicTable(*info, mode));
    return fakes().back();
}
// The last argument makes a logic table that exists but reports itself as not loaded, while
// makeNothing covers a factory that returns no object. The flow has to treat both alike.
LogicTable* makeUnloaded(TableInfo* info, int mode) { return new FakeLogicTable(*info, mode, false); }
LogicTable* makeNothing(TableInfo*, int) { return nullptr; }
LogicTable* makeSample(TableInfo* info, int mode) {
    samples().push_back(new ListeningLogicTable(*info, mode));
    return samples().back();
}
TablePauseMenu* makeMenu() {
    g_Menu = new FakePauseMenu();
    return g_Menu;
}

// Base for tests of the table flow with its surroundings faked: hooks write what the flow asks for
// into a shared journal, and tests count, order or compare those entries. A flow is ready after
// SetUp, but no logic factory is registered; each test adds its own.
class TableFlow : public HookFixture {
protected:
    void SetUp() override {
        HookFixture::SetUp();
        fakes().clear();
        samples().clear();
        g_Menu = nullptr;
        tableGuiHooks.createPauseMenu.add(HookRank::Default, &makeMenu);
        // The unary plus turns the lambda into a plain function pointer, which is possible just
        // because it captures nothing.
        tableGuiHooks.showMessageBox.add(HookRank::Default, +[](const TableMessageBox& box) {
            note("message box " + text(box.text));
        });
        tableGuiHooks.setLayerActive.add(HookRank::Default, +[](Qe::PureString layer, bool on) {
            note("layer " + text(layer) + (on ? " on" : " off"));
        });
        flow = std::make_unique<GameFlowObject_Table>();
        g_Flow = flow.get();
    }
    // The flow goes before the base fixture's own teardown, and g_Flow is cleared because it would
    // point to a deleted object.
    void TearDown() override {
        flow.reset();
        g_Flow = nullptr;
        HookFixture::TearDown();
    }
    // Loads the table as the switcher does, without its threads.
    void enter(int gameType, const TableInfo& info = SampleTable::info()) {
        flow->setMetaInfo(info, gameType, "table.qem", "score.qem");
        // A failed ASSERT leaves this helper alone, not the test that called it; the later steps
        // are skipped and the test goes on with a flow that is not set up.
        ASSERT_EQ(flow->addTo(repository), 0);
        flow->initialize(uploads);
        flow->upload();
        flow->postInitialize();
    }

    // Shared by all flows one test builds: the loops replace `flow` but keep adding to the same
    // repositories.
    Qe::LoadRepository repository;
    Qe::UploadRepository uploads;
    std::unique_ptr<GameFlowObject_Table> flow;
};

// The session hook is heard ahead of the first logic table, yet it already sees the meta game and
// the player mode, so both have to be in place before any logic is made. Types 2, 3 and 4 bring a
// meta game; the others run without one.
TEST_F(TableFlow, EachGameTypeMakesItsLogicTablesAndMetaGameAndTheSessionStartsLast) {
    tableGuiHooks.createLogicTable.add(HookRank::Default, &makeFake);
    tableGuiHooks.onStartSession.add(HookRank::Default, +[] {
        note(std::string("session start") + (g_Flow->metaGame() ? " meta" : "") + " mode " +
             std::to_string(g_Flow->playerMode()));
    });
    // `expected` holds the session and creation entries in journal order. For type -1 that is one
    // session start followed by two creations, one for each side of split play.
    struct Case {
        int gameType;
        std::vector<std::string> expected;
        bool meta;
    } cases[] = {
        {3, {"session start meta mode 3", "create logic 3"}, true},
        {-1, {"session start mode -1", "create logic -1", "create logic -1"}, false},
        {1, {"session start mode 1", "create logic 1"}, false},
        {0, {"session start mode 0", "create logic 0"}, false},
        {2, {"session start meta mode 2", "create logic 2"}, true},
        {4, {"session start meta mode 4", "create logic 4"}, true},
        // Not in the mode table: played as a single game.
        {7, {"session start mode 0", "create logic 0"}, false},
        {-5, {"session start mode 0", "create logic 0"}, false},
    };
    for (const Case& c : cases) {
        journal().clear();
        flow = std::make_unique<GameFlowObject_Table>();
        g_Flow = flow.get();
        flow->setMetaInfo(SampleTable::info(), c.gameType, "table.qem", "score.qem");
        // Checked before addTo: the meta game is made by setMetaInfo, which is why the session
        // hook can find it later.
        EXPECT_EQ(flow->metaGame() != nullptr, c.meta) << c.gameType;
        ASSERT_EQ(flow->addTo(repository), 0);
        std::vector<std::string> heard;
        // rfind with position 0 matches at the start of the entry or not at all, so this is a
        // prefix test. Other journal entries of the load are left out of the comparison.
        for (const std::string& e : journal())
            if (e.rfind("session", 0) == 0 || e.rfind("create", 0) == 0) heard.push_back(e);
        EXPECT_EQ(heard, c.expected) << c.gameType;
        EXPECT_EQ(flow->tableCount(), c.gameType == -1 ? 2 : 1);
        // g_Menu is the menu made during this pass's addTo. It must carry the mode the flow
        // settled on, so 0 for the unknown types 7 and -5, not the raw game type.
        EXPECT_EQ(g_Menu->playerMode, flow->playerMode());
        flow->destroy();
    }
}

// The log names the tables a player entered and left, each of split play
// by its side; a table that never started was neither entered nor left.
TEST_F(TableFlow, TheLogNamesTheTablesEnteredAndLeft) {
    tableGuiHooks.createLogicTable.add(HookRank::Default, &makeFake);
    TableInfo left = SampleTable::info();
    ASSERT_TRUE(left.name.set("Alpha", 5));
    TableInfo right = SampleTable::info();
    ASSERT_TRUE(right.name.set("Beta", 4));
    // Keeps the two kinds of line under test and drops whatever else is logged at this level, so
    // unrelated log lines do not break the comparison.
    auto entries = [](const QeTest::LogCapture& log) {
        std::vector<std::string> lines;
        for (const std::string& line : log.lines)
            if (line.rfind("table: entered", 0) == 0 || line.rfind("table: left", 0) == 0) lines.push_back(line);
        return lines;
    };
    {
        QeTest::LogCapture log(Qe::INFO);
        enter(0, left);
        flow->destroy();
        EXPECT_EQ(entries(log), (std::vector<std::string>{"table: entered \"Alpha\"", "table: left \"Alpha\""}));
    }
    {
        QeTest::LogCapture log(Qe::INFO);
        flow = std::make_unique<GameFlowObject_Table>();
        flow->setMetaInfo(left, -1, "table.qem", "score.qem");
        // The second table's info has to be known before addTo makes the two tables. That is why
        // this block spells out the load steps instead of calling enter, which has no place for
        // it.
        flow->setSecondTableInfo(right);
        ASSERT_EQ(flow->addTo(repository), 0);
        flow->initialize(uploads);
        flow->upload();
        flow->postInitialize();
        flow->destroy();
        // The side is named on entering and not on leaving, and the left table comes first both
        // times.
        EXPECT_EQ(entries(log), (std::vector<std::string>{"table: entered \"Alpha\" (left)",
                                                          "table: entered \"Beta\" (right)", "table: left \"Alpha\"",
                                                          "table: left \"Beta\""}));
    }
    // The hook list is emptied first so that makeFake no longer answers and the unloaded table is
    // the one the flow gets.
    tableGuiHooks.createLogicTable.clear();
    tableGuiHooks.createLogicTable.add(HookRank::Default, &makeUnloaded);
    {
        QeTest::LogCapture log(Qe::INFO);
        flow = std::make_unique<GameFlowObject_Table>();
        enter(0, left);
        flow->destroy();
        // front() is evaluated just when the check fails, and then the list has an entry, so an
        // empty list is never read.
        EXPECT_TRUE(entries(log).empty()) << entries(log).front();
    }
}

// The instance is set by addTo, not by construction or setMetaInfo, and destroy clears it again.
// destroy also frees the images, the logic and the menu, and the destructor that follows must
// notice that this has been done.
TEST_F(TableFlow, TheInstanceLivesFromAddToUntilDestroyWhichFreesTheDotMatrixImagesOnce) {
    tableGuiHooks.createLogicTable.add(HookRank::Default, &makeFake);
    // The image repository is global and its counter may already stand above zero from earlier
    // tests, so the test compares with the value found here.
    const int destroysBefore = dotMatrixImageRepository.destroyCount();
    flow->setMetaInfo(SampleTable::info(), 0, "table.qem", "score.qem");
    EXPECT_EQ(GameFlowObject_Table::instance(), nullptr);
    ASSERT_EQ(flow->addTo(repository), 0);
    EXPECT_EQ(GameFlowObject_Table::instance(), flow.get());
    EXPECT_EQ(flow->GetPlayTableID(), SampleTable::info().contextId);
    flow->destroy();
    EXPECT_EQ(GameFlowObject_Table::instance(), nullptr);
    EXPECT_EQ(dotMatrixImageRepository.destroyCount(), destroysBefore + 1);
    EXPECT_EQ(count("logic.Shutdown"), 1);
    EXPECT_EQ(count("menu.destroy"), 1);
    // The switcher deletes the object next: nothing is freed twice.
    flow.reset();
    EXPECT_EQ(dotMatrixImageRepository.destroyCount(), destroysBefore + 1);
    EXPECT_EQ(count("logic.Shutdown"), 1);
}

// Both a table that did not load and a factory that returned null must lead to one message box and
// one change to the main menu, although enter still runs all the load steps after the failure. The
// frame and destroy calls that follow must cope with a flow that has no usable logic.
TEST_F(TableFlow, ATableWithoutUsableLogicGoesBackToTheMenusWithAMessageBox) {
    for (auto factory : {&makeUnloaded, &makeNothing}) {
        journal().clear();
        tableGuiHooks.createLogicTable.clear();
        tableGuiHooks.createLogicTable.add(HookRank::Default, factory);
        flow = std::make_unique<GameFlowObject_Table>();
        enter(0);
        EXPECT_FALSE(flow->isLoaded());
        EXPECT_EQ(count(std::string("message box ") + GameFlowObject_Table::kNotLoadedText), 1);
        EXPECT_EQ(count("menu.ChangeToMainMenu"), 1);
        // Unusable logic must not be asked to queue its own loading.
        EXPECT_EQ(count("logic.AddToLoadRepository"), 0);
        // The frames that remain until the menus take over do nothing.
        flow->process(1.0f / 60.0f);
        flow->render();
        flow->destroy();
        EXPECT_EQ(GameFlowObject_Table::instance(), nullptr);
    }
    // No factory at all, and no pause menu: the menus' own flow object.
    journal().clear();
    // This also removes the fixture's pause menu hook, so there is no menu to carry out the
    // change. The flow then has to take the object from makeMainMenuFlowObject and hand it to the
    // global gameFlow, where it shows as a pending change.
    tableGuiHooks.clear();
    tableGuiHooks.makeMainMenuFlowObject.add(HookRank::Default, +[]() -> GameFlowObject* { return new GameFlowObject(); });
    flow = std::make_unique<GameFlowObject_Table>();
    enter(0);
    EXPECT_TRUE(gameFlow.isChangePending());
    gameFlow.changeTo(nullptr);  // drops the menus' object
}

// Here the logic is made and counts as loaded, but its start fails in postInitialize. The result
// has to match that of a table that could not be used at all, except that this logic took part in
// the load and so must still be shut down once.
TEST_F(TableFlow, ALogicThatDoesNotStartGoesBackToTheMenusAndRunsNoFrame) {
    tableGuiHooks.createLogicTable.add(HookRank::Default, &makeFake);
    flow->setMetaInfo(SampleTable::info(), 0, "table.qem", "score.qem");
    static char blob[16] = "stored";
    // The size is that of the whole 16-byte array: the text \"stored\" and the zeros after it.
    flow->setStoredState(PlatformLib::DataBuffer::Copy(blob, sizeof blob));
    ASSERT_EQ(flow->addTo(repository), 0);
    // Set between addTo, which makes the fake, and postInitialize, which starts it; earlier there
    // is no object to set it on and later it has no effect.
    fakes()[0]->startFails = true;
    // The fake would accept the stored state, so a missing SetStoredState can be put down to the
    // failed start alone.
    fakes()[0]->storedStateLoads = true;
    flow->postInitialize();
    EXPECT_FALSE(flow->isLoaded());
    EXPECT_EQ(count(std::string("message box ") + GameFlowObject_Table::kNotLoadedText), 1);
    EXPECT_EQ(count("menu.ChangeToMainMenu"), 1);
    EXPECT_EQ(count("logic.SetStoredState"), 0) << "nothing is resumed into a table that did not start";
    flow->process(1.0f / 60.0f);
    flow->render();
    // The fake notes either \"ran\" or \"still\" for a frame. A sum of 0 means that process did
    // not reach the logic at all, which is stricter than a paused frame.
    EXPECT_EQ(count("logic.PostProcess ran") + count("logic.PostProcess still"), 0);
    flow->destroy();
    EXPECT_EQ(count("logic.Shutdown"), 1);
}

// The state is offered after the logic has been initialized. If the logic refuses it, the flow
// restarts the table once, so play begins from a fresh game instead of a half-restored one; if it
// is accepted, no restart may follow, as that would throw the resumed game away.
TEST_F(TableFlow, AStoredGameThatDoesNotLoadRestartsTheTable) {
    tableGuiHooks.createLogicTable.add(HookRank::Default, &makeFake);
    for (bool loads : {false, true}) {
        journal().clear();
        // Without this, fakes()[0] in the second pass would still be the first pass's table, which
        // has been destroyed.
        fakes().clear();
        flow = std::make_unique<GameFlowObject_Table>();
        flow->setMetaInfo(SampleTable::info(), 0, "table.qem", "score.qem");
        static char blob[16] = "stored";
        flow->setStoredState(PlatformLib::DataBuffer::Copy(blob, sizeof blob));
        ASSERT_EQ(flow->addTo(repository), 0);
        fakes()[0]->storedStateLoads = loads;
        flow->postInitialize();
        EXPECT_EQ(count("logic.Initialize"), 1);
        EXPECT_EQ(count("logic.SetStoredState"), 1);
        EXPECT_LT(indexOf("logic.Initialize"), indexOf("logic.SetStoredState"));
        EXPECT_EQ(count("logic.Restart"), loads ? 0 : 1) << loads;
        flow->destroy();
    }
}

TEST_F(TableFlow, TheOperatorMenuLayerFollowsTheModeOnceThePauseMenuIsUp) {
    tableGuiHooks.createLogicTable.add(HookRank::Default, &makeFake);
    flow->setMetaInfo(SampleTable::info(), 0, "table.qem", "score.qem");
    ASSERT_EQ(flow->addTo(repository), 0);
    PlayTable& table = *flow->playTable(0);
    // Before postInitialize the mode is stored, but the layer is not switched on.
    table.setOperatorMenuMode(2, false);
    EXPECT_EQ(table.operatorMenuMode(), 2);
    EXPECT_EQ(count("layer OpMenuLayer on"), 0);
    flow->postInitialize();
    table.setOperatorMenuMode(1, false);
    // Setting the mode it already has does nothing unless the second argument forces it: two calls
    // with 1 give one \"on\", and the forced third call brings the count to 2.
    table.setOperatorMenuMode(1, false);
    EXPECT_EQ(count("layer OpMenuLayer on"), 1);
    table.setOperatorMenuMode(1, true);
    EXPECT_EQ(count("layer OpMenuLayer on"), 2);
    table.setOperatorMenuMode(3, false);
    EXPECT_EQ(count("layer OpMenuLayer off"), 1);
    // From 3 to 0 is a change of mode, so a second \"off\" is sent although the layer is already
    // off.
    table.setOperatorMenuMode(0, false);
    EXPECT_EQ(count("layer OpMenuLayer off"), 2);
    flow->destroy();
    // No table flow: the mode is kept, the layer left alone.
    journal().clear();
    PlayTable alone(SampleTable::info());
    alone.setOperatorMenuMode(1, false);
    EXPECT_EQ(alone.operatorMenuMode(), 1);
    EXPECT_TRUE(journal().empty());
}

// Compares the whole journal for each action, so an extra or reordered menu call fails too.
// Restarting through the flow does more than restarting the table: it also restarts the logic and
// resets the menu's table state.
TEST_F(TableFlow, TheGamesMomentsResetTheNotifyWindowAndACompetitionSetsIt) {
    tableGuiHooks.createLogicTable.add(HookRank::Default, &makeFake);
    flow->setMetaInfo(SampleTable::info(), 0, "table.qem", "score.qem");
    ASSERT_EQ(flow->addTo(repository), 0);
    flow->postInitialize();
    PlayTable& table = *flow->playTable(0);
    struct Case {
        const char* moment;
        void (*act)(PlayTable&, GameFlowObject_Table&);
        std::vector<std::string> expected;
    } cases[] = {
        {"game begin", [](PlayTable& t, GameFlowObject_Table&) { t.gameBegin_(true); }, {"menu.ResetNotify"}},
        {"game end", [](PlayTable& t, GameFlowObject_Table&) { t.gameEnd(1, 1, 1, 0, false); }, {"menu.ResetNotify"}},
        {"restart", [](PlayTable& t, GameFlowObject_Table&) { t.restart(); }, {"menu.ResetNotify"}},
        {"table reset", [](PlayTable& t, GameFlowObject_Table&) { t.reset(false); },
         {"menu.ResetNotify", "menu.OnResetTable"}},
        {"competition", [](PlayTable& t, GameFlowObject_Table&) { t.SetCompetitionInfo(1, Qe::PureUcs2()); },
         {"menu.SetNotify"}},
        {"flow restart", [](PlayTable&, GameFlowObject_Table& f) { f.Restart(); },
         {"logic.Restart", "menu.ResetNotify", "menu.OnResetTable"}},
    };
    for (const Case& c : cases) {
        journal().clear();
        // The cases share one table and run in this order, so each starts from the state the one
        // before left behind.
        c.act(table, *flow);
        EXPECT_EQ(journal(), c.expected) << c.moment;
    }
    flow->destroy();
}

// Without the menus, a finished single game's result screen is answered by
// a restart 3 s later, which clears the game-over flag so the next game can
// start; other screens, and a second request while one waits, change
// nothing; a removed answer hears nothing more.
TEST_F(TableFlow, AResultScreenRequestRestartsTheTableThreeSecondsLater) {
    tableGuiHooks.createLogicTable.add(HookRank::Default, &makeFake);
    flow->setMetaInfo(SampleTable::info(), 0, "table.qem", "score.qem");
    ASSERT_EQ(flow->addTo(repository), 0);
    flow->postInitialize();
    PlayTable& table = *flow->playTable(0);
    ResultScreenRestart answer;
    answer.install();
    // Drives the answer directly at 60 frames a second; the flow's own process is not called, so
    // the logic runs no frames meanwhile.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) answer.process(1.0f / 60.0f, *flow);
    };
    tableGuiHooks.showScreen("Screens", "HSResultScreen", 0);
    EXPECT_FALSE(answer.isPending());
    // The second round shows that the restart really cleared the game-over state: without that,
    // the next gameEnd would leave nothing pending.
    for (int game = 0; game < 2; ++game) {
        journal().clear();
        table.gameBegin_(true);
        table.gameEnd(10, 0, 0, 0, false);
        ASSERT_TRUE(answer.isPending()) << game;
        frames(90);
        tableGuiHooks.showScreen("Screens", "ResultScreen", 128);
        // 90 + 88 frames are 178, or about 2.97 s, and the 3 frames after them reach 181, about
        // 3.02 s. Had the request after frame 90 started the wait again, the restart would come
        // near frame 270 instead.
        frames(88);
        EXPECT_EQ(count("logic.Restart"), 0) << "restarted before 3 s, game " << game;
        frames(3);
        EXPECT_EQ(count("logic.Restart"), 1) << game;
        EXPECT_FALSE(answer.isPending());
        // Five more seconds, to show that one request gives one restart and not a repeating one.
        frames(300);
        EXPECT_EQ(count("logic.Restart"), 1) << game;
    }
    answer.remove();
    table.gameEnd(10, 0, 0, 0, false);
    EXPECT_FALSE(answer.isPending());
    flow->destroy();
}

// ---- Frames on the sample table ----------------------------------------------------

class TableFlowFrame : public TableFlow {
protected:
    // Adds to the base hooks the sample logic and the two pause sources a test can switch. The
    // values are reset here because they are static and would carry over from the previous test.
    void SetUp() override {
        TableFlow::SetUp();
        tableGuiHooks.createLogicTable.add(HookRank::Default, &makeSample);
        tableGuiHooks.isMessageBoxActive.add(HookRank::Default, +[] { return messageBox; });
        tableGuiHooks.resumeCountdown.add(HookRank::Default, +[] { return countdown; });
        messageBox = false;
        countdown = 0.0f;
    }
    // The flow is destroyed while it still exists and before the base class deletes it, so the
    // tests below can end without calling destroy themselves.
    void TearDown() override {
        if (flow) flow->destroy();
        TableFlow::TearDown();
    }
    static inline bool messageBox = false;
    static inline float countdown = 0.0f;
};

// Three separate causes stop the physics. The logic still hears of each stopped frame, with
// lastRan false, and the frame number stands still. The message box differs from the other two in
// that the camera view may still be changed.
TEST_F(TableFlowFrame, APauseOfTheMenuAMessageBoxOrTheCountdownStopsThePhysicsAndTheLogicHearsIt) {
    enter(0);
    ListeningLogicTable& logic = *samples()[0];
    PlayTable& table = logic.play();
    const float dt = 1.0f / 60.0f;
    flow->process(dt);
    EXPECT_TRUE(logic.lastRan);
    EXPECT_TRUE(table.isCameraViewChangeOk());

    struct Case {
        const char* why;
        bool menu, box;
        float countdown;
        bool viewChangeOk;
    } cases[] = {
        {"pause menu", true, false, 0.0f, false},
        {"message box", false, true, 0.0f, true},
        {"countdown", false, false, 0.5f, false},
    };
    for (const Case& c : cases) {
        g_Menu->tablePaused = c.menu;
        messageBox = c.box;
        countdown = c.countdown;
        // The countdown is taken up on resume, so setting the value alone would stop nothing. The
        // other two causes are looked up as the frame runs.
        if (c.countdown > 0.0f) flow->onResume();
        const u32 frame = table.frameNumber();
        flow->process(dt);
        EXPECT_FALSE(logic.lastRan) << c.why;
        EXPECT_EQ(table.frameNumber(), frame) << c.why;
        EXPECT_EQ(table.isCameraViewChangeOk(), c.viewChangeOk) << c.why;
        g_Menu->tablePaused = false;
        messageBox = false;
        // The countdown runs out over the frames given to it.
        for (int i = 0; i < 60 && !logic.lastRan; ++i) flow->process(dt);
        EXPECT_TRUE(logic.lastRan) << c.why;
        EXPECT_NEAR(table.resumeCountdown(), 0.0f, 1e-6f) << c.why;
        EXPECT_TRUE(table.isCameraViewChangeOk()) << c.why;
    }
    // The default countdown is none: a resume runs at once.
    countdown = 0.0f;
    flow->onResume();
    flow->process(dt);
    EXPECT_TRUE(logic.lastRan);
}

// requestPause is carried out by the next process call, while onPauseRequest(true) opens the menu
// at once. Setting tablePaused to false stands for the player closing the menu, after which a new
// request counts again.
TEST_F(TableFlowFrame, ThePlayersPauseOpensThePauseMenuOnce) {
    enter(0);
    flow->requestPause();
    flow->process(1.0f / 60.0f);
    EXPECT_EQ(count("menu.OnPause"), 1);
    // Open already: a second request, or the application's pause, opens nothing.
    flow->requestPause();
    flow->process(1.0f / 60.0f);
    flow->onPauseRequest(true);
    EXPECT_EQ(count("menu.OnPause"), 1);
    g_Menu->tablePaused = false;
    flow->onPauseRequest(false);
    EXPECT_EQ(count("menu.OnPause"), 1);
    flow->onPauseRequest(true);
    EXPECT_EQ(count("menu.OnPause"), 2);
}

// Back (Escape) and Start ask for the pause menu; in the operator menu Back
// is the menu's key and only Start pauses, also when that Back is what
// leaves the menu in the frame.
TEST_F(TableFlowFrame, BackPausesButNotInTheOperatorMenu) {
    enter(0);
    ListeningLogicTable& logic = *samples()[0];
    PlayTable& table = logic.play();
    // Modes 1 and 2 count as being in the operator menu; 0 and 3 do not, so Back pauses there.
    // With `leaves`, the logic sets the mode to 0 during the frame, and the mode from before that
    // must decide: otherwise one press of Back would both leave the menu and open the pause menu.
    struct Case {
        int mode;
        u32 buttons;
        bool leaves;
        bool pauses;
    } cases[] = {
        {0, PadBits::Back, false, true},  {0, PadBits::Start, false, true}, {1, PadBits::Back, false, false},
        {2, PadBits::Back, false, false}, {1, PadBits::Back, true, false},  {1, PadBits::Start, false, true},
        {3, PadBits::Back, false, true},
    };
    int opened = 0;
    for (const Case& c : cases) {
        table.setOperatorMenuMode(c.mode, true);
        if (c.leaves) logic.modeAfterFrame = 0;
        controller.m_Nodes[0].pressedButtons = c.buttons;
        flow->process(1.0f / 60.0f);
        controller.m_Nodes[0].pressedButtons = 0;
        // A running total, because the journal is not cleared between cases; `pauses` adds 1 or 0.
        opened += c.pauses;
        EXPECT_EQ(count("menu.OnPause"), opened) << "mode " << c.mode << ", buttons " << c.buttons << ", leaves " << c.leaves;
        // Closes the pause menu, as an open one would swallow the next case's press.
        g_Menu->tablePaused = false;
    }
    table.setOperatorMenuMode(0, true);
}

// The tilt runs from -1 (upright) to 1 (flat) with 0 halfway. Readings beyond 1 g are held to that
// range, and a missing or not-a-number reading gives the neutral 0.
TEST(DeviceTilt, FromUprightToFlat) {
    struct Case {
        const char* how;
        float acceleration[3];  // the pad's: landscape screen axes, in g
        f32 tilt;
    } cases[] = {
        {"no reading", {0.0f, 0.0f, 0.0f}, 0.0f},
        {"upright", {0.0f, -1.0f, 0.0f}, -1.0f},
        {"flat, screen up", {0.0f, 0.0f, -1.0f}, 1.0f},
        {"45 degrees", {0.0f, -0.7071f, -0.7071f}, 0.0f},
        {"turned sideways only", {-1.0f, 0.0f, 0.0f}, 0.0f},
        {"shaken past flat", {0.3f, 0.8f, -1.5f}, 1.0f},
        {"shaken past upright", {0.0f, -2.0f, 0.5f}, -1.0f},
        {"not a number", {0.0f, std::nanf(""), -1.0f}, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(PlayTable::deviceTiltOf(c.acceleration), c.tilt, 1e-4f) << c.how;
    PlayTable table(SampleTable::info());
    table.setDeviceTilt(3.0f);
    EXPECT_EQ(table.deviceTilt(), 1.0f) << "clamped";
    // Comparisons with a NaN are false, so a range check by comparison does not catch it; it has
    // to be turned into 0 before it can reach the camera.
    table.setDeviceTilt(std::nanf(""));
    EXPECT_EQ(table.deviceTilt(), 0.0f);
}

TEST_F(TableFlowFrame, TheSixAxisCameraFollowsTheDevicesTiltEachFrame) {
    enter(0);
    PlayTable& table = samples()[0]->play();
    const float dt = 1.0f / 60.0f;
    struct Case {
        const char* how;
        float device[3];  // as the accelerometer delivers it
        f32 tilt;
    } cases[] = {
        {"upright in landscape", {1.0f, 0.0f, 0.0f}, -1.0f},
        {"lying flat", {0.0f, 0.0f, -1.0f}, 1.0f},
        {"no sensor", {0.0f, 0.0f, 0.0f}, 0.0f},
    };
    // The device and the pad use different axes: upright is +1 on x here but -1 on y in the pad's
    // reading above. processAll has to run before the flow's frame so that the frame sees the new
    // reading.
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) eaglAcceleration[i] = c.device[i];
        Qe::Gamepad::processAll(dt);
        flow->process(dt);
        EXPECT_NEAR(table.deviceTilt(), c.tilt, 1e-6f) << c.how;
    }
    // Lying flat, the six-axis camera eases over to the top camera.
    table.setSixaxisCameraMode("centre", "limit_bottom", "limit_top", "camera_main", "camera_top");
    // The last case left all three axes at 0, so flat must be set again. The 240 frames give the
    // easing 4 s to come within 0.001 of the top camera's height.
    eaglAcceleration[2] = -1.0f;
    for (int i = 0; i < 240; ++i) {
        Qe::Gamepad::processAll(dt);
        flow->process(dt);
    }
    EXPECT_NEAR(table.camera().getWorldMatrix().getTranslation().z,
                table.space("camera_top").getWorldMatrix().getTranslation().z, 1e-3f);
    // The acceleration is global; a zero reading is passed through the pad so that later tests do
    // not start tilted.
    eaglAcceleration[2] = 0.0f;
    Qe::Gamepad::processAll(dt);
}

// A request takes effect in the next frame. The table's own wave is read first, since -1 has to
// bring back exactly that one and not a fixed value.
TEST_F(TableFlowFrame, AMusicRequestSwitchesTheMusicAndMinusOneGoesBackToTheTablesOwn) {
    enter(0);
    PlayTable& table = samples()[0]->play();
    const Sfx own = flow->musicWave();
    table.changeMusic(5);
    flow->process(1.0f / 60.0f);
    EXPECT_EQ(flow->musicWave(), 5);
    table.changeMusic(-1);
    flow->process(1.0f / 60.0f);
    EXPECT_EQ(flow->musicWave(), own);
}

TEST_F(TableFlowFrame, AHotSeatMetaGameThatEndsSendsTheTableBackToTheMainMenuOnce) {
    // Static so that the hook can read it without a capture, and assigned separately so that each
    // run of the test starts with true.
    static bool valid;
    valid = true;
    tableGuiHooks.isMetaGameValid.add(HookRank::Default, +[](cHotSeatMetaGame*) { return valid; });
    enter(2);
    flow->process(1.0f / 60.0f);
    EXPECT_EQ(count("menu.ChangeToMainMenu"), 0);
    valid = false;
    flow->process(1.0f / 60.0f);
    // The meta game is still invalid in this second frame, so a flow that did not remember its
    // request would ask for the menu again.
    flow->process(1.0f / 60.0f);
    EXPECT_EQ(count("menu.ChangeToMainMenu"), 1);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
