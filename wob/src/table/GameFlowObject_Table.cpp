#include "table/GameFlowObject_Table.h"

#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "shell/StringTable.h"
#include "shell/Controller.h"
#include "shell/DisplayManager.h"
#include "shell/GameConfig.h"

#include "qe/Gl.h"
#include "qe/Graphics.h"

namespace {

Qe::Log log_tableflow(Qe::log, "tableflow", Qe::INFO);

// The mode a logic table is made with for a game type.
int logicModeOf(int playerMode) {
    if (playerMode == -1 || playerMode == 1) return playerMode;
    if (playerMode >= 2 && playerMode <= 4) return playerMode;
    return 0;
}

} // namespace

std::atomic<GameFlowObject_Table*> GameFlowObject_Table::m_Instance{nullptr};

GameFlowObject_Table::GameFlowObject_Table() = default;

GameFlowObject_Table::~GameFlowObject_Table() {
    // A stage the switcher drops without destroy (a failed switch) still
    // lets its worker go and its tables down.
    if (m_Added && !m_Destroyed) destroy();
    delete m_MetaGame;
}

void GameFlowObject_Table::setMetaInfo(const TableInfo& info, int gameType, Qe::PureString tableModel,
                                       Qe::PureString scoreModel) {
    m_Info = info;
    m_TableModel = Qe::String(tableModel);
    m_ScoreModel = Qe::String(scoreModel);
    setGameType(gameType);
    delete m_MetaGame;
    m_MetaGame = m_PlayerMode >= 2 ? new cHotSeatMetaGame() : nullptr;
    // The session start reads the running table, which this object becomes
    // only once it is added: it is the running table while the event is
    // raised, then whatever was running before is again until then.
    GameFlowObject_Table* previous = m_Instance.exchange(this);
    tableGuiHooks.onStartSession();
    GameFlowObject_Table* self = this;
    m_Instance.compare_exchange_strong(self, previous);
}

void GameFlowObject_Table::setSecondTableInfo(const TableInfo& info) {
    m_SecondInfo = info;
    m_HasSecondInfo = true;
}

void GameFlowObject_Table::setGameType(int gameType) {
    // The menus pass -1, 0, 1 or 2-4; anything else is played as a single
    // game rather than with a player count the logic does not know.
    int mode = gameType;
    if (gameType < -1 || gameType > 4) {
        log_tableflow.write(Qe::WARNING, "table: game type %n is not known; single play", gameType);
        mode = 0;
    }
    m_GameType = mode;
    m_PlayerMode = mode;
    for (int i = 0; i < m_TableCount; ++i)
        if (PlayTable* t = playTable(i)) t->setGameType(m_GameType);
}

PlayTable* GameFlowObject_Table::playTable(int i) const {
    LogicTable* logic = logicTable(i);
    return logic && logic->IsLoaded() ? logic->GetPlayTable() : nullptr;
}

void GameFlowObject_Table::Restart() {
    for (int i = 0; i < m_TableCount; ++i)
        if (playTable(i)) {
            const TableTexts texts(*this, i);
            m_Logic[i]->Restart();
        }
    if (m_PauseMenu) {
        m_PauseMenu->ResetNotify();
        m_PauseMenu->OnResetTable();
    }
}

// ---- Stages ----------------------------------------------------------------------

