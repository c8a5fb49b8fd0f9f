/*
 * Keeps one friends page per leaderboard id, refreshes the pages through one online request at a
 * time, and works out who leads the super score board. GetLBData hands out a page at once and
 * queues its id when it needs fetching; OnWork takes ids from the queue, merges each reply with
 * the player's local best and triggers nodeUpdatedEvent. The king holder keeps the super score
 * page and notices changes by its m_LastUpdate. Going offline or changing player clears the data
 * in both holders, but the page nodes themselves remain for those who hold them.
 */
#include "Process/Online/FriendsLBInfoHolder.h"

#include "Catalogue/TableInfoHolder.h"
#include "Process/Online/OnlineService.h"
#include "qe/Fatal.h"
#include "qe/Log.h"
#include "shell/Net.h"
#include "shell/ScoreLists.h"
#include "shell/UserProfile.h"

#include <algorithm>

namespace {

Qe::Log log_friendslb(Qe::log, "friendslb", Qe::INFO);

constexpr u16 kFriendsEllipsis = 0x2026;

// A name as the pages keep it: at most 31 characters, an ellipsis after a
// cut.
void friendsNameFromUtf8(Qe::PureString text, Qe::EmbeddedUcs2<32>& out)
{
    const PlatformLib::tPinballUserNameString<32> name(text, nullptr);
    const int n = name.GetCount() < 32 ? name.GetCount() : 32;
    for (int i = 0; i < n; ++i) out.data()[i] = name[i];
    out.setLength(n);
}

// A name of 40 characters keeps its first 31 and gets an ellipsis, filling all 32 places. One of
// exactly 31 stays whole.
void friendsNameFromUcs2(const Qe::PureUcs2& text, Qe::EmbeddedUcs2<32>& out)
{
    const int n = text.length() > 31 ? 31 : text.length();
    for (int i = 0; i < n; ++i) out.data()[i] = text.data()[i];
    int length = n;
    if (text.length() > 31) out.data()[length++] = kFriendsEllipsis;
    out.setLength(length);
}

} // namespace

bool FriendsLBInfoHolder::m_ProfileUpdated = false;

// Every m_LastUpdate is taken from this clock, so ages have to be compared against it too.
float FriendsLBInfoHolder::Now() { return static_cast<float>(PlatformLib::gProcessManager.GetLastTime()); }

// ---- one page ---------------------------------------------------------------------------

void FriendsLBInfoHolder::FriendLBData::Update(const PlatformLib::RCOReference<PlatformLib::ScoreboardCache>& cache,
                                               const PlatformLib::OnlineID& player, bool noSortIfUnmerged)
{
    // Refills the page from the reply and then merges the player's local best. m_UserIndex is the
    // player's row, or -1 while there is none.
    m_Count = 0;
    m_UserIndex = -1;
    const int n = cache.IsNull() ? 0 : cache->GetCount();
    // Copies at most MergeLimit + 1 rows; a null reply counts as an empty one.
    for (int i = 0; i < n && i <= MergeLimit; ++i) {
        const PlatformLib::ScoreboardEntry& from = cache->GetEntry(i);
        sFriendLBEntry& to = m_Entries[m_Count++];
        to.id = from.player;
        to.score = from.score;
        to.rank = from.rank;
        friendsNameFromUtf8(from.name.GetText(), to.name);
        if (from.player.id == player.id) {
            // Rows are copied one to one, so `i` is also the row in m_Entries. The profile is
            // updated right here, while the row still holds the platform's score and not yet the
            // local one.
            m_UserIndex = i;
            UpdateProfileNode();
        }
    }
    const bool merged = SetLocalScoreIfNeed(player);
    if (!merged && noSortIfUnmerged) return;
    Sort(player);
}

// Builds a page without a reply: it holds the player's own local best, or stays empty when there
// is none.
void FriendsLBInfoHolder::FriendLBData::Update(const PlatformLib::RCOReference<FriendsHandler>&,
                                               const PlatformLib::OnlineID& player)
{
    m_Count = 0;
    m_UserIndex = -1;
    if (SetLocalScoreIfNeed(player)) Sort(player);
}

