/*
 * Ties one table's logic description to its physics table, its services and the player's profile.
 * The constructor makes the play table and loads the description; Initialize then looks up the
 * services, builds geometry and physics, loads the saved settings and resets. A frame goes through
 * PreProcess, the play table's own process and PostProcess, which runs the logic in ProcessCoreTS
 * if the physics ran. m_Loaded and m_Initialized guard these steps, so a description that fails
 * leaves a table that does not start. Settings live in m_Storage and reach the profile through
 * CommitPermanent.
 */
#include "CTessel/RGX/TSTable.h"
#include "tablelist/TableList.h"

#include "CTessel/Common/TSCommonObjects2/DelayedCalls.h"
#include "CTessel/Common/TSCommonObjects3/Tasks.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/DebugKeys.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrix/DotMatrixProviders.h"
#include "CTessel/RGX/Mechanics.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/PhysicsDescriptors.h"
#include "CTessel/RGX/RGXInterface.h"
#include "CTessel/RGX/RGXCamera/CameraManager.h"
#include "CTessel/RGX/RGXController/TSController.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/OperatorMenu/SettingsHandler.h"
#include "CTessel/RGX/Sound/DirectPositionedSound.h"
#include "CTessel/RGX/Sound/SampleInterface.h"
#include "CTessel/RGX/StickBarrier.h"
#include "physics/Ball.h"
#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "shell/Controller.h"
#include "shell/Globals.h"
#include "shell/UserProfile.h"
#include "table/PlayTable.h"
#include "tablelist/TableInfo.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

Qe::Log log_table(Qe::log, "tablelogic", Qe::INFO);

// Tables made since the program started.
int s_InstanceCounter = 0;

bool noCameraControl() { return false; }

// The objects every table description declares, in look-up order.
const char* const kRequiredTypes[] = {"StickBarrier",    "BallManager", "CameraManager",        "NudgeManager",
                                      "OperatorMenu",    "SettingsHandler", "ScoreBoard", "TablePyhicsDescriptor"};

// The text keys the table's own texts use.
const char* const kRegisteredStrings[] = {"day",        "Million",          "Million_s",          "fps",
                                          "snd",        "wire",             "LAST RESET",         "pLayer",
                                          "ALL-TIME",   "Preforming factory", "adjustment value", "Saving new",
                                          "adjustment value", "(FAC.SETTING)"};

// The cast is not checked, so the type name has to be the one that T is registered under.
template <class T>
T* singleton(TSEngine& engine, const char* type) {
    return static_cast<T*>(engine.GetSingleton(TSStr(type), false));
}

} // namespace

// Read by the constructor, so another factory has to be set before the table is created.
TSTable::PlayTableFactory TSTable::s_PlayTableFactory = &TSTable::MakePlainPlayTable;

PlayTable* TSTable::MakePlainPlayTable(const TableInfo& info) { return new PlayTable(info); }

LogicTable* TSTable::create(TableInfo* info, int mode) {
    return new TSTable(info, mode, int(info->tesselVersion), info->version);
}

// Gives null for a null engine and for an engine that is not a table, which is why callers test
// the result.
TSTable* TSTable::Of(TSEngine* engine) { return dynamic_cast<TSTable*>(engine); }

// ---- construction ------------------------------------------------------------------

TSTable::TSTable(TableInfo* info, RGXMultiplayerMode mode, int engineParameter, int logicVariant)
    : TSEngine(kObjectCapacity, engineParameter) {
    SetSaveVersion(kSaveVersion);
    // A negative variant means the one from the table info; 0 is kept and makes GetTSDir look in
    // the plain folder alone.
    m_LogicVariant = logicVariant >= 0 ? logicVariant : info->version;
    m_InstanceID = s_InstanceCounter++;
    m_TableInfo = info;
    // Mode 1 is kind 1 with one player, modes 2 to 4 are kind 0 with that many players, and -1 is
    // kind -1 with no forced count. Mode 0 is a single table; an unknown mode such as 7 is treated
    // the same, with a warning.
    switch (mode) {
    case -1:
        m_MultiplayKind = -1;
        m_ForcedPlayerCount = 0;
        break;
    case 1:
        m_MultiplayKind = 1;
        m_ForcedPlayerCount = 1;
        break;
    case 2:
    case 3:
    case 4:
        m_MultiplayKind = 0;
        m_ForcedPlayerCount = mode;
        break;
    default:
        if (mode != 0) log_table.write(Qe::WARNING, "table: multiplayer mode %n is not known; single table", mode);
        m_MultiplayKind = 0;
        m_ForcedPlayerCount = 1;
        break;
    }
    m_SpeedFactor = 1.0f;
    m_HostTime = 0.0f;
    m_GameStartTime = 0.0f;
    // Has to exist before CreateDebugKey below, which registers nothing without a play table.
    m_PhysicsTable = s_PlayTableFactory(*info);
    m_PhysicsTable->setLogicTable(this);
    m_Controller = new TSController(this, &noCameraControl);
    m_CheckOperatorSettings = true;
    m_ChallengeSelection = -1;
    // A failure here does not stop the constructor. It leaves m_Loaded false, and Initialize,
    // Reset and the frame calls then return at once.
    LoadTessel();
    // The member owns the key object; m_DebugKeys is given the plain pointer, so the object has to
    // live as long as the table handles keys.
    m_SoftResetKey = std::make_unique<DebugKeyCallFunction<TSTable>>(this, &TSTable::SoftReset);
    CreateDebugKey(m_SoftResetKey.get(), TSStr("LRBYUD"));
}

// Shutdown leaves m_PhysicsTable null, so the block below is skipped after it and the play table
// is not deleted twice.
TSTable::~TSTable() {
    delete m_Controller;
    // A table dropped without Shutdown still lets its play table go; the
    // elements' bodies leave its physics scene first.
    if (m_PhysicsTable) {
        TSEngine::DestroyGeometry();
        DelayedCallBase::ResetDelayedCalls(this);
        m_PhysicsTable->shutdown();
        delete m_PhysicsTable;
        m_PhysicsTable = nullptr;
    }
}

