/*
 * Runs a screen that shows leaderboards one category at a time on a wrapping carousel, for a table
 * picked on a table switch and a filter picked on a button or chooser. As the carousel moves, it
 * asks the screen to attach a category's data to a free list slot, to place that slot along its
 * animation and to release it again. When it stops, every list but the current category's is
 * released and that one gets the focus. A table or filter change goes to all categories first; the
 * table then decides how many of them the carousel offers.
 */
#include "WOB_GUI/ResultScreens/LBScreen.h"

#include "Catalogue/TableInfoHolder.h"
#include "Events/DownloadEvents.h"
#include "GUI/Components/GUIScrollBar.h"
#include "GUI/Components/TextComponents.h"
#include "GUI/GUI.h"
#include "GUI/GUINavigationLayout.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreen.h"
#include "GUI/GraphicsLib.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "GUI/RenderableTextObject.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/Components/Choosers.h"
#include "WOB_GUI/Components/Indicators.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/Components/TableSwitchComponent.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/ResultScreens/ResultScreenHelpers.h"
#include "WOB_GUI/ResultScreens/ResultsLog.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/Animation.h"
#include "qe/Model.h"
#include "qe/Space.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "shell/PlatformHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// "Indicator", "ScrollBar" and "TableSwitch" hold class names: OnInitialize passes them to
// CreateNamedComponent, so the configuration picks which component stands at each fixed node path.
tLBScreenClass<cLBScreen> cLBScreen::s_ClassRTI("cLBScreen", [](tChildRTIClass& rti) {
    rti.AddParent<cDelayedActivationScreen>();
    using S = cLBScreen;
    rti.AddProperty(new tSimpleRTIProperty<void*, s32>("Type", RTI_OFFSET(S, m_Type)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("Indicator", RTI_OFFSET(S, m_IndicatorClass)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("ScrollBar", RTI_OFFSET(S, m_ScrollBarClass)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("TableSwitch", RTI_OFFSET(S, m_TableSwitchClass)));
});

tClassRTI<cLBScreenExtraTableListEntry> cLBScreenExtraTableListEntry::s_ClassRTI(
    "cLBScreenExtraTableListEntry", [](tChildRTIClass& rti) {
        using S = cLBScreenExtraTableListEntry;
        rti.AddProperty(new tSimpleRTIProperty<void*, s32>("ID", RTI_OFFSET(S, m_ID)));
        rti.AddProperty(new tSimpleRTIProperty<void*, s32>("AllTimeLBID", RTI_OFFSET(S, m_AllTimeLBID)));
        rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("Texture", RTI_OFFSET(S, m_Texture)));
    });

tClassRTI<cLBScreenDialSwitch> cLBScreenDialSwitch::s_ClassRTI(
    "cLBScreenDialSwitch", [](tChildRTIClass& rti) { rti.AddParent<cDialSwitchBaseComponent>(); });

namespace {

// The scroller runs at the first speed limit in normal use. kShrinkSpeed replaces it while the
// strip scrolls back before losing categories, and OnSizeChangeFinished restores it.
// kPageTurnSpeed is the speed a movement has to exceed to play a page sound.
constexpr float kDialMaxSpeed = 15.0f;
constexpr float kDialAcceleration = 50.0f;
constexpr float kDialStepSpeed = 25.0f;
constexpr float kShrinkSpeed = 40.0f;
constexpr float kPageTurnSpeed = 20.0f;

Qe::PureUcs2 LBEmptyText()
{
    // Without a parameter holder the result is a default-constructed text, so callers can pass it
    // on without a check of their own.
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    return holder ? holder->GetEmptyText() : Qe::PureUcs2();
}

} // namespace

// ---- extra entries ---------------------------------------------------------------------------------

cGUIQETexture* cLBScreenExtraTableListEntry::GetTexture() const
{
    // The name is the graphics path followed directly by the configured texture name, with no
    // separator added. The lookup goes through the preloaded textures, and AddExtraLBs drops the
    // entry when it yields null.
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    Qe::String name;
    name.format("%n%n", holder ? holder->GetGFxPath() : Qe::PureString(), Qe::PureString(m_Texture));
    return GUI::gGUI.GetGraphicsLib().GetPreloadedTextureByName(name);
}

// ---- the category carousel ---------------------------------------------------------------------

cLBScreenDialSwitch::cLBScreenDialSwitch()
{
    Configure();
}

cLBScreenDialSwitch::cLBScreenDialSwitch(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                         const Qe::PureString& path, int id)
    : cDialSwitchBaseComponent(group, movie, path, id)
{
    Configure();
}

// Shared by both constructors, so the default-constructed switch and the one bound to a movie
// scroll alike. An initial option of -1 means no request, and InitOptions then starts at the first
// category.
void cLBScreenDialSwitch::Configure()
{
    m_Axis = Axis_Horizontal;
    m_Scroller.m_MaxSpeed = kDialMaxSpeed;
    m_Scroller.m_Acceleration = kDialAcceleration;
    m_Scroller.m_Deceleration = kDialAcceleration;
    m_SwitchSpeed = kDialStepSpeed;
    m_InitialOption = -1;
}

// Lays the categories side by side, each as wide as the area node. With a width of 400 and three
// categories the centres are 200, 600 and 1000 and the strip is 1200 long. Without an area node
// the width is 0, which UpdateVisibleOption checks before it divides by it.
void cLBScreenDialSwitch::InitOptions()
{
    m_Options.removeAll();
    const cGUIQERectangleAreaNode* area = m_Area.AsArea();
    const float width = area ? area->GetWidth() : 0.0f;
    const int n = m_Screen ? m_Screen->GetCategoryCount() : 0;
    for (int i = 0; i < n; ++i) {
        sOption& option = m_Options.add();
        option.centre = static_cast<float>(i) * width + width / 2;
        option.width = width;
        option.category = i;
    }
    m_TotalLength = static_cast<float>(n) * width;
    // A single category has nothing to scroll to, so touch scrolling is locked until there are
    // two. OnSizeChangeFinished applies the same rule when the count changes.
    m_TouchLocked = n < 2;
    m_StepTolerance = 1.5f * width;
    // A requested option outside 0 to n - 1 falls back to the first. With no categories the dial
    // position is left as it is, since there is no centre to read.
    if (n > 0) m_DialPosition = m_Options[m_InitialOption >= 0 && m_InitialOption < n ? m_InitialOption : 0].centre;
    // The request counts once: a later call starts at the first category unless SetInitialOption
    // is called again.
    m_InitialOption = -1;
    m_OptionCount = m_PendingCount = n;
    m_FirstActivation = false;
}

// An option out of range gives a default-constructed info instead of reading past the options.
cDialSwitchBaseComponent::sOptionInfo cLBScreenDialSwitch::GetOptionInfo(int option) const
{
    sOptionInfo info;
    if (option < 0 || option >= m_Options.count) return info;
    info.centre = m_Options[option].centre;
    info.length = m_Options[option].width;
    return info;
}

// Changes how many of the laid-out categories take part. Growing, or keeping the count, takes
// effect at once. When shrinking would leave the dial beyond the last remaining category, it first
// scrolls back there and the new count waits in m_PendingCount.
void cLBScreenDialSwitch::SetOptionNum(int n)
{
    // The count can't exceed the options InitOptions built, because OnSizeChangeFinished indexes
    // m_Options up to it.
    m_PendingCount = std::clamp(n, 0, static_cast<int>(m_Options.count));
    if (m_PendingCount >= m_OptionCount) {
        OnSizeChangeFinished(false);
        return;
    }
    float d = 0;
    if (m_PendingCount >= 1) {
        // With categories 400 wide, a dial at 1800 and a new count of 3, the last remaining centre
        // is 1000 and d is 800, so the dial scrolls back. From 200, d is -800 and the strip
        // shrinks at once, as the category in view remains.
        const float centre = m_Options[m_PendingCount - 1].centre;
        d = m_DialPosition - centre;
        if (d >= m_TotalLength) d -= m_TotalLength;
        if (d > 0) {
            // Back to the last remaining category before the strip shrinks.
            m_Scroller.m_Position = m_DialPosition;
            m_Scroller.m_Target = centre;
            // The velocity has to be set before OnSwitchAnimStart, which reads it to choose the
            // sound: -40 is negative and beyond the threshold of 20, so the page turn plays. The
            // speed limit is raised to match.
            m_Scroller.m_Velocity = -kShrinkSpeed;
            m_Scroller.m_MaxSpeed = kShrinkSpeed;
            if (m_LinkedSwitch) m_LinkedSwitch->StartLinkedSwitch();
            OnScrollStarted();
            OnSwitchAnimStart();
            m_TargetSet = true;
            // The count stays the old one in this state, so the categories about to go still exist
            // while the dial scrolls past them.
            m_SwitchState = State_SizeChange;
            return;
        }
    }
    OnSizeChangeFinished(true);
}

// Makes the pending count the real one. The length is summed again over the remaining options,
// since the wrap-around depends on it, and the lists on show are released before the position is
// evaluated against the new length.
void cLBScreenDialSwitch::OnSizeChangeFinished(bool)
{
    m_OptionCount = m_PendingCount;
    m_TotalLength = 0;
    for (int i = 0; i < m_OptionCount; ++i) m_TotalLength += m_Options[i].width;
    DeactivateVisibleOptions(false);
    m_VisibleOptions.removeAll();
    m_TouchLocked = m_OptionCount < 2;
    OnDialPositionChanged();
    m_TargetSet = false;
    m_Scroller.m_MaxSpeed = kDialMaxSpeed;
    if (m_Screen) m_Screen->SetIndicatorSize(m_OptionCount);
    // When no movement is under way, no later scroll end will settle the lists, so it is done
    // here. False says that this wasn't a touch, which keeps the screen from reporting a category
    // change.
    if (m_SwitchState == State_Idle) {
        if (m_Screen) m_Screen->OnScrollFinished(false);
        m_VisibleOptions.removeAll();
    }
}

// Goes from an index into the visible options to the option and from there to its category. Either
// step out of range gives -1.
int cLBScreenDialSwitch::CategoryOf(int visibleIndex) const
{
    if (visibleIndex < 0 || visibleIndex >= m_VisibleOptions.count) return -1;
    const int option = m_VisibleOptions[visibleIndex].option;
    return option >= 0 && option < m_Options.count ? m_Options[option].category : -1;
}

// The strip repeats, so the same category can come into view a whole number of laps further on;
// repeatOffset moves its centre there. ActivateLB ignores a category that already has a list, so a
// second copy of an option takes no second slot.
void cLBScreenDialSwitch::SetupVisibleOption(sVisibleOption& option, float repeatOffset)
{
    if (option.option < 0 || option.option >= m_Options.count) return;
    const sOption& o = m_Options[option.option];
    option.centre = o.centre + repeatOffset;
    option.length = o.width;
    if (m_Screen) m_Screen->ActivateLB(o.category);
}

void cLBScreenDialSwitch::UpdateVisibleOption(const sVisibleOption& option, float offset, float dialPosition)
{
    if (!m_Screen || option.option < 0 || option.option >= m_Options.count) return;
    const sOption& o = m_Options[option.option];
    // Maps the offset from the dial to a place in the slot's animation: 0 gives 0.5, the centre,
    // one width to the right gives 0.9 and one width to the left 0.1.
    if (o.width > 0) m_Screen->SetLBPosition(o.category, offset / (2 * o.width) * 0.8f + 0.5f);
    float d = std::fabs(dialPosition - option.centre);
    // Takes one lap off the distance so that a repeated copy counts as near. With a strip of 1200
    // and a width of 400, a dial at 50 and a copy centred at 1400 are 1350 apart, which becomes
    // 150; that is below half a width, so the category becomes the current one.
    if (m_TotalLength > 0 && d >= m_TotalLength) d -= m_TotalLength;
    if (d < o.width / 2) m_Screen->SetActiveLB(o.category);
}

// On a short wrapping strip one option can be visible twice, at both ends, while both copies share
// one list. The list is released when just this copy is left; otherwise the other copy would lose
// its board while still in view.
void cLBScreenDialSwitch::DeactivateVisibleOption(int visibleIndex)
{
    if (!m_Screen || visibleIndex < 0 || visibleIndex >= m_VisibleOptions.count) return;
    const int option = m_VisibleOptions[visibleIndex].option;
    int same = 0;
    for (const sVisibleOption& visible : m_VisibleOptions) same += visible.option == option;
    if (same == 1) m_Screen->DeactivateLB(CategoryOf(visibleIndex));
}

// Goes by the screen's own record of shown lists instead of the visible options. Each call removes
// the entry at index 0 and moves the rest down, so the loop ends with none left.
void cLBScreenDialSwitch::DeactivateVisibleOptions(bool)
{
    if (!m_Screen) return;
    while (m_Screen->GetVisibleCount() > 0) m_Screen->DeactivateLBByIndex(0);
}

void cLBScreenDialSwitch::OnSwitchAnimStart()
{
    const float speed = m_Scroller.m_Velocity;
    // Movements at 20 or slower stay silent. Above that the sign of the velocity picks the sound,
    // negative for the page turn and the rest for the turn back.
    if (std::fabs(speed) <= kPageTurnSpeed) return;
    WOBPlayMenuSound(speed < 0 ? gGUISFX.m_PageTurn : gGUISFX.m_PageTurnBack);
}

void cLBScreenDialSwitch::StartTouchSwitch()
{
    // Remembered until the scroll ends, where the screen learns from it whether a touch made the
    // move.
    m_TouchStarted = true;
    cDialSwitchBaseComponent::StartTouchSwitch();
}

void cLBScreenDialSwitch::OnScrollStarted()
{
    if (m_Screen) m_Screen->OnScrollStarted();
}

void cLBScreenDialSwitch::OnScrollFinished()
{
    m_TargetSet = false;
    // The flag is copied and cleared before the screen is called, so the next scroll starts
    // without it whatever that call sets off.
    const bool touch = m_TouchStarted;
    m_TouchStarted = false;
    if (m_Screen) m_Screen->OnScrollFinished(touch);
    // The entries are dropped without DeactivateVisibleOption: the screen has already released the
    // lists it doesn't need, and going through it would release the settled one too.
    m_VisibleOptions.removeAll();
    m_SwitchState = State_Idle;
}

// ---- the screen -------------------------------------------------------------------------------------

cLBScreen::cLBScreen()
{
    // The default class of the table switch, which a configured "TableSwitch" replaces.
    m_TableSwitchClass = "cTableSwitchComponent";
}

cLBScreen::~cLBScreen()
{
    // The extra entries are held as plain pointers and owned here. The categories are shared
    // pointers and need no deletion.
    for (cLBScreenExtraTableListEntry* entry : m_ExtraEntries) delete entry;
}

// Creates the object of each nested configuration block and files it by class: leaderboard data
// becomes a category, in the order of the configuration, and an extra entry joins the table list.
// The screen owns what it keeps; an object of another class or above a limit is deleted at once.
void cLBScreen::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    if (!node.value.isBlock() || !serializer) return;
    cObjectPtr object = serializer->CreateObject(node);
    if (object.IsNull()) return;
    if (object.IsInstanceOf(&cBasicLeaderboardData::s_ClassRTI)) {
        auto* data = object.Get<cBasicLeaderboardData>();
        // The category index also addresses the saved rows and cursor places, and
        // DeactivateLBByIndex tests it against this same limit before it writes them.
        if (m_Categories.count >= MaxCategories) {
            log_results.write(Qe::ERROR, "results: LBScreen holds %n leaderboards; %n is refused", MaxCategories,
                              node.name);
            object.Delete();
            return;
        }
        m_Categories.add(Qe::SharedPointer<cBasicLeaderboardData>(data));
        data->SetOwner(this);
        data->OnPostSerialize();
        return;
    }
    if (object.IsInstanceOf(&cLBScreenExtraTableListEntry::s_ClassRTI)) {
        auto* entry = object.Get<cLBScreenExtraTableListEntry>();
        // -1 is no table and 0 up are the catalogue's: an extra entry's id
        // is below -1.
        if (entry->m_ID >= -1) {
            log_results.write(Qe::ERROR, "results: LBScreen extra entry %n has the id %n, not one below -1; refused",
                              node.name, entry->m_ID);
            object.Delete();
            return;
        }
        if (m_ExtraEntries.count >= MaxExtraEntries) {
            log_results.write(Qe::ERROR, "results: LBScreen holds %n extra table entries; %n is refused",
                              MaxExtraEntries, node.name);
            object.Delete();
            return;
        }
        m_ExtraEntries.add(entry);
        return;
    }
    object.Delete();
}

// Returns the entry with this id or null. The screen keeps the ownership, and with a duplicate id
// the first configured entry wins.
const cLBScreenExtraTableListEntry* cLBScreen::FindExtraEntry(int contextId) const
{
    for (const cLBScreenExtraTableListEntry* entry : m_ExtraEntries)
        if (entry->m_ID == contextId) return entry;
    return nullptr;
}

bool cLBScreen::NodeExists(const char* path) const
{
    return ResultNodeExists(m_Screen, path);
}

void cLBScreen::OnInitialize(Qe::LoadRepository&)
{
    if (!m_Screen || !m_ComponentGroup) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    // The node handles come first because CreateSlots below gives m_ScrollArea to each list's
    // selector.
    SetupNodes();
    if (GUI::cGUIComponent* component = CreateNamedComponent(m_TableSwitchClass, "Root.Leaderboards.TableSwitch", TableSwitchId)) {
        // The switch doesn't start together with the group. StartActivation activates it itself,
        // after telling it which table to select.
        component->SetState(component->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
        if (auto* tables = cObjectPtr(component, component->GetClass()).Get<cTableSwitchComponent>()) {
            tables->SetAutoChangeFilter(false);
            tables->SetFilter(1);
            tables->SetOptionListCallback(
                cTableSwitchComponent::tOptionListCallback::create<cLBScreen, &cLBScreen::AddExtraLBs>(this));
            tables->SetFocusable(true);
        }
        m_TableSwitch = component->GetInterface<cTableSwitchInterface>();
    }
    m_Dial = new cLBScreenDialSwitch(m_ComponentGroup, movie, Qe::PureString("Root.Leaderboards.CategorySwitch"),
                                     CategorySwitchId);
    // Activated by hand as well: StartActivation has to set the initial option before the carousel
    // starts.
    m_Dial->SetState(m_Dial->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
    m_Dial->SetScreen(this);
    if (GUI::cGUIComponent* component = CreateNamedComponent(m_ScrollBarClass, "Root.Leaderboards.ScrollBar", ScrollBarId)) {
        m_ScrollBar = cObjectPtr(component, component->GetClass()).Get<cGUIScrollBar>();
        if (m_ScrollBar) m_ScrollBar->SetPlayAnimOnDeactivate(false);
    }
    if (NodeExists("Root.Leaderboards.FilterBtn"))
        m_FilterButton = new cMenuButtonComponent(m_ComponentGroup, movie, Qe::PureString("Root.Leaderboards.FilterBtn"),
                                                  FilterButtonId, -1.0f);
    if (NodeExists("Root.Leaderboards.Category"))
        m_CategoryText =
            new cDynamicTextComponent(m_ComponentGroup, movie, Qe::PureString("Root.Leaderboards.Category"), CategoryTextId);
    if (NodeExists("Root.Dashboard")) {
        auto* dashboard = new cButtonSetButton(m_ComponentGroup, movie, Qe::PureString("Root.Dashboard"), DashboardId, -1.0f);
        dashboard->m_ClickWaitsForSound = true;
    }
    // Filter ids, not positions: 0 is overall and 2 is friends, as in GetFilterName. StepFilter
    // and the chooser go through this list, so an id missing here can't be reached from them.
    m_FilterCount = 0;
    m_Filters[m_FilterCount++] = 0;
    m_Filters[m_FilterCount++] = 2;
    if (NodeExists("Root.Leaderboards.FilterChooser")) {
        cGUIChooserBase::sDescriptor descriptor;
        // The chooser asks OnFilterStep for the next index, which makes it wrap around at both
        // ends.
        descriptor.nextButton = 0;
        descriptor.prevButton = 3;
        descriptor.selection = cGUIChooserBase::tSelectionDelegate::create<cLBScreen, &cLBScreen::OnFilterStep>(this);
        m_Chooser = new cGUIChooser(m_ComponentGroup, movie, Qe::PureString("Root.Leaderboards.FilterChooser"), descriptor,
                                    FilterChooserId, -1.0f);
        // Indexed by filter id, so the order has to match the cases of GetFilterName. The id also
        // goes along as the option's data, from which OnComponentEvent takes the new filter.
        static const char* const keys[] = {"SCOREBOARD_OVERALL", "LBMYSELF", "LBFRIENDS", "MY_COUNTRY"};
        for (int i = 0; i < m_FilterCount; ++i)
            m_Chooser->AddOption(Qe::PureString(keys[m_Filters[i]]), m_Filters[i]);
    }
    if (GUI::cGUIComponent* component = CreateNamedComponent(m_IndicatorClass, "Root.Leaderboards.Indicator", IndicatorId))
        m_Indicator = component->GetInterface<cIndicatorInterface>();
    if (NodeExists("Root.Leaderboards.ArrowLeft"))
        new cPressableGUIButton(m_ComponentGroup, movie, Qe::PureString("Root.Leaderboards.ArrowLeft"), ArrowLeftId, -0.5f);
    if (NodeExists("Root.Leaderboards.ArrowRight"))
        new cPressableGUIButton(m_ComponentGroup, movie, Qe::PureString("Root.Leaderboards.ArrowRight"), ArrowRightId,
                                -0.5f);
    // One layout only; any other value is reported and the screen keeps it.
    if (m_Type != 1) log_results.write(Qe::ERROR, "results: LBScreen layout type %n is unknown; 1 is used", m_Type);
    // SetupLBs walks the slots, so they have to exist before it looks up their nodes.
    CreateSlots();
    SetupLBs();
    m_Screen->AutoRegisterTouchableComponents(true);
    m_Initialized = true;
}

void cLBScreen::CreateSlots()
{
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    // The slots follow the movie's nodes: Leaderboard01, Leaderboard02 and so on until one is
    // missing. A gap in the numbers ends the search, so later nodes would stay unused. The number
    // of slots limits how many lists can show during a scroll.
    for (int n = 1;; ++n) {
        char path[64];
        std::snprintf(path, sizeof path, "Root.Leaderboards.Leaderboard0%d", n);
        if (!NodeExists(path)) break;
        sLBComponent& slot = m_Slots.emplace_back();
        char connect[128];
        std::snprintf(connect, sizeof connect, "%s.FacebookOverlay.ConnectBtn", path);
        if (NodeExists(connect))
            slot.connect = new cMenuButtonComponent(m_ComponentGroup, movie, Qe::PureString(connect),
                                                    FirstConnectId + n - 1, -1.0f, nullptr, false);
        cGUIListBox::sDescriptor descriptor;
        descriptor.activateButton = 0;
        // The same button numbers that OnButtonEvent hands to the settled list, and that
        // OnKeyEvent produces from the up and down keys.
        descriptor.prevButton = 30;
        descriptor.nextButton = 31;
        descriptor.wrap = true;
        descriptor.scrollRows = true;
        descriptor.selectionOnlyWhenFocused = true;
        descriptor.noSelection = true;
        descriptor.topEdge = 0.8f;
        descriptor.bottomEdge = -1.0f;
        slot.list = new cGUIListBox(m_ComponentGroup, descriptor, Qe::SharedPointer<cGUIListBox::cHandlerInterface>(),
                                    movie, Qe::PureString(path), FirstListId + n - 1);
        // A list has no data until ActivateLB attaches a category, so it must not start with the
        // group.
        slot.list->SetState(slot.list->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
        ResultInitListSelector(*slot.list, m_ScrollArea, 0.7f);
        slot.used = 0;
    }
}

void cLBScreen::SetupNodes()
{
    if (!m_Screen) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    m_RootAnim.Set(movie, Qe::PureString("Root.Anim"));
    m_Leaderboards.Set(movie, Qe::PureString("Root.Leaderboards"));
    m_ScrollArea.Set(movie, Qe::PureString("Root.Leaderboards.LBScrollArea"));
    m_CaptionClip.Set(movie, Qe::PureString("Root.Leaderboards.CategoryNameClipArea"));
    m_FilterText.Set(movie, Qe::PureString("Root.Leaderboards.Filter"));
    m_IndicatorLine.Set(movie, Qe::PureString("Root.Leaderboards.IndicatorLine"));
}

// Looks up each slot's node and its caption and overlay nodes by the numbering CreateSlots used.
// It runs again after an orientation change, and a slot whose node is missing gets null handles
// below it, which the callers test before use.
void cLBScreen::SetupLBs()
{
    if (!m_Screen) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    for (int i = 0; i < static_cast<int>(m_Slots.size()); ++i) {
        sLBComponent& slot = m_Slots[i];
        char path[64];
        std::snprintf(path, sizeof path, "Root.Leaderboards.Leaderboard0%d", i + 1);
        slot.node.Set(movie, Qe::PureString(path));
        auto below = [&](cGUIQEMovieNodeOwner& handle, const char* name) {
            handle.Set(movie, slot.node.IsValid() ? slot.node.FindNodeByName(Qe::PureString(name)) : nullptr);
        };
        below(slot.category, "Category");
        below(slot.filter, "Filter");
        below(slot.overlay, "FacebookOverlay");
    }
}

// Finds where a slot stands at the left and right ends of its animation, from the model's three
// dummies. Both ends are relative to the centre dummy. A missing side dummy leaves the identity,
// so the slot doesn't move towards that side; a missing centre leaves the side's world matrix as
// it is.
void cLBScreen::SetupLBAnim()
{
    Qe::Matrix_float left = Qe::Matrix_float::identity;
    Qe::Matrix_float right = Qe::Matrix_float::identity;
    if (m_Leaderboards.GetNode() && m_Leaderboards.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model) {
        auto* model = static_cast<cGUIQEModelNode*>(m_Leaderboards.GetNode());
        auto space = [&](const char* name) {
            return dynamic_cast<Qe::Fp::Transformable*>(model->FindSpaceByName(Qe::PureString(name)));
        };
        Qe::Fp::Transformable* centre = space("dummy_list");
        Qe::Fp::Transformable* l = space("dummy_list_left");
        Qe::Fp::Transformable* r = space("dummy_list_right");
        Qe::Matrix_float inverse = Qe::Matrix_float::identity;
        if (centre) centre->getWorldMatrix().getInverse(inverse);
        if (l) Qe::multiply(&left, &inverse, &l->getWorldMatrix());
        if (r) Qe::multiply(&right, &inverse, &r->getWorldMatrix());
    }
    for (sLBComponent& slot : m_Slots) slot.animation.Init(left, right);
}

void cLBScreen::OnPostInitialize()
{
    m_ListKeys.SetPriority(20);
    m_CurrentCategory = 0;
    // Starts with the friends filter. The categories get it too, so that the data and the screen
    // agree before the first OnFilterChanged.
    m_Filter = 2;
    m_ContextID = -1;
    m_TableIndex = -1;
    for (auto& data : m_Categories) data->SetFilter(2);
    cDelayedActivationScreen::OnPostInitialize();
    m_IdleTimer = IdleTime;
    // The animation drives a model node, so the kind is checked before the cast. A slot of another
    // kind keeps no target, and SetLBPosition then skips the seek.
    for (sLBComponent& slot : m_Slots)
        if (slot.node.GetNode() && slot.node.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model) {
            Qe::SharedPointer<cGUIQEMovie> movie = slot.node.GetMovie();
            slot.animation.SetTarget(movie, static_cast<cGUIQEModelNode*>(slot.node.GetNode()));
        }
    if (m_NavigationLayout) m_NavigationLayout->SetFirstNode(m_TableSwitch ? m_TableSwitch->GetNavNode() : nullptr);
}

void cLBScreen::OnOrientationChanged(int orientation)
{
    cDelayedActivationScreen::OnOrientationChanged(orientation);
    // The nodes are looked up anew, so the animations have to be pointed at them as well or they
    // would go on moving the earlier ones.
    SetupLBs();
    for (sLBComponent& slot : m_Slots)
        if (slot.node.GetNode() && slot.node.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model) {
            Qe::SharedPointer<cGUIQEMovie> movie = slot.node.GetMovie();
            slot.animation.SetTarget(movie, static_cast<cGUIQEModelNode*>(slot.node.GetNode()));
        }
}

void cLBScreen::Activate(int arg)
{
    cDelayedActivationScreen::Activate(arg);
    // An orientation pass is the same visit in a new layout: the table and the saved list
    // positions survive it. Any other activation starts afresh, with no table and with the lists
    // at their top.
    if (arg == OrientationPass) return;
    m_ContextID = -1;
    m_TableIndex = -1;
    std::fill(std::begin(m_SavedItem), std::end(m_SavedItem), 0);
    std::fill(std::begin(m_SavedPlace), std::end(m_SavedPlace), 0);
}

void cLBScreen::StartActivation()
{
    const int arg = m_LastArg;
    m_Scrolling = 0;
    // Removing the handler before adding it keeps it registered once, even when the activation
    // runs again without a Deactivated in between.
    RemoveKeyboardEventHandler(&m_ListKeys);
    AddKeyboardEventHandler(&m_ListKeys, false);
    ActivateButtonLayer();
    SetupLBAnim();
    ResultPlayClip(m_RootAnim, "in");
    // Puts the slots into the unused, hidden state from which ActivateLB takes them one by one.
    for (sLBComponent& slot : m_Slots) {
        if (slot.node.IsValid()) slot.node.Hide();
        if (slot.animation.GetTarget().IsValid()) slot.animation.Seek(0);
        slot.used = 0;
        if (slot.overlay.IsValid()) slot.overlay.Hide();
    }
    for (auto& data : m_Categories) {
        data->Activate(arg);
        // The data starts disabled; ActivateLB enables it when its category gets a list and
        // DeactivateLBByIndex disables it again.
        data->Disable();
    }
    if (m_Indicator) {
        if (m_IndicatorLine.IsValid()) m_IndicatorLine.Show();
        m_Indicator->SetSize(m_Categories.count);
    } else if (m_IndicatorLine.IsValid()) {
        m_IndicatorLine.Hide();
    }
    OnFilterChanged(false);
    // An orientation pass returns to the table being browsed, while a normal activation opens on
    // the active table.
    int contextId = arg == OrientationPass ? m_ContextID : gActiveTableID;
    if (m_TableSwitch) {
        m_TableSwitch->SetSelectedTable(contextId);
        contextId = -1;
        // With a table switch the table comes back through its selection event. Clearing the id
        // first matters because SelectTable ignores a table equal to the current one.
        m_ContextID = -1;
        if (m_ComponentGroup) m_ComponentGroup->ActivateComponent(TableSwitchId);
    } else {
        m_ContextID = contextId;
    }
    if (m_Dial) {
        // The current category has to be passed on before it is cleared. The -1 then makes
        // SetActiveLB treat the first category in view as a change, so the heading is set again.
        m_Dial->SetInitialOption(arg == OrientationPass ? m_CurrentCategory : -1);
        m_CurrentCategory = -1;
        if (m_ComponentGroup) m_ComponentGroup->ActivateComponent(CategorySwitchId);
    }
    // OnTableChanged runs directly below, so a countdown started by the switch during its
    // activation is cancelled. The lookup takes m_ContextID, which holds the switch's table if it
    // has reported one by then and -1 otherwise.
    m_TableCountdown = 0;
    m_TableIndex = gTableInfoHolder.FindTableInfoByContextID(m_ContextID);
    OnTableChanged();
    if (m_NavigationLayout) m_NavigationLayout->Enable();
    // Set after OnTableChanged, which would otherwise leave the interaction time in the timer.
    m_IdleTimer = IdleTime;
    if (m_NavigationLayout) m_NavigationLayout->SetFocused(nullptr);
}

bool cLBScreen::OnActivate(float)
{
    // Waits for the "in" clip to end. The ends of the slots' path come from world matrices, so
    // they are measured again once the clip has stopped.
    if (ResultPlaying(m_RootAnim)) return false;
    SetupLBAnim();
    ClipSlots();
    return true;
}

// Cuts the captions of the slots in use at the clip area, so they don't show beyond it while a
// slot slides. OnPreRender repeats this each frame, as the slots' positions change.
void cLBScreen::ClipSlots()
{
    for (sLBComponent& slot : m_Slots) {
        if (!slot.used) continue;
        if (slot.data) slot.data->UpdateClipArea();
        if (!m_CaptionClip.IsValid()) continue;
        if (slot.category.AsText()) slot.category.SetWorldBorder(m_CaptionClip, 0);
        if (slot.filter.AsText()) slot.filter.SetWorldBorder(m_CaptionClip, 0);
    }
}

void cLBScreen::OnPreRender()
{
    ClipSlots();
}

void cLBScreen::OnUpdate(float dt)
{
    for (auto& data : m_Categories) data->Update();
    // A table picked in SelectTable takes effect when the countdown stands at 1: a start value of
    // 3 gives the change in the third update. A new pick restarts the count, so flicking through
    // tables doesn't reload the boards for each one.
    if (m_TableCountdown > 0) {
        if (m_TableCountdown == 1) OnTableChanged();
        --m_TableCountdown;
    }
    // While nothing scrolls, the idle timer runs and turns to the next category if there are at
    // least two. During a scroll the timer rests and the indicator follows the dial instead.
    if (!m_Scrolling) {
        m_IdleTimer -= dt;
        if (m_IdleTimer <= 0) {
            if (m_Dial && m_Dial->GetOptionNum() >= 2) m_Dial->Next();
            m_IdleTimer = IdleTime;
        }
    } else if (m_Indicator && m_Dial) {
        m_Indicator->SetPosition(m_Dial->GetDialPosition(), m_Dial->m_TotalLength);
    }
}

void cLBScreen::Deactivate(int arg)
{
    ResultPlayClip(m_RootAnim, "out");
    // Browsing may have put on another table's skin through OnTableChanged, so leaving the screen
    // returns to the active table's. An orientation pass keeps the skin, since the screen comes
    // back.
    if (arg != OrientationPass) {
        ActivateGUISkin(gActiveTableID);
        m_IdleTimer = IdleTime;
    }
    cDelayedActivationScreen::Deactivate(arg);
}

bool cLBScreen::OnDeactivate(float)
{
    if (ResultPlaying(m_RootAnim)) return false;
    // The clip alone isn't enough: the components of the group may still be busy after it has
    // ended.
    return !m_ComponentGroup || !m_ComponentGroup->IsProcessing();
}

void cLBScreen::Deactivated()
{
    RemoveKeyboardEventHandler(&m_ListKeys);
    const bool shown = m_Screen && m_Screen->GetMovie() && m_Screen->GetMovie()->IsShown();
    for (sLBComponent& slot : m_Slots) {
        // StartActivation and the release of a list hide slot nodes, so the unused ones are shown
        // again while the movie is on display.
        if (shown && !slot.used && slot.node.IsValid()) slot.node.Show();
        slot.used = 0;
    }
    while (m_VisibleCount > 0) DeactivateLBByIndex(0);
    cDelayedActivationScreen::Deactivated();
}

// ---- tables ---------------------------------------------------------------------------------------

void cLBScreen::AddExtraLBs(cTableSwitchComponent::tOptionList& options)
{
    // Adds the configured tables that aren't in the catalogue to the switch. An entry whose
    // texture isn't preloaded is left out, as it would have no picture to show.
    for (cLBScreenExtraTableListEntry* entry : m_ExtraEntries) {
        cGUIQETexture* texture = entry->GetTexture();
        if (!texture) continue;
        cTableSwitchComponent::AppendOption(options, entry->m_ID, dynamic_cast<Qe::PlaneTexture*>(texture->GetTexture()));
    }
}

void cLBScreen::SelectTable(int contextId)
{
    // The id -1 stands for no table, and picking the same table again must not restart the
    // countdown.
    if (contextId == -1 || contextId == m_ContextID) return;
    m_ContextID = contextId;
    // Extra entries have ids below -1 and no place in the catalogue, so their index is -1 and the
    // categories tell them apart by the context id.
    m_TableIndex = contextId >= 0 ? gTableInfoHolder.FindTableInfoByContextID(contextId) : -1;
    m_TableCountdown = TableChangeFrames;
}

void cLBScreen::OnTableChanged()
{
    // The categories learn of the table before they are counted, because their visibility may
    // depend on it.
    for (auto& data : m_Categories) data->OnTableChanged(m_ContextID, m_TableIndex);
    // Counts up to the first hidden category. The carousel offers a leading run of the list, so
    // with visible, visible, hidden, visible it shows two and the fourth isn't reached.
    int n = 0;
    while (n < m_Categories.count && m_Categories[n]->IsVisible()) ++n;
    if (m_Dial) m_Dial->SetOptionNum(n);
    m_IdleTimer = InteractionIdleTime;
    ActivateGUISkinByIndex(m_TableIndex);
    // An activation can run this again for a table already reported, so the last reported one is
    // kept to send the event once per change.
    if (m_ContextID != m_ReportedContextID) {
        m_ReportedContextID = m_ContextID;
        ReportFilter();
    }
}

void cLBScreen::ReportFilter()
{
    cLeaderboardFilterChangedEvent event(m_ContextID, m_Filter, m_CurrentCategory);
    event.Trigger();
}

// ---- filters ----------------------------------------------------------------------------------------

Qe::PureUcs2 cLBScreen::GetFilterName(int filter)
{
    // An id outside 0 to 3 gives the empty text, so a caption goes blank instead of keeping an old
    // name.
    switch (filter) {
    case 0: return WOBMenuText(Qe::PureString("SCOREBOARD_OVERALL"));
    case 1: return WOBMenuText(Qe::PureString("LBMYSELF"));
    case 2: return WOBMenuText(Qe::PureString("LBFRIENDS"));
    case 3: return WOBMenuText(Qe::PureString("MY_COUNTRY"));
    default: return LBEmptyText();
    }
}

// Gives the filter to all categories, also those not on show, so they have the right one when they
// scroll in. fromChooser says that the chooser made the change and needn't be set again.
void cLBScreen::OnFilterChanged(bool fromChooser)
{
    for (auto& data : m_Categories) data->SetFilter(m_Filter);
    UpdateFilterText(fromChooser);
    m_IdleTimer = InteractionIdleTime;
    // During a fresh activation the table is still -1 here, so nothing is reported before a table
    // is known.
    if (m_Filter != m_ReportedFilter && m_ContextID != -1) {
        m_ReportedFilter = m_Filter;
        ReportFilter();
    }
}

void cLBScreen::SetCaption(cGUIQEMovieNodeOwner& node, std::u16string& kept, const Qe::PureUcs2& text)
{
    // The text is kept even when the movie has no text node for it.
    kept = ResultCopy(text);
    if (node.AsText()) node.SetScaleText(text, -1.0f, 10.0f);
}

void cLBScreen::UpdateFilterText(bool fromChooser)
{
    if (m_FilterText.IsValid()) {
        const cBasicLeaderboardData* data = CurrentData();
        // A board without filters gets a blank caption, while with no current data the filter's
        // name stays.
        SetCaption(m_FilterText, m_FilterCaption, data && !data->HasFilters() ? LBEmptyText() : GetFilterName(m_Filter));
    }
    // Setting the chooser in answer to its own event could send the selection round again, so it
    // is followed up just for changes made elsewhere.
    if (!fromChooser && m_Chooser) m_Chooser->SetSelectedByData(m_Filter);
}

void cLBScreen::UpdateFilter()
{
    UpdateFilterText(false);
    const cBasicLeaderboardData* data = CurrentData();
    // Having no current data counts as having filters, so the controls stay enabled until a board
    // says otherwise.
    const bool enabled = !data || data->HasFilters();
    for (GUI::cGUIComponent* component :
         {static_cast<GUI::cGUIComponent*>(m_FilterButton), static_cast<GUI::cGUIComponent*>(m_Chooser)}) {
        if (!component) continue;
        if (enabled)
            component->Enable();
        else
            component->Disable();
    }
    // A filter button that goes while it holds the focus hands it to the
    // boards' carousel above it.
    if (!enabled && m_FilterButton && m_NavigationLayout && m_Dial &&
        m_NavigationLayout->GetFocusedNode() == m_FilterButton->GetNavNode())
        m_NavigationLayout->SetFocused(m_Dial->GetNavNode());
}

// Steps backwards through the filters and wraps to the last. With the ids 0 and 2, a filter of 2
// is at place 1 and becomes 0, and the next step gives 2 again. A filter not in the list has k at
// -1 and also goes to the last.
void cLBScreen::StepFilter()
{
    int k = -1;
    for (int i = 0; i < m_FilterCount; ++i)
        if (m_Filters[i] == m_Filter) k = i;
    m_Filter = k <= 0 ? m_Filters[m_FilterCount - 1] : m_Filters[k - 1];
    WOBPlayMenuSound(gGUISFX.m_SettingsSwitch);
    OnFilterChanged(false);
}

// Works on places in the option list, not on filter ids. With two options, place 1 and a step of 1
// gives 0, and place 0 with a step of -1 gives 1.
int cLBScreen::OnFilterStep(int current, int step, cGUIChooserBase*)
{
    int next = current + step;
    if (next < 0) next = m_FilterCount - 1;
    if (next >= m_FilterCount) next = 0;
    return next;
}

// ---- list slots -------------------------------------------------------------------------------------

int cLBScreen::FindSlot(int category) const
{
    // m_Visible has no gaps: the shown lists fill the first m_VisibleCount entries, and each pairs
    // a category with its slot. The result is the slot's index or -1.
    for (int i = 0; i < m_VisibleCount; ++i)
        if (m_Visible[i].category == category) return m_Visible[i].slot;
    return -1;
}

// Gives a category that comes into view the first free slot: captions, data, list and finally the
// row it stood at earlier. A category that already has a list is left alone, so repeated calls do
// no harm.
void cLBScreen::ActivateLB(int category)
{
    if (FindSlot(category) >= 0) return;
    int free = -1;
    for (int i = 0; i < static_cast<int>(m_Slots.size()) && free < 0; ++i)
        if (!m_Slots[i].used) free = i;
    if (free < 0 || m_VisibleCount >= MaxVisibleLists) {
        // The movie has fewer list nodes than lists can show at once.
        log_results.write(Qe::ERROR, "results: LBScreen has no free list for category %n; it is not shown", category);
        return;
    }
    sLBComponent& slot = m_Slots[free];
    m_Visible[m_VisibleCount++] = sActiveLB{category, free};
    slot.used = 1;
    if (slot.node.IsValid()) slot.node.Show();
    cBasicLeaderboardData* data = GetCategory(category);
    SetCaption(slot.category, slot.categoryText, data ? data->GetName() : LBEmptyText());
    SetCaption(slot.filter, slot.filterText, GetFilterName(m_Filter));
    // A category without data, or a slot without a list, still counts as shown and keeps its
    // captions; just the list part is skipped.
    if (!data || !slot.list) return;
    slot.data = m_Categories[category];
    // The data gets its overlay and list, and the list its data, before either is started.
    data->SetFBOverlay(slot.overlay, slot.connect);
    data->SetListBox(slot.list);
    slot.list->SetLBData(slot.data);
    data->Enable();
    slot.list->Activate();
    // The list stays unfocused while it slides in. OnScrollFinished gives the focus to the one the
    // carousel settles on.
    slot.list->OnFocusLost();
    const int rows = slot.list->GetRows();
    // Restores the saved row within the data there is now. With 8 rows, 20 entries, a saved item
    // of 30 and place 5, the item becomes 12 and the list starts at 7 with the cursor 5 below.
    // With fewer entries than rows both the item and the start are 0.
    const int item = std::max(0, std::min(m_SavedItem[category], data->GetDataSize() - rows));
    const int place = std::max(0, std::min(m_SavedPlace[category], rows - 2));
    const int first = std::max(0, item - place);
    slot.list->SetSelection(first, item - first);
}

void cLBScreen::DeactivateLB(int category)
{
    for (int i = 0; i < m_VisibleCount; ++i)
        if (m_Visible[i].category == category) {
            DeactivateLBByIndex(i);
            return;
        }
}

// Undoes ActivateLB: saves the row, parts the data from the list, hides the node and frees the
// slot. The entries behind it move down by one, so an index taken before the call may name another
// list afterwards.
void cLBScreen::DeactivateLBByIndex(int visibleIndex)
{
    if (visibleIndex < 0 || visibleIndex >= m_VisibleCount) return;
    const sActiveLB visible = m_Visible[visibleIndex];
    sLBComponent& slot = m_Slots[visible.slot];
    if (slot.list) {
        // The selection has to be read before the list is deactivated and loses its data.
        // ActivateLB restores it when the category scrolls back in or after an orientation pass.
        if (visible.category >= 0 && visible.category < MaxCategories && slot.data) {
            m_SavedItem[visible.category] = slot.list->GetSelectedItem();
            m_SavedPlace[visible.category] = slot.list->GetCursor();
        }
        slot.list->Deactivated();
        slot.list->SetLBData(Qe::SharedPointer<cGUIListBox::cHandlerInterface>());
    }
    if (slot.data) {
        slot.data->SetListBox(nullptr);
        slot.data->Disable();
    }
    slot.data = Qe::SharedPointer<cBasicLeaderboardData>();
    slot.used = 0;
    if (slot.connect) slot.connect->Deactivated();
    if (slot.node.IsValid()) slot.node.Hide();
    for (int i = visibleIndex; i + 1 < m_VisibleCount; ++i) m_Visible[i] = m_Visible[i + 1];
    --m_VisibleCount;
}

void cLBScreen::SetLBPosition(int category, float position)
{
    const int slotIndex = FindSlot(category);
    if (slotIndex < 0) return;
    sLBComponent& slot = m_Slots[slotIndex];
    if (slot.animation.GetTarget().IsValid()) slot.animation.Seek(position);
    // The seek has moved the slot, so its world matrix has to be worked out again, and the
    // captions need their clip border set anew at the new place.
    slot.node.InvalidateWorldMatrix();
    if (!m_CaptionClip.IsValid()) return;
    if (slot.category.AsText()) slot.category.SetWorldBorder(m_CaptionClip, 0);
    if (slot.filter.AsText()) slot.filter.SetWorldBorder(m_CaptionClip, 0);
}

void cLBScreen::SetActiveLB(int category)
{
    // Called for each update of a visible option, so the heading's text is set just when the
    // category changes.
    if (category == m_CurrentCategory) return;
    m_CurrentCategory = category;
    if (!m_CategoryText) return;
    const cBasicLeaderboardData* data = GetCategory(category);
    m_CategoryText->SetText(data ? data->GetName() : LBEmptyText());
}

void cLBScreen::OnScrollStarted()
{
    m_Scrolling = 1;
    // The scroll bar is detached from the list, which may be released before the carousel stops.
    // OnScrollFinished attaches it to the settled one.
    if (m_ScrollBar) m_ScrollBar->SetTarget(nullptr);
    m_IdleTimer = InteractionIdleTime;
    if (m_VisibleCount == 1 && m_Slots[m_Visible[0].slot].list) m_Slots[m_Visible[0].slot].list->OnFocusLost();
}

void cLBScreen::OnScrollFinished(bool touch)
{
    m_Scrolling = 0;
    // Nothing to settle on without a list of the current category.
    if (FindSlot(m_CurrentCategory) < 0) return;
    // Runs from the end because each release moves the later entries down; going forwards would
    // skip the one that takes the freed place.
    for (int i = m_VisibleCount - 1; i >= 0; --i)
        if (m_Visible[i].category != m_CurrentCategory) DeactivateLBByIndex(i);
    // 0.5 is the centre of the slot's animation, so a small remainder of the scroll doesn't leave
    // the list off its place. The slot is still there, as the loop above spares the current
    // category.
    SetLBPosition(m_CurrentCategory, 0.5f);
    cGUIListBox* list = m_Slots[FindSlot(m_CurrentCategory)].list;
    if (list) {
        if (m_ScrollBar) m_ScrollBar->SetTarget(list->GetScrollBarTarget());
        list->OnFocused();
    }
    bool known = false;
    for (int i = 0; i < m_FilterCount; ++i) known = known || m_Filters[i] == m_Filter;
    if (!known && m_FilterCount > 0) m_Filter = m_Filters[m_FilterCount - 1];
    UpdateFilter();
    if (m_Indicator && m_Dial) m_Indicator->SetPosition(m_Dial->GetDialPosition(), m_Dial->m_TotalLength);
    // Just a move by touch is reported, and once per category, so the automatic turning of the
    // boards sends no events.
    if (touch && m_CurrentCategory != m_ReportedCategory) {
        m_ReportedCategory = m_CurrentCategory;
        ReportFilter();
    }
}

void cLBScreen::SetIndicatorSize(int n)
{
    if (!m_Indicator) return;
    m_Indicator->SetSize(n);
    if (m_Dial) m_Indicator->SetPosition(m_Dial->GetDialPosition(), m_Dial->m_TotalLength);
}

// ---- input ------------------------------------------------------------------------------------------

void cLBScreen::OnComponentEvent(int event, int id)
{
    // Event 0 is a press, 3 merely holds off the automatic turning, and 4 is a new selection in
    // the chooser or the table switch.
    if (event == 0) {
        switch (id) {
        case FilterButtonId: StepFilter(); break;
        case DashboardId: {
            gRankingSystem.OpenDashboard();
            cOpenDashboardMenuEvent opened;
            opened.Trigger();
            break;
        }
        case ArrowLeftId:
        case ArrowRightId: SlideBoards(id == ArrowRightId); break;
        default: break;
        }
    } else if (event == 3) {
        m_IdleTimer = InteractionIdleTime;
    } else if (event == 4) {
        if (id == FilterChooserId && m_Chooser && m_Chooser->GetSelected() >= 0) {
            m_Filter = m_Chooser->GetOption(m_Chooser->GetSelected()).data;
            OnFilterChanged(true);
        } else if (id == TableSwitchId && m_TableSwitch) {
            SelectTable(m_TableSwitch->GetSelectedTable());
        }
    }
}

void cLBScreen::SlideBoards(bool next)
{
    // A press during a scroll is dropped. OnScrollStarted sets the flag at once, so a second press
    // can't start another step before the carousel moves.
    if (m_Scrolling || !m_Dial) return;
    OnScrollStarted();
    if (next)
        m_Dial->Next();
    else
        m_Dial->Prev();
}

bool cLBScreen::OnArrowAtCarousel(const GUI::sButtonEventData& event)
{
    // The arrows reach the boards' carousel through the focus, as every
    // carousel of the menus: down from the table switch focuses it, left
    // and right slide the boards, up goes back to the switch and down on
    // to the filter button (while the board has filters; Enter switches
    // it, as every button), and from there to what lies below.
    GUI::cGUINavigationNode* tables = m_TableSwitch ? m_TableSwitch->GetNavNode() : nullptr;
    GUI::cGUINavigationNode* boards = m_Dial && m_Dial->IsActive() ? m_Dial->GetNavNode() : nullptr;
    if (!m_NavigationLayout || !tables || !boards) return false;
    GUI::cGUINavigationNode* filter =
        m_FilterButton && m_FilterButton->IsNavigationActive() ? m_FilterButton->GetNavNode() : nullptr;
    GUI::cGUINavigationNode* focused = m_NavigationLayout->GetFocusedNode();
    const auto focus = [&](GUI::cGUINavigationNode* node) {
        if (const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder()) holder->PlayDefaultStepSFX();
        m_NavigationLayout->SetFocused(node);
        return true;
    };
    // The button numbers are 4 for down, 5 for right, 6 for left and 7 for up. A press that isn't
    // handled here returns false and goes on through OnButtonEvent.
    if (focused == tables) return event.button == 4 && focus(boards);
    if (filter && focused == filter) return event.button == 7 && focus(boards);
    if (focused != boards) return false;
    switch (event.button) {
    case 5:
    case 6: SlideBoards(event.button == 5); return true;
    case 7: return focus(tables);
    case 4:
        if (filter) return focus(filter);
        // Without a filter button the way down starts from the table switch's node: the focus goes
        // there and the press is left unhandled, for the navigation to carry it on.
        m_NavigationLayout->SetFocused(tables);
        return false;
    default: return false;
    }
}

bool cLBScreen::OnButtonEvent(GUI::sButtonEventData& event)
{
    if (event.type == GUI::sButtonEventData::Held) return false;
    if (OnArrowAtCarousel(event)) return true;
    switch (event.button) {
    case 3: {
        const cBasicLeaderboardData* data = CurrentData();
        // A board without filters ignores the button, but the press still counts as handled.
        if (m_FilterCount >= 2 && (!data || data->HasFilters())) StepFilter();
        return true;
    }
    case 28:
    case 29: SlideBoards(event.button == 29); return true;
    case 30:
    case 31:
        // The list gets the button when the carousel stands still and one list is left. During a
        // scroll it would be unclear which list is meant.
        if (!m_Scrolling && m_VisibleCount == 1) {
            cGUIListBox* list = m_Slots[m_Visible[0].slot].list;
            return list && list->OnButtonEvent(event);
        }
        return false;
    default: return false;
    }
}

bool cLBScreen::OnKeyEvent(GUI::sButtonEventData& event)
{
    if (m_KeyboardHandler.IsFocused()) {
        // Translates the menu handler's keys to the buttons of OnArrowAtCarousel: 0 to 3 become
        // left, right, up and down, and 5 becomes button 0. Key 4 has no counterpart and stays
        // unhandled.
        static constexpr int Buttons[6] = {6, 5, 7, 4, -1, 0};
        if (event.button < 0 || event.button > 5 || Buttons[event.button] < 0) return false;
        PassButton(Buttons[event.button]);
        return true;
    }
    if (!m_ListKeys.IsFocused()) return false;
    // With the list keys in focus the arrows work on the board itself: down and up become 31 and
    // 30 for the list, right and left 29 and 28 for the carousel. OnArrowAtCarousel acts on 4 to 7
    // alone, so the translated numbers pass it by.
    static constexpr int ListButtons[4] = {31, 29, 28, 30};
    if (event.button >= 4 && event.button <= 7) {
        GUI::sButtonEventData pad = event;
        pad.button = ListButtons[event.button - 4];
        OnButtonEvent(pad);
        return true;
    }
    PassButton(event.button);
    return true;
}

// Brings the navigation focus and the list's focus in line with the key handler that now has the
// keyboard: the list keys go with the carousel and the list, the menu's handler with the back or
// home button. With neither in focus, nothing stays selected.
void cLBScreen::OnGainKeyboardFocus()
{
    if (!m_Screen || !m_Screen->m_Active || m_Screen->GetState() == GUI::cGUIScreen::StateInactive ||
        m_Screen->GetState() == GUI::cGUIScreen::StatePreActivating)
        return;
    // Null during a scroll or with several lists on show, so no list takes the focus before the
    // carousel has settled.
    cGUIListBox* single = !m_Scrolling && m_VisibleCount == 1 ? m_Slots[m_Visible[0].slot].list : nullptr;
    if (m_ListKeys.IsFocused()) {
        if (m_NavigationLayout && m_Dial) m_NavigationLayout->SetFocused(m_Dial->GetNavNode());
        if (single) single->OnFocused();
        return;
    }
    if (m_KeyboardHandler.IsFocused()) {
        if (m_UseAutoNav && m_NavigationLayout)
            m_NavigationLayout->SetFocused(m_UseBackButton ? static_cast<GUI::cGUINavigationNode*>(&m_BackNode)
                                                           : &m_HomeNode);
        if (single) single->OnFocusLost();
        return;
    }
    if (m_NavigationLayout) m_NavigationLayout->SetFocused(nullptr);
}