// The sort is stable, so equal scores keep their order, and a row appended for the player lands
// behind those it ties with. Rows move, so the player's index has to be found again.
void FriendsLBInfoHolder::FriendLBData::Sort(const PlatformLib::OnlineID& player)
{
    std::stable_sort(m_Entries, m_Entries + m_Count, ByScore());
    m_UserIndex = -1;
    for (int i = 0; i < m_Count; ++i)
        if (m_Entries[i].id.id == player.id) {
            m_UserIndex = i;
            break;
        }
}

// Takes the higher of the score list's entry and the held local score: 500 and 800 give 800. A
// best of 0 means there is nothing to merge. Sorting is left to the callers.
bool FriendsLBInfoHolder::FriendLBData::SetLocalScoreIfNeed(const PlatformLib::OnlineID& player)
{
    long long best = 0;
    const ScoreListHandler& list = userProfile.scoreList();
    const int at = list.FindEntry(m_ID);
    if (at >= 0) best = list.GetEntry(at).score;
    const long long held = gLocalScores.GetLocalScore(m_ID);
    if (held > best) best = held;
    if (best == 0) return false;
    return UpdateUserScore(best, player, true);
}

// Adds a row for a player who has none, or raises the existing one. Returns false when the page is
// full or the score is lower than the one held; an equal score is accepted.
bool FriendsLBInfoHolder::FriendLBData::UpdateUserScore(long long score, const PlatformLib::OnlineID& player,
                                                        bool noSort)
{
    if (m_UserIndex < 0) {
        // The new row goes to index m_Count, so this check keeps that index at MergeLimit or
        // below. A page copied with MergeLimit + 1 rows takes no more.
        if (m_Count > MergeLimit) return false;
        sFriendLBEntry& e = m_Entries[m_Count];
        e.id = player;
        e.score = score;
        e.rank = 0;
        friendsNameFromUcs2(net.GetUserOnlineName(), e.name);
        m_UserIndex = m_Count++;
    } else {
        if (score < m_Entries[m_UserIndex].score) return false;
        m_Entries[m_UserIndex].score = score;
    }
    if (!noSort) Sort(player);
    return true;
}

void FriendsLBInfoHolder::FriendLBData::ChangeUserName(const Qe::PureUcs2& name)
{
    if (m_UserIndex < 0 || m_UserIndex >= m_Count) return;
    friendsNameFromUcs2(name, m_Entries[m_UserIndex].name);
}

// Carries the platform's score into the profile of the first table, not a group, that uses this
// leaderboard. It raises the best score but never lowers it.
void FriendsLBInfoHolder::FriendLBData::UpdateProfileNode()
{
    if (m_UserIndex < 0) return;
    const long long platformScore = m_Entries[m_UserIndex].score;
    for (int i = 0; i < gTableInfoHolder.GetTableInfoCount(); ++i) {
        const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetTableInfo(i);
        if (!entry || entry->m_AllTimeLBID != m_ID || entry->IsGroup()) continue;
        bool raised = false;
        if (sTableNodeBase* node = userProfile.tableNode(entry->GetContextID())) {
            if (node->bestScore < platformScore) {
                node->bestScore = platformScore;
                raised = true;
            }
        }
        userProfile.scoreList().RemoveEntrySafe(m_ID, platformScore, ScoreListHandler::FlagPending);
        // The table at `i` is skipped because its leaderboard is the one that has just been read.
        if (raised && FriendsLBInfoHolder::Exists()) FriendsLBInfoHolder::Get()->UpdateProfile(i);
        return;
    }
}

// ---- the holder ---------------------------------------------------------------------------

FriendsLBInfoHolder::FriendsLBInfoHolder()
    : Service("FriendsLBInfoHolder", true),
      m_FriendsHandler(PlatformLib::Singleton<FriendsHandler>::Get())
{
}

// The event sources hold this object's address, so it must be unregistered even if OnStop never
// ran.
FriendsLBInfoHolder::~FriendsLBInfoHolder()
{
    net.userEvent.UnregisterEventHandler(this);
    net.networkEvent.UnregisterEventHandler(this);
    net.userNameEvent.UnregisterEventHandler(this);
    if (!m_Request.IsNull()) m_Request->Cancel();
}

FriendsLBInfoHolder* FriendsLBInfoHolder::Get() { return PlatformLib::Singleton<FriendsLBInfoHolder>::Get(); }
bool FriendsLBInfoHolder::Exists() { return PlatformLib::Singleton<FriendsLBInfoHolder>::Exists(); }