Qe::String TSTable::Describe() const {
    Qe::String text("table \"");
    text += m_TableInfo ? Qe::PureString(m_TableInfo->dataPath) : Qe::PureString("");
    text += '"';
    return text;
}

// ---- loading ---------------------------------------------------------------------------

Qe::String TSTable::GetTSDir() {
    Qe::DynamicArray<Qe::String> candidates;
    const Qe::String platform = m_TableInfo->gameDataPathPlatform();
    const Qe::String common = m_TableInfo->gameDataPathCommon();
    // A variant's folders come before the plain ones, and the platform's before the common one.
    // Variant 3 gives platform/TS/3, common/TS/3, platform/TS, common/TS.
    if (m_LogicVariant > 0) {
        Qe::String variant;
        variant.format("/%n", m_LogicVariant);
        for (const Qe::String* path : {&platform, &common}) {
            Qe::String folder;
            folder.format("%n/TS%n", *path, variant);
            candidates.add(folder);
        }
    }
    for (const Qe::String* path : {&platform, &common}) {
        Qe::String folder;
        folder.format("%n/TS", *path);
        candidates.add(folder);
    }
    for (int i = 0; i < candidates.count; ++i) {
        Qe::FileList list;
        // A folder counts only if it can be listed and has something in it, so an empty variant
        // folder falls through to the next candidate.
        if (Qe::fileSystem->getFileList(candidates[i], list, 2) == 0 && list.count > 0) return candidates[i];
    }
    return Qe::String();
}

Qe::String TSTable::GetTSFileName() {
    const Qe::String folder = GetTSDir();
    // The first name that exists wins, so a binary description is taken before a text one in the
    // same folder.
    for (const char* name : {"skeleton.bts", "skeleton.dbts", "skeleton_00.py"}) {
        Qe::String file;
        file.format("%n/%n", folder, Qe::PureString(name));
        if (Qe::fileSystem->exists(file)) return file;
    }
    return Qe::String();
}

bool TSTable::Parse(const Qe::PureString& fileName) {
    if (fileName.length() <= 0) return false;
    // The description comes from a download: a file that cannot be opened
    // is reported, never a stop. It is read by its size: the stream of a
    // package member runs on to the package's end.
    Qe::DynamicArray<char> bytes;
    if (!readWholeFile(*Qe::fileSystem, fileName, bytes)) {
        log_table.write(Qe::ERROR, "%n: the logic description \"%n\" cannot be opened", Describe(), fileName);
        return false;
    }
    Qe::MemoryInputStream stream(bytes.data(), bytes.count);
    // The ending picks the parser: skeleton_00.py is read as text, the other two names as binary.
    const bool text = Qe::PureString(fileName).endsWith(Qe::PureString(".py"));
    const bool ok = text ? ParseTxt(stream, true) : ParseBin(stream, true);
    if (!ok) log_table.write(Qe::ERROR, "%n: the logic description \"%n\" is refused", Describe(), fileName);
    return ok;
}

void TSTable::LoadTessel() {
    const Qe::String file = GetTSFileName();
    if (file.length() == 0) {
        log_table.write(Qe::ERROR, "%n: no logic description in its logic folder", Describe());
        m_Loaded = false;
    } else {
        m_Loaded = Parse(file);
    }
    // Added by code rather than by the description, and even after a failed parse. It must come
    // before FindSingletons, which calls a table without it incomplete.
    m_DotMatrix = static_cast<DotMatrix*>(AddObject(TSStr("DotMatrix"), TSStr("DotMatrix"), TSStr("DotMatrix"), true));
    if (m_Loaded) m_Loaded = FindSingletons();
}

bool TSTable::FindSingletons() {
    bool complete = m_DotMatrix != nullptr;
    // Goes on after a missing type, so one run logs the whole list of what the description lacks.
    for (const char* type : kRequiredTypes)
        if (!GetSingleton(TSStr(type), false)) {
            log_table.write(Qe::ERROR, "%n: the logic description declares no \"%n\"", Describe(), Qe::PureString(type));
            complete = false;
        }
    return complete;
}

int TSTable::GetPlatform() const { return applePlatform ? 6 : 7; }

TSStr TSTable::GetPlatformName() const {
    // App version 40 is the border: with applePlatform set, 39 gives iphone_kp and 40 gives
    // iphone_vp. Without table info the kp names are used.
    const bool vp = m_TableInfo && m_TableInfo->appVersion >= 40;
    if (applePlatform) return TSStr(vp ? "iphone_vp" : "iphone_kp");
    return TSStr(vp ? "ipad_vp" : "ipad_kp");
}

TSStr TSTable::GetLanguage() {
    TSStr language;
    if (!TSInterface::m_Instance) return language;
    const TSUcs2 text = TSInterface::m_Instance->GetString(Qe::PureString("LANG_LANG"), false);
    Qe::String narrow;
    // Keeps the low byte of each character, which is exact for codes up to 0xFF; higher ones lose
    // their upper byte.
    for (unsigned i = 0; i < text.GetLength(); ++i) narrow += char(text.GetData()[i] & 0xFF);
    language.Set(narrow.data(), unsigned(narrow.length()));
    return language;
}