int GameFlowObject_Table::addTo(Qe::LoadRepository& repository) {
    m_Added = true;
    m_Instance.store(this);
    m_PauseMenu = tableGuiHooks.createPauseMenu.callFirst<TablePauseMenu*>(nullptr);
    m_TableCount = m_PlayerMode == -1 ? 2 : 1;
    fillTableStrings_(0, tableStringTable, tableStringTable_eng);
    if (m_TableCount == 2) fillTableStrings_(1, m_SecondStrings, m_SecondStrings_eng);
    const int mode = logicModeOf(m_PlayerMode);
    for (int i = 0; i < m_TableCount; ++i) {
        // The description is the logic table's for as long as it lives.
        TableInfo* info = i == 1 && m_HasSecondInfo ? &m_SecondInfo : &m_Info;
        {
            const TableTexts texts(*this, i);
            m_Logic[i] = tableGuiHooks.createLogicTable.callFirst<LogicTable*>(nullptr, info, mode);
        }
        if (!m_Logic[i] || !m_Logic[i]->IsLoaded() || !m_Logic[i]->GetPlayTable()) {
            log_tableflow.write(Qe::ERROR, "table: \"%n\" has no logic that loads", info->dataPath);
            m_NotLoaded = true;
        }
    }
    if (m_PauseMenu) {
        m_PauseMenu->setPlayerMode(m_PlayerMode);
        m_PauseMenu->addTo(repository, m_MetaGame, m_Logic[0], m_Logic[1]);
    }
    // The message box that says so is shown on the main thread, where
    // message boxes live.
    if (m_NotLoaded) return 0;
    for (int i = 0; i < m_TableCount; ++i) {
        const TableInfo& info = tableInfo(i);
        if (info.soundFolder.length() > 0) {
            // The sound manager looks waves up under the repository's paths
            // too: the table's samples name theirs while the logic is added.
            Qe::MutexLock lock(repository.mutex);
            repository.addSearchPath(info.soundFolder);
        }
        PlayTable* t = m_Logic[i]->GetPlayTable();
        t->setLogicTable(m_Logic[i]);
        t->setGameType(m_GameType);
        t->setMetaGame(m_MetaGame, 0);
        {
            const TableTexts texts(*this, i);
            m_Logic[i]->AddToLoadRepository(repository, m_TableModel, m_ScoreModel);
        }
        Qe::String music(info.soundFolder);
        music += "music";
        m_Music[i].own = sfxManager.addWave(Qe::ConstString(music), SfxManager::Style_Table, -1);
    }
    m_TablesAdded = true;
    return 0;
}

void GameFlowObject_Table::fillTableStrings_(int i, StringTable& current, StringTable& english) {
    // The common table texts, then the table's own "strings" tables; a
    // table without its own texts shows the common ones and the keys.
    Qe::FileSystem& files = *Qe::fileSystem;
    current.clear();
    english.clear();
    current.addFile(files, kCommonTableStrings, false);
    english.addFileInLanguage(files, kCommonTableStrings, "eng", false);
    const Qe::String& path = tableInfo(i).dataPath;
    Qe::String own(path);
    own += "strings";
    const bool read = current.addFile(files, own, false);
    const bool readEnglish = english.addFileInLanguage(files, own, "eng", false);
    if (!read || !readEnglish)
        log_tableflow.write(Qe::WARNING, "table: \"%n\" has no table texts of its own", path);
}

GameFlowObject_Table::TableTexts::TableTexts(GameFlowObject_Table& flow, int i)
    : m_Flow(i == 1 && flow.m_TableCount == 2 ? &flow : nullptr) {
    swap_();
}

GameFlowObject_Table::TableTexts::~TableTexts() { swap_(); }

void GameFlowObject_Table::TableTexts::swap_() const {
    // Two tables share the keys of the common texts and may give their own
    // keys different texts: the host that the logic asks reads the table
    // string tables alone.
    if (!m_Flow) return;
    tableStringTable.swap(m_Flow->m_SecondStrings);
    tableStringTable_eng.swap(m_Flow->m_SecondStrings_eng);
}

void GameFlowObject_Table::initialize(Qe::UploadRepository& uploads) {
    if (!m_NotLoaded)
        for (int i = 0; i < m_TableCount; ++i) m_Logic[i]->GetPlayTable()->initialize(uploads);
    if (m_PauseMenu) m_PauseMenu->initialize(uploads);
}

void GameFlowObject_Table::upload() {
    if (!m_NotLoaded)
        for (int i = 0; i < m_TableCount; ++i) m_Logic[i]->GetPlayTable()->upload();
    if (m_PauseMenu) m_PauseMenu->upload();
}

