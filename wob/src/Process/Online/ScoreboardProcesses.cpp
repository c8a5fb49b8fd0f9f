/*
 * Fetches leaderboard pages in two chained asynchronous questions and hands them to a viewer. A
 * request asks the game service for scores, then for the players behind them, and joins both
 * answers by index into a ScoreboardCache, which OnStop sends out with the leaderboard event. The
 * viewer holds one request at a time: its setters cancel the running one and mark a refresh, the
 * next OnWork starts a new one, and later OnWork calls poll it until it has finished and take over
 * its page or its error.
 */
#include "Process/Online/ScoreboardProcesses.h"

#include "qe/Fatal.h"
#include "qe/Log.h"
#include "shell/Net.h"

#include <string>

namespace {

Qe::Log log_scoreboards(Qe::log, "scoreboards", Qe::INFO);

// Entries of every page carry the identifier's text (first two characters
// dropped) and its hash, as the signed-in player's id does, so the player
// is found on top-entry pages as well as on friends' pages.
PlatformLib::OnlineID scoreboardPlayerID(Qe::PureString platformId) { return Net::MakeOnlineID(platformId); }

// The alias is copied into a std::string because SetEntry takes a C string while a PureString
// carries its own length; an alias without data becomes an empty name.
void scoreboardSetEntry(PlatformLib::ScoreboardCache& cache, int index, const GameServiceScore& score,
                        Qe::PureString alias)
{
    const std::string name(alias.data() ? alias.data() : "", static_cast<size_t>(alias.length()));
    cache.SetEntry(static_cast<unsigned>(index), scoreboardPlayerID(score.playerID), score.rank, name.c_str(),
                   score.value);
}

// A page with no entries is not the same as a null result: OnStop still sends the event for it,
// and the viewer counts it as loaded, whereas a null result makes the viewer ask again.
PlatformLib::RCOReference<PlatformLib::ScoreboardCache> scoreboardEmptyCache()
{
    return PlatformLib::RCOReference<PlatformLib::ScoreboardCache>(new PlatformLib::ScoreboardCache(0, 0));
}

// The identifiers of a score list, for the player look-up.
Qe::DynamicArray<Qe::String> scoreboardIdentifiers(const Qe::DynamicArray<GameServiceScore>& scores)
{
    Qe::DynamicArray<Qe::String> ids;
    for (int i = 0; i < scores.count; ++i) ids.add(scores[i].playerID);
    return ids;
}

// The alias of the player answered for `playerID` (the answer is in the
// asked order; a short answer leaves the later ones out).
Qe::PureString scoreboardAlias(const GameServiceAnswer& players, int index)
{
    return index < players.players.count ? Qe::PureString(players.players[index].alias) : Qe::PureString();
}

} // namespace

// ---- both requests ------------------------------------------------------------------

template <class Base>
bool tAppleScoresRequest<Base>::OnWork(double dt)
{
    if (this->m_Phase == cGetHighScoresProcess::PhaseAnswered) return true;
    if (this->m_Phase == cGetHighScoresProcess::PhaseWaiting) {
        m_Waited += dt;
        // The time adds up over the waiting calls: with steps of 0.5 the 60th reaches 30 and ends
        // the request. The error check keeps a failure that was already reported from being logged
        // again as a time-out.
        if (m_Waited >= kOnlineRequestTimeout && !this->HasError()) {
            log_scoreboards.write(Qe::WARNING, "%n of %n: no answer in time", What(), this->m_ID);
            this->SetError(-1);
        }
        return this->HasError();
    }
    // Set before asking: IsLate drops an answer in any other phase, so one given from within
    // LoadScores would be lost if the phase changed afterwards.
    this->m_Phase = cGetHighScoresProcess::PhaseWaiting;
    m_Waited = 0.0;
    LocalGameService::Get().LoadScores(GameCenter::convertLB(this->m_ID), Scope(), 2, 1, Length(),
                                       LocalGameService::Answer::create<tAppleScoresRequest, &tAppleScoresRequest::OnScores>(this),
                                       LocalGameService::Owner(this));
    return false;
}

// True when an answer must change nothing: the request is not waiting, has an error such as the
// time-out's, or is being cancelled. The last test relies on eProcessState listing the states from
// CancelPending on after the running ones.
template <class Base>
bool tAppleScoresRequest<Base>::IsLate() const
{
    return this->m_Phase != cGetHighScoresProcess::PhaseWaiting || this->HasError() ||
           this->GetState() >= PlatformLib::eProcessState::CancelPending;
}