TSStr TSTable::GetID() {
    Qe::String platform;
    const TSStr name = GetPlatformName();
    for (unsigned i = 0; i < name.GetLength(); ++i) {
        const char c = name.GetData()[i];
        // Upper case by plain arithmetic on a to z, so the result does not depend on the locale.
        // The finished text is the engine's ID, then for example _IPHONE_VP, then _GOD while god
        // mode is on.
        platform += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    Qe::String id;
    id.format("%n_%n%n", TSEngine::GetID().view(), platform, Qe::PureString(m_GodMode ? "_GOD" : ""));
    TSStr text;
    text.Ref(id.data(), unsigned(id.length()));
    // The characters belong to the local id, which ends with this call, so the text is handed to
    // KeepText and that result is returned.
    return KeepText(text);
}

// ---- LogicTable ------------------------------------------------------------------------

void TSTable::AddToLoadRepository(Qe::LoadRepository& repository, Qe::PureString tableModel, Qe::PureString scoreModel) {
    // The dot-matrix movies and fonts the logic names go into this run too.
    // Left to the device's default (the game flow's repository), a caller
    // with a run of its own would never load them, and the flow's next run
    // would meet them after the table that owns them is gone.
    if (m_PhysicsTable) m_PhysicsTable->dotMatrixDevice().setLoadRepository(&repository);
    AddToLoadRepository(Qe::PureString(tableModel), Qe::PureString(scoreModel));
    if (m_PhysicsTable) m_PhysicsTable->addToLoadRepository(repository, repository);
}

void TSTable::AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) {
    // The dot matrix is given its device before the engine's pass, by which time the overload
    // above has already set the device's repository.
    if (m_DotMatrix && m_PhysicsTable) m_DotMatrix->SetDMD(&m_PhysicsTable->dotMatrixDevice());
    TSEngine::AddToLoadRepository(a, b);
}

void TSTable::SetFactorySettings() {
    if (m_OperatorMenu) m_OperatorMenu->SetFactorySettings();
    CommitPermanent();
}

// ---- start-up ----------------------------------------------------------------------------

void TSTable::Initialize() {
    // m_Initialized is set before the work, so a second call does nothing, even if the first one
    // stopped half way because of a ball.
    if (!m_Loaded || m_Initialized) return;
    m_Initialized = true;
    if (TSInterface* host = TSInterface::m_Instance)
        for (const char* key : kRegisteredStrings) host->RegisterString(Qe::PureString(key));
    // Until these look-ups the service pointers are not filled in, which is why functions
    // reachable earlier test them. FindSingletons has already confirmed the types from
    // StickBarrier to ScoreBoard.
    m_StickBarrier = singleton<StickBarrier>(*this, "StickBarrier");
    m_BallManager = singleton<BallManager>(*this, "BallManager");
    m_CameraManager = singleton<CameraManager>(*this, "CameraManager");
    m_NudgeManager = singleton<NudgeManager>(*this, "NudgeManager");
    m_OperatorMenu = singleton<OperatorMenu>(*this, "OperatorMenu");
    m_SettingsHandler = singleton<SettingsHandler>(*this, "SettingsHandler");
    m_ScoreBoard = singleton<ScoreBoard>(*this, "ScoreBoard");
    // Not among the required types, so this one may stay null and is tested at each use.
    m_HowToPlay = GetSingleton(TSStr("HowToPlayInterface"), false);
    m_Paused = false;
    m_SpeedFactor = 1.0f;
    // Finds the physics descriptor before the geometry is built; InitPhysics uses the same pointer
    // later.
    PreInitPhysics();
    TSEngine::PreInitialize();
    TSEngine::InitializeGeometry();
    m_BallManager->ReportPendingBalls();
    if (!BallsUsable()) {
        // Later code takes every ball to have its physics ball: the table
        // does not start (the flow goes back to the menus).
        m_Loaded = false;
        return;
    }
    TSEngine::Initialize();
    InitVacuum();
    m_LightController.InitAllCtrl1();
    for (TSTypeManager::Iterator it = GetIterator(TSStr("DMInterfaceBase")); ;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        m_DotMatrix->LinkInterface(static_cast<DMInterfaceBase*>(object));
    }
    // A negative position means the description chose none, and the play table keeps its own.
    if (m_BallManager->m_DotmatrixDefaultPosition >= 0)
        m_PhysicsTable->setDMPosition(int(m_BallManager->m_DotmatrixDefaultPosition));
    m_PhysicsTable->initialize(m_MultiplayKind == 1);
    m_PhysicsTable->setFixedCameraMode(Qe::PureString("camera"), true);
    m_Controller->Initialize();
    // Loaded after the elements' Initialize and before PostInitialize. It must also come before
    // Reset, because Reset ends by writing m_Storage to the profile and would replace the saved
    // settings with the starting ones. A profile without written settings keeps the starting
    // values.
    if (sTableNodeAlt* node = userProfile.tableNodeAlt(m_TableInfo->contextId))
        if (node->settings && node->settingsWritten) m_Storage.Load(node->settings.Get());
    TSEngine::PostInitialize();
    InitPhysics();
    // Kinds -1 and 1 both take the penalty, but just kind 1 forces factory settings.
    if (m_MultiplayKind != 0) {
        m_MultiplayPenalty = s32(m_PhysicsTable->multiplayPenalty());
        if (m_MultiplayKind == 1) m_OperatorMenu->SetForceFactory();
    }
    // Pushes the flags once to the effects; from then on HandleArcadeFXsChanges passes them on
    // when they differ.
    SetArcadeFXs(m_PhysicsTable->arcadeFxFlags());
    m_PhysicsTable->updateBookings(this);
    // Comes late because it uses the services, the controller and the loaded settings.
    Reset();
    GetHighScores();
}

void TSTable::PostInitialize() {}

