// What the rules hang on the ball manager: the ball-out hooks, the ranking,
// the hot-seat hook and the ball manager interface.
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/RGXInterface.h"
#include "CTessel/RGX/TSTable.h"
#include "table/PlayTable.h"

#include <algorithm>

// ---- BalloutBase, Ballout, OwnedBallout ---------------------------------------------------------

unsigned Ballout::SignalballoutIndex = TSTarget::kNotFound;
unsigned OwnedBallout::SignalBalloutIndex = TSTarget::kNotFound;

TSTargetDesc* BalloutBase::GetDescStatic() {
    return TSDescribeClassOnce<BalloutBase>(TSTarget::GetDescStatic(), "BalloutBase");
}

// The base description is fetched as an argument, so it is obtained before the derived class is
// described, whatever the order of registration.
TSTargetDesc* Ballout::GetDescStatic() {
    return TSDescribeClassOnce<Ballout>(*BalloutBase::GetDescStatic(), "Ballout");
}

void Ballout::Describe(TSTargetDesc& desc) {
    static TSInt64PVP priority;
    priority.SetDefaultValue(0);
    desc.AddProperty("Priority", TSBindSetter<&Ballout::SetPriority>(), TSBindGetter<&Ballout::m_Priority>(),
                     &priority, 2);
    // The index is kept because both the connection test and any sending of the signal find it by
    // number, not by name.
    SignalballoutIndex = unsigned(desc.AddSignal("ballout", "void"));
}

bool Ballout::IsConnected() { return GetConnection(SignalballoutIndex).IsConnected(); }

TSTargetDesc* OwnedBallout::GetDescStatic() {
    return TSDescribeClassOnce<OwnedBallout>(*BalloutBase::GetDescStatic(), "OwnedBallout");
}

void OwnedBallout::Describe(TSTargetDesc& desc) {
    static TSObjectPVPTSResourceOwnerBase owner;
    desc.AddProperty("owner", TSBindSetter<&OwnedBallout::Setowner>(), TSBindGetter<&OwnedBallout::m_Owner>(),
                     &owner, 2);
    SignalBalloutIndex = unsigned(desc.AddSignal("Ballout", "void"));
}

// A hook without its owner never fires and sorts last.
void OwnedBallout::TriggerBallout() {
    // The owner is asked at the moment of firing, so a hook whose owner has been deactivated in
    // the meantime stays silent.
    if (m_Owner && m_Owner->IsActivated()) EmitVoid(SignalBalloutIndex);
}
bool OwnedBallout::IsConnected() { return GetConnection(SignalBalloutIndex).IsConnected(); }
// Without an owner the result is -2147483648, the smallest s32, so no other hook can rank below
// it. An owner's priority is converted to 32 bits.
s32 OwnedBallout::GetBPriority() { return m_Owner ? s32(m_Owner->GetPriority()) : s32(0x80000000u); }

// ---- Ranking --------------------------------------------------------------------------------

unsigned Ranking::SignalplaceIndex = TSTarget::kNotFound;
// Only the index of the first score signal is stored; the other three are reached by adding the
// place to it.
unsigned Ranking::Signalplayer1_scoreIndex = TSTarget::kNotFound;

TSTargetDesc* Ranking::GetDescStatic() {
    return TSDescribeClassOnce<Ranking>(TSTarget::GetDescStatic(), "Ranking");
}

