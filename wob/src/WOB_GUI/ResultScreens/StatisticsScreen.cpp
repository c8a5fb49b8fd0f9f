/*
 * Paints the running table's audit counters into a movie's list and lets the player switch the
 * filter or clear the counters. The screen owns the filter and copies it to the row data; it then
 * raises the data's change count, so that the list asks SetupRow for names and values again. The
 * pointer to the table's logic is borrowed, so it is fetched anew at each activation and before
 * clearing. OnInitialize builds the list and the optional buttons and links them, StartActivation
 * registers the keys and the profile hook, and Deactivate takes both out again.
 */
#include "WOB_GUI/ResultScreens/StatisticsScreen.h"

#include "Catalogue/TableInfoHolder.h"
#include "qe/Texture.h"
#include "GUI/Components/GUIScrollBar.h"
#include "GUI/GUINavigationLayout.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreen.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/Components/Choosers.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/ResultScreens/ResultScreenHelpers.h"
#include "WOB_GUI/ResultScreens/ResultsLog.h"
#include "qe/Animation.h"
#include "qe/Print.h"
#include "shell/ShellHooks.h"
#include "table/GameFlowObject_Table.h"
#include "table/TableGuiHooks.h"

#include <cstdio>

tClassRTI<cStatisticsScreen> cStatisticsScreen::s_ClassRTI("cStatisticsScreen", [](tChildRTIClass& rti) {
    rti.AddParent<cDelayedActivationScreen>();
    rti.AddProperty(
        new tComplexRTIProperty<void*, Qe::String>("ScrollBar", RTI_OFFSET(cStatisticsScreen, m_ScrollBarClass)));
});

namespace {

// The running table's first logic; null without a running table.
LogicTable* StatRunningLogic()
{
    GameFlowObject_Table* table = GameFlowObject_Table::instance();
    return table ? table->logicTable(0) : nullptr;
}

// The copy is kept even when the movie has no such text node, so the getters still report what
// would be shown.
void StatSetText(cGUIQEMovieNodeOwner& node, std::u16string& kept, const Qe::PureUcs2& text)
{
    kept = ResultCopy(text);
    if (node.AsText()) node.SetScaleText(text, -1.0f, 10.0f);
}

} // namespace

// ---- the rows ---------------------------------------------------------------------------------

int cStatisticsData::GetDataSize() const
{
    return m_Logic ? m_Logic->GetStatsNum() : 0;
}

// Drops the old focus before gathering the rows; OnMovieChanged alone keeps it, within the new row
// count.
int cStatisticsData::Initialize(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch, cGUIQEMovieNodeOwner& node)
{
    m_FocusedRow = -1;
    return OnMovieChanged(rows, touch, node);
}

// Rebuilds every handle from the node's movie, since the old ones point into the previous one, and
// returns the number of rows found.
int cStatisticsData::OnMovieChanged(GUI::cGUIComponentGroup&, GUI::cGUITouchHandler&, cGUIQEMovieNodeOwner& node)
{
    m_ClipArea.Set(node.GetMovie(), Qe::PureString("Root.Leaderboard.ClipArea"));
    m_Rows.removeAll();
    // The first missing number ends the search: with Row1, Row2 and Row4 only two rows are used.
    // An invalid node gives none.
    for (int n = 1; node.IsValid(); ++n) {
        char name[16];
        // "Row", at most ten digits and the terminator need 14 characters, so 16 are enough.
        std::snprintf(name, sizeof name, "Row%d", n);
        cGUIQEMovieNode* rowNode = node.FindNodeByName(Qe::PureString(name));
        if (!rowNode) break;
        cGUIQEMovieNodeOwner owner;
        owner.Set(node.GetMovie(), rowNode);
        sRow& row = m_Rows.add();
        auto below = [&](cGUIQEMovieNodeOwner& handle, const char* child) {
            // A child the movie lacks is not reported here; whoever uses a handle tests it first.
            handle.Set(node.GetMovie(), owner.FindNodeByName(Qe::PureString(child)));
        };
        below(row.backgroundOn, "BackgroundOn");
        below(row.backgroundOff, "BackgroundOff");
        below(row.name, "Name");
        below(row.value, "Value");
    }
    // A focus on row 7 with five rows left becomes row 4; with no rows left it becomes -1, the
    // value for no focus.
    if (m_FocusedRow >= m_Rows.count) m_FocusedRow = m_Rows.count - 1;
    return m_Rows.count;
}

