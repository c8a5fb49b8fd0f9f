#pragma once
// The running table as a stage of the game flow: one table, or two side
// by side (split play), with its logic tables, pause menu, music and the
// hot-seat meta game. A starter enters a table with
//
//   auto* table = new GameFlowObject_Table();
//   table->setMetaInfo(info, gameType, "table.qem", "score.qem");
//   table->setSecondTableInfo(other);  // split play of two different tables
//   gameFlow.changeTo(table);
//
// Each table of split play keeps its own rules, texts, sounds and music:
// while the second table's logic runs, the table string tables hold its
// texts, and each table's samples are found in its own sound folder.
//
// The logic tables come from `tableGuiHooks.createLogicTable`; a table
// without usable logic goes back to the menus with a message box. Entering
// a table fills the table string tables (tableStringTable and
// tableStringTable_eng) that the logic's host reads.
//
// In split play the second table's physics runs on a worker thread of the
// flow object while the first table's runs on the main thread; both
// tables' logic, the GUI, sounds and the profile stay on the main thread.
// The worker only ever runs `PlayTable::process` of the second table.
#include "Process/PlatformLib/DataBuffer.h"
#include "shell/GameFlow.h"
#include "shell/GameServiceGlue.h"
#include "shell/SoundManager.h"
#include "shell/StringTable.h"
#include "table/DebugKeyInput.h"
#include "table/PlayTable.h"
#include "table/TableGuiHooks.h"
#include "tablelist/TableInfo.h"

#include "qe/Thread.h"

#include <atomic>

class GameFlowObject_Table : public GameFlowObject {
public:
    // Seconds of a music cross-fade.
    static constexpr f32 kMusicFadeTime = 1.0f;
    // The message box of a table that cannot be played.
    static constexpr const char* kNotLoadedText = "TABLE_NOT_LOADED";
    // The texts every table shares ("<name>_<language>.lst" in the game's
    // configuration package); a table adds its own "<data path>strings".
    static constexpr const char* kCommonTableStrings = "game_cfg.qep|table_strings";

    // The running table; null in the menus. Set from `addTo` (loader
    // thread) until `destroy`.
    static std::atomic<GameFlowObject_Table*> m_Instance;
    static GameFlowObject_Table* instance() { return m_Instance.load(); }

    GameFlowObject_Table();
    ~GameFlowObject_Table() override;

    // The table, the game type (-1 two tables, 1 online multiplayer, 2-4 hot
    // seat, others single play) and the model names; ends with the session
    // start event.
    void setMetaInfo(const TableInfo& info, int gameType, Qe::PureString tableModel, Qe::PureString scoreModel);
    // Split play: the table on the right (before the object is added).
    // Without one the first table plays on both sides.
    void setSecondTableInfo(const TableInfo& info);
    // The game type of a resumed game.
    void setGameType(int gameType);
    int gameType() const { return m_GameType; }
    // 0 single, 1 online multiplayer, -1 split, 2-4 hot seat.
    int playerMode() const { return m_PlayerMode; }
    int GetPlayTableID() const { return m_Info.contextId; }
    const TableInfo& tableInfo() const { return m_Info; }
    // Table `i`'s description: the second table's in split play, the first
    // table's otherwise.
    const TableInfo& tableInfo(int i) const { return i == 1 && m_HasSecondInfo ? m_SecondInfo : m_Info; }
    const Qe::String& dataPath() const { return m_Info.dataPath; }
    cHotSeatMetaGame* metaGame() const { return m_MetaGame; }
    // The stored game the table-guide screen resumes; read once at start.
    void setStoredState(PlatformLib::RCOReference<PlatformLib::DataBuffer> state) { m_StoredState = state; }
    bool hasStoredState() const { return !m_StoredState.IsNull(); }

    int tableCount() const { return m_TableCount; }
    LogicTable* logicTable(int i) const { return i >= 0 && i < m_TableCount ? m_Logic[i] : nullptr; }
    PlayTable* playTable(int i) const;
    TablePauseMenu* pauseMenu() const { return m_PauseMenu; }
    // False once the table turned out to have no usable logic.
    bool isLoaded() const { return !m_NotLoaded; }

    // Restarts the game of every table.
    void Restart();
    // The in-game pause button: the pause menu opens at the next frame.
    void requestPause() { m_PauseRequested = true; }