// The phase stays at waiting; the next OnWork sees the error there and ends the request.
template <class Base>
void tAppleScoresRequest<Base>::Fail(const GameServiceAnswer& answer)
{
    log_scoreboards.write(Qe::WARNING, "Error in receiving scores: %n", answer.error);
    this->SetError(-1);
}

// An answer without a list is a success with an empty page, not an error.
template <class Base>
void tAppleScoresRequest<Base>::StoreEmpty()
{
    this->m_Result = scoreboardEmptyCache();
    this->m_Phase = cGetHighScoresProcess::PhaseAnswered;
}

template <class Base>
void tAppleScoresRequest<Base>::OnScores(const GameServiceAnswer& answer)
{
    if (IsLate()) return;
    if (!answer.error.isEmpty()) return Fail(answer);
    if (!answer.hasList) return StoreEmpty();
    // Kept in a member because the players come in a later callback and are matched to the scores
    // by index. The phase stays at waiting and m_Waited runs on, so the time-out covers both
    // questions together.
    m_Scores = answer.scores;
    LocalGameService::Get().LoadPlayers(scoreboardIdentifiers(m_Scores),
                                        LocalGameService::Answer::create<tAppleScoresRequest, &tAppleScoresRequest::OnPlayers>(this),
                                        LocalGameService::Owner(this));
}

template <class Base>
void tAppleScoresRequest<Base>::OnPlayers(const GameServiceAnswer& answer)
{
    if (IsLate()) return;
    if (!answer.error.isEmpty()) return Fail(answer);
    if (!answer.hasList) return StoreEmpty();
    StoreData(answer);
    // Let go only now, since StoreData reads the scores.
    m_Scores.destroy();
    this->m_Phase = cGetHighScoresProcess::PhaseAnswered;
}

// The template's members are defined in this source file, so each base needs its instantiation
// here or its users do not link.
template class tAppleScoresRequest<cGetHighScoresProcess>;
template class tAppleScoresRequest<GetScoreOfFriendsProcess>;

// ---- top entries ------------------------------------------------------------------

cGetHighScoresProcess::cGetHighScoresProcess(int id, int first, int count)
    : Process("cGetHighScoresProcess", true), m_ID(id), m_First(first),
      m_Count(static_cast<u8>(count < 0 ? 0 : (count > 255 ? 255 : count)))
{
}

PlatformLib::RCOReference<cGetHighScoresProcess> cGetHighScoresProcess::Create(int id, int first, int count)
{
    if (id == -1) return PlatformLib::RCOReference<cGetHighScoresProcess>();
    // The constructor clamps the count to 0 .. 255, as m_Count is a single byte: a count of 300
    // asks for 255 entries.
    return PlatformLib::RCOReference<cGetHighScoresProcess>(new cAppleGetHighScoresProcess(id, first, count));
}

void cAppleGetHighScoresProcess::StoreData(const GameServiceAnswer& players)
{
    int n = m_Scores.count;
    // Only scores with an answered player make the page: 50 scores with 48 players give 48
    // entries, and the last two scores are dropped.
    if (players.players.count < n) {
        log_scoreboards.write(Qe::WARNING, "scores != players");
        n = players.players.count;
    }
    m_Result = PlatformLib::RCOReference<PlatformLib::ScoreboardCache>(new PlatformLib::ScoreboardCache(n, n));
    n = m_Result->GetCount();
    for (int i = 0; i < n; ++i) scoreboardSetEntry(*m_Result, i, m_Scores[i], scoreboardAlias(players, i));
}

// Sends the page to the listeners of the leaderboard event; a request that failed or has no result
// ends without one. The record lives on the stack, so its address is good only during the call.
bool cAppleGetHighScoresProcess::OnStop(double)
{
    if (HasError() || m_Result.IsNull()) return true;
    sLBDataInfo info;
    info.leaderboardId = m_ID;
    info.kind = 0;
    net.leaderboardEvent.Trigger(this, info, m_Result.Get());
    return true;
}

// ---- friends' entries --------------------------------------------------------------------

GetScoreOfFriendsProcess::GetScoreOfFriendsProcess(int id) : Process("GetScoreOfFriendsProcess", true), m_ID(id) {}