// Sets colour and background together, so that a row never shows a selected text on an unselected
// background.
void cStatisticsData::SetLook(sRow& row, bool selected)
{
    row.selected = selected;
    for (cGUIQEMovieNodeOwner* text : {&row.name, &row.value}) {
        if (!text->AsText()) continue;
        if (selected)
            text->AnimateSelectionColor(1.0f, true);
        else
            text->SetDefaultTextColor(true);
    }
    cGUIQEMovieNodeOwner& shown = selected ? row.backgroundOn : row.backgroundOff;
    cGUIQEMovieNodeOwner& hidden = selected ? row.backgroundOff : row.backgroundOn;
    if (shown.IsValid()) shown.Show();
    if (hidden.IsValid()) hidden.Hide();
}

void cStatisticsData::SetupRow(GUI::cGUIComponentGroup&, int row, int item, bool selected)
{
    if (row < 0 || row >= m_Rows.count) return;
    sRow& painted = m_Rows[row];
    // Rows beyond the data are blanked, or they would keep old texts: three statistics on five
    // rows leave rows 3 and 4 empty.
    if (item < 0 || item >= GetDataSize()) {
        StatSetText(painted.name, painted.nameText, Qe::PureUcs2());
        StatSetText(painted.value, painted.valueText, Qe::PureUcs2());
    } else {
        // m_Logic cannot be null here, because GetDataSize is then 0 and the branch above was
        // taken. The value is read with the filter of this moment, so a filter change shows only
        // once the row is painted again.
        const Qe::Ucs2 name = m_Logic->GetStatName(item);
        const Qe::Ucs2 value = m_Logic->GetStatValue(item, m_Filter);
        StatSetText(painted.name, painted.nameText, name);
        StatSetText(painted.value, painted.valueText, value);
    }
    if (selected) m_FocusedRow = row;
    SetLook(painted, selected);
}

// The old row is reset before the new one is lit, so focusing the same row again leaves it lit.
// Row -1, as OnFocusLost passes, only resets the old one.
void cStatisticsData::SetFocused(GUI::cGUIComponentGroup&, int row, int)
{
    if (m_FocusedRow >= 0 && m_FocusedRow < m_Rows.count) SetLook(m_Rows[m_FocusedRow], false);
    if (row >= 0 && row < m_Rows.count) SetLook(m_Rows[row], true);
    m_FocusedRow = row;
}

// Limits the names and values to the clip area, so that scrolling rows do not draw their texts
// outside it. Without a clip area nothing is limited.
void cStatisticsData::UpdateClipArea()
{
    if (!m_ClipArea.IsValid()) return;
    for (sRow& row : m_Rows)
        for (cGUIQEMovieNodeOwner* text : {&row.name, &row.value})
            if (text->AsText()) text->SetWorldBorder(m_ClipArea, 0);
}

// ---- the screen ---------------------------------------------------------------------------------

cStatisticsScreen::cStatisticsScreen() : m_Data(new cStatisticsData())
{
    m_UseAutoNav = false;
    m_ListKeys.SetPriority(-1);
}

cStatisticsScreen::~cStatisticsScreen()
{
    // Needed when the screen is destroyed without a Deactivate: the delegate holds this object and
    // must not outlive it.
    if (m_ProfileHooked)
        shellHooks.onProfileLoaded.remove(
            Qe::Delegate<void()>::create<cStatisticsScreen, &cStatisticsScreen::OnProfileLoaded>(this));
    m_IconTexture.Destroy();
}