void GameFlowObject_Table::postInitialize() {
    if (m_PauseMenu) m_PauseMenu->postInitialize();
    if (m_NotLoaded) {
        returnToMenus_();
        return;
    }
    for (int i = 0; i < m_TableCount; ++i) {
        controller.m_Active = &controller.m_Nodes[i];
        const TableTexts texts(*this, i);
        m_Logic[i]->Initialize();
    }
    controller.m_Active = &controller.m_Nodes[0];
    for (int i = 0; i < m_TableCount; ++i)
        if (!m_Logic[i]->IsLoaded()) {
            // Its logic refused to start (reported by the logic): the frames
            // that remain until the menus take over do nothing.
            log_tableflow.write(Qe::ERROR, "table: \"%n\" does not start", tableInfo(i).dataPath);
            m_NotLoaded = true;
            returnToMenus_();
            return;
        }
    // The log names what a player entered, whichever road led here (the
    // menus, a restart from the pause menu, --table).
    for (int i = 0; i < m_TableCount; ++i)
        log_tableflow.write(Qe::INFO, "table: entered \"%n\"%n", tableInfo(i).name,
                            Qe::PureString(m_TableCount == 2 ? (i == 0 ? " (left)" : " (right)") : ""));
    m_Entered = true;
    // A stored game resumes the first table; one that does not load starts
    // the table afresh instead.
    if (m_StoredState && m_StoredState->GetData()) {
        if (!m_Logic[0]->SetStoredState(m_StoredState->GetData(), m_StoredState->GetLength())) {
            log_tableflow.write(Qe::WARNING, "table: the stored game does not load; the table restarts");
            m_Logic[0]->Restart();
        }
        m_StoredState = PlatformLib::RCOReference<PlatformLib::DataBuffer>();
    }
    for (int i = 0; i < m_TableCount; ++i)
        for (int id : tableInfo(i).achievementIds)
            if (id != -1) (void)tableGuiHooks.isAchievementUnlocked.callFirst(false, id);
    // Each table's music, or what its logic asked for while it started.
    for (int i = 0; i < m_TableCount; ++i) {
        const PlayTable* t = m_Logic[i]->GetPlayTable();
        m_MusicSeen[i] = {t->requestedMusic(), t->musicRequestFrame()};
        m_Music[i].change(m_MusicSeen[i].wave == -1 ? m_Music[i].own : m_MusicSeen[i].wave);
    }
    if (m_TableCount == 2) {
        m_WorkerQuit = false;
        const int error = m_Worker.create(&GameFlowObject_Table::workerEntry_, this);
        if (error == 0)
            m_WorkerStarted = true;
        else
            // Both tables then run on the main thread, one after the other.
            log_tableflow.write(Qe::ERROR, "table: the second table's thread does not start (%n)", error);
    }
}

void GameFlowObject_Table::returnToMenus_() {
    TableMessageBox box;
    box.text = kNotLoadedText;
    box.buttons[0].text = "MBOK";
    box.buttonCount = 1;
    tableGuiHooks.showMessageBox(box);
    changeToMainMenu_();
}

void GameFlowObject_Table::changeToMainMenu_() {
    if (m_PauseMenu) {
        m_PauseMenu->ChangeToMainMenu();
        return;
    }
    if (GameFlowObject* menus = tableGuiHooks.makeMainMenuFlowObject.callFirst<GameFlowObject*>(nullptr))
        gameFlow.changeTo(menus);
    else
        log_tableflow.write(Qe::ERROR, "table: no main menu to return to");
}

void GameFlowObject_Table::removeFrom() {
    // A table whose logic did not start was added all the same.
    if (m_TablesAdded)
        for (int i = 0; i < m_TableCount; ++i)
            if (PlayTable* t = m_Logic[i] ? m_Logic[i]->GetPlayTable() : nullptr) t->removeFrom();
    if (m_PauseMenu) m_PauseMenu->removeFrom();
}

void GameFlowObject_Table::shutdownTables_() {
    for (int i = 0; i < m_TableCount; ++i) {
        if (!m_Logic[i]) continue;
        m_Logic[i]->Shutdown();
        delete m_Logic[i];
        m_Logic[i] = nullptr;
    }
    m_TableCount = 0;
}

void GameFlowObject_Table::destroy() {
    if (m_Destroyed) return;
    m_Destroyed = true;
    if (m_Entered)
        for (int i = 0; i < m_TableCount; ++i)
            log_tableflow.write(Qe::INFO, "table: left \"%n\"", tableInfo(i).name);
    // The worker first: it may not outlive the table it steps.
    if (m_WorkerStarted) {
        m_WorkerQuit = true;
        m_Go.signal();
        m_Worker.join();
        m_WorkerStarted = false;
    }
    for (Music& m : m_Music) m.stop();
    // A table leaving in its operator menu (the program's end while it
    // runs) switches the menu's touch keys off first: their GUI layer
    // holds spaces of the table's model, which goes with the table.
    for (int i = 0; i < m_TableCount; ++i)
        if (PlayTable* play = playTable(i))
            if (play->operatorMenuMode() != 0) play->setOperatorMenuMode(0, false);
    // The GUI over the tables before the tables: its in-game movie sits in
    // a table's scene and its layer is registered with the table's logic.
    if (m_PauseMenu) {
        m_PauseMenu->destroy();
        delete m_PauseMenu;
        m_PauseMenu = nullptr;
    }
    shutdownTables_();
    dotMatrixImageRepository.destroy();
    GameFlowObject_Table* self = this;
    m_Instance.compare_exchange_strong(self, nullptr);
}

