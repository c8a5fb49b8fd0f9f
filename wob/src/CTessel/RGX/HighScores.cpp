/*
 * Answers questions from table logic about the local high-score list and about whether the running
 * game counts. A request arrives at a slot, which looks the table up through the engine, and the
 * answer leaves as a signal. Nothing here changes the list: evaluateHighScore only decides whether
 * a score would enter it and then asks for initials. The achievement box and the multiplay check
 * share one gate, TSIsGameAvailable. Signals are emitted by number, so the order of the AddSignal
 * calls and the signal constants must change together.
 */
#include "CTessel/RGX/HighScores.h"

#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/TSTable.h"
#include "table/PlayTable.h"

#include <climits>

namespace {
// Signal numbers of HighScoreInterface, in registration order.
enum : unsigned { kNumOfHighScores = 0, kScore, kInitial, kInputInitial, kNotHighScore };
// The one signal of the two checkers.
constexpr unsigned kAvailabilityStatus = 0;
} // namespace

// Any failed condition ends the test at once, so a true result means that all of them held at this
// moment. The result is not stored, and callers ask again for every request.
bool TSIsGameAvailable(TSTable& table, bool multiplay) {
    if (!table.IsFactorySettings()) return false;
    if (table.GetLegalState() != 0) return false;
    const int kind = table.m_MultiplayKind;
    if (multiplay) {
        // A multiplay asker accepts kinds -1 and 1. The other asker needs kind 0 and also a forced
        // player count of exactly 1, so no game satisfies both.
        if (kind != -1 && kind != 1) return false;
    } else if (kind != 0 || table.m_ForcedPlayerCount != 1) {
        return false;
    }
    if (NudgeManager* nudge = table.m_NudgeManager) {
        // A limit of 0 or less switches the tilt test off. With a limit of 3, a tilt of 2 still
        // counts and a tilt of 3 does not.
        if (nudge->m_TiltLimit > 0 && nudge->m_Tilt >= nudge->m_TiltLimit) return false;
    }
    return true;
}

// ---- HighScoreInterface --------------------------------------------------------------------

TSTargetDesc* HighScoreInterface::GetDescStatic() {
    return TSDescribeClassOnce<HighScoreInterface>(TSTarget::GetDescStatic(), "HighScoreInterface");
}

void HighScoreInterface::Describe(TSTargetDesc& desc) {
    using H = HighScoreInterface;
    desc.AddSlot("getNumOfHighScores", TSBindSlot<&H::OngetNumOfHighScores>(), "void");
    desc.AddSlot("reset", TSBindSlot<&H::Onreset>(), "void");
    desc.AddSlot("getScore", TSBindSlot<&H::OngetScore>(), "Qe::s64");
    desc.AddSlot("getInitial", TSBindSlot<&H::OngetInitial>(), "Qe::s64");
    desc.AddSlot("evaluateHighScore", TSBindSlot<&H::OnevaluateHighScore>(), "Qe::s64");
    // The five signals must stay in the order of the enum at the top: getScore emits number 1,
    // which is "score" only because it is added second.
    desc.AddSignal("numOfHighScores", "Qe::s64");
    desc.AddSignal("score", "Qe::s64");
    desc.AddSignal("initial", "TSUcs2");
    desc.AddSignal("inputInitial", "Qe::s64");
    desc.AddSignal("notHighScore", "void");
}

void HighScoreInterface::OngetNumOfHighScores(const s64&) {
    TSTable* table = TSTable::Of(m_Engine);
    // Without a table the answer is 0, so the asker still gets a reply, unlike getScore and
    // getInitial, which stay silent.
    EmitInt(kNumOfHighScores, table ? table->m_HighScores.count : 0);
}

void HighScoreInterface::OngetScore(const s64& index) {
    TSTable* table = TSTable::Of(m_Engine);
    // The range is checked on the 64-bit index before it is narrowed; otherwise 4294967296 would
    // become 0 and return the first entry.
    if (!table || index < 0 || index >= table->m_HighScores.count) return;
    EmitInt(kScore, table->m_HighScores[int(index)].score);
}

void HighScoreInterface::OngetInitial(const s64& index) {
    TSTable* table = TSTable::Of(m_Engine);
    if (!table || index < 0 || index >= table->m_HighScores.count) return;
    EmitText(kInitial, table->m_HighScores[int(index)].name);
}

// With a table present, exactly one of notHighScore and inputInitial is emitted; without one,
// neither is.
void HighScoreInterface::OnevaluateHighScore(const s64& playerArg) {
    TSTable* table = TSTable::Of(m_Engine);
    if (!table) return;
    const s32 player = s32(playerArg);
    const u64 score = table->m_BallManager ? u64(table->m_BallManager->GetPlayerScore(unsigned(player))) : 0;
    const auto& list = table->m_HighScores;
    bool enters = list.count < kListCapacity;
    // The scan does not rely on the list being sorted. A tie does not enter: in a full list whose
    // lowest score is 500, 500 is turned away and 501 gets in.
    for (int i = 0; i < list.count && !enters; ++i) enters = u64(list[i].score) < score;
    if (!enters) {
        EmitVoid(kNotHighScore);
        return;
    }
    // The table, its display colour and the interface are switched to this player before the
    // initials are requested, so that the request finds them already set.
    if (PlayTable* play = table->GetPlayTable()) {
        play->onPlayerChange(player);
        table->SetMultiDotmatrixColor(play->multiPlayerIndex(player));
    }
    if (TSInterface::m_Instance) TSInterface::m_Instance->OnPlayerChange(player);
    EmitInt(kInputInitial, s64(player));
}