bool cStatisticsScreen::NodeExists(const char* path) const
{
    return ResultNodeExists(m_Screen, path);
}

void cStatisticsScreen::OnInitialize(Qe::LoadRepository&)
{
    // Leaving here keeps m_List and the button nodes null, which is why later methods test them.
    if (!m_Screen || !m_ComponentGroup) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    // Must come before the list is built, as ResultInitListSelector below uses the touch scroll
    // area found here.
    SetupNodes();
    cGUIListBox::sDescriptor descriptor;
    descriptor.activateButton = 0;
    // OnKeyEvent sends these two codes for the up and down arrows; change them together.
    descriptor.prevButton = 30;
    descriptor.nextButton = 31;
    descriptor.wrap = true;
    descriptor.scrollRows = true;
    descriptor.selectionOnlyWhenFocused = true;
    descriptor.noSelection = false;
    descriptor.topEdge = 0.8f;
    descriptor.bottomEdge = -1.0f;
    descriptor.rows = 0;
    m_List = new cGUIListBox(m_ComponentGroup, descriptor, m_Data, movie, Qe::PureString("Root.Leaderboard.ListBox"),
                             ListId);
    ResultInitListSelector(*m_List, m_TouchScrollArea, 0.25f);
    if (GUI::cGUIComponent* component = CreateNamedComponent(m_ScrollBarClass, "Root.Leaderboard.ScrollBar", ScrollBarId)) {
        // The class comes from the configuration, so the component is converted through its
        // run-time class and the result is tested before use.
        m_ScrollBar = cObjectPtr(component, component->GetClass()).Get<cGUIScrollBar>();
        if (m_ScrollBar) {
            m_ScrollBar->SetPlayAnimOnDeactivate(false);
            m_ScrollBar->SetTarget(m_List->GetScrollBarTarget());
        }
    }
    if (NodeExists("Root.Leaderboard.FilterBtn"))
        m_FilterNode = (new cMenuButtonComponent(m_ComponentGroup, movie, Qe::PureString("Root.Leaderboard.FilterBtn"),
                                                 FilterButtonId, -1.0f))
                           ->GetNavNode();
    if (NodeExists("Root.Leaderboard.FilterChooser")) {
        cGUIChooserBase::sDescriptor chooser;
        chooser.nextButton = 0;
        chooser.prevButton = 3;
        m_Chooser = new cGUIChooser(m_ComponentGroup, movie, Qe::PureString("Root.Leaderboard.FilterChooser"), chooser,
                                    FilterChooserId, -1.0f);
        // Each option carries its filter value as data. Both directions go by that data, so the
        // order of the options is free.
        m_Chooser->AddOption(Qe::PureString("STATISTICS_ALL_TIME"), FilterAllTime);
        m_Chooser->AddOption(Qe::PureString("STATISTICS_LAST_RESET"), FilterSinceReset);
    }
    if (NodeExists("Root.Leaderboard.ResetBtn"))
        m_ResetNode = (new cMenuButtonComponent(m_ComponentGroup, movie, Qe::PureString("Root.Leaderboard.ResetBtn"),
                                                ResetButtonId, -1.0f))
                          ->GetNavNode();
    if (m_NavigationLayout) {
        GUI::cGUINavigationNode* list = m_List->GetNavNode();
        // Down from the list leads to the filter button, or to the reset button if the movie has
        // no filter button.
        GUI::cGUINavigationNode* first = m_FilterNode ? m_FilterNode : m_ResetNode;
        if (first) m_NavigationLayout->SetVLink(list, first);
        if (m_FilterNode && m_ResetNode) {
            m_NavigationLayout->SetHLink(m_FilterNode, m_ResetNode);
            // Only the filter button was linked to the list above, so the reset button gets its
            // own path for going back up.
            m_NavigationLayout->SetVPath(list, m_ResetNode, nullptr);
        }
        m_NavigationLayout->SetFocused(list);
    }
    m_Screen->AutoRegisterTouchableComponents(true);
}