// The pages and the reference to the friends handler are let go before the services are destroyed.
// m_ProfileUpdated is static and outlives the instance, so it is cleared by hand.
void FriendsLBInfoHolder::Destroy()
{
    if (!Exists()) return;
    FriendsLBInfoHolder* holder = Get();
    holder->Reset();
    holder->m_Nodes.destroy();
    holder->m_FriendsHandler.Clear();
    destroyOnlineService<FriendsLBInfoHolder>();
    destroyOnlineService<FriendsHandler>();
    m_ProfileUpdated = false;
}

int FriendsLBInfoHolder::FindNode(int id) const
{
    for (int i = 0; i < m_Nodes.count; ++i)
        if (m_Nodes[i]->m_ID == id) return i;
    return -1;
}

bool FriendsLBInfoHolder::IsQueued(int id) const
{
    for (int i = 0; i < m_UpdateList.count; ++i)
        if (m_UpdateList[i] == id) return true;
    return false;
}

// Never returns null: an unknown id gets an empty node, whose data comes later with
// nodeUpdatedEvent. A negative maxAge accepts whatever is there and does not add the id to the
// queue.
PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode> FriendsLBInfoHolder::GetLBData(int id, float maxAge)
{
    int at = FindNode(id);
    if (at < 0) {
        at = m_Nodes.count;
        m_Nodes.add(PlatformLib::RCOReference<FriendLBNode>(new FriendLBNode(id)));
    }
    PlatformLib::RCOReference<FriendLBNode> node = m_Nodes[at];
    // An entry without a leaderboard has nothing to fetch.
    if (id == -1) return node;
    // The page is being fetched right now, so queueing it would only fetch it twice.
    if (m_RequestPhase == 1 && m_RequestID == id && !m_Request.IsNull() && !m_Request->HasError()) return node;
    for (int i = 0; i < m_UpdateList.count; ++i)
        if (m_UpdateList[i] == id) {
            // UpdateNodes takes ids from the end of the list, so moving this one there makes the
            // latest request the next to be served.
            m_UpdateList.removeAt(i);
            m_UpdateList.add(id);
            return node;
        }
    // With maxAge 60, a time of 1000 and an update at 950, 940 is less than 950, so the page is
    // fresh enough and is not queued.
    if (node->HasData() && (maxAge < 0.0f || Now() - maxAge < node->m_LastUpdate)) return node;
    if (!node->HasData() && maxAge < 0.0f) return node;
    // While offline nothing is queued; CheckOnlineState queues the nodes in use once the player is
    // online.
    if (m_State == 1 && GetState() == PlatformLib::eProcessState::Working) m_UpdateList.add(id);
    return node;
}

// Puts a new score of the player into a page that already has data. Setting m_LastUpdate delays
// the next periodic fetch and lets the king holder see the change.
void FriendsLBInfoHolder::UpdateNode(int id, long long score)
{
    if (GetState() != PlatformLib::eProcessState::Working) return;
    const int at = FindNode(id);
    if (at < 0 || !m_Nodes[at]->HasData()) return;
    if (!m_Nodes[at]->m_Data->UpdateUserScore(score, net.GetUserOnlineID(), false)) return;
    m_Nodes[at]->m_LastUpdate = Now();
    nodeUpdatedEvent.Trigger(at);
}

bool FriendsLBInfoHolder::OnStart(double)
{
    net.userEvent.Register<FriendsLBInfoHolder, &FriendsLBInfoHolder::OnUserEvent>(this);
    net.networkEvent.Register<FriendsLBInfoHolder, &FriendsLBInfoHolder::OnNetworkEvent>(this);
    net.userNameEvent.Register<FriendsLBInfoHolder, &FriendsLBInfoHolder::OnUserNameChanged>(this);
    // Changes from before the handlers were registered were not seen, so the state is checked once
    // here.
    if (m_State == 0 || net.IsUserOnline()) CheckOnlineState();
    return true;
}

bool FriendsLBInfoHolder::OnWork(double)
{
    if (m_State == 1) UpdateNodes();
    return false;
}

bool FriendsLBInfoHolder::OnStop(double)
{
    net.userEvent.UnregisterEventHandler(this);
    net.networkEvent.UnregisterEventHandler(this);
    net.userNameEvent.UnregisterEventHandler(this);
    Reset();
    return true;
}