bool TSTable::BallsUsable() {
    bool usable = true;
    for (TSTypeManager::Iterator it = GetIterator(TSStr("Ball"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        auto* ball = static_cast<TSBall*>(object);
        // A ball passes only if it was not refused and has its physics ball. The loop runs on
        // after a bad one so that each is logged.
        if (!ball->m_Refused && ball->m_Ball) continue;
        log_table.write(Qe::ERROR, "%n: ball \"%n\" has no physics ball; the table does not start", Describe(),
                        ball->GetName().view());
        usable = false;
    }
    return usable;
}

void TSTable::PreInitPhysics() {
    m_PhysicsDescriptor = singleton<TablePyhicsDescriptor>(*this, "TablePyhicsDescriptor");
    SetPhysicsParameters();
}

void TSTable::InitPhysics() {
    TablePyhicsDescriptor* d = m_PhysicsDescriptor;
    // Without a descriptor the play table keeps its own gravity, slice and iterations; an empty
    // gravity text likewise leaves the gravity as it is.
    if (!d) return;
    if (!d->m_gravity.IsEmpty()) m_PhysicsTable->setGravity(d->m_gravity.view());
    // Outside data: the scene clamps a slice or count it cannot use.
    m_PhysicsTable->setTimeSlice(d->m_PhysicsSlice);
    m_PhysicsTable->setIterations(int(d->m_NSnappingIterations), int(d->m_NBluntIterations),
                                  int(d->m_NSeparationIterations));
    // ProcessCoreTS compares each ball's contact speed with this limit to decide whether the
    // controller shakes.
    m_BallCollisionNudgeLimit = d->m_BallCollisionNudgeLimit;
}

void TSTable::InitVacuum() {
    m_Vacuums.removeAll();
    for (TSTypeManager::Iterator it = GetIterator(TSStr("Vacuum"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        m_Vacuums.add(static_cast<Vacuum*>(object));
    }
    // The lowest priority number goes first, and PostProcess stops at the first vacuum that
    // reports true, so this order decides which one wins. The stable sort keeps vacuums of equal
    // priority in iterator order; the cast makes the comparison signed.
    std::stable_sort(m_Vacuums.items, m_Vacuums.items + m_Vacuums.count,
                     [](const Vacuum* a, const Vacuum* b) { return s32(a->m_Priority) < s32(b->m_Priority); });
    for (int i = 0; i < m_Vacuums.count; ++i) m_Vacuums[i]->InitVacuum();
}

void TSTable::Reset() {
    if (!m_Loaded) return;
    SetLogicTime(0.0f);
    SetRunTime(0.0f);
    m_PhysicsTable->preReset(true);
    m_GodMode = false;
    if (TSInterface::m_Instance) TSInterface::m_Instance->ResetTime();
    // Calls left from the game before are dropped here, so they cannot fire in the new one.
    DelayedCallBase::ResetDelayedCalls(this);
    m_CommitPending = true;
    m_PhysicsTable->setOperatorMenuMode(0, false);
    // Set directly, because ModifyLegalState can raise the state but not lower it.
    m_LegalState = 0;
    m_SpeedFactor = 1.0f;
    m_LightController.ResetAll();
    m_StepBestAward = 0;
    m_PhysicsTable->dotMatrixDevice().clearPresentBuffer(0);
    // Takes back a stick time-out that the last game changed through the barrier's slot.
    m_StickBarrier->RestartTimeout();
    m_BallsInPlay = 0;
    // Set first, because the next line clears it again when the player index is 0 to 3.
    m_DefaultDmdColour = true;
    SetMultiDotmatrixColor(m_PhysicsTable->multiPlayerIndex(-1));
    TSEngine::Reset();
    m_Controller->Reset();
    // Follows the engine's and the controller's reset, so the settings are applied on top of the
    // values those leave behind.
    m_SettingsHandler->ApplyAllSettings();
    m_DPSVoice.release();
    m_DPSVoiceEnd = 0.0f;
    m_DPSStack.removeAll();
    m_BallManager->InitialReset();
    m_PhysicsTable->reset(false);
    CommitPermanent();
    // Emitted last, so that whoever listens finds the table reset and the settings saved.
    m_BallManager->EmitVoid(BallManager::SignalRESETIndex);
}

void TSTable::Start() {
    Reset();
    m_BallManager->Start();
    // Has to follow Reset: the warning may raise the legal state to 2, and Reset would put it back
    // to 0.
    OperatorMenuFactorySettingsWarning();
}

void TSTable::Restart() {
    if (!m_Loaded) return;
    Reset();
    m_PhysicsTable->gameAbandoned();
    m_BallManager->Start();
    OperatorMenuFactorySettingsWarning();
    SetSaveVersion(kSaveVersion);
    // The focus is dropped and the table reset again before the menu is closed.
    if (IsOperatorMenuActive()) {
        m_OperatorMenu->m_FocusedElement = nullptr;
        Reset();
        m_OperatorMenu->Close();
    }
    m_PhysicsTable->restart();
    m_PhysicsTable->onPyTableRestart();
}

void TSTable::SoftReset() {
    // Does nothing before Initialize has found the ball manager, or while a ball is still on the
    // playfield.
    if (!m_BallManager || m_BallManager->GetBallsLeftOnThePlayfield() > 0) return;
    if (LauncherBase* launcher = m_BallManager->GetLauncher()) {
        launcher->IncLaunchReq();
        launcher->m_AutoLaunch = false;
    }
}

void TSTable::CommitPermanent() {
    sTableNodeAlt* node = m_TableInfo ? userProfile.tableNodeAlt(m_TableInfo->contextId) : nullptr;
    // Without a profile node for this table there is nowhere to save, and the call does nothing.
    if (!node) return;
    PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer(new PlatformLib::DataBuffer(kSettingsBufferSize, false));
    node->settings = m_Storage.Save(int(kSaveVersion), buffer.Get());
    // Initialize loads the settings only when this flag is set, so it has to go with the buffer.
    node->settingsWritten = true;
    userProfile.write();
}

void TSTable::Shutdown() {
    // Sent before the commit, so that what the listeners store in answer to it is still saved.
    if (m_BallManager) m_BallManager->EmitVoid(BallManager::SignalshutdownSequenceInitiatedIndex);
    // A table whose description failed has no settings of its own worth keeping; saving them would
    // replace the good ones in the profile.
    if (m_Loaded) CommitPermanent();
    DelayedCallBase::ResetDelayedCalls(this);
    // The elements' bodies leave the physics scene before it goes.
    TSEngine::DestroyGeometry();
    if (m_PhysicsTable) {
        m_PhysicsTable->shutdown();
        delete m_PhysicsTable;
        // Tells the destructor that the play table is already gone.
        m_PhysicsTable = nullptr;
    }
}

// ---- frame -----------------------------------------------------------------------------

void TSTable::PreProcess(float dt) {
    if (!m_Loaded || !m_Initialized) return;
    // Slow motion scales the logic's time: at factor 0.1 a step of 0.02 seconds becomes 0.002.
    TSEngine::PreProcess(dt * m_SpeedFactor);
    // The ball manager starts in the first frame rather than in Initialize, and m_Started keeps
    // this from happening again.
    if (!m_Started) {
        m_BallManager->Start();
        m_LightController.InitAllCtrl2();
        OperatorMenuFactorySettingsWarning();
        m_Started = true;
    }
    // Cleared in each frame, so one request makes one nudge; ProcessCoreTS reads it later in the
    // same frame.
    m_NudgeRequested = false;
    if (m_PhysicsTable->isCameraViewChangeOk()) {
        // Controller processing comes first in the condition so that it runs while the operator
        // menu is up too; the menu just holds back the nudge.
        if (m_Controller->Process() && !IsOperatorMenuActive()) m_NudgeRequested = true;
        // Kind -1 without a split camera does not run the camera manager here and leaves the pause
        // to m_Paused alone.
        if (m_MultiplayKind == -1 && !m_SplitCamera) {
            m_PhysicsTable->m_Pause = m_Paused;
            return;
        }
        if (m_CameraManager->Process()) {
            m_PhysicsTable->m_Pause = m_Paused;
            return;
        }
    }
    // Reached when the view change is not finished or the camera manager returns false. The play
    // table is then paused whatever m_Paused says, and the vibration is stopped so that it does
    // not go on through the pause.
    m_Controller->StopVibration();
    m_PhysicsTable->m_Pause = true;
}

void TSTable::Process(float dt) {
    PreProcess(dt);
    // PreProcess has to come first, as it sets the pause flag. The time is passed unscaled with
    // the factor beside it; handing over a scaled time would apply slow motion twice if the play
    // table uses both.
    const bool ran = m_PhysicsTable->process(dt, m_SpeedFactor);
    PostProcess(dt, ran);
}

void TSTable::PostProcess(float dt, bool physicsRan) {
    if (!m_Loaded || !m_Initialized) return;
    // Looked at even when the physics did not run, so debug keys work during a pause. The index
    // may name a key that has no object here, hence the tests.
    const int key = m_PhysicsTable->m_PressedDebugKey;
    if (key >= 0 && key < m_DebugKeys.count && m_DebugKeys[key]) m_DebugKeys[key]->Press();
    if (physicsRan) {
        // In priority order; the first vacuum that reports true keeps the later ones from running
        // in this frame.
        for (int i = 0; i < m_Vacuums.count; ++i)
            if (m_Vacuums[i]->m_ProcessEnabled && m_Vacuums[i]->Process()) break;
        m_CommitPending = true;
        ProcessCoreTS(dt * m_SpeedFactor);
        if (m_ForcedPlayerCount == 1) {
            const int menuMode = m_PhysicsTable->operatorMenuMode();
            // Slow motion needs a single game, no active menu and menu mode 0 or 3. Using it
            // raises the legal state to at least 1.
            if (controller.m_SlowMotion && m_MultiplayKind == 0 && !IsOperatorMenuActive() &&
                (menuMode == 0 || menuMode == 3)) {
                ModifyLegalState(1);
                m_SpeedFactor = 0.1f;
            } else if (m_SpeedFactor != 1.0f) {
                // Speed comes back gently after slow motion: from 0.1 in steps of 0.02 it takes
                // about 45 frames. The cap gives exactly 1.0, which ends the climb.
                m_SpeedFactor = std::min(1.0f, m_SpeedFactor + 0.02f);
            }
        }
    } else if (m_CommitPending) {
        // Saves once when the physics comes to a stop, not in each paused frame; the next frame
        // that runs sets the flag again.
        CommitPermanent();
        m_CommitPending = false;
    }
}

// The step is already scaled by the speed factor, so both clocks slow down with the game. The
// order below matters, as later steps read what earlier ones did in the same frame.
void TSTable::ProcessCoreTS(float step) {
    SetLogicTime(GetLogicTime() + step);
    SetRunTime(GetRunTime() + step);
    HandleArcadeFXsChanges();
    if (TSInterface::m_Instance) m_HostTime = TSInterface::m_Instance->GetTime();
    m_CameraManager->ProcessBallMoving();
    // Made before the queues, so the elements they run meet the nudge in this frame.
    if (m_NudgeRequested) m_NudgeManager->Nudge();
    // The queues in the table's order (kTableQueueOrder): the controllers'
    // first (the operator menu in their place while it is up), timers and
    // sensors, then the services, then the other four.
    if (IsOperatorMenuActive())
        m_OperatorMenu->Process(step);
    else
        ProcessQueue(kTableQueueOrder[0], step);
    // These queues run while the operator menu is up too; the menu replaces just the first one.
    for (int i = 1; i < 3; ++i) ProcessQueue(kTableQueueOrder[i], step);
    // Before the stick barrier, which asks the nudge manager whether the table is tilted.
    m_NudgeManager->Process();
    m_StickBarrier->Process();
    for (int i = 0; i < m_Balls.count; ++i) {
        TSBall* ball = m_Balls[i];
        if (ball && ball->m_Ball && ball->m_Ball->m_MaxFixedContactSpeed > m_BallCollisionNudgeLimit)
            m_Controller->SetRightVibration(step, 0.05f);
    }
    const Qe::DynamicArray<AnimationPlayer*>& finished = m_PhysicsTable->finishedPlayers();
    for (int i = 0; i < finished.count; ++i) {
        AnimationPlayer* player = finished[i];
        // Entries are ordered by player, then by their number. INT32_MIN is the lowest number
        // there is, so the search lands on the player's first entry, and the loop ends when
        // another player's begin. Targets with numbers 5 and -1 are told in the order -1, 5.
        for (auto it = m_MechaList.lower_bound({player, INT32_MIN});
             it != m_MechaList.end() && it->first.first == player; ++it)
            if (it->second->NeedAnimNotification()) it->second->AnimFinished(true);
    }
    for (int i = 3; i < int(std::size(kTableQueueOrder)); ++i) ProcessQueue(kTableQueueOrder[i], step);
    // Held back while the operator menu is active.
    if (!IsOperatorMenuActive()) m_DotMatrix->Process();
    DelayedCallBase::ProcessDelayedCalls(this);
    GrouppedSampleInterface::HandleGroups(this);
    DirectPositionedSoundBase::CheckStack(this);
    m_BallManager->Process(step);
    m_ScoreBoard->LaunchScore(this);
    ++m_FrameCounter;
}

// ---- game control --------------------------------------------------------------------------

void TSTable::GameBegin() {
    m_LegalState = 0;
    // In logic time, which slows down with the game and starts from 0 at Reset.
    m_GameStartTime = GetLogicTime();
    m_PhysicsTable->gameBegin_(true);
}

void TSTable::GameEnd(u64 score, u64 bestOneMinute, u64 scoreSpeed, int) {
    // Checked again at the end, because settings can have changed since the warning at the start.
    // It has to come before gameEnd, which is given the legal state; a menu forced to factory
    // settings is exempt.
    if (m_OperatorMenu && m_CheckOperatorSettings && !m_OperatorMenu->IsFactorySettings() &&
        !m_OperatorMenu->m_ForceFactory)
        ModifyLegalState(2);
    m_PhysicsTable->gameEnd(score, bestOneMinute, scoreSpeed, m_LegalState, false);
}

void TSTable::HotseatGameEnd(int players, u64 s1, u64 s2, u64 s3, u64 s4) {
    m_PhysicsTable->endHotseatGame(players, s1, s2, s3, s4);
}

void TSTable::PlayerBallEnded(int player, int ball, u64 score) {
    if (m_PhysicsTable) m_PhysicsTable->playerBallEnded(player, ball, score);
}

u64 TSTable::GetScore() { return m_BallManager ? m_BallManager->GetMaxScore() : 0; }
void TSTable::SetNBalls(int balls) { m_PhysicsTable->setNBalls(balls); }
void TSTable::SetScorePS3(u64 score) { m_PhysicsTable->setScore(score); }
bool TSTable::IsGameOver() const { return m_PhysicsTable && m_PhysicsTable->m_GameOver; }

bool TSTable::IsActive() {
    // With the operator menu open the table counts as inactive, whatever the ball manager says.
    if (IsOperatorMenuActive()) return false;
    return m_BallManager && m_BallManager->IsActive();
}

void TSTable::Nudge(float x, float y) {
    // A push too small in both directions is dropped, so the controller does not shake for
    // nothing.
    if (std::fabs(x) < 1e-6f && std::fabs(y) < 1e-6f) return;
    m_Controller->SetLeftVibration(0.1f, 1.0f);
    m_PhysicsTable->nudge(x, y);
}

void TSTable::SetLegalState(RGXLegalState state) {
    const RGXLegalState previous = m_LegalState;
    m_LegalState = state;
    // The play table is told on a change to 1 or 2, not on a repeat: slow motion asks for state 1
    // in frame after frame. Going from 1 to 2 tells it again.
    if ((state == 1 || state == 2) && state != previous) m_PhysicsTable->invalidateGame(state);
}

// The state can only go up this way: 2 followed by a request for 1 stays 2.
void TSTable::ModifyLegalState(RGXLegalState state) { SetLegalState(std::max(m_LegalState, state)); }

bool TSTable::IsFactorySettings() {
    // Without a menu, or with the check turned off, the settings count as factory settings.
    if (!m_OperatorMenu || !m_CheckOperatorSettings) return true;
    return m_OperatorMenu->IsFactorySettings();
}

void TSTable::OperatorMenuFactorySettingsWarning() {
    // Just a single game with one player is warned; multiplayer kinds and games with several
    // players are passed over.
    if (m_MultiplayKind != 0 || m_ForcedPlayerCount != 1 || !m_OperatorMenu || !m_CheckOperatorSettings) return;
    if (m_OperatorMenu->IsFactorySettings()) return;
    m_PhysicsTable->ActivateFactorySettingsWarningWindow();
    ModifyLegalState(2);
}

void TSTable::OpenOperatorMenu() {
    OperatorMenu* menu = m_OperatorMenu;
    // Taken away during Reset, so that code reached from there finds no menu: IsOperatorMenuActive
    // gives false and IsFactorySettings gives true. It must be put back before StartOpMenu, which
    // would otherwise activate nothing.
    m_OperatorMenu = nullptr;
    Reset();
    // The game in progress, if any, is given up.
    m_PhysicsTable->gameAbandoned();
    m_OperatorMenu = menu;
    if (m_BallManager) m_BallManager->m_Run = true;
    CommitPermanent();
    StartOpMenu();
}

void TSTable::StartOpMenu() {
    m_PhysicsTable->setOperatorMenuMode(1, false);
    m_PhysicsTable->setMenuSize(3);
    m_PhysicsTable->setMenuPosition(-1);
    if (m_OperatorMenu) m_OperatorMenu->Activate();
}

void TSTable::SetOperatorMenuMode(OperatorMenuMode mode) {
    m_PhysicsTable->setOperatorMenuMode(mode, false);
    // Mode 0 leaves size and position alone, since they matter while a menu is shown.
    if (mode != 0) {
        m_PhysicsTable->setMenuSize(3);
        m_PhysicsTable->setMenuPosition(-1);
    }
}

void TSTable::SetOperatorMenuSize(int size) { m_PhysicsTable->setMenuSize(size); }
void TSTable::SetOperatorMenuPosition(int position) { m_PhysicsTable->setMenuPosition(position); }
// Asks the play table for its mode, while IsOperatorMenuActive asks the menu object; the two can
// differ.
bool TSTable::IsOperatorMenuMode() const { return m_PhysicsTable && m_PhysicsTable->operatorMenuMode() != 0; }
bool TSTable::IsOperatorMenuActive() const { return m_OperatorMenu && m_OperatorMenu->IsActive(); }

void TSTable::SetMultiDotmatrixColor(int player) {
    static const int kPresets[4] = {7, 6, 2, 0};
    // An index outside 0 to 3, such as -1, keeps the current palette and leaves m_DefaultDmdColour
    // as it was. Player 1 gets palette 6.
    if (player < 0 || player > 3) return;
    if (m_DotMatrix) m_DotMatrix->SetDMDPalette(kPresets[player]);
    m_DefaultDmdColour = false;
}

void TSTable::SetArcadeFXs(unsigned flags) {
    // Remembered here, so that HandleArcadeFXsChanges sees no difference in the next frame and
    // does not go through the effects again.
    m_ArcadeFXs = flags;
    for (TSTypeManager::Iterator it = GetIterator(TSStr("ArcadeFX"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        static_cast<ArcadeFX*>(object)->SetArcadeFXs(flags);
    }
}

void TSTable::HandleArcadeFXsChanges() {
    const unsigned flags = m_PhysicsTable->arcadeFxFlags();
    if (flags != m_ArcadeFXs) SetArcadeFXs(flags);
}

void TSTable::GetHighScores() {
    // Emptied first, so calling this again does not double the list.
    m_HighScores.removeAll();
    sTableNodeBase* node = m_TableInfo ? userProfile.tableNode(m_TableInfo->contextId) : nullptr;
    if (!node) return;
    // A profile that never played the table starts with its description's
    // list (the table need not be in the scanned table list).
    if (node->highScoreCount == 0) setDefaultHighScores(*node, *m_TableInfo);
    // Bounded by the array's size as well as the stored count, so a count that is too large does
    // not read past the end.
    for (int i = 0; i < node->highScoreCount && i < sTableNodeBase::MaxHighScores; ++i) {
        TSUcs2 name;
        const Qe::PureUcs2 initials = node->highScores[i].getInitials();
        // A negative length is taken as 0; turned into unsigned it would become a huge one.
        name.Set(initials.data(), unsigned(initials.length() > 0 ? initials.length() : 0));
        AddLocalHighScore(name, node->highScores[i].score, false);
    }
}

void TSTable::AddLocalHighScore(const TSUcs2& name, long long score, bool stored) {
    TSHighScoreEntry entry;
    entry.name = name;
    entry.score = score;
    entry.stored = stored;
    m_HighScores.add(entry);
}

void TSTable::SetFixedCameraMode(const Qe::PureString& name, bool immediately) {
    m_PhysicsTable->setFixedCameraMode(name, immediately);
}

void TSTable::SetSixaxisCameraMode(const Qe::PureString& centre, const Qe::PureString& bottomLimit,
                                   const Qe::PureString& topLimit, const Qe::PureString& bottomCamera,
                                   const Qe::PureString& topCamera) {
    m_PhysicsTable->setSixaxisCameraMode(centre, bottomLimit, topLimit, bottomCamera, topCamera);
}

void TSTable::SetSingleBallCameraMode(int ball, const Qe::PureString& centre, const Qe::PureString& bottomLimit,
                                      const Qe::PureString& topLimit, const Qe::PureString& bottomCamera,
                                      const Qe::PureString& topCamera, bool immediately) {
    m_PhysicsTable->setSingleBallCameraMode(ball, centre, bottomLimit, topLimit, bottomCamera, topCamera, immediately);
}

// Before Initialize has found the settings handler there are no statistics; the count is 0 and the
// texts are empty.
int TSTable::GetStatsNum() { return m_SettingsHandler ? m_SettingsHandler->GetStatsNum() : 0; }
Qe::Ucs2 TSTable::GetStatName(int index) {
    return m_SettingsHandler ? Qe::Ucs2(m_SettingsHandler->GetStatName(index).view()) : Qe::Ucs2();
}
Qe::Ucs2 TSTable::GetStatValue(int index, int allTime) {
    return m_SettingsHandler ? Qe::Ucs2(m_SettingsHandler->GetStatValue(index, allTime != 0).view()) : Qe::Ucs2();
}
void TSTable::ResetBookings() {
    if (m_OperatorMenu) m_OperatorMenu->ResetBookings();
}

// ---- registries ------------------------------------------------------------------------------

bool TSTable::RegisterBall(TSBall* ball) {
    s64 index = ball->m_Index;
    // The limit keeps each index within the 32 bits of the ball masks that the stick barrier and
    // the sensors use.
    if (index >= kMaxBalls) {
        log_table.write(Qe::ERROR, "%n: ball \"%n\" has index %n; a table has at most 32 balls", Describe(),
                        ball->GetName().view(), index);
        return false;
    }
    // A negative index asks for the first free slot: with 0 and 1 taken and 2 null, the ball gets
    // 2. The choice is written back to the ball, as other code reads m_Index.
    if (index < 0) {
        index = 0;
        while (index < m_Balls.count && m_Balls[int(index)]) ++index;
        if (index >= kMaxBalls) {
            log_table.write(Qe::ERROR, "%n: ball \"%n\" finds no free index; a table has at most 32 balls",
                            Describe(), ball->GetName().view());
            return false;
        }
        ball->m_Index = index;
    }
    while (m_Balls.count <= index) m_Balls.add(nullptr);
    // The slots below a high index may be null: index 3 in an empty table leaves 0 to 2 empty, so
    // loops over m_Balls have to test each entry.
    m_Balls[int(index)] = ball;
    return true;
}

void TSTable::RegisterDebugKey(DebugKeys* keys, const TSStr& name) {
    if (!name.IsEmpty()) SetItemOwner(keys, name, true);
    CreateDebugKey(keys, name);
}

void TSTable::CreateDebugKey(DebugKeysBase* key, const TSStr& name) {
    if (name.IsEmpty() || !m_PhysicsTable) return;
    // The play table chooses the index, which PostProcess later uses to find the key object. A
    // negative one means the name was not accepted, and the key stays out of the table.
    const int index = m_PhysicsTable->registerDebugKey(name.view());
    if (index < 0) return;
    while (m_DebugKeys.count <= index) m_DebugKeys.add(nullptr);
    m_DebugKeys[index] = key;
}

void TSTable::RegisterDMI(DMInterfaceBase* channel) { m_DMIs.Insert(channel); }

void TSTable::UnRegisterDMI(DMInterfaceBase* channel) { ExactRemove(m_DMIs, channel); }

// The channels are copied out before the list is cleared, then inserted one by one so that Insert
// places each of them anew.
void TSTable::SortDMIs() {
    Qe::DynamicArray<DMInterfaceBase*> channels;
    for (int i = 0; i < m_DMIs.GetCount(); ++i) channels.add(m_DMIs[i]);
    m_DMIs.Clear();
    for (int i = 0; i < channels.count; ++i) m_DMIs.Insert(channels[i]);
}

// A later event of the same name takes the place of the earlier one.
void TSTable::RegisterEvent(const TSStr& name, Event* event) { m_Events[name] = event; }

Event* TSTable::GetEvent(const Qe::PureString& name) {
    TSStr key;
    key.Ref(name.data(), unsigned(name.length() > 0 ? name.length() : 0));
    Event** found = m_Events.Find(key);
    // An unknown name gives null, so callers have to test the result.
    return found ? *found : nullptr;
}

AnimationPlayer* TSTable::AddAnimationPlayer(const Qe::PureString& spaceName) {
    return m_PhysicsTable->addAnimationPlayer(spaceName);
}

AnimationPlayer* TSTable::AddAnimationBallPlayer(const Qe::PureString& name, int ball) {
    return m_PhysicsTable->addBallAnimationPlayer(name, ball);
}

// The order number ranks the targets of one player; ProcessCoreTS tells the lower numbers first.
void TSTable::AddAnimFinishedTarget(AnimationPlayer* player, s32 order, AnimFinishedNotificationTarget* target) {
    m_MechaList.emplace(std::make_pair(player, order), target);
}

void TSTable::PushDPS(const DPSEntry& entry) { m_DPSStack.add(entry); }

DPSEntry TSTable::GetNextDPS() {
    if (m_DPSStack.count == 0) return DPSEntry();
    // Copied before the removal, which takes the entry out of the list. Entries leave in the order
    // they were pushed; an empty list gives a default entry.
    const DPSEntry entry = m_DPSStack[0];
    m_DPSStack.removeAt(0);
    return entry;
}

void TSTable::SetOSBState(OSBComponent component, bool visible, bool enabled, OSBPosition position,
                          const TSStr& texture, const TSStr& disabledTexture) {
    // The component indexes m_OSBStates below, so a value outside the array is ignored.
    if (int(component) < 0 || int(component) >= kOSBCount) return;
    OSBState& state = m_OSBStates[component];
    state.visible = visible;
    state.enabled = enabled;
    state.position = position;
    state.texture.Set(texture.GetData(), texture.GetLength());
    state.disabledTexture.Set(disabledTexture.GetData(), disabledTexture.GetLength());
    // The state is kept even when there is no host or the host has no button interface; then
    // nobody is told of the change.
    if (TSInterface* host = TSInterface::m_Instance)
        if (auto* buttons = dynamic_cast<OSBInterface*>(host->GetComponentInterface(TSStr(OSBInterface::kType))))
            buttons->SetOSBComponentState(this, component, state);
}

void TSTable::HowToPlayStart() {
    // Comes first, so the pages start from a reset table; tilt and run state are set afterwards,
    // where Reset cannot undo them.
    Reset();
    if (m_NudgeManager) m_NudgeManager->TiltEnableAll();
    if (m_BallManager) m_BallManager->m_Run = true;
    // The signal is looked up by name at the time of sending, as the object is held here by its
    // base type alone.
    if (m_HowToPlay) m_HowToPlay->EmitVoid(m_HowToPlay->FindSignal(TSStr("start")));
}

void TSTable::HowToPlayPage(int page) {
    if (m_HowToPlay) m_HowToPlay->EmitInt(m_HowToPlay->FindSignal(TSStr("page")), page);
}

void TSTable::HowToPlayFinish() {
    if (m_PhysicsTable) m_PhysicsTable->dotMatrixDevice().clearPresentBuffer(0);
    if (m_HowToPlay) m_HowToPlay->EmitVoid(m_HowToPlay->FindSignal(TSStr("finish")));
}

bool TSTable::CheckUserFlag(const TSStr& flag) {
    // Two flags are answered from the table's own state; the rest go to the engine.
    if (flag.view() == Qe::PureString(TSUserFlags::kHotseatSaveMode)) return m_HotseatSaveMode;
    if (flag.view() == Qe::PureString(TSUserFlags::kGodMode)) return m_GodMode;
    return TSEngine::CheckUserFlag(flag);
}

// ---- diagnostics ------------------------------------------------------------------------------

void TSTable::Dump() {
    DumpProcessables();
    DumpResourceOwners();
    if (m_DotMatrix) m_DotMatrix->Dump();
    DumpTaskManagers();
    DumpLightControllers();
}

void TSTable::DumpProcessables() {
    for (int type = 0; type < kProcessableTypeCount; ++type)
        if (ProcessableQueue* queue = GetQueue(type)) queue->Dump();
}

void TSTable::DumpTaskManagers() {
    for (TSTypeManager::Iterator it = GetIterator(TSStr("TaskManager"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        static_cast<TaskManager*>(object)->Dump();
    }
}

void TSTable::DumpLightControllers() { m_LightController.Dump(); }

// ---- install ----------------------------------------------------------------------------------

namespace {
void createHost() { TSInterface::CreateInterface<RGXInterface>(); }
} // namespace

void installTableLogic() {
    // Each hook is removed before it is added, so installing twice does not leave two entries.
    shellHooks.createHostInterface.remove(&createHost);
    shellHooks.createHostInterface.add(HookRank::Default, &createHost);
    tableGuiHooks.createLogicTable.remove(&TSTable::create);
    tableGuiHooks.createLogicTable.add(HookRank::Default + 10, &TSTable::create);
}
