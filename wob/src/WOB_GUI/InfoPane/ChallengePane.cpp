/*
 * Turns a friends leaderboard into one of several views about the next score to beat. ProcessPane
 * drives a small state machine with the selected table: it requests the board, waits for data,
 * lets Choose pick the view, friend and points, then keeps looking for newer data. CommonStep
 * holds the result back until the screen is active, and SetType writes the texts. SetType also
 * remembers a view it cannot draw yet, so that Activate can draw it later. Reset forgets the
 * table, which makes ProcessPane pick it up again on its next call.
 */
#include "WOB_GUI/InfoPane/ChallengePane.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUIScreen.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "qe/Print.h"
#include "shell/ScoreText.h"

#include <climits>

tClassRTI<cChallengePane> cChallengePane::s_ClassRTI("cChallengePane", [](tChildRTIClass& rti) {
    rti.AddParent<cInfoPane>();
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("SignInKey", RTI_OFFSET(cChallengePane, m_SignInKey)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("OfflineKey", RTI_OFFSET(cChallengePane, m_OfflineKey)));
});

// Defaults for a pane whose registered properties leave the two keys alone.
cChallengePane::cChallengePane()
{
    m_SignInKey = Qe::PureString("CHALLENGER_SIGN_IN");
    m_OfflineKey = Qe::PureString("CHALLENGER_OFFLINE");
}

Qe::PureUcs2 cChallengePane::GetHeaderText() const
{
    return WOBMenuText(Qe::PureString("CHALLENGE_TITLE"));
}

void cChallengePane::OnInitialize(Qe::LoadRepository& repository)
{
    m_ViewType = ViewNone;
    cInfoPane::OnInitialize(repository);
    if (m_Screen) m_View.Create(*m_Screen, m_ContentRoot);
}

void cChallengePane::SetupNodes()
{
    cInfoPane::SetupNodes();
    if (m_Screen) m_View.SetupNodes(*m_Screen, m_ContentRoot);
}

void cChallengePane::OnPostInitialize()
{
    SetupNodes();
    m_DataValid = true;
    m_Loading = true;
    m_View.avatar.SetPending(false);
    Reset();
}

// Clearing m_ShownID is what restarts the pane: ProcessPane then sees a different context id,
// looks the entry up again and begins at StateStart. The old node is let go as well, so the board
// of one table is not read for the next.
void cChallengePane::Reset()
{
    m_ViewType = ViewNone;
    m_ProcessState = StateStart;
    m_ShownID = -1;
    m_Leaderboard = -1;
    m_Node = PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode>();
    m_TakenStamp = 0;
    if (m_Screen && m_Screen->IsMovieShown()) m_View.avatar.HideAvatarBG(true);
    else m_View.avatar.ResetPlane();
    m_View.avatar.Release();
}