void Ranking::Describe(TSTargetDesc& desc) {
    static TSIntPVP counter;
    static TSInt64ArrayPVP players, scores;
    counter.SetDefaultValue(0);
    desc.AddProperty("PlaceCounter", TSBindSetter<&Ranking::SetPlaceCounter>(),
                     TSBindGetter<&Ranking::m_PlaceCounter>(), &counter, 3);
    desc.AddProperty("Players", TSBindSetter<&Ranking::SetPlayers>(), TSBindGetter<&Ranking::m_Players>(), &players,
                     3);
    desc.AddProperty("Scores", TSBindSetter<&Ranking::SetScores>(), TSBindGetter<&Ranking::m_Scores>(), &scores, 3);
    desc.AddSlot("reset", TSBindSlot<&Ranking::SlotHandlerreset>(), "void");
    desc.AddSlot("getNext", TSBindSlot<&Ranking::SlotHandlergetNext>(), "void");
    SignalplaceIndex = unsigned(desc.AddSignal("place", "Qe::s64"));
    // The four score signals must be added directly one after another and in this order, because
    // OngetNext computes their indices from the first: place 2 sends player3_score. A signal added
    // in between would shift the later ones.
    Signalplayer1_scoreIndex = unsigned(desc.AddSignal("player1_score", "Qe::s64"));
    desc.AddSignal("player2_score", "Qe::s64");
    desc.AddSignal("player3_score", "Qe::s64");
    desc.AddSignal("player4_score", "Qe::s64");
}

// Takes a snapshot of the scores, so points made afterwards do not show until the next reset.
// Without a ball manager both lists end up empty and the place counter keeps its value.
void Ranking::Reset() {
    m_BallManager = static_cast<BallManager*>(GetEngine()->GetSingleton(TSStr("BallManager"), true));
    m_Players.removeAll();
    m_Scores.removeAll();
    if (!m_BallManager) return;
    // At first both lists are in player order, with entry i belonging to player i.
    for (s32 i = 0; i < m_BallManager->m_Players; ++i) {
        m_Players.add(i);
        m_Scores.add(s64(m_BallManager->GetPlayerScore(unsigned(i))));
    }
    // Lowest score first; scores compare unsigned.
    for (int i = 0; i < m_Players.count; ++i) {
        // A selection sort over the player numbers. With scores 500, 200 and 900 the first pass
        // finds player 1 lowest and swaps it to the front, giving 1, 0, 2; the later passes change
        // nothing.
        int lowest = i;
        for (int j = i + 1; j < m_Players.count; ++j)
            if (u64(m_Scores[int(m_Players[j])]) < u64(m_Scores[int(m_Players[lowest])])) lowest = j;
        // Only m_Players is rearranged. m_Scores stays indexed by player, so the score at place k
        // is m_Scores[m_Players[k]], which is how OngetNext reads it.
        std::swap(m_Players[i], m_Players[lowest]);
    }
    // The next getNext therefore starts with the lowest score.
    m_PlaceCounter = 0;
}

void Ranking::OngetNext() {
    // The interface and the play table are both given the place counter itself, and before the
    // range check below, so they are told even when no place is announced.
    if (TSInterface::m_Instance) TSInterface::m_Instance->OnPlayerChange(m_PlaceCounter);
    if (TSTable* table = TSTable::Of(GetEngine()))
        if (PlayTable* play = table->GetPlayTable()) play->onPlayerChange(m_PlaceCounter);
    // A place past the lists (no players, or more since the reset) names
    // nobody: nothing is said.
    const int place = m_PlaceCounter;
    if (place < 0 || place >= m_Players.count) return;
    const s64 player = m_Players[place];
    // Players and Scores can also be set as properties, so a player number from the list is
    // checked before it is used as an index into the scores.
    if (player < 0 || player >= m_Scores.count) return;
    // The local copy of the place keeps both signals on the same place, even if a slot run by the
    // first one changes m_PlaceCounter.
    EmitInt(SignalplaceIndex, place);
    // There are score signals for four places only. A later place sends its number without a
    // score, since the sum would run past player4_score.
    if (place < 4) EmitInt(Signalplayer1_scoreIndex + unsigned(place), m_Scores[int(player)]);
    ++m_PlaceCounter;
    // After the last place the counter wraps: with three players repeated calls go through 0, 1, 2
    // and then 0 again. Without a ball manager it returns to 0 at once.
    if (!m_BallManager || m_PlaceCounter >= m_BallManager->m_Players) m_PlaceCounter = 0;
}

// ---- HotSeatHandler -------------------------------------------------------------------------

unsigned HotSeatHandler::SignalloadedIndex = TSTarget::kNotFound;