// ---- Frames ----------------------------------------------------------------------

void GameFlowObject_Table::workerEntry_(void* self) { static_cast<GameFlowObject_Table*>(self)->workerLoop_(); }

void GameFlowObject_Table::workerLoop_() {
    for (;;) {
        m_Go.wait();
        if (m_WorkerQuit) return;
        m_WorkerRan = m_Logic[1]->GetPlayTable()->process(m_WorkerDt, m_WorkerTimeScale);
        m_Done.signal();
    }
}

void GameFlowObject_Table::takeDebugKeys_() {
    // The pause menu's keys are its own.
    const bool on = gGameConfig.GetBool(DebugKeyInput::kDebugToolsKey, false) &&
                    !(m_PauseMenu && m_PauseMenu->IsPauseMenuActive());
    for (int i = 0; i < m_TableCount; ++i) {
        PlayTable* table = playTable(i);
        if (!on || !table) {
            m_DebugKeys[i].clear();
            if (table) table->m_PressedDebugKey = -1;
            continue;
        }
        // Written every frame: the table's post-processing of this frame
        // presses it, and a key is pressed once.
        table->m_PressedDebugKey = m_DebugKeys[i].take(controller.m_Nodes[i].pressedButtons, table->debugKeyNames());
    }
}

bool GameFlowObject_Table::pauseRequestedByPlayer_() {
    bool requested = m_PauseRequested;
    m_PauseRequested = false;
    for (int i = 0; i < m_TableCount; ++i) {
        // In the operator menu (its modes 1 and 2) Back is the menu's own
        // key, which leaves a level and at the top the menu: there only
        // Start pauses.
        const PlayTable* table = playTable(i);
        const int mode = table ? table->operatorMenuMode() : 0;
        const u32 asks = mode == 1 || mode == 2 ? u32{PadBits::Start} : u32{PadBits::Start | PadBits::Back};
        if (controller.m_Nodes[i].pressedButtons & asks & ~m_DebugKeys[i].sequenceButtons()) requested = true;
    }
    return requested;
}

void GameFlowObject_Table::process(float dt) {
    if (m_PauseMenu && m_PauseMenu->IsActive()) m_PauseMenu->process(dt);
    if (m_NotLoaded || m_TableCount == 0) return;
    takeDebugKeys_();
    // Asked as the frame begins: the Back that leaves the operator menu in
    // this frame was the menu's.
    const bool pauseAsked = m_PauseMenu && pauseRequestedByPlayer_();
    processTables_(dt);
    if (pauseAsked && !m_PauseMenu->IsPauseMenuActive()) m_PauseMenu->OnPause();
    processMusic_(dt);
    if (m_MetaGame && !m_MetaGameEnded && !tableGuiHooks.isMetaGameValid.callFirst(true, m_MetaGame)) {
        m_MetaGameEnded = true;
        changeToMainMenu_();
    }
}

void GameFlowObject_Table::processTables_(float dt) {
    Controller::Node* const previous = controller.m_Active;
    PlayTable* tables[2] = {nullptr, nullptr};
    f32 scales[2] = {1.0f, 1.0f};
    bool ran[2] = {false, false};
    for (int i = 0; i < m_TableCount; ++i) {
        tables[i] = m_Logic[i]->GetPlayTable();
        controller.m_Active = &controller.m_Nodes[i];
        {
            const TableTexts texts(*this, i);
            m_Logic[i]->PreProcess(dt);
        }
        scales[i] = m_Logic[i]->GetSpeedFactor();
        tables[i]->samplePauseState();
        // Both tables of split play see the one device's tilt.
        tables[i]->sampleDeviceTilt(Qe::gamepads[0]);
    }
    if (m_WorkerStarted) {
        // The second table steps on the worker while the first steps here;
        // its sounds wait until the join.
        tables[1]->setDeferSounds(true);
        m_WorkerDt = dt;
        m_WorkerTimeScale = scales[1];
        m_Go.signal();
        ran[0] = tables[0]->process(dt, scales[0]);
        m_Done.wait();
        ran[1] = m_WorkerRan;
        tables[1]->setDeferSounds(false);
        tables[1]->flushSounds();
    } else {
        for (int i = 0; i < m_TableCount; ++i) ran[i] = tables[i]->process(dt, scales[i]);
    }
    for (int i = 0; i < m_TableCount; ++i) {
        controller.m_Active = &controller.m_Nodes[i];
        const TableTexts texts(*this, i);
        tables[i]->postProcess(ran[i], dt * scales[i]);
        m_Logic[i]->PostProcess(dt, ran[i]);
    }
    controller.m_Active = previous;
}