void cChallengePane::ProcessPane(bool online, int contextId, int catalogueIndex)
{
    // With an index of -1 the table shown before stays.
    if (contextId != m_ShownID && catalogueIndex != -1) {
        Reset();
        m_ShownID = contextId;
        const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetTableInfo(catalogueIndex);
        m_Leaderboard = entry.get() ? entry->m_AllTimeLBID : -1;
        SetTableIcon(m_ShownID);
        // Such an entry never asks for a board. StateShown with a null m_Node leaves the default
        // case below nothing to refresh.
        if (entry.get() && entry->GetState() < 3) {
            SetType(ViewNotRanked, false);
            m_ProcessState = StateShown;
        }
    }
    // Being offline overrides whatever state was reached, even a board still awaited or a view
    // already shown.
    if (!online) m_ProcessState = StateOffline;
    switch (m_ProcessState) {
    case StateStart:
        if (m_ShownID == -1) return;
        m_DataValid = true;
        m_Node = FriendsLBInfoHolder::Get()->GetLBData(m_Leaderboard, 300.0f);
        // Data that is already there is taken in this same call through the fallthrough; otherwise
        // the loading view stays until a later call finds some.
        if (!m_Node->HasData()) SetType(ViewLoading, false);
        m_ProcessState = StateWaiting;
        [[fallthrough]];
    case StateWaiting:
        if (m_Node.IsNull() || !m_Node->HasData()) return;
        m_TakenStamp = m_Node->m_LastUpdate;
        Choose(*m_Node->m_Data);
        m_ProcessState = StateTaken;
        CommonStep();
        return;
    case StateTaken:
        CommonStep();
        return;
    case StateOffline:
        if (!online) {
            SetType(ViewSignIn, false);
        } else {
            // Reset also clears the shown table, so the next call starts over with a new request.
            // The loading view has to follow it, because Reset sets ViewNone.
            Reset();
            SetType(ViewLoading, false);
        }
        return;
    default:
        m_Loading = false;
        CheckAvatar();
        if (m_Node.IsNull()) return;
        // The recursion is one level deep: after Reset the inner call starts at StateStart or ends
        // with a null node, so it cannot get here again.
        if (m_Node->m_LastUpdate > m_TakenStamp) {
            Reset();
            ProcessPane(online, contextId, catalogueIndex);
        } else if (m_Screen && m_Screen->IsActive()) {
            m_Node = FriendsLBInfoHolder::Get()->GetLBData(m_Node->m_ID, RefreshAge);
        }
        return;
    }
}

// Relies on entries ordered from the highest score down: index 0 is the leader and the index
// before the player's is the next target. The challenger branches only fill the fields; CommonStep
// draws them.
void cChallengePane::Choose(const FriendsLBInfoHolder::FriendLBData& data)
{
    const int count = std::min(data.GetCount(), FriendsLBInfoHolder::MaxEntries);
    const int own = data.GetUserIndex();
    const bool active = m_Screen && m_Screen->IsActive();
    // A player listed with score 0, or at an index beyond the capped count, is treated like one
    // without a score and handled by the search below.
    if (own >= 0 && own < count && data.GetEntry(own).score != 0) {
        const FriendsLBInfoHolder::sFriendLBEntry& mine = data.GetEntry(own);
        if (own == 0) {
            if (count < 2) {
                m_ViewType = ViewNoFriends;
            } else {
                m_ViewType = ViewChampion;
                m_ID = mine.id;
                mine.GetName(m_Name);
                m_Score = mine.score;
            }
            if (active) SetType(m_ViewType, true);
            return;
        }
        const FriendsLBInfoHolder::sFriendLBEntry& above = data.GetEntry(own - 1);
        m_ViewType = ViewChallenger;
        m_ID = above.id;
        above.GetName(m_Name);
        m_Score = above.score;
        // With 900 above and 500 of the player's own this gives 400. Equal scores give 0, which is
        // raised to 1.
        m_PointsToBeat = std::max<s64>(above.score - mine.score, 1);
        return;
    }
    // Counts the leading entries that have a score. For 900, 500, 0 it stops at n = 2, so entry 1
    // is the target and its 500 are the points to beat.
    int n = 0;
    while (n < count && data.GetEntry(n).score >= 1) ++n;
    if (n == 0) {
        m_ViewType = ViewNotRanked;
        if (active) SetType(m_ViewType, true);
        return;
    }
    const FriendsLBInfoHolder::sFriendLBEntry& lowest = data.GetEntry(n - 1);
    m_ViewType = ViewChallenger;
    m_ID = lowest.id;
    lowest.GetName(m_Name);
    m_Score = lowest.score;
    m_PointsToBeat = std::max<s64>(lowest.score, 1);
}

// While the screen is inactive the state stays StateTaken, so ProcessPane tries again on its next
// call. If the node was updated in the meantime, the choice is stale and Reset has it made afresh.
void cChallengePane::CommonStep()
{
    if (!m_Node.IsNull() && m_Node->m_LastUpdate > m_TakenStamp) {
        Reset();
        return;
    }
    if (!m_Screen || !m_Screen->IsActive()) return;
    if (m_ViewType == ViewChallenger || m_ViewType == ViewChampion) m_View.avatar.Request(m_ID);
    m_ProcessState = StateShown;
    SetType(m_ViewType, true);
}