TSTargetDesc* HotSeatHandler::GetDescStatic() {
    return TSDescribeClassOnce<HotSeatHandler>(TSTarget::GetDescStatic(), "HotSeatHandler");
}

void HotSeatHandler::Describe(TSTargetDesc& desc) { SignalloadedIndex = unsigned(desc.AddSignal("loaded", "void")); }

// ---- BallManagerInterface -------------------------------------------------------------------

unsigned BallManagerInterface::SignalextraballAvailableIndex = TSTarget::kNotFound;
// As with the other classes, these indices are valid only after Describe has filled them in.
unsigned BallManagerInterface::SignaltotalExtraBallsIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignallockedExtraBallsIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalavailableExtraBallsIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalNumberOfPlayersIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalActualPlayerIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalPlayerScoreIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalballsLeftIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalballsLeftOnThePlayfieldIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalballSaverStatusIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalballSaver_OnceIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalballSaver_remainingTimeIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalextraBallAcceptedIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalextraBallDeniedIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignallastPlayerIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalMultiplayerGameIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalremainingBallsIndex = TSTarget::kNotFound;
unsigned BallManagerInterface::SignalHotSeatGameIndex = TSTarget::kNotFound;

TSTargetDesc* BallManagerInterface::GetDescStatic() {
    return TSDescribeClassOnce<BallManagerInterface>(TSTarget::GetDescStatic(), "BallManagerInterface");
}