void GameFlowObject_Table::processMusic_(float dt) {
    for (int i = 0; i < m_TableCount; ++i) {
        const PlayTable* t = m_Logic[i]->GetPlayTable();
        const MusicRequest now{t->requestedMusic(), t->musicRequestFrame()};
        if (now.wave != m_MusicSeen[i].wave || now.frame != m_MusicSeen[i].frame) {
            m_MusicSeen[i] = now;
            m_Music[i].change(now.wave == -1 ? m_Music[i].own : now.wave);
        }
        m_Music[i].fade(dt);
    }
}

void GameFlowObject_Table::Music::change(Sfx to) {
    if (to == wave && playing) return;
    // What fades already goes; what plays fades out under the new music.
    fading.stop();
    fading.release();
    fading = static_cast<SfxInstance&&>(playing);
    wave = to;
    playing = to >= 0 ? sfxManager.playMusic(to) : SfxInstance();
    playing.setVolume(fading.isValid() ? 0.0f : 1.0f);
    fadeTime = 0.0f;
}

void GameFlowObject_Table::Music::fade(f32 dt) {
    if (!fading.isValid()) return;
    fadeTime += dt;
    const f32 t = fadeTime >= kMusicFadeTime ? 1.0f : fadeTime / kMusicFadeTime;
    playing.setVolume(t);
    fading.setVolume(1.0f - t);
    if (t >= 1.0f) {
        fading.stop();
        fading.release();
    }
}

void GameFlowObject_Table::Music::stop() {
    playing.stop();
    playing.release();
    fading.stop();
    fading.release();
}

void GameFlowObject_Table::prerender() {
    if (m_PauseMenu) m_PauseMenu->prerender();
}

void GameFlowObject_Table::render() {
    if (!m_PauseMenu) {
        if (!m_NotLoaded) {
            clearFrame_();
            renderTables_();
        }
        return;
    }
    const int flags = m_PauseMenu->GetRenderTargetFlags();
    if (m_NotLoaded || !m_PauseMenu->RenderTable()) {
        m_PauseMenu->setRenderFlags(flags);
        m_PauseMenu->render();
        return;
    }
    // The table's frame starts cleared here too: the GUI draws over it.
    clearFrame_();
    f32 aspect = 1.0f;
    bool custom = false;
    m_PauseMenu->SetTableViewport(aspect, custom);
    renderTables_();
    m_PauseMenu->PreRenderTableGUI();
    (void)m_PauseMenu->IsNotifyCounterActive();
    m_PauseMenu->RenderGUIToPrimary(custom && m_TableCount < 2 ? flags : flags | 0x0200);
}

void GameFlowObject_Table::clearFrame_() {
    Qe::Graphics* graphics = displayManager.m_Graphics;
    if (!displayManager.m_Context || !graphics) return;
    displayManager.setMainFrameBuffer();
    graphics->setViewport(0, 0, displayManager.m_Width, displayManager.m_Height);
    Qe::gl.clearColor(0.02f, 0.02f, 0.05f, 1.0f);
    // Through the engine's clear: the last material of the previous frame
    // may have left depth writes off, and a bare depth clear then keeps the
    // old depth, which hides the whole table.
    graphics->clear(3);
}

void GameFlowObject_Table::renderTables_() {
    Qe::Graphics* graphics = displayManager.m_Graphics;
    if (!graphics) return;
    // Split play: each table in its half of the display.
    const bool halves = m_TableCount == 2 && displayManager.m_Width > 1 && displayManager.m_Height > 0;
    const int half = displayManager.m_Width / 2;
    for (int i = 0; i < m_TableCount; ++i) {
        if (halves) graphics->setViewport(i * half, 0, half, displayManager.m_Height);
        m_Logic[i]->GetPlayTable()->render(*graphics);
    }
    if (halves) graphics->setViewport(0, 0, displayManager.m_Width, displayManager.m_Height);
}

void GameFlowObject_Table::onPauseRequest(bool pause) {
    if (!pause || !m_PauseMenu || m_NotLoaded) return;
    if (!m_PauseMenu->IsPauseMenuActive()) m_PauseMenu->OnPause();
}

void GameFlowObject_Table::onResume() {
    const f32 seconds = tableGuiHooks.resumeCountdown.callFirst(0.0f);
    for (int i = 0; i < m_TableCount; ++i)
        if (PlayTable* t = playTable(i)) t->startResumeCountdown(seconds);
}
