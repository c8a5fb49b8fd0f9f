/*
 * Shows a high-score list as one pane of the info-pane layer, either local scores or an online
 * leaderboard. ProcessPane drives it: a local pane rebuilds its rows when the table changes, while
 * an online pane steps through m_OnlineState, asking for friends' scores first and for top scores
 * when those are too few. The rows live in m_Data, which is shared with the list box, so
 * OnInitialize has to create it before ProcessPane runs. Event handlers rebuild local rows,
 * rewrite the note or set the state back so that the next ProcessPane does the work. Header and
 * info text are written to the screen only while the pane is active, so Activate and Activated
 * write them again.
 */
#include "WOB_GUI/InfoPane/LBPane.h"

#include "Catalogue/TableInfoHolder.h"
#include "Events/DownloadEvents.h"
#include "Events/TableEvents.h"
#include "GUI/Components/GUIListBox.h"
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIScreen.h"
#include "GUI/GraphicsLib.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/ResultScreens/ResultScreenHelpers.h"
#include "WOB_GUI/ResultScreens/ResultsLog.h"
#include "qe/Fatal.h"
#include "qe/Print.h"
#include "qe/Texture.h"
#include "shell/Net.h"
#include "shell/UserProfileProcesses.h"

#include <algorithm>

// Most keys are written straight into their fields with no range check; CheckConfiguration judges
// Type and SubType afterwards. The last four go through setters because their value has to be
// turned into something else first: a class, a board number or a bounded character buffer.
tClassRTI<cLBPane> cLBPane::s_ClassRTI("cLBPane", [](tChildRTIClass& rti) {
    using S = cLBPane;
    rti.AddParent<cInfoPane>();
    rti.AddProperty(new tSimpleRTIProperty<void*, s32>("Type", RTI_OFFSET(S, m_Type)));
    rti.AddProperty(new tSimpleRTIProperty<void*, u8>("SubType", RTI_OFFSET(S, m_SubType)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("Scrollable", RTI_OFFSET(S, m_Scrollable)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseOnlyFriendsScore", RTI_OFFSET(S, m_UseOnlyFriendsScore)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("Optimized", RTI_OFFSET(S, m_Optimized)));
    rti.AddProperty(new tSimpleRTIProperty<void*, float>("DataTimeOut", RTI_OFFSET(S, m_DataTimeOut)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s32>("Leaderboard", RTI_OFFSET(S, m_Leaderboard)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s32>("TableID", RTI_OFFSET(S, m_TableID)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("Header", RTI_OFFSET(S, m_HeaderKey)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("SignInKey", RTI_OFFSET(S, m_SignInKey)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("OfflineKey", RTI_OFFSET(S, m_OfflineKey)));
    rti.AddProperty(new tManualRTIProperty<S, Qe::PureString>("DataRow", &S::SetDataRow, &S::GetDataRow));
    rti.AddProperty(new tManualRTIProperty<S, bool>("Superscore", &S::SetSuperscore, &S::GetSuperscore));
    rti.AddProperty(new tManualRTIProperty<S, bool>("Wizardscore", &S::SetWizardscore, &S::GetWizardscore));
    rti.AddProperty(new tManualRTIProperty<S, Qe::PureString>("Icon", &S::SetIcon, &S::GetIcon));
});

namespace {

constexpr float kInfoTextMinSize = 12.0f;

} // namespace

// These are only defaults: the keys "SignInKey" and "OfflineKey" replace them.
cLBPane::cLBPane()
{
    m_SignInKey = Qe::PureString("SR_SIGN_IN_SCOREBOARD");
    m_OfflineKey = Qe::PureString("SR_OFFLINE_SCOREBOARD");
}

// Nothing was registered before OnPostInitialize, hence the early return. The two singletons are
// tested with Exists because they may be gone before the pane is. Events of both pane types are
// unregistered here, although OnPostInitialize registered only the set that fits the type.
cLBPane::~cLBPane()
{
    if (!m_Registered) return;
    if (FriendsLBInfoHolder::Exists()) FriendsLBInfoHolder::Get()->nodeUpdatedEvent.UnregisterEventHandler(this);
    net.userEvent.UnregisterEventHandler(this);
    net.networkEvent.UnregisterEventHandler(this);
    if (PlatformLib::Singleton<cUserProfileHandler>::Exists()) cUserProfileHandler::Get()->GetProfileChangedEvent().UnregisterEventHandler(this);
    cPinballSingleGameEndEvent::s_ClassRTI.m_Event.UnregisterEventHandler(this);
    cPinballLocalHSGameEndEvent::s_ClassRTI.m_Event.UnregisterEventHandler(this);
}

// ---- configuration ---------------------------------------------------------------------------------

void cLBPane::SetSuperscore(bool on)
{
    // False changes nothing, so "Superscore" set to false does not undo a board chosen by another
    // key. If both score keys are true, the one set last wins.
    if (on) m_Leaderboard = FriendsLBInfoHolder::SuperScoreBoard;
}

void cLBPane::SetWizardscore(bool on)
{
    if (on) m_Leaderboard = FriendsLBInfoHolder::WizardScoreBoard;
}

void cLBPane::SetIcon(Qe::PureString name)
{
    // Names longer than MaxIcon are cut. No terminator is written, so m_IconLength alone marks the
    // end, and 0 means that no icon is configured.
    m_IconLength = std::min(std::max(name.length(), 0), MaxIcon);
    std::copy_n(name.data(), m_IconLength, m_Icon);
}

void cLBPane::SetDataRow(Qe::PureString name)
{
    m_RowClass = name.length() > 0 ? cClassRTIRegistry::GetInstance().GetClass(name) : nullptr;
}

Qe::PureString cLBPane::GetDataRow() const
{
    return m_RowClass ? m_RowClass->GetClassName() : Qe::PureString();
}

bool cLBPane::CheckConfiguration(Qe::PureString pane) const
{
    if (m_Type != 0 && m_Type != 1) {
        log_results.write(Qe::ERROR, "results: leaderboard pane %n: Type %n is neither 0 (online) nor 1 (local); pane left out",
                          pane, m_Type);
        return false;
    }
    // SubType is unsigned, so one comparison is enough: a stored 255 is refused just as 3 is.
    if (m_SubType > 2) {
        log_results.write(Qe::ERROR, "results: leaderboard pane %n: SubType %n is none of 0, 1, 2; pane left out", pane,
                          static_cast<int>(m_SubType));
        return false;
    }
    return true;
}

// Builds a node path below the pane's content root, with "Root" standing in when none is set:
// "FacebookOverlay.ConnectBtn" becomes "Root.FacebookOverlay.ConnectBtn".
Qe::String cLBPane::ContentPath(const char* child) const
{
    Qe::String path;
    path.format("%n.%n", m_ContentRoot.length() > 0 ? Qe::PureString(m_ContentRoot) : Qe::PureString("Root"),
                Qe::PureString(child));
    return path;
}

// ---- life cycle ------------------------------------------------------------------------------------

void cLBPane::OnInitialize(Qe::LoadRepository& repository)
{
    // Has to be noted now, while m_Leaderboard still holds the configured value. Later SetViewID
    // writes the selected table's board into the same field, and Reset clears it to -1 only for
    // panes that are not fixed.
    if (!IsLocal()) m_FixedLeaderboard = m_Leaderboard != -1;
    // Created before the return for a missing screen, because ProcessPane and Reset use m_Data
    // without a null check.
    m_Data = Qe::SharedPointer<LBPaneData>(
        new LBPaneData(m_RowClass, m_Leaderboard == FriendsLBInfoHolder::SuperScoreBoard));
    cInfoPane::OnInitialize(repository);
    if (!m_Screen) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    GUI::cGUIComponentGroup& group = m_Screen->GetComponentGroup();
    const Qe::String connect = ContentPath("FacebookOverlay.ConnectBtn");
    if (cInfoPaneLayer::MovieHasNode(movie, Qe::PureString(connect)))
        new cMenuButtonComponent(&group, movie, Qe::PureString(connect), ConnectId, -1.0f, nullptr, false);
    const Qe::PureString root = m_ContentRoot.length() > 0 ? Qe::PureString(m_ContentRoot) : Qe::PureString("Root");
    cGUIListBox::sDescriptor descriptor;
    descriptor.activateButton = 0;
    descriptor.prevButton = 7;
    descriptor.nextButton = 4;
    descriptor.wrap = true;
    descriptor.scrollRows = m_Scrollable;
    descriptor.selectionOnlyWhenFocused = true;
    descriptor.noSelection = true;
    descriptor.topEdge = 0.8f;
    descriptor.bottomEdge = -1.0f;
    m_ListBox = new cGUIListBox(&group, descriptor, m_Data, movie, root, ListId);
    if (m_Layer) ResultInitListSelector(*m_ListBox, m_Layer->GetTouchArea(), 0.7f);
    m_Screen->AutoRegisterTouchableComponents(true);
}

void cLBPane::SetupNodes()
{
    cInfoPane::SetupNodes();
    // Cleared before the early returns, so that a missing movie or content root leaves no nodes of
    // an earlier movie behind.
    m_OfflineText.Invalidate();
    m_FacebookOverlay.Invalidate();
    if (!m_Screen || !m_Screen->GetMovie()) return;
    const Qe::String root = ContentPath("");
    cGUIQEMovieNodeOwner content;
    const Qe::PureString rootPath = m_ContentRoot.length() > 0 ? Qe::PureString(m_ContentRoot) : Qe::PureString("Root");
    content.Set(m_Screen->GetMovie(), rootPath);
    if (!content.IsValid()) return;
    m_OfflineText.Set(m_Screen->GetMovie(), content.FindNodeByName(Qe::PureString("OfflineText")));
    m_FacebookOverlay.Set(m_Screen->GetMovie(), content.FindNodeByName(Qe::PureString("FacebookOverlay")));
}

// May run more than once: the nodes and the state start afresh each time, while m_Registered keeps
// the handlers from being registered twice.
void cLBPane::OnPostInitialize()
{
    SetupNodes();
    m_PaneState = PaneNew;
    m_ShownID = -1;
    m_OnlineState = OnlineStart;
    m_FriendsShown = false;
    m_TakenStamp = 0;
    if (m_Registered) return;
    m_Registered = true;
    if (IsLocal()) {
        cUserProfileHandler::Get()->GetProfileChangedEvent().Register<cLBPane, &cLBPane::OnUserProfileChanged>(this);
        cPinballSingleGameEndEvent::s_ClassRTI.m_Event.Register<cLBPane, &cLBPane::OnSingleGameEnd>(this);
        cPinballLocalHSGameEndEvent::s_ClassRTI.m_Event.Register<cLBPane, &cLBPane::OnHotSeatGameEnd>(this);
    } else {
        FriendsLBInfoHolder::Get()->nodeUpdatedEvent.Register<cLBPane, &cLBPane::OnFLBNodeChanged>(this);
        net.userEvent.Register<cLBPane, &cLBPane::OnNetEvent>(this);
        net.networkEvent.Register<cLBPane, &cLBPane::OnNetEvent>(this);
    }
}

// ---- per frame -------------------------------------------------------------------------------------

void cLBPane::ProcessPane(bool online, int contextId, int catalogueIndex)
{
    // A pane bound to one table ignores the selection in the menus. The index must be looked up
    // along with the id, otherwise the two would describe different tables.
    if (m_TableID != -1) {
        contextId = m_TableID;
        catalogueIndex = gTableInfoHolder.FindTableInfoByContextID(m_TableID);
    }
    if (IsLocal()) {
        if (catalogueIndex == -1) {
            // No table selected: no list and no note to give, so the pane
            // leaves the pages rather than show an empty box.
            if (m_DataValid) {
                m_Data->Clear();
                if (m_ListBox) m_ListBox->SetLBData(m_Data);
            }
            m_ShownID = contextId;
            m_DataValid = false;
            return;
        }
        // Rows are built once per table. Scores that change while the table stays selected come in
        // through the event handlers and Activate, which rebuild without this test.
        if (contextId == m_ShownID) return;
        m_ShownID = contextId;
        SetHeaderText();
        cInfoPane::SetTableIcon(m_ShownID);
        m_Data->CreateLocalHighscoreEntries(m_ShownID);
        if (m_ListBox) m_ListBox->SetLBData(m_Data);
        // Without high scores it says so ("LBNOTRANKEDYET").
        m_DataValid = true;
        SetLocalHSInfoText();
        return;
    }
    if (!online) {
        // Clearing and writing the note happen only on the change to offline. The state is set
        // before SetInfoText because the note is chosen from it.
        if (m_OnlineState != OnlineOffline) {
            m_Data->Clear();
            m_OnlineState = OnlineOffline;
            SetInfoText();
        }
        m_OnlineState = OnlineOffline;
    }
    if (!m_FixedLeaderboard && catalogueIndex == -1) {
        // No table selected: no board to ask for and no note that fits, so
        // the pane leaves the pages until a table is selected.
        Reset();
        // Must follow Reset, which sets m_DataValid to true.
        m_DataValid = false;
        return;
    }
    // For a table-dependent board SetViewID resets the state to OnlineStart, so the switch below
    // can ask for the new board in the same call. A fixed board keeps its state and rows when the
    // table changes; only the id, the header and possibly the icon follow.
    if (contextId != m_ShownID) {
        if (catalogueIndex != -1) m_ShownID = contextId;
        if (!m_FixedLeaderboard && online) SetViewID(contextId, catalogueIndex);
        SetHeaderText();
        // An icon configured by name takes precedence over the table's own; Activated sets it.
        if (m_IconLength == 0) cInfoPane::SetTableIcon(m_ShownID);
    }
    switch (m_OnlineState) {
    case OnlineStart:
        // Without a board there is nothing to ask for, and the state stays here until SetViewID
        // finds one. An "Optimized" pane also puts off the request until it is active.
        if (m_Leaderboard == -1 || (m_Optimized && !m_Active)) return;
        m_DataValid = true;
        m_Loading = true;
        m_Data->StartLoading(true);
        m_OnlineState = OnlineFriends;
        SetInfoText();
        m_Node = FriendsLBInfoHolder::Get()->GetLBData(m_Leaderboard, m_DataTimeOut);
        [[fallthrough]];
    case OnlineFriends: {
        if (m_Node.IsNull() || !m_Node->HasData()) return;
        // Remembers which update the rows come from; OnlineShown compares the node's time with it
        // to notice newer data.
        m_TakenStamp = m_Node->m_LastUpdate;
        const FriendsLBInfoHolder::FriendLBData& data = *m_Node->m_Data;
        const int minimum = m_UseOnlyFriendsScore ? 1 : 2;
        // The count is tested first, and since the minimum is at least 1, GetEntry(0) is never
        // read from an empty list. With a single entry scoring 500, a friends-only pane shows it,
        // while another pane needs two entries and moves on to the top scores. A first score of 0
        // counts as no data for both.
        if (data.GetCount() < minimum || data.GetEntry(0).score < 1) {
            if (!m_UseOnlyFriendsScore) {
                m_OnlineState = OnlineTopScores;
                return;
            }
            // A friends-only pane has no fallback: it stays in the pages with an empty list.
            // m_Loading is false and the rows are cleared before SetInfoText, so the note says
            // that the table is not ranked yet.
            m_FriendsShown = true;
            m_DataValid = true;
            m_Loading = false;
            m_Data->Clear();
            SetHeaderText();
            m_OnlineState = OnlineShown;
            SetInfoText();
            return;
        }
        ShowFriends(true);
        m_OnlineState = OnlineTaken;
        SetInfoText();
        return;
    }
    case OnlineTopScores:
        m_Request = cGetHighScoresProcess::Create(m_Leaderboard, 1, 10);
        m_OnlineState = OnlineTopScoresWait;
        return;
    case OnlineTopScoresWait:
        // A request that could not be created is null; it must not be waited for, and is handled
        // below like one that failed.
        if (!m_Request.IsNull() && m_Request->GetState() != PlatformLib::eProcessState::Finished) return;
        m_Loading = false;
        if (m_Request.IsNull() || m_Request->HasError() || m_Request->GetResult().IsNull())
            m_Data->StopLoading();
        else
            m_Data->CreateEntries(m_Request->GetResult().Get());
        // With no rows the pane keeps its header, and since m_Loading is already false SetInfoText
        // writes the "not ranked yet" note instead of a blank.
        if (m_Data->GetEntries().count > 0) {
            m_FriendsShown = false;
            m_DataValid = true;
            SetHeaderText();
        }
        m_Request = PlatformLib::RCOReference<cGetHighScoresProcess>();
        m_OnlineState = OnlineTaken;
        SetInfoText();
        return;
    case OnlineOffline:
        // Reset sets m_ShownID to -1, so the next call sees a changed table and looks up its board
        // again through SetViewID; a fixed board simply starts over from OnlineStart.
        if (online) Reset();
        return;
    case OnlineTaken:
        m_Loading = false;
        m_OnlineState = OnlineShown;
        return;
    case OnlineShown:
        m_Loading = false;
        if (m_Node.IsNull()) return;
        // Newer data in the node sends the pane back through OnlineFriends, which also repeats the
        // choice between friends and top scores. Otherwise an active pane asks the holder again,
        // passing m_DataTimeOut; an inactive one leaves its node alone.
        if (m_Node->m_LastUpdate > m_TakenStamp) m_OnlineState = OnlineFriends;
        else if (m_Active) m_Node = FriendsLBInfoHolder::Get()->GetLBData(m_Node->m_ID, m_DataTimeOut);
        return;
    case OnlineComingSoon:
        return;
    default:
        Qe::fatal("results: the leaderboard pane is in an unknown online state");
    }
}

void cLBPane::ShowFriends(bool select)
{
    m_Data->CreateEntries(m_Node->m_Data.Get());
    m_DataValid = true;
    m_Loading = false;
    // Set before SetHeaderText, which adds the friends suffix according to this flag.
    m_FriendsShown = true;
    SetHeaderText();
    if (select && m_Active) SelectOwnEntry();
}

void cLBPane::SelectOwnEntry()
{
    if (!m_ListBox) return;
    // A negative index means the player has no row, and the selection stays where it was.
    const int own = m_Data->GetOwnIndex();
    if (own >= 0) m_ListBox->SetSelection(own);
}

// Switches a table-dependent pane to another table. Reset comes first because it clears the id,
// the board and the state that are filled in here; called later it would wipe them.
void cLBPane::SetViewID(int contextId, int catalogueIndex)
{
    Reset();
    if (catalogueIndex == -1) return;
    m_ShownID = contextId;
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetTableInfo(catalogueIndex);
    if (entry.get()) {
        // The catalogue keeps no weekly boards: a weekly pane stays without
        // one and says the table is not ranked yet.
        if (m_SubType == 0) m_Leaderboard = entry->m_AllTimeLBID;
        else if (m_SubType == 2) m_Leaderboard = entry->m_MultiLBID;
        // OnlineComingSoon asks for nothing and stays until another table is selected or the pane
        // goes offline.
        if (entry->GetState() < 3) m_OnlineState = OnlineComingSoon;
    }
    SetInfoText();
    cLeaderboardFilterChangedEvent(m_ShownID, m_Screen ? m_Screen->GetName() : Qe::String()).Trigger();
}

void cLBPane::Reset()
{
    m_OnlineState = OnlineStart;
    m_ShownID = -1;
    // A fixed board survives, since nothing would look it up again.
    if (!m_FixedLeaderboard) m_Leaderboard = -1;
    m_Node = PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode>();
    m_Request = PlatformLib::RCOReference<cGetHighScoresProcess>();
    m_DataValid = true;
    m_Loading = false;
    m_FriendsShown = false;
    SetHeaderText();
    m_Data->Clear();
    if (m_Active) WriteInfoText(Qe::PureUcs2());
}

// Builds the text in the m_Header buffer even for an inactive pane, so GetHeaderText has it ready.
// For a key whose text is "Scores", shown friends give "Scores (...)" with the text of LBFRIENDS
// in the brackets. Without a key the length stays 0.
void cLBPane::SetHeaderText()
{
    m_HeaderLength = 0;
    if (m_HeaderKey.length() > 0) {
        Qe::StaticUcs2 header(m_Header, MaxHeader);
        if (m_FriendsShown && !IsLocal())
            header.format(Qe::PureString("%n (%n)"), WOBMenuText(m_HeaderKey), WOBMenuText(Qe::PureString("LBFRIENDS")));
        else
            header.format(Qe::PureString("%n"), WOBMenuText(m_HeaderKey));
        m_HeaderLength = header.length();
    }
    if (!m_Active) return;
    // A label of the pane's own is preferred. The layer's header is shared by the panes, so only
    // the focused one may write it; otherwise a neighbour that is active during a slide would
    // replace the text.
    if (m_HeaderLabel) cInfoPane::SetHeaderText(GetHeaderText());
    else if (m_Layer && m_Layer->GetFocusedPane() == m_Screen) m_Layer->SetHeaderText(GetHeaderText(), true);
}

// ---- info text -------------------------------------------------------------------------------------

void cLBPane::WriteInfoText(const Qe::PureUcs2& text)
{
    // Kept even when the movie has no text node to show it.
    m_InfoText = ResultCopy(text);
    if (m_OfflineText.AsText()) m_OfflineText.SetScaleText(text, -1.0f, kInfoTextMinSize);
}

// The order of the tests is the order of precedence: coming soon, then offline, then blank while
// loading or with rows, and last "not ranked yet". Callers must therefore update m_OnlineState,
// m_Loading and m_Data before calling.
void cLBPane::SetInfoText()
{
    if (!m_Active) return;
    if (m_OnlineState == OnlineComingSoon) {
        WriteInfoText(WOBMenuText(Qe::PureString("COMING_SOON_MESSAGE")));
    } else if (m_OnlineState == OnlineOffline) {
        // Offline here covers two cases: with an internet connection the player is asked to sign
        // in, without one the offline text is shown.
        const Qe::String& key = net.IsInternet() ? m_SignInKey : m_OfflineKey;
        WriteInfoText(key.length() > 0 ? WOBMenuText(key) : Qe::PureUcs2());
    } else if (m_Loading || m_Data->GetEntries().count > 0) {
        WriteInfoText(Qe::PureUcs2());
    } else {
        WriteInfoText(WOBMenuText(Qe::PureString("LBNOTRANKEDYET")));
    }
}

void cLBPane::SetLocalHSInfoText()
{
    if (!m_Active) return;
    WriteInfoText(m_Data->GetEntries().count > 0 ? Qe::PureUcs2() : WOBMenuText(Qe::PureString("LBNOTRANKEDYET")));
}

// ---- activation ------------------------------------------------------------------------------------

void cLBPane::Activate(int mode)
{
    ActivatePane(static_cast<unsigned>(mode));
    if (m_ListBox && m_Screen) m_Screen->GetNavigationLayout().SetFocused(m_ListBox->GetNavNode());
    // Friends' scores may have aged while the pane was away, so the node is asked for again. If it
    // has data, OnlineFriends makes the next ProcessPane rebuild the rows. Until then the player's
    // row is selected, or the first row when there is none: an own index of -1 becomes 0.
    if (m_OnlineState == OnlineShown && m_Leaderboard != -1 && m_FriendsShown) {
        m_Node = FriendsLBInfoHolder::Get()->GetLBData(m_Leaderboard, m_DataTimeOut);
        if (m_Node->HasData()) m_OnlineState = OnlineFriends;
        if (m_ListBox) m_ListBox->SetSelection(std::max(m_Data->GetOwnIndex(), 0));
    }
    // Notes are skipped while a pane is inactive, so the current one is written here. Local rows
    // are rebuilt even though the table may be unchanged.
    if (IsLocal()) {
        RebuildLocal();
        SetLocalHSInfoText();
    } else {
        SetInfoText();
    }
}

void cLBPane::RebuildLocal()
{
    m_Data->CreateLocalHighscoreEntries(m_ShownID);
    if (m_ListBox) m_ListBox->SetLBData(m_Data);
}

void cLBPane::Activated()
{
    if (m_ListBox) SetScrollbarTarget(m_ListBox->GetScrollBarTarget());
    SetHeaderText();
    // If no preloaded texture has the name, or it is not a PlaneTexture, null is handed on to the
    // pane and the layer.
    if (m_IconLength > 0) {
        Qe::PlaneTexture* texture = nullptr;
        if (cGraphicsLib* lib = &GUI::gGUI.GetGraphicsLib()) {
            Qe::String name;
            name.format("%n%n", Qe::PureString(lib->GetGraphicsPath()), GetIcon());
            if (cGUIQETexture* preloaded = lib->GetPreloadedTextureByName(name))
                texture = dynamic_cast<Qe::PlaneTexture*>(preloaded->GetTexture());
        }
        cInfoPane::SetTableIcon(texture);
        if (m_Layer) m_Layer->SetTableIcon(texture);
    } else if (m_TableID != -1 && m_Layer) {
        // The pane's table can differ from the one selected in the menus, so the layer is given
        // this table's icon.
        const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(m_TableID);
        m_Layer->SetTableIcon(entry.get() ? dynamic_cast<Qe::PlaneTexture*>(entry->GetIconTexture(false)) : nullptr);
    }
    // Only slides made by the player are reported, and the same pane not twice in a row. If the
    // player slides to pane A, the layer pages on to B by itself and the player slides back, A is
    // still the last reported name and no second event is sent.
    if (m_Layer && m_Screen && m_Layer->IsUserScroll() && m_Screen->GetName() != m_Layer->GetLastReportedLBPane()) {
        m_Layer->SetLastReportedLBPane(m_Screen->GetName());
        cLeaderboardFilterChangedEvent(m_ShownID, m_Screen->GetName()).Trigger();
    }
}

// Hands the content clip area to the rows, the note and the overlay before drawing, so that they
// are bounded by the box while panes slide.
void cLBPane::OnPreRender()
{
    const cGUIQEMovieNodeOwner& clip = GetContentClipArea();
    if (!clip.IsValid()) return;
    for (int i = 0; i < m_Data->GetRowCount(); ++i) m_Data->GetRow(i)->UpdateClipArea(clip);
    if (m_OfflineText.IsValid()) m_OfflineText.SetWorldBorder(clip, 0);
    if (m_FacebookOverlay.IsValid()) m_FacebookOverlay.SetWorldBorder(clip, 0);
}

// ---- events ----------------------------------------------------------------------------------------

void cLBPane::OnFLBNodeChanged(int nodeIndex)
{
    // Only OnlineShown has to be sent back; the earlier states have yet to read the node or are
    // finishing with it. The index belongs to the holder's list, so it is checked against the
    // count and the nodes are matched by board id.
    if (!m_Active || m_Node.IsNull() || m_OnlineState != OnlineShown || nodeIndex < 0) return;
    FriendsLBInfoHolder* holder = FriendsLBInfoHolder::Get();
    if (nodeIndex >= holder->GetNodeCount()) return;
    if (holder->GetNode(nodeIndex)->m_ID == m_Node->m_ID) m_OnlineState = OnlineFriends;
}

void cLBPane::OnNetEvent(int)
{
    // ProcessPane writes the offline note only when the state changes. The connection can come or
    // go while the pane stays offline, and the choice between the sign-in and the offline text has
    // to follow it.
    if (m_Active && m_OnlineState == OnlineOffline) SetInfoText();
}

void cLBPane::OnUserProfileChanged()
{
    RebuildLocal();
    m_DataValid = m_Data->GetEntries().count > 0;
}

void cLBPane::OnSingleGameEnd(cObjectPtr event)
{
    auto* end = static_cast<cPinballTableEventBase*>(event.m_Object);
    // Games on other tables do not affect the rows shown. For the shown table the rebuild is
    // needed because ProcessPane returns early while the id is unchanged. The cast requires that
    // events registered with this handler derive from cPinballTableEventBase.
    if (end && end->GetContextID() == m_ShownID) OnUserProfileChanged();
}

void cLBPane::OnHotSeatGameEnd(cObjectPtr event)
{
    OnSingleGameEnd(event);
}
