/*
 * Builds and drives a menu screen from whatever component nodes its movie contains. Initialisation
 * probes the movie and creates the pool, activation poses the screen and lays out menu 0 on that
 * pool, and component events go back to the menu set by pool id. A menu switch spans several
 * updates: one call records the target and deactivates the group, and a later update lays out the
 * new menu once the group is idle. The navigation, table and game functions are registered by
 * name, so menu options can call them through the menu interface.
 */
#include "WOB_GUI/Screens/PSP2/MenuScreen.h"

#include "Catalogue/TableInfoHolder.h"
#include "Events/StoreEvents.h"
#include "GUI/GUI.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIScreenCollection.h"
#include "WOB_GUI/Components/Choosers.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/Components/Slider.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxInstances.h"
#include "WOB_GUI/Screens/PSP2/BookScreen.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "shell/Globals.h"
#include "shell/Net.h"
#include "shell/PlatformHelpers.h"
#include "shell/StringTable.h"

#include <cstdio>

tClassRTI<cMenuScreen> cMenuScreen::s_ClassRTI("cMenuScreen", [](tChildRTIClass& rti) {
    using S = cMenuScreen;
    rti.AddParent<cDelayedActivationScreen>();
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("ForceDefaultFocused", RTI_OFFSET(S, m_ForceDefaultFocused)));
    rti.AddProperty(new tGUIMenuOwnedObjectProperty<cGUIMenuSet>("MenuSet", RTI_OFFSET(S, m_MenuSet)));
    // This goes through a setter instead of a plain offset because assigning the name also has to
    // create the interface object and bind it to the screen.
    rti.AddProperty(new tManualRTIProperty<S, const Qe::String&>("CustomInterface", &S::SetCustomInterface,
                                                                 &S::GetCustomInterfaceName));
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("ForceSide", RTI_OFFSET(S, m_ForceSide)));
    rti.AddProperty(MakeRTIFunction<&S::NavToScreen>("NavToScreen"));
    rti.AddProperty(MakeRTIFunction<&S::NavBack>("NavBack"));
    rti.AddProperty(MakeRTIFunction<&S::NavToBookScreen>("NavToBookScreen"));
    rti.AddProperty(MakeRTIFunction<&S::TableFeatures>("TableFeatures"));
    rti.AddProperty(MakeRTIFunction<&S::WatchTrailer>("WatchTrailer"));
    rti.AddProperty(MakeRTIFunction<&S::StartGame>("StartGame"));
    rti.AddProperty(MakeRTIFunction<&S::OpenPrivacyPolicy>("OpenPrivacyPolicy"));
    rti.AddProperty(MakeRTIFunction<&S::IsSideChangeDisabled>("IsSideChangeDisabled"));
    rti.AddProperty(MakeRTIFunction<&S::StartSingleGame>("StartSingleGame"));
    rti.AddProperty(MakeRTIFunction<&S::StartOfflineGame>("StartOfflineGame"));
    rti.AddProperty(MakeRTIFunction<&S::StartLocalMultiGame>("StartLocalMultiGame"));
});

QE_MENU_SCREEN_INTERFACE_RECORD(cMenuScreenInterface, cMenuScreen);

