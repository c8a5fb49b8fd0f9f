/*
 * Keeps the list of leaderboard entries waiting to be reported and works out the totals of a
 * finished game. The list handler looks entries up by id and marks itself changed when it is
 * modified. The score counter's Init reads the best scores from userProfile, may raise one, and
 * sums them; ValidateWizardScore builds on those sums, so it has to run after Init. Static hooks
 * supply multipliers and friends' scores, and are null until set.
 */
#include "shell/ScoreLists.h"

#include "shell/UserProfile.h"

cPinballLocalScoreHolder gLocalScores;
cPinballLocalScoreHolder::UpdateNodeHook cPinballLocalScoreHolder::updateNodeHook = nullptr;
cPinballScoreCounter::MultiplierHook cPinballScoreCounter::multiplierHook = nullptr;
cPinballScoreCounter::FriendsSuperScoresHook cPinballScoreCounter::friendsSuperScoresHook = nullptr;

bool ScoreListHandler::AddEntry(int id, long long score, PlatformLib::RCOReference<PlatformLib::DataBuffer> extra, int value) {
    const int at = FindEntry(id);
    if (at >= 0) {
        sScoreListEntry& e = m_Entries[at];
        // An equal or lower score leaves the stored one and its flags alone, and the call still
        // returns true; false only means that the list is full.
        if (score > e.score) {
            e.score = score;
            e.extra = extra;
            e.value = value;
            e.flags |= FlagPending;
        }
        m_Changed = true;
        return true;
    }
    if (m_Entries.count >= MaxEntries) return false;
    sScoreListEntry e;
    e.leaderboardId = id;
    e.score = score;
    e.extra = extra;
    e.value = value;
    e.flags = FlagPending;
    m_Entries.add(e);
    m_Changed = true;
    return true;
}

int ScoreListHandler::FindEntry(int id) const {
    for (int i = 0; i < m_Entries.count; ++i)
        if (m_Entries[i].leaderboardId == id) return i;
    return -1;
}

void ScoreListHandler::RemoveEntrySafe(int id, long long score, unsigned mask) {
    const int at = FindEntry(id);
    if (at < 0) return;
    sScoreListEntry& e = m_Entries[at];
    // With 700 stored and 500 passed in, nothing changes, so a better score added in the meantime
    // keeps its pending flag.
    if (e.score > score) return;
    e.flags &= ~mask;
    // `e` refers into the array and must not be used after the removal.
    if (e.flags == 0) m_Entries.removeAt(at);
    m_Changed = true;
}

void ScoreListHandler::Clear() {
    m_Entries.destroy();
    m_Changed = true;
}

void cPinballLocalScoreHolder::SetLocalScore(int id, long long score, PlatformLib::RCOReference<PlatformLib::DataBuffer> const&) {
    if (updateNodeHook) updateNodeHook(id, score);
}

long long cPinballLocalScoreHolder::GetLocalScore(int) const { return 0; }

namespace {
int multiplierOf(int contextId) { return cPinballScoreCounter::multiplierHook ? cPinballScoreCounter::multiplierHook(contextId) : 1; }
} // namespace

void cPinballScoreCounter::Init(int contextId, long long score, int legalState) {
    *this = cPinballScoreCounter();
    m_ContextId = contextId;
    m_Score = score;
    m_LegalState = legalState < 0 ? 0 : legalState;
    sTableNodeBase* node = userProfile.tableNode(contextId);
    // Read before the store below overwrites it, since the earlier total needs the old best.
    m_PreviousBest = node ? node->bestScore : 0;
    const long long newBest = score > m_PreviousBest ? score : m_PreviousBest;
    if (score > m_PreviousBest && m_LegalState < 1) {
        m_RecordKind = 1;
        if (node) node->bestScore = score;
    }

    const int own = multiplierOf(contextId);
    // Example: own multiplier 2, old best 2000000, new score 3000000, and one other table with
    // best 4000000 and multiplier 1. Native is 10000000 (public 10), the previous total 8000000
    // (public 8), the others' part 3000000 + 4000000 = 7000000, and the multiplier 3.
    long long native = newBest * own;
    long long previous = m_PreviousBest * own;
    long long others = own > 1 ? newBest * (own - 1) : 0;
    int multiplier = own;
    for (int id = 0; id < MaxContextIds; ++id) {
        if (id == contextId) continue;
        const sTableNodeBase* other = userProfile.tableNode(id);
        if (!other || other->bestScore <= 0) continue;  // not played
        const int m = multiplierOf(id);
        native += other->bestScore * m;
        previous += other->bestScore * m;
        others += other->bestScore;
        multiplier += m;
    }
    m_NativeSuperScore = native;
    m_PublicSuperScore = native / cPinballSuperScore::Scale;
    m_PreviousPublicSuperScore = previous / cPinballSuperScore::Scale;
    m_OtherTablesPart = others;
    // The field is one signed byte, so a larger sum is held at 127.
    m_Multiplier = static_cast<s8>(multiplier > 127 ? 127 : multiplier);
    m_Initialised = true;
}

void cPinballScoreCounter::ValidateWizardScore() {
    long long friends = 0;
    // A sum written by a hook that returns false is discarded. With friends at 5, a public score
    // of 10 and multiplier 3, the wizard score is (5 + 10) * 3 = 45.
    m_HasWizardData = friendsSuperScoresHook && friendsSuperScoresHook(friends);
    m_FriendsSuperScores = m_HasWizardData ? friends : 0;
    m_WizardScore = (m_FriendsSuperScores + m_PublicSuperScore) * m_Multiplier;
    m_Validated = true;
}