void BallManagerInterface::Describe(TSTargetDesc& desc) {
    using I = BallManagerInterface;
    // The last string names the argument type and has to match the handler: "float" goes with
    // const f32&, "Qe::s64" with const s64& and "bool" with const bool&. Handlers of "void" slots
    // still take an s64, which they ignore.
    desc.AddSlot("getBallSaverStatus", TSBindSlot<&I::SlotHandlergetBallSaverStatus>(), "void");
    desc.AddSlot("getBallSaver_Once", TSBindSlot<&I::SlotHandlergetBallSaver_Once>(), "void");
    desc.AddSlot("getBallSaver_remainingTime", TSBindSlot<&I::SlotHandlergetBallSaver_remainingTime>(), "void");
    desc.AddSlot("startBallSaver", TSBindSlot<&I::SlotHandlerstartBallSaver>(), "float");
    desc.AddSlot("startBallSaverOnce", TSBindSlot<&I::SlotHandlerstartBallSaverOnce>(), "void");
    desc.AddSlot("startBallSaverOnceAtTime", TSBindSlot<&I::SlotHandlerstartBallSaverOnceAtTime>(), "float");
    desc.AddSlot("saveBallOff", TSBindSlot<&I::SlotHandlersaveBallOff>(), "void");
    desc.AddSlot("extraBallReached", TSBindSlot<&I::SlotHandlerextraBallReached>(), "void");
    desc.AddSlot("launcANewBall", TSBindSlot<&I::SlotHandlerlauncANewBall>(), "void");
    desc.AddSlot("launcANewBall_manual", TSBindSlot<&I::SlotHandlerlauncANewBall_manual>(), "void");
    desc.AddSlot("getNumberOfPlayers", TSBindSlot<&I::SlotHandlergetNumberOfPlayers>(), "void");
    desc.AddSlot("getBallsLeftOnThePlayfield", TSBindSlot<&I::SlotHandlergetBallsLeftOnThePlayfield>(), "void");
    desc.AddSlot("getActualPlayer", TSBindSlot<&I::SlotHandlergetActualPlayer>(), "void");
    desc.AddSlot("getPlayerScore", TSBindSlot<&I::SlotHandlergetPlayerScore>(), "Qe::s64");
    desc.AddSlot("getAllPlayersScore", TSBindSlot<&I::SlotHandlergetAllPlayersScore>(), "void");
    desc.AddSlot("getExtraballAvailable", TSBindSlot<&I::SlotHandlergetExtraballAvailable>(), "void");
    desc.AddSlot("setBallsNumberOfBallout", TSBindSlot<&I::SlotHandlersetBallsNumberOfBallout>(), "Qe::s64");
    desc.AddSlot("isLastPlayer", TSBindSlot<&I::SlotHandlerisLastPlayer>(), "void");
    desc.AddSlot("isMultiplayerGame", TSBindSlot<&I::SlotHandlerisMultiplayerGame>(), "void");
    desc.AddSlot("getRemainingBalls", TSBindSlot<&I::SlotHandlergetRemainingBalls>(), "void");
    desc.AddSlot("setDotMatrixVisible", TSBindSlot<&I::SlotHandlersetDotMatrixVisible>(), "bool");
    desc.AddSlot("isHotSeatGame", TSBindSlot<&I::SlotHandlerisHotSeatGame>(), "void");
    // Every signal used as an answer below gets its index here. The type string has to fit the
    // Emit call that sends it, for example EmitBool for "bool" and EmitFloat for "float".
    SignalextraballAvailableIndex = unsigned(desc.AddSignal("extraballAvailable", "bool"));
    SignaltotalExtraBallsIndex = unsigned(desc.AddSignal("totalExtraBalls", "Qe::s64"));
    SignallockedExtraBallsIndex = unsigned(desc.AddSignal("lockedExtraBalls", "Qe::s64"));
    SignalavailableExtraBallsIndex = unsigned(desc.AddSignal("availableExtraBalls", "Qe::s64"));
    SignalNumberOfPlayersIndex = unsigned(desc.AddSignal("NumberOfPlayers", "Qe::s64"));
    SignalActualPlayerIndex = unsigned(desc.AddSignal("ActualPlayer", "Qe::s64"));
    SignalPlayerScoreIndex = unsigned(desc.AddSignal("PlayerScore", "Qe::s64"));
    SignalballsLeftIndex = unsigned(desc.AddSignal("ballsLeft", "Qe::s64"));
    SignalballsLeftOnThePlayfieldIndex = unsigned(desc.AddSignal("ballsLeftOnThePlayfield", "Qe::s64"));
    SignalballSaverStatusIndex = unsigned(desc.AddSignal("ballSaverStatus", "bool"));
    SignalballSaver_OnceIndex = unsigned(desc.AddSignal("ballSaver_Once", "bool"));
    SignalballSaver_remainingTimeIndex = unsigned(desc.AddSignal("ballSaver_remainingTime", "float"));
    SignalextraBallAcceptedIndex = unsigned(desc.AddSignal("extraBallAccepted", "void"));
    SignalextraBallDeniedIndex = unsigned(desc.AddSignal("extraBallDenied", "void"));
    SignallastPlayerIndex = unsigned(desc.AddSignal("lastPlayer", "bool"));
    SignalMultiplayerGameIndex = unsigned(desc.AddSignal("MultiplayerGame", "bool"));
    SignalremainingBallsIndex = unsigned(desc.AddSignal("remainingBalls", "Qe::s64"));
    SignalHotSeatGameIndex = unsigned(desc.AddSignal("HotSeatGame", "bool"));
}

// The manager pointer is fetched once and used by nearly all the slots, so the table must know its
// ball manager before this runs. Without a table the pointer keeps its earlier value.
void BallManagerInterface::Initialize() {
    if (const TSTable* table = TSTable::Of(GetEngine())) m_BallManager = table->m_BallManager;
}

// Without a ball manager, launcher or saver the questions go unanswered and
// the commands do nothing.
BallSaverBase* BallManagerInterface::Saver() const {
    // The path from manager to launcher to saver is followed anew on each call, so a change of
    // launcher takes effect at the next slot. The launcher's own pointer is filled in by
    // FindSaverAndReport.
    LauncherBase* launcher = m_BallManager ? m_BallManager->GetLauncher() : nullptr;
    return launcher ? launcher->m_BallSaver : nullptr;
}