void cStatisticsScreen::SetupNodes()
{
    if (!m_Screen) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    m_TouchScrollArea.Set(movie, Qe::PureString("Root.Leaderboard.TouchScrollArea"));
    m_TableIcon.Set(movie, Qe::PureString("Root.Leaderboard.TableIcon"));
    m_RootAnim.Set(movie, Qe::PureString("Root.Anim"));
    m_FilterText.Set(movie, Qe::PureString("Root.Leaderboard.FilterText"));
}

void cStatisticsScreen::OnPostInitialize()
{
    m_ListKeys.SetPriority(20);
    cDelayedActivationScreen::OnPostInitialize();
    m_Filter = FilterAllTime;
    m_Data->SetFilter(m_Filter);
    m_Data->SetLogic(StatRunningLogic());
    m_Data->Touch();
    SetupNodes();
}

// A different table may be running than at the last activation, so the logic and the table's index
// are looked up again and the list repaints.
void cStatisticsScreen::Activate(int arg)
{
    cDelayedActivationScreen::Activate(arg);
    m_TableID = GetPlayTableID();
    m_TableIndex = gTableInfoHolder.FindTableInfoByContextID(m_TableID);
    m_Data->SetLogic(StatRunningLogic());
    m_Data->Touch();
}

void cStatisticsScreen::ShowTableIcon()
{
    if (!m_TableIcon.AsPlane()) return;
    // An unknown table has an index below zero and passes an empty description instead of reading
    // the holder out of range.
    ResultShowTableIcon(m_TableIcon, m_IconTexture,
                        m_TableIndex >= 0 ? gTableInfoHolder.GetTableInfo(m_TableIndex) : Qe::SharedPointer<cTableInfoBase>());
}

void cStatisticsScreen::StartActivation()
{
    // Removed before being added, so that a second start without a Deactivate between does not
    // pile up registrations.
    RemoveKeyboardEventHandler(&m_ListKeys);
    AddKeyboardEventHandler(&m_ListKeys, false);
    AddKeyboardEventHandler(&m_ListKeys, true);
    ActivateButtonLayer();
    ShowTableIcon();
    // The filter survives from the last visit; this brings the caption and the chooser in line
    // with it.
    OnFilterChanged(false);
    m_Data->OnActivate();
    m_Data->SetFilter(m_Filter);
    ResultPlayClip(m_RootAnim, 0);
    if (m_NavigationLayout && m_List) m_NavigationLayout->SetFocused(m_List->GetNavNode());
    // The flag keeps the hook to one registration, so the one removal in Deactivate or the
    // destructor is enough.
    if (!m_ProfileHooked) {
        shellHooks.onProfileLoaded.add(
            HookRank::Default, Qe::Delegate<void()>::create<cStatisticsScreen, &cStatisticsScreen::OnProfileLoaded>(this));
        m_ProfileHooked = true;
    }
}

// Answers true once the clip started by StartActivation has stopped playing.
bool cStatisticsScreen::OnActivate(float)
{
    return !ResultPlaying(m_RootAnim);
}

void cStatisticsScreen::Deactivate(int arg)
{
    ResultPlayClip(m_RootAnim, 1);
    RemoveKeyboardEventHandler(&m_ListKeys);
    cDelayedActivationScreen::Deactivate(arg);
    if (m_ProfileHooked) {
        shellHooks.onProfileLoaded.remove(
            Qe::Delegate<void()>::create<cStatisticsScreen, &cStatisticsScreen::OnProfileLoaded>(this));
        // Lets the next StartActivation hook again and keeps the destructor from removing the
        // delegate twice.
        m_ProfileHooked = false;
    }
}

