/*
 * Implements the pause menus and a screen that cycles loading tips. The fixed pause screen creates
 * its own button column and navigation links, while the scripted one adds just the shortcut row
 * and leaves the menu to cMenuScreen. Both send back, home, restart, sign-in and rule sheet
 * requests through the same local templates and cPauseScreenActions, so a change there affects
 * both. Their m_Leaving flag swallows input after a home request until the next update or
 * activation. The tip screen shuffles its keys on activation and then advances by counting
 * updates.
 */
#include "WOB_GUI/Screens/PSP2/PauseScreens.h"

#include "Events/Metrics/MetricStat.h"
#include "Events/Metrics/MetricSystem.h"
#include "Events/TableEvents.h"
#include "GUI/Components/GUIAreaLayoutComponent.h"
#include "GUI/Components/TextComponents.h"
#include "GUI/GUI.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreenCollection.h"
#include "GUI/Layout/GUILayout.h"
#include "GUI/RenderableTextObject.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/Screens/PSP2/BookScreen.h"
#include "WOB_GUI/Screens/PSP2/LoadingScreen.h"
#include "qe/Random.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "shell/Net.h"
#include "shell/StringTable.h"
#include "table/GameFlowObject_Table.h"

tClassRTI<cPauseScreen> cPauseScreen::s_ClassRTI("cPauseScreen", [](tChildRTIClass& rti) {
    using S = cPauseScreen;
    rti.AddParent<cDelayedActivationScreen>();
    // Read once, when OnInitialize chooses the button table, so it has to be set before then.
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("GameType", RTI_OFFSET(S, m_GameType)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseLayout", RTI_OFFSET(S, m_UseLayout)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("Padding", RTI_OFFSET(S, m_Padding)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("HAlign", RTI_OFFSET(S, m_HAlign)));
});

// The layout keys are declared again because this class derives from cMenuScreen and not from
// cPauseScreen. The registered functions are the names that menu options can call through
// cPauseMenuScreenInterface.
tClassRTI<cScriptedPauseScreen> cScriptedPauseScreen::s_ClassRTI("cScriptedPauseScreen", [](tChildRTIClass& rti) {
    using S = cScriptedPauseScreen;
    rti.AddParent<cMenuScreen>();
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseLayout", RTI_OFFSET(S, m_UseLayout)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("Padding", RTI_OFFSET(S, m_Padding)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("HAlign", RTI_OFFSET(S, m_HAlign)));
    rti.AddProperty(MakeRTIFunction<&S::IsMultiplayLike>("IsMultiplayLike"));
    rti.AddProperty(MakeRTIFunction<&S::IsOnlineMultiplay>("IsOnlineMultiplay"));
    rti.AddProperty(MakeRTIFunction<&S::OnResume>("OnResume"));
    rti.AddProperty(MakeRTIFunction<&S::OnRestart>("OnRestart"));
    rti.AddProperty(MakeRTIFunction<&S::OnRuleSheet>("OnRuleSheet"));
    rti.AddProperty(MakeRTIFunction<&S::OnStatistics>("OnStatistics"));
    rti.AddProperty(MakeRTIFunction<&S::OnStartOpMenu>("OnStartOpMenu"));
    rti.AddProperty(MakeRTIFunction<&S::OnExitToMainMenu>("OnExitToMainMenu"));
});

QE_MENU_SCREEN_INTERFACE_RECORD(cPauseMenuScreenInterface, cScriptedPauseScreen);

tClassRTI<cSkinOnlyScreen> cSkinOnlyScreen::s_ClassRTI("cSkinOnlyScreen", [](tChildRTIClass& rti) {
    rti.AddParent<cDelayedActivationScreen>();
});

namespace {

bool pauseNodeExists(const GUI::cGUIScreen* screen, const char* path)
{
    if (!screen) return false;
    cGUIQEMovieNodeOwner probe;
    probe.Set(screen->GetMovie(), Qe::PureString(path));
    return probe.IsValid();
}

// Only names the node where navigation starts; the current focus is not moved. Unlike
// cMenuScreen::SetDefaultFocused, a component without a node leaves the layout untouched.
void pauseFocus(GUI::cGUINavigationLayout* layout, GUI::cGUIComponent* component)
{
    auto* nav = dynamic_cast<cBasicNavComponent*>(component);
    if (layout && nav && nav->GetNavNode()) layout->SetFirstNode(nav->GetNavNode());
}

// Pairs a movie node with the id its button later reports to OnComponentEvent.
struct Shortcut {
    const char* path;
    int id;
};

// The shortcut buttons the movie has, 0.05 s apart, in `made` in the row's
// order, and their row laid out on "Root.Shortcuts.Area" with `areaId`.
void createShortcuts(GUI::cGUIScreen* screen, GUI::cGUIComponentGroup* group, const Shortcut (&shortcuts)[5],
                     int dashboardId, bool dashboardWithGroup, bool useLayout, s8 padding, s8 hAlign, int areaId,
                     Qe::DynamicArray<cButtonSetButton*>& made)
{
    const Qe::SharedPointer<cGUIQEMovie>& movie = screen->GetMovie();
    float delay = 0.05f;
    for (const Shortcut& shortcut : shortcuts) {
        if (!pauseNodeExists(screen, shortcut.path)) continue;
        auto* button = new cButtonSetButton(group, movie, Qe::PureString(shortcut.path), shortcut.id, delay);
        if (shortcut.id == dashboardId && !dashboardWithGroup)
            button->SetState(button->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
        made.add(button);
        // Advances only for buttons that were made, so a missing node leaves no pause in the
        // sequence: without the trophy node the leaderboards button starts at 0.10 s instead of
        // 0.15 s.
        delay += 0.05f;
    }
    // The buttons stay valid without a row layout; they keep the places the movie gives them, and
    // `made` is already filled for the caller's navigation links.
    if (!useLayout || !pauseNodeExists(screen, "Root.Shortcuts.Area")) return;
    auto* row = new GUI::cGUILayoutLinear();
    row->SetOrientation(0);
    row->SetVAlign(1);
    row->SetHAlign(hAlign);
    row->m_Padding = padding;
    row->m_FillParent = true;
    row->SetParams(new GUI::cGUILayoutParam(), true);
    // Added in the order of `made`, the same order the fixed screen uses for its left and right
    // links, so what is seen and what is navigated agree.
    for (int i = 0; i < made.count; ++i) row->AddObject(made[i]->GetLayoutObject());
    auto* area = new cGUIAreaLayoutComponent(group, movie, "Root.Shortcuts.Area", areaId, row);
    // Taken out of group activation because the row is wanted only in some orientations;
    // activateLayoutArea switches it on by id.
    area->SetState(area->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
}

// In any orientation other than 0 and 2 the area is left inactive.
void activateLayoutArea(GUI::cGUIComponentGroup* group, int orientation, int id)
{
    if (group && (orientation == 0 || orientation == 2)) group->ActivateComponent(id);
}

// The leaderboards after a sign-in: the screen that asked is told.
template <class S>
void signInThenLeaderboards(S& screen)
{
    const Qe::Delegate<void(bool)> done = Qe::Delegate<void(bool)>::template create<S, &S::OnSignedIn>(&screen);
    // A true result means there is nothing to wait for and the leaderboards open at once.
    // Otherwise the screen's OnSignedIn opens them when the sign-in reports success.
    if (net.ForceSignInIfNeeded(done)) cPauseScreenActions::NavForward(screen, "LBScreen");
}

void openDashboard()
{
    gRankingSystem.OpenDashboard();
    cOpenDashboardMenuEvent opened;
    opened.Trigger();
}

// A back press (GUI buttons 1 and 12) resumes, GUI button 3 goes home;
// everything while leaving is swallowed, held events are not handled.
template <class S>
bool pauseButton(S& screen, GUI::sButtonEventData& event)
{
    // Tested before the event type, so held events are swallowed too while the screen is leaving.
    if (screen.m_Leaving) return true;
    // Keeping a button down must not repeat the resume or home action.
    if (event.type == GUI::sButtonEventData::Held) return false;
    switch (event.button) {
    case 1:
    case 12: screen.OnDefaultBack(); return true;
    case 3: screen.OnDefaultHome(); return true;
    default: return false;
    }
}

// The restart question while a game runs, else the restart at once.
template <class S>
void restartAsked(S& screen)
{
    // NeedRestartWarning requires this out parameter; only its return value matters here and in
    // opMenuAsked.
    bool unused = false;
    if (!screen.NeedRestartWarning(unused)) {
        screen.RestartTable(true);
        return;
    }
    PlatformLib::RCOReference<cGUIMsgBoxProcess> box(
        new cGUIMsgBoxProcess(Qe::PureString("RESTARTGAME_REALLY"), 4, 1, 0));
    screen.m_LastBox = box;
    box->AddFunction(Qe::PureString("YES"), 0, cGUIMsgBoxProcess::Handler::template create<S, &S::OnRestartTable>(&screen),
                     0);
    // The empty handler makes this answer do nothing beyond ending the question.
    box->AddFunction(Qe::PureString("GUI_NO"), 1, cGUIMsgBoxProcess::Handler(), 0);
}

// Follows the same pattern as restartAsked, because this action also ends a running game. The box
// uses StartOpMenuFromBox since its handlers receive the box process, which the direct StartOpMenu
// call does not have.
template <class S>
void opMenuAsked(S& screen)
{
    bool unused = false;
    if (!screen.NeedRestartWarning(unused)) {
        screen.StartOpMenu();
        return;
    }
    PlatformLib::RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess(Qe::PureString("OP_MENU_WARNING"), 4, 1, 0));
    screen.m_LastBox = box;
    box->AddFunction(Qe::PureString("CONTINUE"), 0,
                     cGUIMsgBoxProcess::Handler::template create<S, &S::StartOpMenuFromBox>(&screen), 0);
    box->AddFunction(Qe::PureString("MBCANCEL"), 1, cGUIMsgBoxProcess::Handler(), 0);
}

template <class S>
void resume(S& screen)
{
    // The scripted menu and the resume button reach this without passing through pauseButton, so
    // the leaving state has to be checked here as well.
    if (screen.m_Leaving) return;
    gGUISFX.PlaySFX(gGUISFX.m_Failed);
    // The menu is told to close before the event goes out, so listeners to the resume event run
    // after that request.
    screen.DeactivatePauseMenu();
    cPinballResumeGameEvent::Trigger();
}

} // namespace

// ---- shared actions --------------------------------------------------------------------------

void cPauseScreenActions::NavForward(cDelayedActivationScreen& screen, const char* name)
{
    GUI::cGUIScreenCollection* collection = screen.m_Collection;
    if (!collection) return;
    // A pause menu's collection need not contain every screen the buttons name. A missing one
    // gives a warning and leaves the player on the pause screen.
    if (collection->FindScreenByName(Qe::PureString(name)) < 0) {
        log_menus.write(Qe::WARNING, "menus: the pause menu has no %n", name);
        return;
    }
    collection->NavForward(Qe::PureString(name), 0, 0);
}

// The metric counts the request, not the opening: it is recorded even when the table has no rule
// pages and the screen stays where it is.
void cPauseScreenActions::OpenRuleSheet(cDelayedActivationScreen& screen)
{
    gMetricSystem.AddMetricEvent(Qe::PureString("Enter table guide"));
    cMenuScreen::OpenTableGuide(screen, Qe::PureString("HTP_%n"), Qe::PureString("RULESHEET"), 2, 2);
}

void cPauseScreenActions::OpenStatistics(cDelayedActivationScreen& screen)
{
    gMetricSystem.AddMetricEvent(Qe::PureString("Enter statistics"));
    NavForward(screen, "StatisticsScreen");
}

// The restart event and the statistics flush come before RestartTable, so both still belong to the
// session that is ending. The statistics object may not exist, in which case only the flush is
// skipped.
void cPauseScreenActions::RestartNow(cDelayedActivationScreen& screen)
{
    gMetricSystem.AddMetricEvent(Qe::PureString("Restart table"));
    cPinballRestartTableEvent().Trigger();
    if (cMetricStat* stats = cMetricStat::Get()) stats->OnFlush();
    screen.RestartTable(true);
}

void cPauseScreenActions::OpenLeaderboards(cDelayedActivationScreen& screen)
{
    NavForward(screen, "LBScreen");
}

// ---- fixed pause screen ----------------------------------------------------------------------

void cPauseScreen::OnInitialize(Qe::LoadRepository&)
{
    if (!m_Screen || !m_ComponentGroup) return;
    // Has to run before the buttons are made, because they are given a pointer to m_ClipArea and
    // its validity is tested at that point.
    SetupNodes();
    static const Shortcut shortcuts[5] = {{"Root.Shortcuts.Options", OptionsId},
                                          {"Root.Shortcuts.Trophy", TrophyId},
                                          {"Root.Shortcuts.Leaderboards", LeaderboardsId},
                                          {"Root.Shortcuts.Help", HelpId},
                                          {"Root.Shortcuts.DashBoard", DashBoardId}};
    // The dashboard's system-version check has no counterpart here: every
    // system this runs on has the dashboard.
    Qe::DynamicArray<cButtonSetButton*> row;
    // `row` collects the shortcuts that were really made, so the navigation links at the end need
    // no second look at the movie.
    createShortcuts(m_Screen, m_ComponentGroup, shortcuts, DashBoardId, true, m_UseLayout, m_Padding, m_HAlign,
                    LayoutAreaId, row);
    struct Button {
        const char* path;
        int id;
        float delay;
    };
    // The game type picks one of three tables: -1 this one, 1 the online one, and any other value
    // the single one. An entry's delay, not its place in the table, sets when it starts: in the
    // single table Statistics at 0.2 s comes before OpMenu at 0.25 s.
    static const Button twoTables[] = {
        {"Root.Buttons.Resume", ResumeId, 0.05f}, {"Root.Buttons.Restart", RestartId, 0.1f},
        {"Root.Buttons.Statistics", StatisticsId, 0.15f}, {"Root.Buttons.Home", HomeId, 0.2f}};
    static const Button online[] = {{"Root.Buttons.Resume", ResumeId, 0.05f},
                                    {"Root.Buttons.Statistics", StatisticsId, 0.1f},
                                    {"Root.Buttons.Home", HomeId, 0.15f}};
    static const Button single[] = {
        {"Root.Buttons.RuleSheet", RuleSheetId, 0.05f}, {"Root.Buttons.Resume", ResumeId, 0.1f},
        {"Root.Buttons.Restart", RestartId, 0.15f},     {"Root.Buttons.OpMenu", OpMenuId, 0.25f},
        {"Root.Buttons.Statistics", StatisticsId, 0.2f}, {"Root.Buttons.Home", HomeId, 0.3f}};
    const Button* buttons = single;
    // Must match the length of the table chosen, since the loop below trusts it.
    int count = 6;
    if (m_GameType == -1) buttons = twoTables, count = 4;
    else if (m_GameType == 1) buttons = online, count = 3;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    // Indexed by button id, so no id in the tables may be greater than HomeId. Buttons that are
    // not made stay null.
    cMenuButtonComponent* byId[HomeId + 1] = {};
    for (int i = 0; i < count; ++i) {
        // Delays are fixed per entry here, so unlike the shortcuts a missing button leaves a gap
        // in the sequence.
        if (!pauseNodeExists(m_Screen, buttons[i].path)) continue;
        auto* button = new cMenuButtonComponent(m_ComponentGroup, movie, Qe::PureString(buttons[i].path), buttons[i].id,
                                                buttons[i].delay, m_ClipArea.IsValid() ? &m_ClipArea : nullptr);
        byId[buttons[i].id] = button;
        if (buttons[i].id == ResumeId) pauseFocus(m_NavigationLayout, button);
    }
    // Up and down walk the buttons in the column's order, top down.
    static const int column[] = {ResumeId, RestartId, RuleSheetId, StatisticsId, OpMenuId, HomeId};
    GUI::cGUINavigationNode* above = nullptr;
    for (int id : column) {
        GUI::cGUINavigationNode* node = byId[id] ? byId[id]->GetNavNode() : nullptr;
        // Missing buttons are bridged because `above` stays on the last one found: with the online
        // table the chain is Resume, Statistics, Home.
        if (!node) continue;
        if (above && m_NavigationLayout) m_NavigationLayout->SetVLink(above, node);
        above = node;
    }
    // Down from the column's last button reaches the row of shortcuts,
    // left and right walk along it, up from any of them goes back.
    if (above && m_NavigationLayout && row.count > 0) {
        // After the loop `above` is the lowest button present. Down from it can lead to one place
        // only, so the first shortcut gets the two-way link and the others just a way back up.
        m_NavigationLayout->SetVLink(above, row[0]->GetNavNode());
        for (int i = 1; i < row.count; ++i) {
            m_NavigationLayout->SetHLink(row[i - 1]->GetNavNode(), row[i]->GetNavNode());
            m_NavigationLayout->SetVPath(above, row[i]->GetNavNode(), nullptr);
        }
    }
    m_Screen->AutoRegisterTouchableComponents(true);
}

// Nodes the movie lacks leave their handles invalid. The code that uses them tests for that, which
// makes the panel animation and the clip area optional.
void cPauseScreen::SetupNodes()
{
    if (!m_Screen) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    m_Anim.Set(movie, Qe::PureString("Root.Anim"));
    m_AnimPanel.Set(movie, Qe::PureString("Root.AnimPanel"));
    m_ClipArea.Set(movie, Qe::PureString("Root.Buttons.ClipArea"));
}

void cPauseScreen::Activate(int param)
{
    // Reset before the base activation, so a flag left by an earlier home request cannot swallow
    // the first input.
    m_Leaving = false;
    cDelayedActivationScreen::Activate(param);
    // Set before the info pane is activated; OnDefaultHome clears it again on the way out.
    gGroupSelected = true;
    ActivateGroupInfoPane();
}

// The root animation jumps to its end pose first, so the layout area activated last works with
// final positions. Only the panel visibly plays its "in" clip.
void cPauseScreen::StartActivation()
{
    ActivateButtonLayer();
    WOBPoseScreenIn(m_Anim, m_Screen);
    if (cGameGUIQEAnim* panel = m_AnimPanel.AsAnim()) panel->PlayClipOnce("in");
    if (m_UseLayout) activateLayoutArea(m_ComponentGroup, GetOrientation(), LayoutAreaId);
}

// Reports completion once the panel's clip has stopped. Without a panel there is nothing to wait
// for. OnDeactivate uses the same test for the "out" clip.
bool cPauseScreen::OnActivate(float)
{
    const cGameGUIQEAnim* panel = m_AnimPanel.AsAnim();
    return !panel || !panel->m_Playing;
}

bool cPauseScreen::OnDeactivate(float)
{
    const cGameGUIQEAnim* panel = m_AnimPanel.AsAnim();
    return !panel || !panel->m_Playing;
}

void cPauseScreen::Deactivate(int param)
{
    cDelayedActivationScreen::Deactivate(param);
    // Started here so that OnDeactivate finds the panel playing and waits for it.
    if (cGameGUIQEAnim* panel = m_AnimPanel.AsAnim()) panel->PlayClipOnce("out");
}

void cPauseScreen::OnUpdate(float)
{
    // A screen that still gets updates has not left, for instance because the home request led
    // nowhere, so it accepts input again.
    m_Leaving = false;
}

bool cPauseScreen::OnButtonEvent(GUI::sButtonEventData& event)
{
    return pauseButton(*this, event);
}

void cPauseScreen::OnDefaultBack()
{
    resume(*this);
}

void cPauseScreen::OnDefaultHome()
{
    gGroupSelected = false;
    // Set before the base call, so input arriving while home is being handled is already
    // swallowed.
    m_Leaving = true;
    cDelayedActivationScreen::OnDefaultHome();
}

void cPauseScreen::OnComponentEvent(int event, int id)
{
    // Event 0 is the one that triggers a button. The id limit makes HelpId the highest usable id:
    // a new case with a greater id would never be reached.
    if (event != 0 || id > HelpId) return;
    log_menus.write(Qe::INFO, "menus: pause screen button %n", id);
    switch (id) {
    case ResumeId: OnDefaultBack(); break;
    case RestartId: restartAsked(*this); break;
    case RuleSheetId: cPauseScreenActions::OpenRuleSheet(*this); break;
    case StatisticsId: cPauseScreenActions::OpenStatistics(*this); break;
    case OpMenuId: opMenuAsked(*this); break;
    case HomeId:
    case HomeId2: OnDefaultHome(); break;
    case OptionsId: cPauseScreenActions::NavForward(*this, "OptionsScreen"); break;
    case TrophyId: cPauseScreenActions::NavForward(*this, "TrophyScreen"); break;
    case LeaderboardsId: signInThenLeaderboards(*this); break;
    case DashBoardId: openDashboard(); break;
    case HelpId: cPauseScreenActions::NavForward(*this, "HelpScreen"); break;
    default: break;
    }
}

void cPauseScreen::OnRestartTable(cGUIMsgBoxProcess*)
{
    cPauseScreenActions::RestartNow(*this);
}

// After a failed sign-in the pause screen simply stays up.
void cPauseScreen::OnSignedIn(bool success)
{
    if (success) cPauseScreenActions::OpenLeaderboards(*this);
}

// ---- scripted pause screen -------------------------------------------------------------------

void cScriptedPauseScreen::OnInitialize(Qe::LoadRepository& repository)
{
    // The shortcuts must exist before the base call, whose last step registers the touchable
    // components. They are not added to m_Components, so the pool's ids still start at 0.
    if (m_Screen && m_ComponentGroup) {
        static const Shortcut shortcuts[5] = {{"Root.Shortcuts.Options", OptionsId},
                                              {"Root.Shortcuts.Trophy", TrophyId},
                                              {"Root.Shortcuts.Leaderboards", LeaderboardsId},
                                              {"Root.Shortcuts.Help", HelpId},
                                              {"Root.Shortcuts.DashBoard", DashBoardId}};
        Qe::DynamicArray<cButtonSetButton*> row;
        createShortcuts(m_Screen, m_ComponentGroup, shortcuts, DashBoardId, true, m_UseLayout, m_Padding, m_HAlign,
                        LayoutAreaId, row);
    }
    cMenuScreen::OnInitialize(repository);
}

void cScriptedPauseScreen::Activate(int param)
{
    m_Leaving = false;
    cMenuScreen::Activate(param);
    ActivateInfoPane();
}

// The base call ends by clearing the focus, so a focus set before it would not last.
void cScriptedPauseScreen::StartActivation()
{
    if (m_UseLayout) activateLayoutArea(m_ComponentGroup, GetOrientation(), LayoutAreaId);
    cMenuScreen::StartActivation();
}

void cScriptedPauseScreen::OnUpdate(float dt)
{
    m_Leaving = false;
    // Needed to finish pending menu switches, which cMenuScreen completes in its update.
    cMenuScreen::OnUpdate(dt);
}

bool cScriptedPauseScreen::OnButtonEvent(GUI::sButtonEventData& event)
{
    return pauseButton(*this, event);
}

void cScriptedPauseScreen::OnDefaultBack()
{
    resume(*this);
}

// Calls cDelayedActivationScreen directly and, unlike the fixed screen, leaves gGroupSelected as
// it is.
void cScriptedPauseScreen::OnDefaultHome()
{
    m_Leaving = true;
    cDelayedActivationScreen::OnDefaultHome();
}

void cScriptedPauseScreen::OnComponentEvent(int event, int id)
{
    if (event == 0) {
        switch (id) {
        case OptionsId: cPauseScreenActions::NavForward(*this, "OptionsScreen"); break;
        case TrophyId: cPauseScreenActions::NavForward(*this, "TrophyScreen"); break;
        case LeaderboardsId: signInThenLeaderboards(*this); break;
        case DashBoardId:
            if (!net.IsInternet()) {
                PlatformLib::RCOReference<cGUIMsgBoxProcess> box(
                    new cGUIMsgBoxProcess(Qe::PureString("GO_ONLINE"), 0, 1, 0));
                box->AddFunction(Qe::PureString("MBOK"), 0, cGUIMsgBoxProcess::Handler(), 0);
                m_LastBox = box;
            }
            openDashboard();
            break;
        case HelpId: cPauseScreenActions::NavForward(*this, "HelpScreen"); break;
        default: break;
        }
    }
    // Every event goes on to the menu set, including those handled above. Shortcut ids therefore
    // have to lie outside the pool's range, or one press would trigger two actions.
    cMenuScreen::OnComponentEvent(event, id);
}

// Modes 1 and -1 are the same two values for which the fixed screen uses its shorter button
// tables. Without a table the mode counts as 0 and the answer is false.
bool cScriptedPauseScreen::IsMultiplayLike()
{
    GameFlowObject_Table* table = GameFlowObject_Table::instance();
    const int mode = table ? table->playerMode() : 0;
    return mode == 1 || mode == -1;
}

// Narrower than IsMultiplayLike: mode -1 is true there and false here.
bool cScriptedPauseScreen::IsOnlineMultiplay()
{
    GameFlowObject_Table* table = GameFlowObject_Table::instance();
    return table && table->playerMode() == 1;
}

void cScriptedPauseScreen::OnRestart()
{
    restartAsked(*this);
}

void cScriptedPauseScreen::OnStartOpMenu()
{
    opMenuAsked(*this);
}

void cScriptedPauseScreen::OnRestartTable(cGUIMsgBoxProcess*)
{
    // The same steps as the fixed screen's: a restart from the script must
    // reach the restart event's listeners and flush the frame statistics
    // too, or the session's records miss it.
    cPauseScreenActions::RestartNow(*this);
}

void cScriptedPauseScreen::OnSignedIn(bool success)
{
    if (success) cPauseScreenActions::OpenLeaderboards(*this);
}

// ---- skin-only screen ------------------------------------------------------------------------

namespace {
// MaxTips has to equal the number of keys. More keys would not compile, and fewer would leave null
// pointers at the end that later become string keys.
const char* const SkinOnlyTips[cSkinOnlyScreen::MaxTips] = {"LOAD_TIP_01", "LOAD_TIP_02", "LOAD_TIP_06",
                                                            "LOAD_TIP_07", "LOAD_TIP_08"};
}

// If the screen or group is absent no tip components are made, so SetNextTip tests both pointers
// before using them.
void cSkinOnlyScreen::OnInitialize(Qe::LoadRepository&)
{
    if (!m_Screen || !m_ComponentGroup) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    m_UpperTip = new cDynamicTextComponent(m_ComponentGroup, movie, Qe::PureString("Root.Panel.UpperTip"), UpperTipId);
    m_LowerTip = new cDynamicTextComponent(m_ComponentGroup, movie, Qe::PureString("Root.Panel.LowerTip"), LowerTipId);
}

// The index refers to the shuffled order of the current activation, not to the table above. Out of
// range gives an empty string.
Qe::PureString cSkinOnlyScreen::GetTipKey(int i) const
{
    return i >= 0 && i < m_TipCount ? Qe::PureString(m_TipKeys[i]) : Qe::PureString();
}

void cSkinOnlyScreen::StartActivation()
{
    const char* left[MaxTips];
    // The shuffle gets a local copy to work on, which keeps the constant table intact for the next
    // activation.
    for (int i = 0; i < MaxTips; ++i) left[i] = SkinOnlyTips[i];
    WOBShuffleTips(left, MaxTips, m_TipKeys);
    m_TipCount = MaxTips;
    m_CurrentTip = 0;
    // Shows the first tip immediately instead of after a full countdown. The keys, count and index
    // must be in place before this call.
    SetNextTip();
    DeactivateButtonLayer();
}

void cSkinOnlyScreen::OnUpdate(float)
{
    // Time is counted in updates and the elapsed time is ignored. If TipFrames were 3, the third
    // update after a change would bring the next tip.
    if (--m_FramesLeft <= 0) SetNextTip();
}

void cSkinOnlyScreen::SetNextTip()
{
    // Restarted before the empty check, so a screen without tips tries again only after a full
    // countdown. That check also keeps the modulo below from dividing by zero.
    m_FramesLeft = TipFrames;
    if (m_TipCount == 0) return;
    const Qe::PureUcs2 text = StringTable::sInstance.getData(Qe::PureString(m_TipKeys[m_CurrentTip]));
    // Wraps round to the start: with five tips, index 4 is followed by (4 + 1) % 5 = 0.
    m_CurrentTip = (m_CurrentTip + 1) % m_TipCount;
    // The upper line starts with the whole text, which is what appears if the node, its font or
    // its width is not available for wrapping.
    Qe::Ucs2 upper(text), lower;
    // Two lines of the upper tip's rectangle: 0.8 of its width each, at
    // most twice its height; what does not fit there is not shown.
    cGUIQEMovieNodeOwner node;
    if (m_Screen) node.Set(m_Screen->GetMovie(), Qe::PureString("Root.Panel.UpperTip"));
    cGUIQEMovieNode* movieNode = node.GetNode();
    // The typed lookup gives null when the node is not a text node, and the lines below carry that
    // null on to the test before wrapping.
    auto* textNode = movieNode ? cObjectPtr(movieNode, movieNode->GetClass()).Get<cGUIQETextNode>() : nullptr;
    cRenderableTextObject* object = textNode ? textNode->GetTextObject() : nullptr;
    GUI::cGUIBasicFont* font = textNode ? textNode->GetFont() : nullptr;
    if (object && font && object->GetWidth() > 0.0f) {
        GUI::cGUITextCreator& creator = GUI::gGUI.GetTextCreator();
        // For a text rectangle 400 wide and 30 high, the tip is wrapped to a width of 320 within a
        // height of 60.
        creator.WrapText(text, *font, static_cast<int>(textNode->StartSize()), object->GetWidth() * 0.8f,
                         object->GetHeight() * 2.0f, 0.0f, true, 1.0f);
        const Qe::DynamicArray<GUI::cGUITextCreator::sTextLine>& lines = creator.GetLines();
        // The lines belong to the GUI's text creator, which other text uses as well, so they are
        // copied out straight away.
        if (lines.count > 0) upper.set(lines[0].start, lines[0].count);
        if (lines.count > 1) lower.set(lines[1].start, lines[1].count);
    }
    if (m_UpperTip) m_UpperTip->SetText(upper);
    // Set even when empty, so a one-line tip clears the second line of the tip before it.
    if (m_LowerTip) m_LowerTip->SetText(lower);
}