tClassRTI<cBookScreenOpenParams> cBookScreenOpenParams::s_ClassRTI("cBookScreenOpenParams", [](tChildRTIClass& rti) {
    using P = cBookScreenOpenParams;
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("TableGuide", RTI_OFFSET(P, m_TableGuide)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("HAlign", RTI_OFFSET(P, m_HAlign)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("VAlign", RTI_OFFSET(P, m_VAlign)));
    rti.AddProperty(new tGUIMenuTextProperty<P::MaxText>("Prefix", RTI_OFFSET(P, m_Prefix)));
    rti.AddProperty(new tGUIMenuTextProperty<P::MaxText>("Title", RTI_OFFSET(P, m_Title)));
});

cMenuScreen::cMenuScreen() = default;

// The set is deleted first because OnInitialize may have given it a pointer to one of the two
// interfaces. The custom object goes next, and the built-in interface is a member that dies only
// after this body. m_CustomInterface merely points into m_CustomInterfaceObject and must not be
// deleted separately.
cMenuScreen::~cMenuScreen()
{
    delete m_MenuSet;
    m_CustomInterfaceObject.Delete();
}

// The name is stored even when the interface is rejected, so the getter returns what was
// configured and not what is in use. The old object is dropped and the pointer cleared before any
// check, which is why every early return falls back to the built-in interface. The set takes its
// interface in OnInitialize, so the name has to be assigned before that.
void cMenuScreen::SetCustomInterface(const Qe::String& name)
{
    m_CustomInterfaceName = name;
    m_CustomInterfaceObject.Delete();
    m_CustomInterface = nullptr;
    cClassRTIBase* record = cClassRTIRegistry::GetInstance().GetClass(name);
    // The record is tested before anything is created, so an unknown name or an unrelated class
    // costs no object.
    if (!record || !record->CanCreate() || !record->IsInstanceOf(&cGUIMenuInterface::s_ClassRTI)) {
        log_menus.write(Qe::ERROR, "menus: CustomInterface %n is no menu interface; the screen's own is used",
                        Qe::PureString(name));
        return;
    }
    cObjectPtr object = record->CreateObject();
    auto* menu = object.IsInstanceOf(&cGUIMenuInterface::s_ClassRTI) ? static_cast<cGUIMenuInterface*>(object.GetObject())
                                                                     : nullptr;
    // GetClass is virtual, so a derived screen that overrides it is offered under its own class
    // and an interface written for that class can bind to it.
    if (!menu || !menu->BindScreen(cObjectPtr(static_cast<void*>(this), GetClass()))) {
        log_menus.write(Qe::ERROR, "menus: CustomInterface %n serves another kind of screen; the screen's own is used",
                        Qe::PureString(name));
        // Nothing else has stored the object yet, so it has to be released here.
        object.Delete();
        return;
    }
    m_CustomInterfaceObject = object;
    m_CustomInterface = menu;
}

cGUIMenuInterface* cMenuScreen::GetMenuInterface()
{
    return m_CustomInterface ? m_CustomInterface : static_cast<cGUIMenuInterface*>(&m_MenuInterface);
}

void cMenuScreen::OnInitialize(Qe::LoadRepository&)
{
    // An interface the set already has is left alone; the screen only fills the gap.
    if (m_MenuSet && !m_MenuSet->GetInterface()) m_MenuSet->SetInterface(GetMenuInterface());
    if (!m_Screen || !m_ComponentGroup) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    // Resolves the path with a temporary handle, so the movie alone decides how many components
    // there are.
    auto exists = [&](const char* path) {
        cGUIQEMovieNodeOwner probe;
        probe.Set(movie, Qe::PureString(path));
        return probe.IsValid();
    };
    char path[64];
    // Numbering must have no gaps, because the first missing node ends the loop: with Menu01,
    // Menu02 and Menu04 only two buttons are made. The same holds for the choosers and sliders
    // below.
    for (int n = 1;; ++n) {
        std::snprintf(path, sizeof path, "Root.Buttons.Menu0%d", n);
        if (!exists(path)) break;
        // Read before the add, so the id equals the component's index in m_Components. The third
        // button gets id 2 and a delay of 0.10 s.
        const int id = m_Components.count;
        m_Components.add(new cMenuButtonComponent(m_ComponentGroup, movie, Qe::PureString(path), id,
                                                  static_cast<float>(id) * StaggerSeconds, nullptr, false));
    }
    cGUIChooserBase::sDescriptor chooser;
    for (int n = 1;; ++n) {
        std::snprintf(path, sizeof path, "Root.Buttons.Chooser0%d", n);
        if (!exists(path)) break;
        // The id continues the pool's count while the delay starts over: after eight buttons the
        // first chooser has id 8 and delay 0.
        auto* component = new cGUIChooser(m_ComponentGroup, movie, Qe::PureString(path), chooser, m_Components.count,
                                          static_cast<float>(n - 1) * StaggerSeconds);
        // Clearing this flag takes the chooser out of the group's own activation, so a menu
        // without choosers does not bring them up. The sliders are treated the same way.
        component->SetState(component->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
        m_Components.add(component);
    }
    cGUISlider::sDescriptor slider;
    for (int n = 1;; ++n) {
        std::snprintf(path, sizeof path, "Root.Buttons.Slider0%d", n);
        if (!exists(path)) break;
        auto* component = new cGUISlider(m_ComponentGroup, movie, Qe::PureString(path), slider, m_Components.count,
                                         static_cast<float>(n - 1) * StaggerSeconds);
        component->SetState(component->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
        m_Components.add(component);
    }
    // Comes last so that the whole pool, and anything a derived screen created beforehand, exists
    // when touch registration runs.
    m_Screen->AutoRegisterTouchableComponents(true);
}

void cMenuScreen::SetupNodes()
{
    // The handle has to be resolved before StartActivation, which poses the screen through it. A
    // movie without this node leaves nothing to pose.
    if (m_Screen) m_ScreenAnim.Set(m_Screen->GetMovie(), Qe::PureString("Root.Anim"));
}

void WOBPoseScreenIn(cGUIQEMovieNodeOwner& handle, GUI::cGUIScreen* screen)
{
    if (cGameGUIQEAnim* anim = handle.AsAnim(); anim && anim->GetAnimation()) {
        const int in = anim->GetAnimation()->findClipIndexByName("in");
        // A negative index means the animation has no "in" clip, and the pose is then left as it
        // is.
        if (in >= 0) {
            anim->ActivateClip(in);
            anim->SetTo(anim->ClipEnd(in));
            // Stopping playback keeps the animation on the clip's last frame.
            anim->m_Playing = false;
        }
    }
    // This happens even when nothing was posed. The matrices are recomputed at once because
    // callers lay out components straight afterwards and would otherwise read stale positions.
    if (screen && screen->GetNode()) {
        screen->GetNode()->InvalidateWorldMatrix();
        screen->GetNode()->ValidateWorldMatrix();
    }
}

void cMenuScreen::LayOutMenu(int menu)
{
    if (m_MenuSet) m_MenuSet->ActivateMenu(menu, GetOrientation(), m_Components);
}

// The pose has to come before the layout, which relies on the posed positions. While m_Activating
// is set, a SetDefaultFocused call made during the layout chooses the first node without forcing
// the focus onto it. A switch left over from an earlier showing is then dropped, and the screen
// starts with nothing focused.
void cMenuScreen::StartActivation()
{
    ActivateButtonLayer();
    PoseScreenIn();
    m_Activating = true;
    LayOutMenu(0);
    m_Activating = false;
    m_PendingMenu = -1;
    m_MenuChangePending = 0;
    if (m_NavigationLayout) m_NavigationLayout->SetFocused(nullptr);
}

void cMenuScreen::ActivateMenu(int menu)
{
    // Stored before the early return so that the latest request wins: asking for menu 2 and then
    // menu 3 during the same "out" phase shows only menu 3, and the group is deactivated once.
    m_PendingMenu = menu;
    if (m_MenuChangePending) return;
    if (m_ComponentGroup) m_ComponentGroup->Deactivate();
    m_MenuChangePending = 1;
}

// Second half of ActivateMenu. It waits until the group has finished processing, closes the
// deactivation, and activates the group again before the new menu is laid out on it.
void cMenuScreen::OnUpdate(float)
{
    if (!m_MenuChangePending || !m_ComponentGroup || m_ComponentGroup->IsProcessing()) return;
    m_ComponentGroup->Deactivated();
    m_ComponentGroup->Activate();
    // Cleared before the layout so that an ActivateMenu call made from inside it starts a new
    // switch instead of being lost. m_PendingMenu keeps its value, so only the flag tells whether
    // a switch is under way.
    m_MenuChangePending = 0;
    LayOutMenu(m_PendingMenu);
}

void cMenuScreen::OnComponentEvent(int event, int componentId)
{
    // The argument order is reversed here: the set takes the component id first, then the event.
    if (m_MenuSet) m_MenuSet->OnEvent(componentId, event);
}

// A null component, or one without navigation, gives a null node, which also clears the layout's
// first node. The focus itself moves only with ForceDefaultFocused and outside activation;
// otherwise the layout just checks what it has focused.
void cMenuScreen::SetDefaultFocused(cBasicGUIComponent* component)
{
    if (!m_NavigationLayout) return;
    auto* nav = dynamic_cast<cBasicNavComponent*>(component);
    GUI::cGUINavigationNode* node = nav ? nav->GetNavNode() : nullptr;
    m_NavigationLayout->SetFirstNode(node);
    if (!m_ForceDefaultFocused || m_Activating) {
        m_NavigationLayout->CheckFocusedObject();
        return;
    }
    // Going through null first makes the next call a real change of focus even when the node
    // already had it.
    m_NavigationLayout->SetFocused(nullptr);
    m_NavigationLayout->SetFocused(node);
}

// The empty delegate means that nobody is told when a sign-in ends, so the option can act only on
// the immediate answer.
bool cMenuScreen::CheckOnline(cGUIMenuOption*) { return net.ForceSignInIfNeeded(Qe::Delegate<void(bool)>()); }

// A base table is judged by its active skin when it has one, since the skin may require another
// application version. An unknown table id fails the check.
bool cMenuScreen::CheckTable()
{
    Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(gActiveTableID);
    if (!entry) return false;
    if (entry->IsBaseTable())
        if (Qe::SharedPointer<cTableInfoBase> skin = entry->GetActiveSkin()) entry = skin;
    return CheckTableVersion(entry->GetRequiredAppVersion());
}

void cMenuScreen::NavToScreen(const Qe::PureString& screen, int param)
{
    // The cast lets a negative script value through as a large unsigned one: -1 arrives as the
    // highest unsigned number.
    if (m_Collection) m_Collection->NavForward(screen, static_cast<unsigned>(param), 0);
}

void cMenuScreen::NavBack(int) { OnDefaultBack(); }

void cMenuScreen::StartGame(int mode)
{
    m_GameMode = mode;
    ChangeToGame(gActiveTableID, mode, 4, false);
}

// The class check is what permits the cast from the untyped object pointer below. Both kinds of
// book need a cBookScreen handler in this screen's collection; anything else is logged and the
// current screen stays.
void cMenuScreen::NavToBookScreen(cObjectPtr object)
{
    if (!object.IsInstanceOf(&cBookScreenOpenParams::s_ClassRTI)) {
        log_menus.write(Qe::ERROR, "menus: NavToBookScreen needs a cBookScreenOpenParams");
        return;
    }
    const auto& params = *static_cast<const cBookScreenOpenParams*>(object.GetObject());
    const char* name = params.m_TableGuide ? "TableGuide" : "BookScreen";
    GUI::cGUIScreen* screen = m_Collection ? m_Collection->GetScreenByName(Qe::PureString(name)) : nullptr;
    GUI::cGUIScreenHandler* handler = screen ? screen->GetHandler() : nullptr;
    if (!handler || !handler->GetClass()->IsInstanceOf(&cBookScreen::s_ClassRTI)) {
        log_menus.write(Qe::ERROR, "menus: the collection has no book screen %n", name);
        return;
    }
    auto* book = static_cast<cBookScreen*>(handler);
    if (!params.m_TableGuide) {
        // The book gets its pages before the navigation starts, so it has them when it is
        // activated. Without a parameter holder the graphics path is empty.
        book->SetInfo(cWOBGUIParamHolder::Get() ? cWOBGUIParamHolder::Get()->GetGFxPath() : Qe::PureString(),
                      params.m_Prefix.view(), &StringTable::sInstance, params.m_Title.view(), params.m_HAlign,
                      params.m_VAlign);
        NavToScreen(Qe::PureString(name), 0);
        return;
    }
    OpenTableGuide(*this, params.m_Prefix.view(), params.m_Title.view(), params.m_HAlign, params.m_VAlign);
}

bool cMenuScreen::OpenTableGuide(cDelayedActivationScreen& from, Qe::PureString prefixFormat, Qe::PureString title,
                                 int hAlign, int vAlign)
{
    GUI::cGUIScreen* screen =
        from.m_Collection ? from.m_Collection->GetScreenByName(Qe::PureString("TableGuide")) : nullptr;
    GUI::cGUIScreenHandler* handler = screen ? screen->GetHandler() : nullptr;
    if (!handler || !handler->GetClass()->IsInstanceOf(&cBookScreen::s_ClassRTI)) {
        log_menus.write(Qe::ERROR, "menus: the collection has no book screen TableGuide");
        return false;
    }
    auto* book = static_cast<cBookScreen*>(handler);
    // The table comes from the calling screen's GetPlayTableID and not from gActiveTableID, which
    // the menu functions in this file use.
    Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(from.GetPlayTableID());
    if (!entry) {
        log_menus.write(Qe::WARNING, "menus: the table guide needs a running table");
        return false;
    }
    // Twice MaxText, 64 characters, gives the short name room beside the format. "HTP_%n" with a
    // short name "Abc" becomes "HTP_ABC".
    Qe::EmbeddedString<cBookScreenOpenParams::MaxText * 2> prefix;
    prefix.format(prefixFormat, entry->GetShortName());
    // Upper-cases the buffer in place, so the view passed to SetInfo already has the final text.
    Qe::PureStaticString(prefix.data(), prefix.length()).toUpperCase();
    book->SetInfo(Qe::PureString(""), prefix.view(), &StringTable::sInstance, title, hAlign, vAlign);
    // A table without rule pages opens nothing.
    if (book->GetInfo().GetPageNum() == 0) return false;
    from.m_Collection->NavForward(Qe::PureString("TableGuide"), 0, 0);
    return true;
}

// The box appears only for a table that has a features text, but the event is sent in either case.
void cMenuScreen::TableFeatures(int)
{
    Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(gActiveTableID);
    if (entry && entry->GetFeatures().length() > 0) {
        PlatformLib::RCOReference<cGUIMsgBoxProcess> box(
            new cGUIMsgBoxProcess(entry->GetFeatures(), 1, 0, 0, new cGUIMsgBoxListInstance()));
        box->AddFunction(Qe::PureString("CONTINUE"), 0, cGUIMsgBoxProcess::Handler(), 0);
        // The member keeps a reference after the local one goes out of scope.
        m_LastBox = box;
    }
    cPinballViewTableFeaturesEvent(gActiveTableID).Trigger();
}

void cMenuScreen::WatchTrailer(int) { watchTrailer(-1); }

void cMenuScreen::OpenPrivacyPolicy() { openPrivacyPolicy(); }

// The string is there for the script signature only; the answer is the same for every argument.
bool cMenuScreen::IsSideChangeDisabled(const Qe::PureString&) { return IsPauseMenu(); }