PlatformLib::RCOReference<GetScoreOfFriendsProcess> GetScoreOfFriendsProcess::Create(int id)
{
    if (id == -1) return PlatformLib::RCOReference<GetScoreOfFriendsProcess>();
    return PlatformLib::RCOReference<GetScoreOfFriendsProcess>(new cAppleGetScoreOfFriendsProcess(id));
}

void GetScoreOfFriendsProcess::GetFriendList() { Qe::fatal("GetScoreOfFriendsProcess::GetFriendList is not used"); }

// The base version is named explicitly, as a plain call would be this override calling itself. The
// friend list is emptied too, so that it matches the empty page.
void cAppleGetScoreOfFriendsProcess::StoreEmpty()
{
    tAppleScoresRequest::StoreEmpty();
    m_FriendIDs.destroy();
}

// Fills the page and m_FriendIDs side by side: the id at index i belongs to entry i.
void cAppleGetScoreOfFriendsProcess::StoreData(const GameServiceAnswer& players)
{
    int n = m_Scores.count < players.players.count ? m_Scores.count : players.players.count;
    m_Result = PlatformLib::RCOReference<PlatformLib::ScoreboardCache>(new PlatformLib::ScoreboardCache(n, n));
    n = m_Result->GetCount();
    m_FriendIDs.destroy();
    for (int i = 0; i < n; ++i) {
        scoreboardSetEntry(*m_Result, i, m_Scores[i], scoreboardAlias(players, i));
        m_FriendIDs.add(scoreboardPlayerID(m_Scores[i].playerID));
    }
}

bool cAppleGetScoreOfFriendsProcess::OnCancel(double)
{
    // The answer holds this request, so a cancel need not wait for it; an
    // answer that comes later is ignored.
    return true;
}

bool cAppleGetScoreOfFriendsProcess::OnStop(double)
{
    if (HasError() || m_Result.IsNull()) return true;
    sLBDataInfo info;
    info.leaderboardId = m_ID;
    info.kind = 2;
    // The count goes into one byte; Length() asks for 100 entries, and a page of 256 would be sent
    // as 0.
    info.friendCount = static_cast<u8>(m_FriendIDs.count);
    info.total = m_Result->GetTotal();
    // Points at this request's own list, so it is good only as long as the request lives.
    info.friends = &m_FriendIDs;
    net.leaderboardEvent.Trigger(this, info, m_Result.Get());
    return true;
}

// ---- the viewer ------------------------------------------------------------------------------

PlatformLib::RCOReference<cPinballScoreboardViewerBase> cPinballScoreboardViewerBase::Create(int count)
{
    return PlatformLib::RCOReference<cPinballScoreboardViewerBase>(new cMobileScoreboardViewer(count));
}

// True means a refresh was requested. The same id is ignored only when a page is there; while one
// is still loading, m_Result is null and the query starts over.
bool cPinballScoreboardViewer::SetScoreboardID(int id)
{
    if (id == m_ID && !m_Result.IsNull()) return false;
    m_ID = id;
    Refresh();
    return true;
}

bool cPinballScoreboardViewer::SetFilter(int filter)
{
    // Checked before the value is narrowed to a byte, where 256 would turn into 0 and pass for
    // FilterAll.
    if (filter != FilterAll && filter != FilterFriends && filter != FilterNone) {
        log_scoreboards.write(Qe::WARNING, "scoreboard viewer: filter %n is not known; ignored", filter);
        return false;
    }
    if (filter == m_Filter && !m_Result.IsNull()) return false;
    m_Filter = static_cast<u8>(filter);
    Refresh();
    return true;
}

bool cPinballScoreboardViewer::SetMyCountry(bool mine)
{
    if ((mine ? 1 : 0) == m_MyCountry && !m_Result.IsNull()) return false;
    m_MyCountry = mine ? 1 : 0;
    Refresh();
    return true;
}

PlatformLib::ScoreboardEntry* cPinballScoreboardViewer::GetEntry(int rank)
{
    if (m_Result.IsNull()) return nullptr;
    // A rank below m_First wraps to a huge unsigned value, so one comparison refuses both ends:
    // with m_First 1, rank 1 is index 0 and rank 0 becomes 4294967295.
    const unsigned index = static_cast<unsigned>(rank - m_First);
    if (index >= static_cast<unsigned>(m_Result->GetCount())) return nullptr;
    return &m_Result->GetEntry(static_cast<int>(index));
}