bool cStatisticsScreen::OnDeactivate(float)
{
    return !ResultPlaying(m_RootAnim);
}

void cStatisticsScreen::OnPreRender()
{
    m_Data->UpdateClipArea();
}

void cStatisticsScreen::OnProfileLoaded()
{
    m_Data->SetFilter(m_Filter);
    OnFilterChanged(false);
}

// Every filter change ends here, after m_Filter has been set: the data gets the value, the list
// repaints and the caption follows.
void cStatisticsScreen::OnFilterChanged(bool fromChooser)
{
    m_Data->SetFilter(m_Filter);
    m_Data->Touch();
    if (m_FilterText.IsValid())
        StatSetText(m_FilterText, m_FilterCaption,
                    WOBMenuText(Qe::PureString(m_Filter == FilterAllTime ? "STATISTICS_ALL_TIME" : "STATISTICS_LAST_RESET")));
    // The chooser is moved only when the change came from elsewhere; otherwise it already shows
    // the new choice.
    if (!fromChooser && m_Chooser) m_Chooser->SetSelectedByData(m_Filter);
}

// Only asks; the counters are cleared in OnClearAudits_Yes. Cancel has an empty handler and
// changes nothing.
void cStatisticsScreen::OnClearAudits()
{
    PlatformLib::RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess(Qe::PureString("AUDITS_AREYOUSURE"), 4, 1, 0));
    box->AddFunction(Qe::PureString("CLEAR_AUDITS"), 0,
                     cGUIMsgBoxProcess::Handler::create<cStatisticsScreen, &cStatisticsScreen::OnClearAudits_Yes>(this),
                     0);
    box->AddFunction(Qe::PureString("MBCANCEL"), 1, cGUIMsgBoxProcess::Handler(), 0);
    // Holds a reference beyond this method, where the local one ends.
    m_ClearBox = box;
}

void cStatisticsScreen::OnClearAudits_Yes(cGUIMsgBoxProcess*)
{
    m_ClearBox = PlatformLib::RCOReference<cGUIMsgBoxProcess>();
    // Switches to the counters since the last clearing, so that the player sees the effect of the
    // reset at once.
    m_Filter = FilterSinceReset;
    // The table may have ended while the box was up: the logic is asked
    // again, and without one nothing is cleared.
    m_Data->SetLogic(StatRunningLogic());
    if (LogicTable* logic = m_Data->GetLogic()) logic->ResetBookings();
    m_Data->SetFilter(m_Filter);
    m_Data->Touch();
    OnFilterChanged(false);
}

void cStatisticsScreen::OnComponentEvent(int event, int id)
{
    if (event == 4 && id == FilterChooserId && m_Chooser) {
        const int selected = m_Chooser->GetSelected();
        // With nothing selected the index is negative and the filter falls to FilterSinceReset,
        // without reading an option.
        m_Filter = selected >= 0 && m_Chooser->GetOption(selected).data == FilterAllTime ? FilterAllTime : FilterSinceReset;
        OnFilterChanged(true);
    } else if (event == 0 && id == ResetButtonId) {
        OnClearAudits();
    } else if (event == 0 && id == FilterButtonId) {
        m_Filter = m_Filter == FilterAllTime ? FilterSinceReset : FilterAllTime;
        OnFilterChanged(false);
    }
}

bool cStatisticsScreen::OnButtonEvent(GUI::sButtonEventData& event)
{
    // Held repeats are left out, or keeping the button down would flip the filter back and forth.
    if (event.type == GUI::sButtonEventData::Held || event.button != 3) return false;
    m_Filter = m_Filter == FilterAllTime ? FilterSinceReset : FilterAllTime;
    WOBPlayMenuSound(gGUISFX.m_SettingsSwitch);
    OnFilterChanged(false);
    return true;
}