void cChallengePane::Activate(int mode)
{
    ActivatePane(static_cast<unsigned>(mode));
    if (m_ProcessState == StateShown && !m_Node.IsNull())
        m_Node = FriendsLBInfoHolder::Get()->GetLBData(m_Node->m_ID, RefreshAge);
    // Forced, because the type is unchanged but SetType may have stored it earlier without drawing
    // anything.
    SetType(m_ViewType, true);
}

void cChallengePane::SetType(u8 type, bool force)
{
    if (type == m_ViewType && !force) return;
    // Stored before the visibility test, so a hidden pane still knows which view to draw once
    // activated.
    m_ViewType = type;
    if (!m_Active || !m_Screen || !m_Screen->IsMovieShown()) return;
    // Cleared for every view; ViewChampion alone switches it on again.
    m_View.ShowChampion(false);
    m_Loading = false;
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(m_ShownID);
    const Qe::PureUcs2 table = entry.get() ? entry->GetName() : Qe::PureUcs2();
    u16 scoreBuffer[64];
    Qe::StaticUcs2 score(scoreBuffer, 64);
    u16 top[256];
    Qe::StaticUcs2 topText(top, 256);
    u16 bonus[256];
    Qe::StaticUcs2 bonusText(bonus, 256);
    u16 bottom[256];
    Qe::StaticUcs2 bottomText(bottom, 256);
    switch (type) {
    case ViewNoFriends:
        m_View.ShowNote(WOBMenuText(Qe::PureString("CHALLENGER_NOFRIENDS")));
        return;
    case ViewChallenger: {
        getScoreString(m_Score, score, LLONG_MAX);
        u16 pointsBuffer[64];
        Qe::StaticUcs2 points(pointsBuffer, 64);
        getScoreString(m_PointsToBeat, points, LLONG_MAX);
        const Qe::PureUcs2 name = m_Name;
        bottomText.format(WOBMenuText(Qe::PureString("CHALLENGER_NEED_SCORE")), name, points);
        // A movie with the extra text field gets the sentence in two parts, each formatted with
        // the same three arguments.
        if (m_View.HasTopBonus()) {
            topText.format(WOBMenuText(Qe::PureString("CHALLENGER_NEED_SCORE_01_PART1")), name, score, table);
            bonusText.format(WOBMenuText(Qe::PureString("CHALLENGER_NEED_SCORE_01_PART2")), name, score, table);
        } else {
            topText.format(WOBMenuText(Qe::PureString("CHALLENGER_NEED_SCORE_01")), name, score, table);
        }
        m_View.SetTexts(topText, bottomText, Qe::PureUcs2());
        if (m_View.HasTopBonus()) m_View.SetTopBonus(bonusText);
        m_View.avatar.ShowAvatarBG();
        return;
    }
    case ViewChampion:
        getScoreString(m_Score, score, LLONG_MAX);
        topText.format(WOBMenuText(Qe::PureString("CHALLENGER_NEED_SCORE_02")), score, table);
        m_View.SetTexts(topText, Qe::PureUcs2(), Qe::PureUcs2());
        m_View.avatar.ShowAvatarBG();
        m_View.ShowChampion(true);
        return;
    case ViewNotRanked:
        m_View.ShowNote(WOBMenuText(Qe::PureString("CHALLENGER_NOT_RANKED_YET")));
        return;
    case ViewSignIn:
        m_View.ShowSignInNote(m_SignInKey, m_OfflineKey);
        return;
    // ViewNone ends up here too, so a pane without a result yet reads as loading.
    default:
        m_View.ShowNote(WOBMenuText(Qe::PureString("CHALLENGER_LOAD")));
        m_Loading = true;
        return;
    }
}

void cChallengePane::CheckAvatar()
{
    m_View.avatar.Check(m_Active, m_Loading);
}

void cChallengePane::OnPreRender()
{
    m_View.Clip(GetContentClipArea());
}