void FriendsLBInfoHolder::CheckOnlineState()
{
    if (!net.IsUserOnline()) {
        Reset();
        return;
    }
    // Another player's pages must not be shown, so the data is dropped, and clearing
    // m_ProfileUpdated lets UpdateProfile queue the boards again for the new player.
    if (net.GetUserOnlineID().id != m_User.id) {
        Reset();
        m_ProfileUpdated = false;
        m_User = net.GetUserOnlineID();
    }
    // Cuts short a pause after a failed request: with the counter at 0 the next UpdateNodes leaves
    // phase 2.
    m_PauseCounter = 0;
    m_State = 1;
    UpdateReferencedNodes(true);
    UpdateProfile(-1);
}

void FriendsLBInfoHolder::OnUserEvent(int code)
{
    switch (code) {
    case Net::UserLoggedIn:
    case Net::UserChanged: CheckOnlineState(); return;
    case Net::UserLoggedOut: Reset(); return;
    default: Qe::fatal("friends leaderboards: unknown player event");
    }
}

void FriendsLBInfoHolder::OnNetworkEvent(int code)
{
    if (code != 1) Qe::fatal("friends leaderboards: unknown internet event");
    CheckOnlineState();
}

// Only pages with a row for the player change, so the others trigger no event.
void FriendsLBInfoHolder::OnUserNameChanged(const Qe::PureUcs2& name)
{
    for (int i = 0; i < m_Nodes.count; ++i) {
        FriendLBData* data = m_Nodes[i]->m_Data.Get();
        if (!data || data->GetUserIndex() < 0 || data->GetUserIndex() >= data->GetCount()) continue;
        data->ChangeUserName(name);
        nodeUpdatedEvent.Trigger(i);
    }
}

// Nodes are emptied, not removed, as others may hold references to them. m_User is kept, which
// lets CheckOnlineState tell a returning player from a different one.
void FriendsLBInfoHolder::Reset()
{
    m_State = 0;
    for (int i = 0; i < m_Nodes.count; ++i) {
        m_Nodes[i]->m_Data.Clear();
        m_Nodes[i]->m_LastUpdate = 0.0f;
    }
    m_UpdateList.destroy();
    m_RequestPhase = 0;
    if (!m_Request.IsNull()) {
        m_Request->Cancel();
        m_Request.Clear();
    }
    m_RequestID = -1;
}

// Queues the leaderboards of the catalogue's tables, once until m_ProfileUpdated is cleared.
// `skip` is a table index; -1 skips none.
void FriendsLBInfoHolder::UpdateProfile(int skip)
{
    if (m_ProfileUpdated) return;
    m_ProfileUpdated = true;
    for (int i = 0; i < gTableInfoHolder.GetTableInfoCount(); ++i) {
        if (i == skip) continue;
        const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetTableInfo(i);
        if (!entry || entry->m_AllTimeLBID == -1) continue;
        GetLBData(entry->m_AllTimeLBID, RefreshAge);
    }
}

void FriendsLBInfoHolder::UpdateReferencedNodes(bool queue)
{
    if (!queue) return;
    for (int i = 0; i < m_Nodes.count; ++i) {
        const int id = m_Nodes[i]->m_ID;
        if (id != -1 && m_Nodes[i]->IsInUse() && !IsQueued(id)) m_UpdateList.add(id);
    }
}

void FriendsLBInfoHolder::StartRequest(int id)
{
    m_Request = GetScoreOfFriendsProcess::Create(id);
    m_RequestID = id;
    m_RequestPhase = 1;
}