// Keys take one of two ways, by which handler has the focus: the base screen's handler translates
// them to pad buttons, while the list's handler moves through the list and the buttons linked to
// it.
bool cStatisticsScreen::OnKeyEvent(GUI::sButtonEventData& event)
{
    if (m_KeyboardHandler.IsFocused()) {
        // Indexed by the key's button: 1 is passed on as 5, while 4 maps to -1 and is returned as
        // not handled. The range test in the next line must come before the lookup.
        static constexpr int Buttons[6] = {6, 5, 7, 4, -1, 0};
        if (event.button < 0 || event.button > 5 || Buttons[event.button] < 0) return false;
        PassButton(Buttons[event.button]);
        return true;
    }
    if (!m_ListKeys.IsFocused()) return false;
    const bool arrow = event.button >= 4 && event.button <= 7;
    if (!ListFocused() && arrow) {
        // On a button: the arrows walk the links (up leads back to the list).
        if (m_NavigationLayout) m_NavigationLayout->OnButtonEvent(event);
        return true;
    }
    if (event.button == 4 || event.button == 7) {
        // Down on the last row goes on to the buttons: the list would wrap
        // to its top, and a single press would never reach them.
        const bool last = m_List && m_List->GetSelectedItem() >= m_List->GetDataSize() - 1;
        // With 12 statistics, item 11 is the last. An empty list compares against -1 and so also
        // counts as being at its end, which leaves the buttons within reach.
        if (event.button == 4 && last && m_NavigationLayout && m_List->GetNavNode()->GetDown()) {
            m_NavigationLayout->OnButtonEvent(event);
            return true;
        }
        GUI::sButtonEventData pad = event;
        pad.button = event.button == 4 ? 31 : 30;
        // The position before the press is compared with the one after it; a change in either
        // value means the list has moved.
        const int first = m_List ? m_List->GetFirst() : 0, cursor = m_List ? m_List->GetCursor() : 0;
        if (m_List) m_List->OnButtonEvent(pad);
        // Down where the list moves no further goes on to the buttons.
        const bool moved = m_List && (m_List->GetFirst() != first || m_List->GetCursor() != cursor);
        if (event.button == 4 && !moved && m_NavigationLayout && m_List && m_List->GetNavNode()->GetDown())
            m_NavigationLayout->OnButtonEvent(event);
        return true;
    }
    // Other keys, among them 5 and 6 while the list has the focus, are passed on and still
    // reported as not handled.
    PassButton(event.button);
    return false;
}

// Without a layout, a list or a focused node this is true too, so the arrows then take the list's
// way in OnKeyEvent.
bool cStatisticsScreen::ListFocused() const
{
    return !m_NavigationLayout || !m_List || !m_NavigationLayout->GetFocusedNode() ||
           m_NavigationLayout->GetFocusedNode() == m_List->GetNavNode();
}

void cStatisticsScreen::OnGainKeyboardFocus()
{
    if (!m_Screen || m_Screen->GetState() < 2) return;
    if (m_ListKeys.IsFocused()) {
        if (m_NavigationLayout && m_List) m_NavigationLayout->SetFocused(m_List->GetNavNode());
        return;
    }
    if (m_KeyboardHandler.IsFocused()) {
        // With automatic navigation on, the base handler's focus goes to the back button, and to
        // the home button only if there is no back button.
        if (m_UseAutoNav && m_NavigationLayout) {
            if (m_UseBackButton)
                m_NavigationLayout->SetFocused(&m_BackNode);
            else if (m_UseHomeButton)
                m_NavigationLayout->SetFocused(&m_HomeNode);
        }
        return;
    }
    // Neither handler has the focus, so no node keeps it; ListFocused then answers true.
    if (m_NavigationLayout) m_NavigationLayout->SetFocused(nullptr);
}

void cStatisticsScreen::TriggerActivationEvent()
{
    // Without a screen the event still goes out, with an empty name.
    cPinballOnEnterScreenWithTableNameEvent event(m_Screen ? m_Screen->GetName() : Qe::PureString());
    event.Trigger();
}
