// The ball manager's game flow and its extra balls; the ball pull and slow
// box stand-ins.
#include "CTessel/RGX/BallManager.h"

#include "CTessel/Common/TSCommonObjects3/Replicators.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/Arm/TSArm.h"
#include "CTessel/RGX/DotMatrix/DMInterface.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/RGXCamera/CameraManager.h"
#include "CTessel/RGX/RGXController/TSController.h"
#include "CTessel/RGX/RGXInterface.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/Sensor/TSSensor.h"
#include "CTessel/RGX/CallJournal.h"
#include "CTessel/RGX/TSTable.h"
#include "physics/Ball.h"
#include "physics/PhysicsTypes.h"
#include "physics/Sensor.h"
#include "table/PlayTable.h"

#include <algorithm>
#include <bit>
#include <cmath>

// ---- ExtraBallHandler --------------------------------------------------------------------

unsigned ExtraBallHandler::SignalextraBallIndex = TSTarget::kNotFound;
unsigned ExtraBallHandler::SignalshootAgainIndex = TSTarget::kNotFound;

TSTargetDesc* ExtraBallHandler::GetDescStatic() {
    return TSDescribeClassOnce<ExtraBallHandler>(TSTarget::GetDescStatic(), "ExtraBallHandler");
}

void ExtraBallHandler::Describe(TSTargetDesc& desc) {
    static TSIntPVP limit, reached;
    static TSInt64PVP perBall;
    limit.SetDefaultValue(0);
    reached.SetDefaultValue(0);
    perBall.SetDefaultValue(2);
    desc.AddProperty("Limit", TSBindSetter<&ExtraBallHandler::SetLimit>(), TSBindGetter<&ExtraBallHandler::m_Limit>(),
                     &limit, 3);
    desc.AddProperty("Reached", TSBindSetter<&ExtraBallHandler::SetReached>(),
                     TSBindGetter<&ExtraBallHandler::m_Reached>(), &reached, 3);
    desc.AddProperty("ExtraPerBall", TSBindSetter<&ExtraBallHandler::SetExtraPerBall>(),
                     TSBindGetter<&ExtraBallHandler::m_ExtraPerBall>(), &perBall, 2);
    desc.AddSlot("setExtraPerBall", TSBindSlot<&ExtraBallHandler::SlotHandlersetExtraPerBall>(), "Qe::s64");
    SignalextraBallIndex = unsigned(desc.AddSignal("extraBall", "void"));
    SignalshootAgainIndex = unsigned(desc.AddSignal("shootAgain", "void"));
}

// Turns one unit of the allowance into a pending extra ball. With m_Limit 2 and m_Reached 0, two
// calls leave 0 and 2, and a third returns false without a signal.
bool ExtraBallHandler::ExtraReached() {
    if (m_Limit < 1) return false;
    --m_Limit;
    ++m_Reached;
    EmitVoid(SignalextraBallIndex);
    return true;
}

// Uses up one pending extra ball and announces it. OnballoutFinished calls this in place of ending
// the player's turn.
void ExtraBallHandler::UsingExtra() {
    if (m_Reached < 1) return;
    --m_Reached;
    EmitVoid(SignalshootAgainIndex);
}

// Sets both the allowance that is left now and the value InitialReset refills it from. Both are
// narrowed to 32 bits, so they agree even for a payload outside that range.
void ExtraBallHandler::SlotHandlersetExtraPerBall(const s64& v) {
    m_Limit = s32(v);
    m_ExtraPerBall = s64(s32(v));
}

// ---- BallManager: description --------------------------------------------------------------

unsigned BallManager::SignalpenaltyIndex = TSTarget::kNotFound;
unsigned BallManager::SignalstartBallOutGameIndex = TSTarget::kNotFound;
unsigned BallManager::SignalmanualLaunchNeedIndex = TSTarget::kNotFound;
unsigned BallManager::SignalgameOverIndex = TSTarget::kNotFound;
unsigned BallManager::SignalStartStartGameGameIndex = TSTarget::kNotFound;
unsigned BallManager::SignalnetworkWaitingMessageIndex = TSTarget::kNotFound;
unsigned BallManager::SignalautoLaunchNeedIndex = TSTarget::kNotFound;
unsigned BallManager::SignalhideBallIndex = TSTarget::kNotFound;
unsigned BallManager::SignalballsLeftOnThePlayfieldIndex = TSTarget::kNotFound;
unsigned BallManager::SignalplayerSelectedIndex = TSTarget::kNotFound;
unsigned BallManager::SignalshutdownSequenceInitiatedIndex = TSTarget::kNotFound;
unsigned BallManager::SignalprepareGameOverIndex = TSTarget::kNotFound;
unsigned BallManager::SignalRESETIndex = TSTarget::kNotFound;
unsigned BallManager::SignalPIP_Config_ChangedIndex = TSTarget::kNotFound;

namespace {
// The stored value is the position in the label array, so reordering the labels changes what saved
// and described values mean. The count, the bound in GetLabel and the array have to change
// together; an index past the end gives an empty label.
struct DotmatrixPositionList {
    static unsigned GetCount() { return 5; }
    static const char* GetLabel(unsigned i) {
        static const char* const labels[] = {"TopLeft", "TopCenter", "TopRight", "BottomLeft", "BottomRight"};
        return i < 5 ? labels[i] : "";
    }
};
using DotmatrixPositionListPVP = TSEnumPVP<DotmatrixPositionList, s64>;

struct TSObjectPVPScoreDisplaySetup : TSObjectPVP<ScoreDisplaySetup*> {
    TSObjectPVPScoreDisplaySetup() : TSObjectPVP<ScoreDisplaySetup*>("ScoreDisplaySetup") {}
};
} // namespace