void BallManagerInterface::SlotHandlergetBallSaverStatus(const s64&) {
    if (BallSaverBase* saver = Saver()) EmitBool(SignalballSaverStatusIndex, saver->BallSaverIsOn());
}
void BallManagerInterface::SlotHandlergetBallSaver_Once(const s64&) {
    // Tells whether the saver is in its single-save mode, which is not the same as being on: a
    // saver started with SaveBall is on with this flag false.
    if (BallSaverBase* saver = Saver()) EmitBool(SignalballSaver_OnceIndex, saver->m_Once);
}
void BallManagerInterface::SlotHandlergetBallSaver_remainingTime(const s64&) {
    // A saver that has no timer still answers, with a remaining time of 0.
    if (BallSaverBase* saver = Saver())
        EmitFloat(SignalballSaver_remainingTimeIndex, saver->m_Timer ? saver->m_Timer->Remaining() : 0.0f);
}
void BallManagerInterface::SlotHandlerstartBallSaver(const f32& seconds) {
    // A time of zero or less is not an error: the savers replace it with their default time in
    // StartTime.
    if (BallSaverBase* saver = Saver()) saver->SaveBall(seconds);
}
void BallManagerInterface::SlotHandlerstartBallSaverOnce(const s64&) {
    // The default time is passed unscaled, because StartTime applies the table's time factor
    // itself.
    if (BallSaverBase* saver = Saver()) saver->SaveBallOnce(saver->m_DefaultTime);
}
void BallManagerInterface::SlotHandlerstartBallSaverOnceAtTime(const f32& seconds) {
    if (BallSaverBase* saver = Saver()) saver->SaveBallOnce(seconds);
}
void BallManagerInterface::SlotHandlersaveBallOff(const s64&) {
    // What happens next depends on the saver: BallSaver switches off at once, while BallSaverNG
    // first sends prepareOff and waits for offReady.
    if (BallSaverBase* saver = Saver()) saver->OnsaveBallOff();
}

void BallManagerInterface::SlotHandlerextraBallReached(const s64&) {
    if (!m_BallManager) return;
    // ExtraReached is called once, and its result picks the answer, so each request gets exactly
    // one of the two signals.
    EmitVoid(m_BallManager->ExtraReached() ? SignalextraBallAcceptedIndex : SignalextraBallDeniedIndex);
}

void BallManagerInterface::SlotHandlerlauncANewBall(const s64&) {
    // The launcher is looked up at the time of the request and is not stored here.
    if (LauncherBase* launcher = m_BallManager ? m_BallManager->GetLauncher() : nullptr) launcher->RequestAutoLaunch();
}
void BallManagerInterface::SlotHandlerlauncANewBall_manual(const s64&) {
    if (LauncherBase* launcher = m_BallManager ? m_BallManager->GetLauncher() : nullptr)
        launcher->RequestManualLaunch();
}

void BallManagerInterface::SlotHandlergetNumberOfPlayers(const s64&) {
    if (m_BallManager) EmitInt(SignalNumberOfPlayersIndex, m_BallManager->m_Players);
}
void BallManagerInterface::SlotHandlergetBallsLeftOnThePlayfield(const s64&) {
    if (m_BallManager) EmitInt(SignalballsLeftOnThePlayfieldIndex, m_BallManager->GetBallsLeftOnThePlayfield());
}
void BallManagerInterface::SlotHandlergetActualPlayer(const s64&) {
    // The index goes out as it is, counting from 0, whereas SetPlayerText shows it one higher.
    if (m_BallManager) EmitInt(SignalActualPlayerIndex, m_BallManager->m_Player);
}
void BallManagerInterface::SlotHandlergetPlayerScore(const s64& player) {
    // The player number is converted to 32 unsigned bits, so -1 reaches GetPlayerScore as
    // 4294967295.
    if (m_BallManager) EmitInt(SignalPlayerScoreIndex, s64(m_BallManager->GetPlayerScore(u32(player))));
}
void BallManagerInterface::SlotHandlergetAllPlayersScore(const s64&) {
    // The scores go out in player order through the same signal that answers getPlayerScore. The
    // signal carries no player number, so a receiver has to count: with three players it fires
    // three times, for players 0, 1 and 2.
    if (!m_BallManager) return;
    for (s32 p = 0; p < m_BallManager->m_Players; ++p)
        EmitInt(SignalPlayerScoreIndex, s64(m_BallManager->GetPlayerScore(unsigned(p))));
}

