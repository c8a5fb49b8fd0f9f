/*
 * Shows who leads the friends' super-score board, or a note when there is no king to show.
 * ProcessPane drives it: it reads the king holder in StateStart, waits in StateWaiting until the
 * pane is active, then paints and moves to StateShown, and starts over when the holder's version
 * changes. SetType does the painting, but on an inactive pane it merely stores the type, so
 * Activate repaints by force. The king's name, score and the point gap are saved in members before
 * painting, because SetType formats its texts from them and not from the holder.
 */
#include "WOB_GUI/InfoPane/PinballKingPane.h"

#include "GUI/GUI.h"
#include "GUI/GUIScreen.h"
#include "GUI/GraphicsLib.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "qe/Fatal.h"
#include "qe/Print.h"
#include "qe/Texture.h"
#include "shell/ScoreText.h"

#include <climits>

tClassRTI<cPinballKingPane> cPinballKingPane::s_ClassRTI("cPinballKingPane", [](tChildRTIClass& rti) {
    using S = cPinballKingPane;
    rti.AddParent<cInfoPane>();
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("SignInKey", RTI_OFFSET(S, m_SignInKey)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("OfflineKey", RTI_OFFSET(S, m_OfflineKey)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("Icon", RTI_OFFSET(S, m_Icon)));
});

cPinballKingPane::cPinballKingPane()
{
    m_SignInKey = Qe::PureString("KING_SIGN_IN");
    m_OfflineKey = Qe::PureString("KING_OFFLINE");
}

Qe::PureUcs2 cPinballKingPane::GetHeaderText() const
{
    return WOBMenuText(Qe::PureString("PINBALLKING_TITLE"));
}

void cPinballKingPane::OnInitialize(Qe::LoadRepository& repository)
{
    cInfoPane::OnInitialize(repository);
    m_ProcessState = StateStart;
    m_ViewType = ViewNone;
    m_HolderVersion = 0;
    if (m_Screen) m_View.Create(*m_Screen, m_ContentRoot);
}

void cPinballKingPane::SetupNodes()
{
    cInfoPane::SetupNodes();
    if (m_Screen) m_View.SetupNodes(*m_Screen, m_ContentRoot);
}

void cPinballKingPane::OnPostInitialize()
{
    SetupNodes();
    m_DataValid = true;
    m_Loading = true;
    m_View.avatar.SetPending(false);
    // With -1 stored, the first ProcessPane call that brings another id sees a change and sets the
    // table icon.
    m_ShownID = -1;
}

// Goes back to StateStart so that the next ProcessPane call reads the holder again. ViewNone is
// stored as well, so that a following unforced SetType differs from it and does not return early.
void cPinballKingPane::Reset()
{
    m_ProcessState = StateStart;
    m_ViewType = ViewNone;
    if (m_Screen && m_Screen->IsMovieShown()) m_View.avatar.HideAvatarBG(true);
    else m_View.avatar.ResetPlane();
    m_View.avatar.Release();
}

void cPinballKingPane::ProcessPane(bool online, int contextId, int)
{
    // Overrides whatever state was reached, so the cases below StateOffline run only while online.
    if (!online) m_ProcessState = StateOffline;
    if (contextId != m_ShownID) {
        m_ShownID = contextId;
        SetTableIcon(m_ShownID);
    }
    PinballKingInfoHolder* holder = PinballKingInfoHolder::Exists() ? PinballKingInfoHolder::Get() : nullptr;
    switch (m_ProcessState) {
    case StateStart:
        m_DataValid = true;
        // A missing holder counts as still loading. The state stays StateStart, so each further
        // call tries again until there is an answer.
        if (!holder || holder->GetKingState() == PinballKingInfoHolder::KingLoading) {
            SetType(ViewLoading, false);
            return;
        }
        // Remembers which version the view is built from; StateWaiting and the shown state compare
        // against it to notice newer data.
        m_HolderVersion = holder->GetVersion();
        switch (holder->GetKingState()) {
        case PinballKingInfoHolder::KingNone:
            m_ViewType = ViewSignIn;
            break;
        case PinballKingInfoHolder::KingNoKing:
            m_ViewType = ViewNoKing;
            break;
        case PinballKingInfoHolder::KingAlone:
            m_ViewType = ViewAlone;
            break;
        case PinballKingInfoHolder::KingFriend: {
            PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode> node =
                FriendsLBInfoHolder::Get()->GetLBData(FriendsLBInfoHolder::SuperScoreBoard, -1.0f);
            // The view comes on a later frame.
            if (!node->HasData()) return;
            const FriendsLBInfoHolder::FriendLBData& data = *node->m_Data;
            const int own = data.GetUserIndex();
            // The player may have no entry on the board; an index outside it counts as a score of
            // 0, and the whole king score is then the gap.
            const s64 ownScore = own >= 0 && own < data.GetCount() ? data.GetEntry(own).score : 0;
            m_KingID = holder->GetKingID();
            m_KingName = holder->GetKingName();
            m_KingScore = static_cast<s64>(holder->GetKingScore());
            // A king with 500000 against an own score of 480000 gives 20000. A tie or a board that
            // is ahead of the holder would give 0 or less, so the gap is held at 1 or more.
            m_Points = std::max<s64>(m_KingScore - ownScore, 1);
            m_View.avatar.Request(m_KingID);
            m_ViewType = ViewFriendKing;
            break;
        }
        case PinballKingInfoHolder::KingPlayer:
            m_KingID = holder->GetKingID();
            m_KingName = holder->GetKingName();
            m_KingScore = static_cast<s64>(holder->GetKingScore());
            m_Points = 0;
            m_View.avatar.Request(m_KingID);
            m_ViewType = ViewPlayerKing;
            break;
        default:
            Qe::fatal("results: the king holder is in an unknown king state");
        }
        SetType(m_ViewType, false);
        m_ProcessState = StateWaiting;
        return;
    case StateWaiting:
        // The data stays prepared here for as long as the pane is inactive.
        if (!m_Active) return;
        // The holder moved on while the pane waited, so the saved king is out of date and is read
        // again before anything is painted.
        if (holder && holder->GetVersion() != m_HolderVersion) {
            m_ProcessState = StateStart;
            return;
        }
        m_ProcessState = StateShown;
        // Forced, because StateStart has already stored this type and an unforced call would
        // return without painting.
        SetType(m_ViewType, true);
        return;
    case StateOffline:
        // Back online: the king is read from the start on the next call. Until then the sign-in
        // note stays, painted once because the repeated unforced calls find the type unchanged.
        if (online) Reset();
        else SetType(ViewSignIn, false);
        return;
    default:
        m_Loading = false;
        CheckAvatar();
        if (!holder) return;
        if (holder->GetVersion() == m_HolderVersion) {
            // Asks for a refresh only while the view matches the holder; a new version is then
            // picked up by the branches below.
            holder->UpdateIfNeed(KingRefreshAge);
        } else if (m_Active) {
            // Repaints within this same call: the first nested call reads the holder and reaches
            // StateWaiting, the second paints. If the holder is loading or the friend board has no
            // data yet, the state stays StateStart and the second call is left out.
            m_ProcessState = StateStart;
            ProcessPane(online, contextId, -1);
            if (m_ProcessState == StateWaiting) ProcessPane(online, contextId, -1);
        } else {
            Reset();
        }
        return;
    }
}

void cPinballKingPane::Activate(int mode)
{
    ActivatePane(static_cast<unsigned>(mode));
    SetType(m_ViewType, true);
}

void cPinballKingPane::Activated()
{
    cInfoPane::Activated();
    // Without an override the icon set by ProcessPane for the table id stays.
    if (m_Icon.length() == 0) return;
    Qe::PlaneTexture* texture = nullptr;
    cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
    Qe::String name;
    name.format("%n%n", Qe::PureString(lib.GetGraphicsPath()), Qe::PureString(m_Icon));
    // The texture stays null when the name is not preloaded or is no plane texture, and that null
    // is passed on to both icons.
    if (cGUIQETexture* preloaded = lib.GetPreloadedTextureByName(name))
        texture = dynamic_cast<Qe::PlaneTexture*>(preloaded->GetTexture());
    SetTableIcon(texture);
    if (m_Layer) m_Layer->SetTableIcon(texture);
}

void cPinballKingPane::SetType(u8 type, bool force)
{
    if (type == m_ViewType && !force) return;
    // Stored before the checks below, so a view chosen while the pane is inactive or its movie
    // hidden is still known to the forced call in Activate.
    m_ViewType = type;
    if (!m_Active || !m_Screen || !m_Screen->IsMovieShown()) return;
    m_Loading = false;
    // Clears the mark that an earlier ViewPlayerKing may have left; only that case turns it on
    // again.
    m_View.ShowChampion(false);
    u16 scoreBuffer[64];
    Qe::StaticUcs2 score(scoreBuffer, 64);
    u16 topBuffer[256];
    Qe::StaticUcs2 top(topBuffer, 256);
    u16 bottomBuffer[256];
    Qe::StaticUcs2 bottom(bottomBuffer, 256);
    switch (type) {
    case ViewAlone:
        m_View.ShowNote(WOBMenuText(Qe::PureString("KING_NEEDS_FRIENDS")));
        return;
    case ViewFriendKing: {
        getScoreString(m_KingScore, score, LLONG_MAX);
        u16 pointsBuffer[64];
        Qe::StaticUcs2 points(pointsBuffer, 64);
        getScoreString(m_Points, points, LLONG_MAX);
        top.format(WOBMenuText(Qe::PureString("KING_NEED_SCORE_01")), m_KingName.view(), score);
        bottom.format(WOBMenuText(Qe::PureString("KING_NEED_SCORE")), points);
        m_View.SetTexts(top, bottom, Qe::PureUcs2());
        m_View.avatar.ShowAvatarBG();
        return;
    }
    case ViewPlayerKing:
        getScoreString(m_KingScore, score, LLONG_MAX);
        top.format(WOBMenuText(Qe::PureString("KING_NEED_SCORE_02")), score);
        m_View.SetTexts(top, Qe::PureUcs2(), Qe::PureUcs2());
        m_View.avatar.ShowAvatarBG();
        m_View.ShowChampion(true);
        return;
    case ViewNoKing:
        m_View.ShowNote(WOBMenuText(Qe::PureString("KING_NO_KING_YET")));
        return;
    case ViewSignIn:
        m_View.ShowSignInNote(m_SignInKey, m_OfflineKey);
        return;
    // ViewLoading ends here, and so does ViewNone when Activate forces a paint before any view was
    // chosen.
    default:
        m_View.ShowNote(WOBMenuText(Qe::PureString("KING_LOAD")));
        return;
    }
}

void cPinballKingPane::CheckAvatar()
{
    m_View.avatar.Check(m_Active, m_Loading);
}

void cPinballKingPane::OnPreRender()
{
    m_View.Clip(GetContentClipArea());
}