TSTargetDesc* BallManager::GetDescStatic() {
    return TSDescribeClassOnce<BallManager>(*ExtraBallHandler::GetDescStatic(), "BallManager");
}

void BallManager::Describe(TSTargetDesc& desc) {
    static TSIntPVP legal, ballsLeft, players, player, change, cached, balloutAt;
    static TSBoolPVP visible, run, spec, contacts;
    static TSFloatPVP nudgeLimit;
    static TSObjectPVPScoreDisplaySetup setup, defaultSetup;
    static DotmatrixPositionListPVP position;
    static TSInt64PVP noBalls, replay;
    static TSObjectPVPDMInterface dmi;
    for (TSIntPVP* p : {&legal, &ballsLeft, &players, &player, &change, &balloutAt}) p->SetDefaultValue(0);
    // The default cannot be 0, since 0 is a real count: GetBallsLeftOnThePlayfield takes any value
    // from 0 up as cached. kNoCount has to stay negative.
    cached.SetDefaultValue(kNoCount);
    for (TSBoolPVP* p : {&visible, &run, &spec, &contacts}) p->SetDefaultValue(false);
    nudgeLimit.SetDefaultValue(0.0f);
    position.SetDefaultValue(0);
    noBalls.SetDefaultValue(3);
    replay.SetDefaultValue(0);
    desc.AddProperty("LegalState", TSBindSetter<&BallManager::SetLegalState>(),
                     TSBindGetter<&BallManager::m_LegalState>(), &legal, 3);
    desc.AddProperty("DotmatrixVisible", TSBindSetter<&BallManager::SetDotmatrixVisible>(),
                     TSBindGetter<&BallManager::m_DotmatrixVisible>(), &visible, 3);
    desc.AddProperty("BallCollisionNudgeLimit", TSBindSetter<&BallManager::SetBallCollisionNudgeLimit>(),
                     TSBindGetter<&BallManager::m_BallCollisionNudgeLimit>(), &nudgeLimit, 3);
    desc.AddProperty("BallsLeft", TSBindSetter<&BallManager::SetBallsLeft>(),
                     TSBindGetter<&BallManager::m_BallsLeft>(), &ballsLeft, 3);
    desc.AddProperty("Players", TSBindSetter<&BallManager::SetPlayers>(), TSBindGetter<&BallManager::m_Players>(),
                     &players, 3);
    desc.AddProperty("Player", TSBindSetter<&BallManager::SetPlayer>(), TSBindGetter<&BallManager::m_Player>(),
                     &player, 3);
    desc.AddProperty("Run", TSBindSetter<&BallManager::SetRun>(), TSBindGetter<&BallManager::m_Run>(), &run, 3);
    desc.AddProperty("Spec", TSBindSetter<&BallManager::SetSpec>(), TSBindGetter<&BallManager::m_Spec>(), &spec, 3);
    desc.AddProperty("PlayerChange", TSBindSetter<&BallManager::SetPlayerChange>(),
                     TSBindGetter<&BallManager::m_PlayerChange>(), &change, 3);
    desc.AddProperty("ActualyCalculatedBallsLeftOnThePlayfiled",
                     TSBindSetter<&BallManager::SetActualyCalculatedBallsLeftOnThePlayfiled>(),
                     TSBindGetter<&BallManager::m_CachedBallsLeft>(), &cached, 3);
    desc.AddProperty("BalloutAt", TSBindSetter<&BallManager::SetBalloutAt>(),
                     TSBindGetter<&BallManager::m_BalloutAt>(), &balloutAt, 3);
    desc.AddProperty("ScoreDisplaySetup", TSBindSetter<&BallManager::SetScoreDisplaySetup>(),
                     TSBindGetter<&BallManager::m_ScoreDisplaySetup>(), &setup, 3);
    desc.AddProperty("ballsContactCalculation", TSBindSetter<&BallManager::SetballsContactCalculation>(),
                     TSBindGetter<&BallManager::m_BallsContactCalculation>(), &contacts, 2, 14);
    desc.AddProperty("dotmatrixDefaultPosition", TSBindSetter<&BallManager::SetdotmatrixDefaultPosition>(),
                     TSBindGetter<&BallManager::m_DotmatrixDefaultPosition>(), &position, 2);
    desc.AddProperty("noBalls", TSBindSetter<&BallManager::SetnoBalls>(), TSBindGetter<&BallManager::m_NoBalls>(),
                     &noBalls, 2);
    desc.AddProperty("DMI", TSBindSetter<&BallManager::SetDMI>(), TSBindGetter<&BallManager::m_DMI>(), &dmi, 2);
    desc.AddProperty("replayValue", TSBindSetter<&BallManager::SetreplayValue>(),
                     TSBindGetter<&BallManager::m_ReplayValue>(), &replay, 2);
    desc.AddProperty("DefaultScoreDisplaySetup", TSBindSetter<&BallManager::SetDefaultScoreDisplaySetup>(),
                     TSBindGetter<&BallManager::m_DefaultScoreDisplaySetup>(), &defaultSetup, 2);
    desc.AddSlot("ballout", TSBindSlot<&BallManager::SlotHandlerballout>(), "Qe::s64");
    desc.AddSlot("startGame", TSBindSlot<&BallManager::SlotHandlerstartGame>(), "Qe::s64");
    desc.AddSlot("debugBallReset", TSBindSlot<&BallManager::SlotHandlerdebugBallReset>(), "void");
    desc.AddSlot("balloutFinished", TSBindSlot<&BallManager::SlotHandlerballoutFinished>(), "void");
    desc.AddSlot("penaltyFinished", TSBindSlot<&BallManager::SlotHandlerpenaltyFinished>(), "void");
    desc.AddSlot("setBallPerGame", TSBindSlot<&BallManager::SlotHandlersetBallPerGame>(), "Qe::s64");
    desc.AddSlot("gameOverPrepared", TSBindSlot<&BallManager::SlotHandlergameOverPrepared>(), "void");
    desc.AddSlot("setBallsContactCalculation", TSBindSlot<&BallManager::SlotHandlersetBallsContactCalculation>(),
                 "bool");
    SignalpenaltyIndex = unsigned(desc.AddSignal("penalty", "Qe::s64"));
    SignalstartBallOutGameIndex = unsigned(desc.AddSignal("startBallOutGame", "void"));
    SignalmanualLaunchNeedIndex = unsigned(desc.AddSignal("manualLaunchNeed", "void"));
    SignalgameOverIndex = unsigned(desc.AddSignal("gameOver", "void"));
    SignalStartStartGameGameIndex = unsigned(desc.AddSignal("StartStartGameGame", "void"));
    SignalnetworkWaitingMessageIndex = unsigned(desc.AddSignal("networkWaitingMessage", "void"));
    SignalautoLaunchNeedIndex = unsigned(desc.AddSignal("autoLaunchNeed", "void"));
    SignalhideBallIndex = unsigned(desc.AddSignal("hideBall", "Qe::s64"));
    SignalballsLeftOnThePlayfieldIndex = unsigned(desc.AddSignal("ballsLeftOnThePlayfield", "Qe::s64"));
    SignalplayerSelectedIndex = unsigned(desc.AddSignal("playerSelected", "Qe::s64"));
    SignalshutdownSequenceInitiatedIndex = unsigned(desc.AddSignal("shutdownSequenceInitiated", "void"));
    SignalprepareGameOverIndex = unsigned(desc.AddSignal("prepareGameOver", "void"));
    SignalRESETIndex = unsigned(desc.AddSignal("RESET", "void"));
    SignalPIP_Config_ChangedIndex = unsigned(desc.AddSignal("PIP_Config_Changed", "Qe::s64"));
}