// Phase 0 picks the next id, phase 1 waits for its request, and phase 2 pauses after a failure.
// Only phase 0 starts a request, so there is one at a time.
void FriendsLBInfoHolder::UpdateNodes()
{
    switch (m_RequestPhase) {
    case 2:
        // Counts calls, not seconds: from 3 the values compared are 3, 2 and 1, so the third call
        // ends the pause.
        if (m_PauseCounter-- <= 1) m_RequestPhase = 0;
        return;
    case 1: {
        if (m_Request.IsNull()) {
            m_RequestPhase = 0;
            return;
        }
        if (m_Request->GetState() != PlatformLib::eProcessState::Finished) return;
        const int id = m_RequestID;
        // On failure the page keeps its old data. The id goes back in the queue only if the page
        // is in use and not already waiting.
        if (m_Request->HasError() || m_Request->IsCanceled() || m_Request->GetResult().IsNull()) {
            m_RequestPhase = 2;
            m_PauseCounter = PauseFrames;
            m_Request.Clear();
            m_RequestID = -1;
            const int at = FindNode(id);
            if (at >= 0 && m_Nodes[at]->IsInUse() && !IsQueued(id)) m_UpdateList.add(id);
            return;
        }
        m_RequestPhase = 0;
        int at = FindNode(id);
        if (at < 0) {
            at = m_Nodes.count;
            m_Nodes.add(PlatformLib::RCOReference<FriendLBNode>(new FriendLBNode(id)));
        }
        // Refers to the node, not to its slot in the array: Update can reach GetLBData through
        // UpdateProfile and add nodes. `at` stays right as well, because nodes are added at the
        // end.
        FriendLBNode& node = *m_Nodes[at];
        node.m_LastUpdate = Now();
        if (!node.HasData()) node.m_Data = PlatformLib::RCOReference<FriendLBData>(new FriendLBData(id));
        node.m_Data->Update(m_Request->GetResult(), net.GetUserOnlineID(), false);
        // Released only after Update has read the result it holds.
        m_Request.Clear();
        m_RequestID = -1;
        nodeUpdatedEvent.Trigger(at);
        return;
    }
    case 0: {
        // With nothing queued, the first page in use that is older than RefreshAge is fetched.
        // Pages nobody uses are left to age.
        if (m_UpdateList.count == 0) {
            const float now = Now();
            for (int i = 0; i < m_Nodes.count; ++i) {
                const FriendLBNode& node = *m_Nodes[i];
                if (node.m_ID != -1 && node.IsInUse() && now - node.m_LastUpdate > RefreshAge) {
                    StartRequest(node.m_ID);
                    return;
                }
            }
            return;
        }
        const int id = m_UpdateList[m_UpdateList.count - 1];
        m_UpdateList.removeAt(m_UpdateList.count - 1);
        if (id == -1) return;
        StartRequest(id);
        return;
    }
    default: Qe::fatal("friends leaderboards: unknown request phase");
    }
}

// ---- the king ----------------------------------------------------------------------------------

PinballKingInfoHolder::PinballKingInfoHolder() : Service("PinballKingInfoHolder", true)
{
    net.userEvent.Register<PinballKingInfoHolder, &PinballKingInfoHolder::OnUserEvent>(this);
    net.networkEvent.Register<PinballKingInfoHolder, &PinballKingInfoHolder::OnNetworkEvent>(this);
}

PinballKingInfoHolder::~PinballKingInfoHolder()
{
    net.userEvent.UnregisterEventHandler(this);
    net.networkEvent.UnregisterEventHandler(this);
}

PinballKingInfoHolder* PinballKingInfoHolder::Get() { return PlatformLib::Singleton<PinballKingInfoHolder>::Get(); }
bool PinballKingInfoHolder::Exists() { return PlatformLib::Singleton<PinballKingInfoHolder>::Exists(); }

void PinballKingInfoHolder::Destroy()
{
    if (!Exists()) return;
    PinballKingInfoHolder* holder = Get();
    holder->m_Node.Clear();
    destroyOnlineService<PinballKingInfoHolder>();
}

bool PinballKingInfoHolder::OnStart(double)
{
    CheckOnlineState();
    return true;
}

// Starts loading the king for the player who is online. GetLBData may return a node without data,
// so the holder waits in PhaseWaiting until some arrives.
void PinballKingInfoHolder::CheckOnlineState()
{
    if (!net.IsUserOnline()) {
        Reset();
        return;
    }
    if (net.GetUserOnlineID().id != m_PlayerID.id) {
        Reset();
        m_PlayerID = net.GetUserOnlineID();
    }
    m_KingState = KingLoading;
    ++m_Version;
    m_Node = FriendsLBInfoHolder::Get()->GetLBData(FriendsLBInfoHolder::SuperScoreBoard, FriendsLBInfoHolder::RefreshAge);
    m_Phase = PhaseWaiting;
}