void BallManagerInterface::SlotHandlergetExtraballAvailable(const s64&) {
    if (!m_BallManager) return;
    // Read before the first answer: slots run in between.
    const s32 limit = m_BallManager->m_Limit;
    const s64 total = s64(s32(m_BallManager->m_ExtraPerBall));
    const s32 reached = m_BallManager->m_Reached;
    // The four answers go out in a fixed order. The limit is used twice, first as a yes or no and
    // last as a number: a limit of 2 sends true here and 2 at the end.
    EmitBool(SignalextraballAvailableIndex, limit > 0);
    EmitInt(SignaltotalExtraBallsIndex, total);
    EmitInt(SignallockedExtraBallsIndex, reached);
    EmitInt(SignalavailableExtraBallsIndex, limit);
}

void BallManagerInterface::SlotHandlersetBallsNumberOfBallout(const s64& v) {
    // The number is only stored at this point, cut to 32 bits; nothing is fired.
    if (m_BallManager) m_BallManager->m_BalloutAt = s32(v);
}
void BallManagerInterface::SlotHandlerisLastPlayer(const s64&) {
    // The index counts from 0, so with four players it is player 3 for whom this is true. With
    // m_Players 0 and m_Player 0 the answer is false.
    if (m_BallManager) EmitBool(SignallastPlayerIndex, m_BallManager->m_Player + 1 == m_BallManager->m_Players);
}
void BallManagerInterface::SlotHandlerisMultiplayerGame(const s64&) {
    const TSTable* table = TSTable::Of(GetEngine());
    // This question needs the table, not the ball manager, so it is answered in every case;
    // without a table the answer is false.
    EmitBool(SignalMultiplayerGameIndex, table && table->m_MultiplayKind != 0);
}
void BallManagerInterface::SlotHandlergetRemainingBalls(const s64&) {
    if (!m_BallManager) return;
    const TSTable* table = TSTable::Of(GetEngine());
    const bool multiplayer = table && table->m_MultiplayKind != 0;
    // In a multiplayer game the answer is m_NoBalls, the number from which SetupTXT counts the
    // shown ball; otherwise it is m_BallsLeft, which falls as balls are used up.
    EmitInt(SignalremainingBallsIndex, multiplayer ? m_BallManager->m_NoBalls : s64(m_BallManager->m_BallsLeft));
}
void BallManagerInterface::SlotHandlersetDotMatrixVisible(const bool& visible) {
    if (TSTable* table = TSTable::Of(GetEngine()))
        if (PlayTable* play = table->GetPlayTable()) play->setDMVisible(visible);
}
void BallManagerInterface::SlotHandlerisHotSeatGame(const s64&) {
    const TSTable* table = TSTable::Of(GetEngine());
    // Judged by the forced player count, while isMultiplayerGame goes by m_MultiplayKind, so one
    // answer cannot be derived from the other. A forced count of 1 still means no.
    EmitBool(SignalHotSeatGameIndex, table && table->m_ForcedPlayerCount > 1);
}

namespace {
// The lambda runs while the program's static objects are initialised and hands over only function
// addresses; the descriptions themselves are not built here. The calls are joined with &&, so an
// Add that returns false keeps the types after it from being added. ScoreDisplaySetup is
// registered here as well.
const bool registeredBallManagerHooks = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    return types.Add(&ScoreDisplaySetup::GetDescStatic) && types.Add(&BalloutBase::GetDescStatic) &&
           types.Add(&Ballout::GetDescStatic) && types.Add(&OwnedBallout::GetDescStatic) &&
           types.Add(&Ranking::GetDescStatic) && types.Add(&HotSeatHandler::GetDescStatic) &&
           types.Add(&BallManagerInterface::GetDescStatic);
}();
} // namespace