BallManager::~BallManager() {
    // The loop takes each slot by reference, so the member itself is nulled and not a copy. The
    // buffers come from PreInitialize.
    for (u8*& snapshot : m_Snapshots) {
        delete[] snapshot;
        snapshot = nullptr;
    }
    delete[] m_Scratch;
}

// SetupTXT needs both the setup and the display, and the two properties may arrive in either
// order. This setter and SetDMI both test for the pair, so whichever comes second does the work.
void BallManager::SetScoreDisplaySetup(ScoreDisplaySetup* const& v) {
    m_ScoreDisplaySetup = v;
    if (m_ScoreDisplaySetup && m_DMI) SetupTXT();
}

void BallManager::SetDMI(DMInterface* const& v) {
    m_DMI = v;
    if (m_ScoreDisplaySetup && m_DMI) SetupTXT();
}

// ---- BallManager: start-up and resets --------------------------------------------------------

void BallManager::PreInitialize() {
    // Kept so that Reset can undo what the setBallsContactCalculation slot changed during play.
    m_DescribedContactCalculation = m_BallsContactCalculation;
    m_Table = TSTable::Of(GetEngine());
    TSEngine* engine = GetEngine();
    // Emptied first, so that a second run does not list a ballout twice and trigger it twice.
    m_Ballouts.removeAll();
    for (TSTypeManager::Iterator it = engine->GetIterator(TSStr("BalloutBase"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        m_Ballouts.add(static_cast<BalloutBase*>(object));
    }
    // Highest priority first; the order among equals is not kept.
    m_Ballouts.quickSort(BalloutSortFunctor());
    // Every playable table has both; one without is reported and its
    // calls are skipped.
    m_Launcher = static_cast<LauncherBase*>(engine->GetSingleton(TSStr("LauncherBase"), false));
    m_ScoreBoard = static_cast<ScoreBoard*>(engine->GetSingleton(TSStr("ScoreBoard"), false));
    if (!m_Launcher)
        log_ts.write(Qe::WARNING, "%n: no launcher; no ball is launched or saved", Who());
    if (!m_ScoreBoard) log_ts.write(Qe::WARNING, "%n: no score board; every score reads 0", Who());
    // Hands each of these objects a pointer back to the manager; they do not have to look it up
    // themselves.
    for (TSTypeManager::Iterator it = engine->GetIterator(TSStr("BallManagerInterface"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        static_cast<BallManagerInterface*>(object)->m_BallManager = this;
    }
    // The lengths go back to 0 on every run, but the buffers are allocated once and then reused.
    for (int i = 0; i < kPlayerSlots; ++i) {
        m_SnapshotLengths[i] = 0;
        if (!m_Snapshots[i]) m_Snapshots[i] = new u8[kSnapshotCapacity];
    }
}

// Assigns the default setup directly and not through the setter, so the call to SetupTXT has to be
// made here.
void BallManager::PostInitialize() {
    m_ScoreDisplaySetup = m_DefaultScoreDisplaySetup;
    if (m_DMI && m_ScoreDisplaySetup) SetupTXT();
}

// Clears the running state and the scores and restores the described contact setting. The player
// count and snapshot lengths are left to OnstartGame, and the extra-ball counts to InitialReset.
void BallManager::Reset() {
    m_Run = false;
    m_EndingGame = false;
    m_BalloutAt = 0;
    m_BallsLeft = 0;
    m_BallsContactCalculation = m_DescribedContactCalculation;
    for (u64& score : m_PlayerScores) score = 0;
}

void BallManager::InitialReset() {
    CallJournal::Record("BallManager::InitialReset");
    if (m_Table && m_Table->GetPlayTable()) m_Table->GetPlayTable()->setDMVisible(true);
    if (m_DMI) m_DMI->Clear();
    HideEveryBall();
    // Cancels a turn change that is still pending, since Process acts on any value from 0 up.
    m_PlayerChange = -1;
    // Taking the present mode as the starting point keeps the first Process from reporting it as a
    // change. Without a play table, -1 switches that check off.
    m_PipMode = m_Table && m_Table->GetPlayTable() ? m_Table->GetPlayTable()->pipMode() : -1;
    // Refills the extra-ball allowance; the next line drops any extra ball still pending from
    // before.
    m_Limit = s32(m_ExtraPerBall);
    m_Reached = 0;
    m_ScoreDisplaySetup = m_DefaultScoreDisplaySetup;
    if (m_DMI && m_ScoreDisplaySetup) SetupTXT();
    if (m_Launcher) m_Launcher->Initialize();
    if (m_Table && m_Table->m_MultiplayKind != 0) EmitVoid(SignalnetworkWaitingMessageIndex);
}

void BallManager::Start() {
    CallJournal::Record("BallManager::Start");
    m_Run = true;
    EmitVoid(SignalStartStartGameGameIndex);
    if (m_Table && m_Table->m_CameraManager) m_Table->m_CameraManager->Start();
    // False calls TiltDisable on every registered object, so the flippers ignore ordinary power
    // commands until OnstartGame enables them again.
    TiltAll(false);
}

// Copies values that belong to the table and the play table into the manager's own properties, so
// that they are saved with it; PostLoad writes them back. Without a play table, m_DotmatrixVisible
// keeps its former value.
void BallManager::PreSave() {
    if (!m_Table) return;
    m_LegalState = m_Table->GetLegalState();
    if (m_Table->GetPlayTable()) m_DotmatrixVisible = m_Table->GetPlayTable()->m_DMVisible;
    m_BallCollisionNudgeLimit = m_Table->m_BallCollisionNudgeLimit;
}

// Reverses PreSave by pushing the loaded properties into the table and the play table. The result
// is false with or without a table, so it does not tell whether anything was applied.
bool BallManager::PostLoad() {
    if (!m_Table) return false;
    if (m_Table->GetPlayTable()) m_Table->GetPlayTable()->setDMVisible(m_DotmatrixVisible);
    m_Table->SetLegalState(m_LegalState);
    m_Table->m_BallCollisionNudgeLimit = m_BallCollisionNudgeLimit;
    return false;
}

// ---- BallManager: questions ------------------------------------------------------------------

bool BallManager::IsTilted() const {
    const NudgeManager* nudge = m_Table ? m_Table->m_NudgeManager : nullptr;
    // A limit below 1 means that no tilt can occur. Otherwise reaching the limit is enough: with a
    // limit of 3, a count of 3 is a tilt.
    return nudge && nudge->m_TiltLimit >= 1 && nudge->m_Tilt >= nudge->m_TiltLimit;
}

// Tells whether a running game has at least one moving ball. While the logic time is below 1.0 the
// answer is false, whatever the balls do.
bool BallManager::IsActive() {
    if (!m_Run || !m_Table || m_Table->GetLogicTime() < 1.0f) return false;
    for (int i = 0; i < m_Table->m_Balls.count; ++i) {
        const TSBall* ball = m_Table->m_Balls[i];
        // Comparing squares avoids a square root: 0.0004 corresponds to a speed of 0.02.
        if (ball && ball->m_Ball && ball->m_Ball->m_Velocity.lengthSquared() >= 0.0004f) return true;
    }
    return false;
}

// Looks only at the players of this game, so a score left in a higher slot cannot win. With no
// players the result is 0.
u64 BallManager::GetMaxScore() {
    u64 best = 0;
    for (int p = 0; p < m_Players && p < kPlayerSlots; ++p) best = std::max(best, GetPlayerScore(unsigned(p)));
    return best;
}

// Builds a mask in which bit i stands for m_Balls[i], leaving out captured balls and balls in the
// launcher's house. With four balls, ball 1 captured and a house mask of 0b1000, the result is
// 0b0101. The mask has 32 bits, so the loop stops at index 31.
u32 BallManager::BallsInTable() {
    if (!m_Table) return 0;
    const u32 house = m_Launcher ? LauncherBase::Inside(m_Launcher->m_BallHouse) : 0u;
    u32 mask = 0;
    for (int i = 0; i < m_Table->m_Balls.count && i < 32; ++i) {
        const TSBall* ball = m_Table->m_Balls[i];
        const u32 bit = 1u << i;
        if (ball && !ball->m_Captured && !(house & bit)) mask |= bit;
    }
    return mask;
}

// Starts from the number of balls marked as in play, takes off those in the house, then each
// marked ball whose physics ball is inactive. A mask of 0b0111 with one ball in the house and one
// inactive gives 3 - 1 - 1 = 1. A marked ball without a physics ball is not taken off.
int BallManager::BallsInGame() {
    if (!m_Table) return 0;
    const u32 inPlay = m_Table->m_BallsInPlay;
    int n = std::popcount(inPlay) - (m_Launcher ? m_Launcher->BallsInHouse() : 0);
    for (int i = 0; i < m_Table->m_Balls.count && i < 32; ++i) {
        const TSBall* ball = m_Table->m_Balls[i];
        if ((inPlay & (1u << i)) && ball && ball->m_Ball && !ball->m_Ball->m_Active) --n;
    }
    return n;
}

// Adds the open launch requests to the balls in play and takes off those in the house: two in
// play, one request and one in the house give 2. A value cached by Onballout wins over the count
// until Process clears it.
int BallManager::GetBallsLeftOnThePlayfield() {
    if (m_CachedBallsLeft >= 0) return m_CachedBallsLeft;
    int n = 0;
    if (m_Launcher) {
        n = m_Launcher->m_LaunchRequests;
        // In launcher state 2 one open request is left out. The test for n > 0 keeps this step
        // from taking the count below zero.
        if (n > 0 && m_Launcher->m_State == 2) --n;
        n -= m_Launcher->BallsInHouse();
    }
    if (m_Table) n += std::popcount(m_Table->m_BallsInPlay);
    return n;
}

// ---- BallManager: game flow ------------------------------------------------------------------

void BallManager::HideEveryBall() {
    const int balls = m_Table ? m_Table->m_Balls.count : 0;
    // Nothing is hidden directly: one signal goes out per ball slot, carrying its index, and the
    // receivers do the hiding.
    for (int i = 0; i < balls; ++i) EmitInt(SignalhideBallIndex, i);
}

void BallManager::SlotHandlerdebugBallReset(const s64&) { HideEveryBall(); }

// True means that the objects are given back to the player, not that they are tilted; false
// switches them off.
void BallManager::TiltAll(bool enable) {
    NudgeManager* nudge = m_Table ? m_Table->m_NudgeManager : nullptr;
    if (!nudge) return;
    for (int i = 0; i < nudge->m_Tiltables.count; ++i) {
        if (enable)
            nudge->m_Tiltables[i]->TiltEnable();
        else
            nudge->m_Tiltables[i]->TiltDisable();
    }
}

// At the end of a game with m_MultiplayKind 0 this runs twice, from PrepareGameOver and again from
// GameOver, so Ondeactivate has to bear a second call.
void BallManager::DeactivateModes() {
    for (TSTypeManager::Iterator it = GetEngine()->GetIterator(TSStr("ResourceOwner"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        static_cast<TSResourceOwner*>(object)->Ondeactivate();
    }
}

void BallManager::NudgeFullReset() {
    if (m_Table && m_Table->m_NudgeManager) m_Table->m_NudgeManager->FullReset();
}

// Sets up a new game and hands the first turn to player 0. The player count has to be settled
// before the snapshots are copied, and the scores are cleared before the start signals go out.
void BallManager::OnstartGame(s64 requested) {
    TiltAll(true);
    // A forced count of 1 or more overrides the request, and a missing table counts as a forced 1.
    // With a forced count of 0, a request for 7 gives four players.
    const int fixed = m_Table ? m_Table->m_ForcedPlayerCount : 1;
    // Four snapshot slots: a payload outside 1-4 is taken to the nearest.
    m_Players = fixed >= 1 ? fixed : std::clamp(s32(requested), 1, kPlayerSlots);
    m_BallsLeft = s32(m_NoBalls);
    for (int i = 0; i < kPlayerSlots; ++i) {
        m_SnapshotLengths[i] = 0;
        m_PlayerScores[i] = 0;
    }
    if (m_DMI && m_ScoreDisplaySetup) SetupTXT();
    // Has to run before StoreState, so that the snapshot shared by the players already holds what
    // the start signals changed.
    StartSignal::StartAll(*GetEngine());
    // All players begin from the same state: slot 0 is stored once and copied to the others. If it
    // cannot be stored, the other lengths stay 0.
    if (m_Players >= 2 && StoreState(0, true)) {
        for (int p = 1; p < m_Players; ++p) {
            m_SnapshotLengths[p] = m_SnapshotLengths[0];
            std::copy(m_Snapshots[0], m_Snapshots[0] + m_SnapshotLengths[0], m_Snapshots[p]);
        }
    }
    if (m_ScoreBoard) m_ScoreBoard->StartScoreLog();
    if (m_Table) {
        m_Table->GameBegin();
        // Raises the legal state to at least 2 and never lowers it: 1 becomes 2, while 4 stays 4.
        if (m_Table->m_MultiplayKind == 0 && m_Table->m_ForcedPlayerCount == 1 && !m_Table->IsFactorySettings())
            m_Table->SetLegalState(m_Table->GetLegalState() >= 3 ? m_Table->GetLegalState() : 2);
    }
    SelectPlayer(0);
}

// Begins a turn: texts and the signal come first and need no play table, then the display and the
// outside interface learn of the player. Used for the first turn, for a change of player and for
// the same player's next ball.
void BallManager::SelectPlayer(unsigned player) {
    m_Player = s32(player);
    SetPlayerText();
    EmitInt(SignalplayerSelectedIndex, m_Player);
    // Balls are numbered from 1: with 3 per game, 3 left shows ball 1 and 1 left shows ball 3. A
    // negative result shows as 0.
    SetBallText(std::max<s64>(s64(s32(m_NoBalls)) - m_BallsLeft + 1, 0));
    if (!m_Table || !m_Table->GetPlayTable()) return;
    // The display takes the colour of the player whose turn begins.
    m_Table->GetPlayTable()->setCurrentPlayer(m_Player);
    m_Table->SetMultiDotmatrixColor(m_Table->GetPlayTable()->multiPlayerIndex(-1));
    if (TSInterface::m_Instance) TSInterface::m_Instance->OnPlayerChange(m_Player);
    m_Table->GetPlayTable()->onPlayerChange(m_Player);
}

// Handles a lost ball and stops at the first case that applies. A saved ball is launched again,
// and enough remaining balls keep the turn going; otherwise the ballout objects run and the turn
// ends through a penalty, a tilt or the usual sequence. A negative index skips the signals that
// hide the ball and report the count.
void BallManager::Onballout(s64 ball) {
    if (ball >= 0) EmitInt(SignalhideBallIndex, ball);
    if (!m_Run) return;
    const bool tilted = IsTilted();
    BallSaverBase* saver = m_Launcher ? m_Launcher->m_BallSaver : nullptr;
    // The tilt is tested before Save() is called, so a ball lost after a tilt never reaches the
    // saver.
    if (!tilted && saver && saver->Save()) {
        EmitVoid(SignalautoLaunchNeedIndex);
        return;
    }
    // The lost ball is still part of the count, hence the 1 taken off. Caching the result lets a
    // second loss before the next Process go on from it: 3 on the field becomes 2, then 1.
    const s32 left = GetBallsLeftOnThePlayfield() - 1;
    m_CachedBallsLeft = left;
    if (ball >= 0) EmitInt(SignalballsLeftOnThePlayfieldIndex, left);
    const int mode = m_Table ? m_Table->m_MultiplayKind : 0;
    // With no ball left in this kind of game there is no turn to end. Clearing the cache makes the
    // next question count afresh.
    if (m_BallsLeft == 0 && mode == 0) {
        m_CachedBallsLeft = kNoCount;
        return;
    }
    // The turn goes on while more than m_BalloutAt balls remain. With the reset value of 0, only
    // the loss of the last ball gets past this line.
    if (left > m_BalloutAt) return;
    // Runs in the priority order that PreInitialize sorted.
    for (int i = 0; i < m_Ballouts.count; ++i) m_Ballouts[i]->TriggerBallout();
    if (mode != 0) {
        // A pending extra ball spares the player the penalty. No penalty signal goes out that
        // could be answered, so the next step is called directly.
        if (m_Reached > 0) {
            OnpenaltyFinished();
            return;
        }
        u64 taken = 0;
        if (m_ScoreBoard) {
            // The penalty is a percentage of the score: 2000 points at a setting of 5 lose 100.
            const f32 d = f32(u64(m_ScoreBoard->m_Score)) / 100.0f * f32(m_Table->m_MultiplayPenalty);
            // Converting a float outside the range of u64 is undefined, so such a result takes
            // nothing. Zero, negative and not-a-number results fail the first test and also give
            // 0.
            taken = d > 0.0f && d < 1.8446744e19f ? u64(d) : 0;
            m_ScoreBoard->m_Score = s64(u64(m_ScoreBoard->m_Score) - taken);
        }
        // Sent even when nothing was taken, because the turn goes on only once the penalty is
        // reported as finished.
        EmitInt(SignalpenaltyIndex, s64(taken));
        return;
    }
    // A tilted turn skips the ball-out sequence. The tilt is cleared first, so it does not carry
    // over into the next turn.
    if (tilted) {
        NudgeFullReset();
        OnballoutFinished();
        return;
    }
    EmitVoid(SignalstartBallOutGameIndex);
}

// Asks for the tilt again, since time may have passed since Onballout; a tilted player goes
// straight on, and anyone else gets the ball-out sequence.
void BallManager::OnpenaltyFinished() {
    if (!IsTilted()) {
        EmitVoid(SignalstartBallOutGameIndex);
        return;
    }
    NudgeFullReset();
    OnballoutFinished();
}

void BallManager::OnballoutFinished() {
    if (!m_Run) return;
    // An extra ball returns before the count and the turn change, so the same player goes on with
    // m_BallsLeft untouched.
    if (m_Reached > 0) {
        UsingExtra();
        return;
    }
    // With one player, FinishBall leaves the count alone when m_MultiplayKind is not 0, so the
    // ball is taken off here.
    if (m_Table && m_Table->m_MultiplayKind != 0) --m_BallsLeft;
    // Only requests the change. Process carries it out at its end, so snapshots are not swapped in
    // the middle of a signal handler.
    m_PlayerChange = 1;
}

void BallManager::EmitBallContacts() {
    if (!m_Table) return;
    // Up to logic version 3, contacts are reported whatever the flag says; later versions need the
    // flag.
    if (!m_BallsContactCalculation && GetEngine()->GetLogicVersion() > 3) return;
    for (int i = 0; i < m_Table->m_Balls.count; ++i) {
        TSBall* ball = m_Table->m_Balls[i];
        if (!ball || !ball->m_Ball || !ball->GetConnection(TSBall::SignalBallContactIndex).IsConnected()) continue;
        const Physics::Ball& physics = *ball->m_Ball;
        for (int k = 0; k < physics.m_BallContacts.count; ++k) {
            const Physics::BallContact& entry = physics.m_BallContacts[k];
            Physics::Contact contact;
            contact.ball = entry.other;
            contact.normal = entry.normal;
            contact.distanceSquared = entry.distanceSquared;
            contact.ballIndex = 0;
            // The receiver gets the address of a local variable, so it must not keep the pointer
            // after the call.
            ball->GetConnection(TSBall::SignalBallContactIndex)._Call(ball, &contact);
        }
    }
}

// Runs once per step, whether or not a game is on. The cached ball count is dropped before the
// launcher runs, so ballouts in this step count afresh, and the turn change comes last, so one
// requested earlier in the same step is carried out at once.
void BallManager::Process(float dt) {
    CallJournal::Record("BallManager::Process");
    PlayTable* play = m_Table ? m_Table->GetPlayTable() : nullptr;
    if (play && m_PipMode != -1 && play->pipMode() != m_PipMode) {
        m_PipMode = play->pipMode();
        EmitInt(SignalPIP_Config_ChangedIndex, m_PipMode);
    }
    m_CachedBallsLeft = kNoCount;
    if (!m_Run) {
        // Without a running game, kinds 0 and -1 start once the table is no longer in game over,
        // and kind 1 once the play table reports that the multiplayer game has started. Other
        // kinds are not started here.
        const int mode = m_Table ? m_Table->m_MultiplayKind : 0;
        if (m_Table && play &&
            (((mode == 0 || mode == -1) && !m_Table->IsGameOver()) || (mode == 1 && play->isMultiplayGameStarted())))
            m_Table->Start();
    } else {
        EmitBallContacts();
        if (m_Launcher) m_Launcher->Process(dt);
        UpdateScoreTexts();
        if (m_Table) {
            const u64 score = m_ScoreBoard ? u64(m_ScoreBoard->m_Score) : 0;
            // A player index outside the game reports 0; as an unsigned value, a negative index is
            // too large and fails the test as well.
            m_Table->SetScorePS3(unsigned(m_Player) < unsigned(m_Players) ? score : 0);
            m_Table->SetNBalls(m_BallsLeft);
        }
    }
    if (m_PlayerChange >= 0) {
        // Cleared before FinishBall, so that a change requested while it runs is kept for the next
        // step.
        m_PlayerChange = -1;
        FinishBall();
    }
}

// Ends the current turn. Several players swap snapshots and pass the turn on, one player with
// m_MultiplayKind other than 0 simply goes on, and one player in an ordinary game loses a ball.
void BallManager::FinishBall() {
    if (m_Players >= 2) {
        if (m_Table)
            m_Table->PlayerBallEnded(m_Player, s32(m_NoBalls) - m_BallsLeft + 1,
                                     m_ScoreBoard ? u64(m_ScoreBoard->m_Score) : 0);
        // The leaving player's state has to be stored before RestoreState puts the next player's
        // state in its place.
        StoreState(m_Player, true);
        ++m_Player;
        if (m_Player >= m_Players) {
            // With several players m_BallsLeft counts rounds and drops only after the last player.
            // Two players with 3 balls take six turns, and the count falls after the second,
            // fourth and sixth.
            --m_BallsLeft;
            // A round ends the game once no round is left, however the count
            // got there.
            if (m_BallsLeft <= 0) {
                // m_Player stands one past the last player here and has to be a valid index again
                // for whatever asks during the game's end.
                m_Player = m_Players - 1;
                PrepareGameOver();
                return;
            }
            m_Player = 0;
        }
        // A snapshot the engine refuses counts as none: the table's logic
        // starts afresh (reported by RestoreState).
        if (!RestoreState(m_Player, true)) GetEngine()->Reset();
        // Sent once the next player's state is in place, or after the reset that replaces it, and
        // before SelectPlayer announces the player.
        for (TSTypeManager::Iterator it = GetEngine()->GetIterator(TSStr("HotSeatHandler"));;) {
            TSTarget* object = nullptr;
            if (!it.GetNext(object)) break;
            object->EmitVoid(HotSeatHandler::SignalloadedIndex);
        }
        if (m_DMI && m_ScoreDisplaySetup) SetupTXT();
        SelectPlayer(unsigned(m_Player));
        return;
    }
    // OnballoutFinished has already taken the ball off, and this path does not end the game by
    // count.
    if (m_Table && m_Table->m_MultiplayKind != 0) {
        SelectPlayer(unsigned(m_Player));
        return;
    }
    // Starting from 3 balls, the third call reaches 0 and ends the game; the first two give the
    // same player another ball.
    --m_BallsLeft;
    if (m_BallsLeft <= 0)
        PrepareGameOver();
    else
        SelectPlayer(unsigned(m_Player));
}

// The first half of ending a game: the flippers are disabled, the modes stopped and the rules
// told. m_Run stays true, so Process keeps serving the table until the gameOverPrepared slot leads
// on to GameOver.
void BallManager::PrepareGameOver() {
    for (TSTypeManager::Iterator it = GetEngine()->GetIterator(TSStr("Arm"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        static_cast<TSArm*>(object)->TiltDisable();
    }
    DeactivateModes();
    m_EndingGame = true;
    EmitVoid(SignalprepareGameOverIndex);
}

// The second half of ending a game. A tilt from the last ball is cleared first, so that it does
// not outlive the game.
void BallManager::OngameOverPrepared() {
    if (IsTilted()) NudgeFullReset();
    GameOver();
}

namespace {
// The score speed as a 32-bit count: clamped, not a number gives 0.
s32 SpeedAsInt(f32 speed) {
    // Not-a-number fails both range tests below, and casting it to an integer is undefined, so it
    // has to be caught first.
    if (std::isnan(speed)) return 0;
    // As a float this constant rounds up to 2147483648. The test therefore stops every value too
    // large for the cast; the largest float that passes is 2147483520.
    if (speed >= 2147483647.0f) return 2147483647;
    if (speed <= -2147483648.0f) return s32(0x80000000u);
    return s32(speed);
}
} // namespace

// Closes the game and reports its result. The running flags are cleared before the gameOver
// signal, so its receivers already find the game stopped.
void BallManager::GameOver() {
    if (m_Table && m_Table->m_Controller) {
        m_Table->m_Controller->StopVibration();
        m_Table->m_Controller->SetVibrationEnabled(false);
    }
    m_Run = false;
    m_EndingGame = false;
    const int mode = m_Table ? m_Table->m_MultiplayKind : 0;
    if (mode == 0) {
        DeactivateModes();
        if (m_Table) m_Table->m_LightController.ResetAll();
    }
    EmitVoid(SignalgameOverIndex);
    // The signal has gone out even without a table; only the result reported below needs one.
    if (!m_Table) return;
    if (m_Players < 2) {
        const u64 best = m_ScoreBoard ? u64(m_ScoreBoard->m_BestOneMinute) : 0;
        const f32 speed = m_ScoreBoard ? m_ScoreBoard->GetScoreSpeed() : 0.0f;
        // The speed is widened through s64, so a negative value is sign-extended before it becomes
        // unsigned: -1 arrives as the largest u64.
        m_Table->GameEnd(GetMaxScore(), best, u64(s64(SpeedAsInt(speed))), 0);
        return;
    }
    // The runtime takes only two to four players.
    const int players = std::clamp(m_Players, 2, kPlayerSlots);
    // Places beyond the player count are passed as 0, so no score is reported for a player who did
    // not take part.
    m_Table->HotseatGameEnd(players, GetPlayerScore(0), GetPlayerScore(1), players >= 3 ? GetPlayerScore(2) : 0,
                            players >= 4 ? GetPlayerScore(3) : 0);
}

// ---- BallManager: balls ------------------------------------------------------------------------

void BallManager::RegisterBalls() {
    // Registers pending balls strictly in index order and searches from the start after each hit.
    // Starting at 0, pending balls 2, 0, 1 are registered as 0, 1, 2; with only 0 and 2 pending, 2
    // stays in the list until a ball 1 arrives.
    for (bool found = true; found;) {
        found = false;
        for (int i = 0; i < m_PendingBalls.count; ++i) {
            TSBall* ball = m_PendingBalls[i];
            if (ball->m_Index != m_NextBallIndex) continue;
            // The ball leaves the list before RegisterBall runs, and the entries behind it move up
            // in order.
            for (int j = i; j + 1 < m_PendingBalls.count; ++j) m_PendingBalls[j] = m_PendingBalls[j + 1];
            m_PendingBalls.resize(m_PendingBalls.count - 1);
            ball->RegisterBall();
            ++m_NextBallIndex;
            found = true;
            break;
        }
    }
}

// Deals with what RegisterBalls could not place, so it is right only once all balls have been
// offered: a ball still waiting for a later one would be refused too. The list is emptied at the
// end, so a second call reports nothing.
void BallManager::ReportPendingBalls() {
    for (int i = 0; i < m_PendingBalls.count; ++i) {
        TSBall* ball = m_PendingBalls[i];
        log_ts.write(Qe::ERROR,
                     "Ball \"%n\": index %n leaves a gap or repeats another ball's; it gets no physics ball",
                     ball->GetName().view(), ball->m_Index);
        ball->m_Refused = true;
    }
    m_PendingBalls.removeAll();
}

namespace {
const bool registeredBallManager = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    // ExtraBallHandler goes first, as BallManager's description is built on it. The && stops at
    // the first type that is refused.
    return types.Add(&ExtraBallHandler::GetDescStatic) && types.Add(&BallManager::GetDescStatic);
}();
} // namespace