// With the id at -1 and the filter at FilterNone, Update starts no query until both have been set
// again.
void cPinballScoreboardViewer::Reset()
{
    m_Result.Clear();
    m_ID = -1;
    m_Filter = FilterNone;
    m_MyCountry = 0;
}

cMobileScoreboardViewer::~cMobileScoreboardViewer() { CancelQuery(); }

void cMobileScoreboardViewer::CancelQuery()
{
    CancelWait();
    if (!m_Query.IsNull()) {
        m_Query->Cancel();
        m_Query.Clear();
    }
}

// Fetches nothing itself, so several setter calls before the next OnWork cost one query. The error
// must be cleared and the phase be idle, or OnWork would not start it. The old page stays readable
// until Update drops it.
void cMobileScoreboardViewer::Refresh()
{
    CancelQuery();
    ClearError();
    m_Loading = LoadingIdle;
    m_RefreshRequested = 1;
}

void cMobileScoreboardViewer::Cancel()
{
    CancelQuery();
    cPinballScoreboardViewer::Process::Cancel();
}

void cMobileScoreboardViewer::Update()
{
    if (m_ID == -1 || m_Filter == FilterNone) return;
    CancelQuery();
    m_Result.Clear();
    if (m_Filter == FilterAll) {
        m_Query = cGetHighScoresProcess::Create(m_ID, m_First, m_FetchCount);
        m_Loading = LoadingTop;
    } else {
        m_Query = GetScoreOfFriendsProcess::Create(m_ID);
        m_Loading = LoadingFriends;
    }
    WaitForProcess(m_Query, PlatformLib::eSubProcessFinishTask::None, PlatformLib::eSubProcessFinishTask::None,
                   PlatformLib::eSubProcessFinishTask::Cancel, PlatformLib::eProcessState::Finished);
    // OnWork raises the version again after this call, so compare versions for a change and do not
    // count them.
    ++m_Version;
}

// m_UserRank becomes -1 without a page, 0 when the player is not on it, else the position on the
// page counted from 1: a player found at index 4 gets 5, whatever rank the entry holds.
void cMobileScoreboardViewer::SetData(const PlatformLib::RCOReference<PlatformLib::ScoreboardCache>& cache)
{
    m_Result = cache;
    if (m_Result.IsNull()) {
        m_Size = 0;
        m_UserRank = -1;
        return;
    }
    m_Size = m_Result->GetTotal();
    m_UserRank = 0;
    const s64 player = net.GetUserOnlineID().id;
    for (int i = 0; i < m_Result->GetCount(); ++i)
        if (m_Result->GetEntry(i).player.id == player) {
            m_UserRank = i + 1;
            break;
        }
}

bool cMobileScoreboardViewer::OnWork(double)
{
    switch (m_Loading) {
    case LoadingIdle:
        // A failed query leaves no page behind; without this test it would be repeated on every
        // step. Refresh clears the error.
        if (HasError()) return false;
        if (!m_Result.IsNull() && !m_RefreshRequested) return false;
        m_RefreshRequested = 0;
        Update();
        ++m_Version;
        return false;
    case LoadingTop:
    case LoadingFriends: {
        if (m_Query.IsNull() || m_Query->GetState() != PlatformLib::eProcessState::Finished) return false;
        if (!m_Query->HasError()) {
            // m_Query is held as a plain Process and m_Loading alone tells its real type for the
            // cast, so the two must be set together, as Update does.
            if (m_Loading == LoadingTop)
                SetData(static_cast<cGetHighScoresProcess*>(m_Query.Get())->GetResult());
            else
                SetData(static_cast<GetScoreOfFriendsProcess*>(m_Query.Get())->GetResult());
            // The top page keeps the ranks the service answered. The cache is shared with the
            // request, so other holders of the page see the new ranks too.
            if (m_Loading == LoadingFriends && !m_Result.IsNull()) m_Result->ReAssignRanks();
        } else {
            SetError(m_Query->GetErrorCode());
        }
        m_Query.Clear();
        m_Loading = LoadingIdle;
        ++m_Version;
        return false;
    }
    default:
        Qe::fatal("scoreboard viewer: unknown loading phase");
    }
}