void PinballKingInfoHolder::OnUserEvent(int code)
{
    switch (code) {
    case Net::UserLoggedIn:
    case Net::UserChanged:
        // Resets even when the player is the same, whereas an internet event keeps the known
        // king's id for an unchanged player.
        Reset();
        CheckOnlineState();
        return;
    case Net::UserLoggedOut: Reset(); return;
    default: Qe::fatal("king holder: unknown player event");
    }
}

void PinballKingInfoHolder::OnNetworkEvent(int code)
{
    if (code != 1) Qe::fatal("king holder: unknown internet event");
    CheckOnlineState();
}

void PinballKingInfoHolder::Reset()
{
    m_Phase = PhaseIdle;
    // Saved only when there was a king. Two resets can follow each other, as in OnUserEvent, and
    // the second would otherwise overwrite the saved ids with empty ones.
    if (m_KingState == KingFriend || m_KingState == KingPlayer) {
        m_PreviousKingID = m_KingID;
        m_PreviousPlayerID = m_PlayerID;
    }
    m_KingState = KingNone;
    m_KingID = PlatformLib::OnlineID();
    m_PlayerID = PlatformLib::OnlineID();
    ++m_Version;
    m_Node.Clear();
}

// Asks for a newer page only while watching, so calls during a refresh do nothing. With an update
// at 100 and maxAge 30, a time of 131 triggers it and 130 does not.
void PinballKingInfoHolder::UpdateIfNeed(float maxAge)
{
    if (m_Phase != PhaseWatching || m_Node.IsNull()) return;
    if (!(m_Node->m_LastUpdate + maxAge < FriendsLBInfoHolder::Now())) return;
    // Remembers the present update time, so that OnWork can tell when a newer page has come.
    m_LastSeen = m_Node->m_LastUpdate;
    m_Phase = PhaseRefresh;
    m_Node = FriendsLBInfoHolder::Get()->GetLBData(FriendsLBInfoHolder::SuperScoreBoard, maxAge);
}

bool PinballKingInfoHolder::OnWork(double)
{
    switch (m_Phase) {
    case PhaseIdle: return false;
    case PhaseWaiting:
        if (!m_Node.IsNull() && m_Node->HasData()) {
            Update();
            m_Phase = PhaseWatching;
        }
        return false;
    case PhaseWatching:
    case PhaseRefresh:
        // Both phases wait for a later update time; they differ in that UpdateIfNeed acts only in
        // PhaseWatching. A page emptied by the friends holder has time 0 and does not pass this
        // test.
        if (!m_Node.IsNull() && m_Node->m_LastUpdate > m_LastSeen) {
            if (m_Node->HasData()) Update();
            m_LastSeen = m_Node->m_LastUpdate;
            m_Phase = PhaseWatching;
        }
        return false;
    default: Qe::fatal("king holder: unknown phase");
    }
}

// The caller must have checked HasData. The king is row 0, which relies on the page being sorted
// by score.
void PinballKingInfoHolder::Update()
{
    const FriendsLBInfoHolder::FriendLBData& data = *m_Node->m_Data;
    if (data.GetCount() == 1 && data.GetUserIndex() == 0) {
        m_KingState = KingAlone;
    } else if (data.GetCount() == 0) {
        m_KingState = KingNoKing;
    } else {
        const FriendsLBInfoHolder::sFriendLBEntry& top = data.GetEntry(0);
        SetKing(top.id, top.name, top.score);
    }
    m_LastSeen = m_Node->m_LastUpdate;
    ++m_Version;
}

void PinballKingInfoHolder::SetKing(const PlatformLib::OnlineID& id, const Qe::EmbeddedUcs2<32>& name, s64 score)
{
    // A top score that is not positive crowns nobody; the id, name and score of the last king are
    // then left as they were.
    if (cPinballSuperScore::FromPublic(score).GetPublicValue() <= 0) {
        m_KingState = KingNoKing;
        return;
    }
    // Saved before m_KingID is overwritten. If the same player still leads, both ids end up equal.
    if (m_KingState == KingFriend || m_KingState == KingPlayer) m_PreviousKingID = m_KingID;
    m_KingID = id;
    m_KingName = name;
    m_KingScore = static_cast<u64>(score);
    m_KingState = id.id == m_PlayerID.id ? KingPlayer : KingFriend;
}
