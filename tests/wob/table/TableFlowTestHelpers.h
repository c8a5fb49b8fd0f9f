#pragma once
// Fixtures of the play-table and table-flow tests: fakes of the subsystems
// a running table reaches through its hook slots (pause menu, message
// boxes, screens, events, achievements, the logic-table factory), each
// writing what it heard into one journal, and sample logic tables that
// note on which thread their frame steps ran.
#include "TableTestHelpers.h"

#include "qe/MaterialRepository.h"
#include "shell/Controller.h"
#include "shell/StringTable.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"
#include "table/TableGuiHooks.h"
#include "table_sample/SampleLogicTable.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace TableFlowTest {

// What the fakes heard, in order.
inline std::vector<std::string>& journal() {
    static std::vector<std::string> entries;
    return entries;
}
inline void note(const std::string& entry) { journal().push_back(entry); }
inline int count(const std::string& entry) {
    int n = 0;
    for (const std::string& e : journal()) n += e == entry;
    return n;
}
inline int indexOf(const std::string& entry) {
    for (size_t i = 0; i < journal().size(); ++i)
        if (journal()[i] == entry) return static_cast<int>(i);
    return -1;
}

class FakePauseMenu : public TablePauseMenu {
public:
    void addTo(Qe::LoadRepository&, cHotSeatMetaGame* metaGame, LogicTable*, LogicTable* second) override {
        note(std::string("menu.addTo") + (metaGame ? " meta" : "") + (second ? " two" : ""));
    }
    void initialize(Qe::UploadRepository&) override { note("menu.initialize"); }
    void upload() override { note("menu.upload"); }
    void postInitialize() override {
        postInitialized = true;
        note("menu.postInitialize");
    }
    bool isPostInitialized() const override { return postInitialized; }
    void removeFrom() override { note("menu.removeFrom"); }
    void destroy() override { note("menu.destroy"); }
    void setPlayerMode(int mode) override { playerMode = mode; }
    bool IsActive() override { return true; }
    void process(float) override { ++processed; }
    bool IsTablePaused() override { return tablePaused; }
    bool IsPauseMenuActive() override { return tablePaused; }
    void OnPause() override {
        tablePaused = true;
        note("menu.OnPause");
    }
    void ChangeToMainMenu() override { note("menu.ChangeToMainMenu"); }
    bool RenderTable() override { return !tablePaused; }
    int GetRenderTargetFlags() override { return 1; }
    void setRenderFlags(int) override {}
    void prerender() override {}
    void render() override { note("menu.render"); }
    void RenderGUIToPrimary(int flags) override { note("menu.RenderGUIToPrimary " + std::to_string(flags)); }
    void SetTableViewport(float& aspect, bool& custom) override {
        aspect = 1.0f;
        custom = false;
    }
    void PreRenderTableGUI() override {}
    bool IsNotifyCounterActive() override { return false; }
    void ResetNotify() override { note("menu.ResetNotify"); }
    void OnResetTable() override { note("menu.OnResetTable"); }
    void SetNotify(const Qe::PureUcs2&) override { note("menu.SetNotify"); }

    bool postInitialized = false;
    bool tablePaused = false;
    int playerMode = 0;
    int processed = 0;
};

// A logic table without a model: for the reports.
class FakeLogicTable : public LogicTable {
public:
    FakeLogicTable(const TableInfo& info, int mode, bool loaded = true)
        : mode(mode), loaded(loaded), play(std::make_unique<PlayTable>(info)) {
        play->setLogicTable(this);
    }
    bool IsLoaded() const override { return loaded; }
    PlayTable* GetPlayTable() override { return play.get(); }
    void AddToLoadRepository(Qe::LoadRepository&, Qe::PureString, Qe::PureString) override {
        note("logic.AddToLoadRepository");
    }
    void Initialize() override {
        note("logic.Initialize");
        if (startFails) loaded = false;
    }
    void PreProcess(float) override {}
    void PostProcess(float, bool ran) override { note(ran ? "logic.PostProcess ran" : "logic.PostProcess still"); }
    void Restart() override { note("logic.Restart"); }
    void Shutdown() override {
        note("logic.Shutdown");
        if (play) play->shutdown();
        play.reset();
    }
    float GetSpeedFactor() const override { return 1.0f; }
    float GetLogicTime() const override { return logicTime; }
    float GetGameStartTime() const override { return gameStart; }
    void SetFactorySettings() override { note("logic.SetFactorySettings"); }
    bool SetStoredState(const char*, int) override {
        note("logic.SetStoredState");
        return storedStateLoads;
    }

    int mode;
    bool loaded;
    float logicTime = 0.0f;
    float gameStart = 0.0f;
    bool storedStateLoads = false;
    // Initialize leaves the table not loaded, as a logic that cannot start.
    bool startFails = false;
    std::unique_ptr<PlayTable> play;
};

// A sample play table that notes its sounds and the thread its frame ran on.
class ListeningPlayTable : public SamplePlayTable {
public:
    using SamplePlayTable::SamplePlayTable;
    bool process(f32 dt, f32 timeScale) override {
        processThread = std::this_thread::get_id();
        return SamplePlayTable::process(dt, timeScale);
    }
    struct Heard {
        Sfx wave;
        std::thread::id thread;
    };
    std::vector<Heard> heard;
    std::vector<Sfx> madeInFrame;
    std::thread::id processThread;

protected:
    void emitPhysicalSound(Sfx wave, f32, const Qe::Point3_float&) override {
        heard.push_back({wave, std::this_thread::get_id()});
    }
};

// A sample logic table noting where and how its frame steps ran.
class ListeningLogicTable : public SampleLogicTable {
public:
    ListeningLogicTable(const TableInfo& info, int mode)
        : SampleLogicTable(info, mode, std::make_unique<ListeningPlayTable>(info)) {}
    ListeningPlayTable& play() { return static_cast<ListeningPlayTable&>(*m_Play); }
    void PreProcess(float dt) override {
        activeNode = controller.m_Active;
        SampleLogicTable::PreProcess(dt);
    }
    void PostProcess(float dt, bool ran) override {
        postThread = std::this_thread::get_id();
        postActiveNode = controller.m_Active;
        // Every sound of the frame has been played by now.
        soundsAtPost = play().heard.size();
        // The table text the logic's host answers for the key now.
        const int own = tableStringTable_eng.getIndex(Qe::PureString("TABLE_OWN"));
        const Qe::PureUcs2 text = own >= 0 ? tableStringTable_eng.getData(own) : Qe::PureUcs2();
        ownText.assign(reinterpret_cast<const char16_t*>(text.data()), size_t(text.length() > 0 ? text.length() : 0));
        lastRan = ran;
        ++frames;
        SampleLogicTable::PostProcess(dt, ran);
        // The frame's logic left (or entered) the operator menu.
        if (modeAfterFrame >= 0) play().setOperatorMenuMode(modeAfterFrame, true);
        modeAfterFrame = -1;
    }

    Controller::Node* activeNode = nullptr;
    Controller::Node* postActiveNode = nullptr;
    std::thread::id postThread;
    size_t soundsAtPost = 0;
    std::u16string ownText;
    bool lastRan = false;
    int frames = 0;
    int modeAfterFrame = -1;
};

// Every slot of the table's hooks empty before and after each test.
class HookFixture : public testing::Test {
protected:
    void SetUp() override {
        journal().clear();
        tableGuiHooks.clear();
    }
    void TearDown() override {
        tableGuiHooks.clear();
        journal().clear();
        Qe::materialRepository.shutdown();
    }
};

} // namespace TableFlowTest