    // ---- Stages ----
    int addTo(Qe::LoadRepository& repository) override;
    void initialize(Qe::UploadRepository& uploads) override;
    void upload() override;
    void postInitialize() override;
    void removeFrom() override;
    void destroy() override;

    // ---- Frames ----
    void process(float dt) override;
    void prerender() override;
    void render() override;
    void onPauseRequest(bool pause) override;
    void onResume() override;

    // Table `i`'s music playing and the one fading out (tests).
    const SfxInstance& music(int i = 0) const { return m_Music[i].playing; }
    const SfxInstance& fadingMusic(int i = 0) const { return m_Music[i].fading; }
    Sfx musicWave(int i = 0) const { return m_Music[i].wave; }
    // Whether the second table's physics runs on the worker thread.
    bool hasWorker() const { return m_WorkerStarted; }

    // While it lives, table `i`'s texts are in the table string tables (the
    // second table of split play keeps its own the rest of the time): for
    // whoever runs a table's logic outside the flow's own calls.
    class TableTexts {
    public:
        TableTexts(GameFlowObject_Table& flow, int i);
        ~TableTexts();
        TableTexts(const TableTexts&) = delete;
        TableTexts& operator=(const TableTexts&) = delete;

    private:
        void swap_() const;
        GameFlowObject_Table* m_Flow;
    };

private:
    static void workerEntry_(void* self);
    void workerLoop_();
    void processTables_(float dt);
    void processMusic_(float dt);
    void returnToMenus_();
    // tableStringTable and tableStringTable_eng: the common table texts,
    // then table `i`'s own, into `current` and `english`.
    void fillTableStrings_(int i, StringTable& current, StringTable& english);
    void changeToMainMenu_();
    void clearFrame_();
    void renderTables_();
    void shutdownTables_();
    // The players' debug keys into their tables (nothing while the debug
    // tools are off).
    void takeDebugKeys_();
    bool pauseRequestedByPlayer_();

    TableInfo m_Info;
    TableInfo m_SecondInfo;
    bool m_HasSecondInfo = false;
    // The second table's texts while the first table's are in the table
    // string tables (and the other way round while its logic runs).
    StringTable m_SecondStrings;
    StringTable m_SecondStrings_eng;
    int m_GameType = 0;
    int m_PlayerMode = 0;
    Qe::String m_TableModel;
    Qe::String m_ScoreModel;
    cHotSeatMetaGame* m_MetaGame = nullptr;
    TablePauseMenu* m_PauseMenu = nullptr;
    PlatformLib::RCOReference<PlatformLib::DataBuffer> m_StoredState;

    LogicTable* m_Logic[2] = {nullptr, nullptr};
    int m_TableCount = 0;
    bool m_NotLoaded = false;
    // The play tables went into the load repository (removeFrom takes them
    // out again).
    bool m_TablesAdded = false;
    bool m_Added = false;
    bool m_Destroyed = false;
    // Its tables started (the log said so); leaving says so too.
    bool m_Entered = false;
    bool m_PauseRequested = false;
    // Each player's debug keys, read while the game configuration's
    // "DebugTools" key is 1.
    DebugKeyInput m_DebugKeys[2];
    bool m_MetaGameEnded = false;

    // Split play: the worker runs the second table's frame between go and
    // done. What it reads is written before go; what it writes is read after
    // done.
    Qe::Thread m_Worker;
    Qe::SimpleSyncEvent m_Go;
    Qe::SimpleSyncEvent m_Done;
    bool m_WorkerStarted = false;
    bool m_WorkerQuit = false;
    f32 m_WorkerDt = 0.0f;
    f32 m_WorkerTimeScale = 1.0f;
    bool m_WorkerRan = false;

    // Music, each table's in voices of its own (in split play both play,
    // and one table's change leaves the other's alone): the table's own
    // wave, the wave asked for, the voice playing it and the one fading out.
    struct Music {
        Sfx own = -1;
        Sfx wave = -1;
        SfxInstance playing;
        SfxInstance fading;
        f32 fadeTime = 0.0f;
        void change(Sfx to);
        void fade(f32 dt);
        void stop();
    };
    Music m_Music[2];
    struct MusicRequest {
        Sfx wave = -1;
        u32 frame = 0;
    };
    MusicRequest m_MusicSeen[2];
};