// ---- DefaultHighScoreTable ------------------------------------------------------------------

TSTargetDesc* DefaultHighScoreTable::GetDescStatic() {
    return TSDescribeClassOnce<DefaultHighScoreTable>(TSTarget::GetDescStatic(), "DefaultHighScoreTable");
}

void DefaultHighScoreTable::Describe(TSTargetDesc& desc) {
    // Static because the description is handed its address, which must stay valid after this
    // function returns.
    static TSUcs2PVP entry;
    desc.SetMultiSizes({kEntries});
    // Together with the size set above, this offers every size from 1 to 10. The run below covers
    // ten entries whatever size is chosen.
    for (int n = 1; n < kEntries; ++n) desc.AddMultiSize(n);
    desc.AddPropertyRun("Entry_", 0, kEntries, TSBindSetter<&DefaultHighScoreTable::SetEntry>(),
                        TSBindGetter<&DefaultHighScoreTable::GetEntry>(), &entry, 2);
}

// ---- AchievementAndTrophyBox ------------------------------------------------------------------

TSTargetDesc* AchievementAndTrophyBox::GetDescStatic() {
    return TSDescribeClassOnce<AchievementAndTrophyBox>(TSTarget::GetDescStatic(), "AchievementAndTrophyBox");
}

void AchievementAndTrophyBox::Describe(TSTargetDesc& desc) {
    static TSInt64PVP index;
    index.SetDefaultValue(TSPayloadINT::kNotSet);
    desc.AddProperty("index", TSBindSetter<&AchievementAndTrophyBox::Setindex>(),
                     TSBindGetter<&AchievementAndTrophyBox::m_Index>(), &index, 2);
    desc.AddSlot("earned", TSBindSlot<&AchievementAndTrophyBox::Onearned>(), "void");
    desc.AddSlot("getAvailabilityStatus", TSBindSlot<&AchievementAndTrophyBox::OngetAvailabilityStatus>(), "void");
    desc.AddSignal("availailityStatus", "bool");
}

void AchievementAndTrophyBox::Onearned(const s64&) {
    TSTable* table = TSTable::Of(m_Engine);
    if (!table || !TSIsGameAvailable(*table, false)) return;
    // Checked before the cast to int: an index of 4294967299 would otherwise turn into 3 and
    // unlock another achievement.
    if (m_Index < 0 || m_Index > INT_MAX) return;
    if (PlayTable* play = table->GetPlayTable()) play->achievementEarned(int(m_Index));
}

void AchievementAndTrophyBox::OngetAvailabilityStatus(const s64&) {
    TSTable* table = TSTable::Of(m_Engine);
    // A missing table is answered with false, and the short circuit keeps it from being
    // dereferenced.
    EmitBool(kAvailabilityStatus, table && TSIsGameAvailable(*table, false));
}

// ---- LegalStateChecker ------------------------------------------------------------------------

TSTargetDesc* LegalStateChecker::GetDescStatic() {
    return TSDescribeClassOnce<LegalStateChecker>(TSTarget::GetDescStatic(), "LegalStateChecker");
}

void LegalStateChecker::Describe(TSTargetDesc& desc) {
    desc.AddSlot("getAvailabilityStatus", TSBindSlot<&LegalStateChecker::OngetAvailabilityStatus>(), "void");
    desc.AddSignal("availailityStatus", "bool");
}

void LegalStateChecker::OngetAvailabilityStatus(const s64&) {
    TSTable* table = TSTable::Of(m_Engine);
    // Passes true, so the multiplayer condition differs from the one the achievement box uses.
    EmitBool(kAvailabilityStatus, table && TSIsGameAvailable(*table, true));
}

// ---- HowToPlayInterface -----------------------------------------------------------------------

TSTargetDesc* HowToPlayInterface::GetDescStatic() {
    return TSDescribeClassOnce<HowToPlayInterface>(TSTarget::GetDescStatic(), "HowToPlayInterface");
}

void HowToPlayInterface::Describe(TSTargetDesc& desc) {
    // The order must match the Signal enum of the class: start 0, page 1, finish 2.
    desc.AddSignal("start", "void");
    desc.AddSignal("page", "Qe::s64");
    desc.AddSignal("finish", "void");
}

namespace {
// The initialiser does the registering. The chain stops at the first Add that yields false, which
// would leave the types after it unregistered.
const bool registeredHighScores = TSTypeInitializer::Get().Add(&HighScoreInterface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DefaultHighScoreTable::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&AchievementAndTrophyBox::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&LegalStateChecker::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&HowToPlayInterface::GetDescStatic);
}
