#pragma once
// The full screen of a configured menu set (Screens/GUIMenuSet.h). Its movie
// holds a pool of numbered component nodes under "Root.Buttons":
// "Menu01".."Menu09", "Menu010".. (menu buttons), "Chooser0n" (choosers)
// and "Slider0n" (sliders); the screen makes one component per node (ids:
// buttons, then choosers, then sliders), lets the set fill them at every
// activation and forwards their events to it. Switching menus lets the old
// components play their "out" clips first.
//
// Keys besides the full-screen base's: "MenuSet" (a cGUIMenuSet block),
// "CustomInterface" (a menu interface class replacing the built-in one, such
// as cMenuScreenInterface, through which options whose "Target" is
// cMenuScreen reach the functions below) and "ForceDefaultFocused" (a menu
// switch also moves the focus to the list's "DefaultSelected").
//
// Script functions: "NavToScreen" (string, int), "NavBack" (int; the
// screen's default back, as the back command), "NavToBookScreen" (a
// cBookScreenOpenParams, through a cParamOwnerMenuEventHandler),
// "TableFeatures" (int), "WatchTrailer" (int), "StartGame" (int mode),
// "OpenPrivacyPolicy" (), "IsSideChangeDisabled" (string; true in the pause
// menu), "StartSingleGame" (), "StartOfflineGame" (), "StartLocalMultiGame"
// (int mode).
#include "WOB_GUI/Screens/GUIMenuSet.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"

// Poses the screen's "Root.Anim" at the end of its "in" clip and brings the
// root's world matrices up to date: the position dummies then stand where
// the menu will be while the screen comes in.
void WOBPoseScreenIn(cGUIQEMovieNodeOwner& anim, GUI::cGUIScreen* screen);

class cMenuScreen : public cDelayedActivationScreen {
public:
    static tClassRTI<cMenuScreen> s_ClassRTI;
    static constexpr float StaggerSeconds = 0.05f;

    cMenuScreen();
    ~cMenuScreen() override;
    cMenuScreen(const cMenuScreen&) = delete;
    cMenuScreen& operator=(const cMenuScreen&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void StartActivation() override;
    void OnUpdate(float dt) override;
    void OnComponentEvent(int event, int componentId) override;
    void SetupNodes() override;

    // Switches menus once the components have played their "out" clips; a
    // second request before then only replaces the menu to show.
    void ActivateMenu(int menu);

    // What the menu interface forwards to.
    void SetDefaultFocused(cBasicGUIComponent* component);
    bool CheckOnline(cGUIMenuOption* option);
    bool CheckTable();
    void NavToScreen(const Qe::PureString& screen, int param);
    void NavBack(int param);
    void StartGame(int mode);

    void NavToBookScreen(cObjectPtr params);
    // The running table's guide on `from`'s collection: the screen
    // "TableGuide" gets the pages whose prefix is `prefixFormat` formatted
    // with the table's short name, upper-cased, and opens only when there
    // are any. False when it did not open (logged without a guide screen or
    // a running table).
    static bool OpenTableGuide(cDelayedActivationScreen& from, Qe::PureString prefixFormat, Qe::PureString title,
                               int hAlign, int vAlign);
    void TableFeatures(int);
    void WatchTrailer(int);
    void OpenPrivacyPolicy();
    bool IsSideChangeDisabled(const Qe::PureString&);
    void StartSingleGame() { StartGame(0); }
    void StartOfflineGame() { StartGame(0); }
    void StartLocalMultiGame(int mode) { StartGame(mode); }

    // Creates the named interface and points it at this screen; a name
    // that is no class, no menu interface or an interface of another
    // screen class keeps the built-in one (logged).
    void SetCustomInterface(const Qe::String& name);
    const Qe::String& GetCustomInterfaceName() const { return m_CustomInterfaceName; }
    cGUIMenuSet* GetMenuSet() const { return m_MenuSet; }
    // The custom interface when one was made, else the built-in one.
    cGUIMenuInterface* GetMenuInterface();
    const Qe::DynamicArray<cBasicGUIComponent*>& GetComponents() const { return m_Components; }
    int GetPendingMenu() const { return m_PendingMenu; }
    bool IsMenuChangePending() const { return m_MenuChangePending != 0; }
    int GetGameMode() const { return m_GameMode; }

    Qe::DynamicArray<cBasicGUIComponent*> m_Components;
    cGUIQEMovieNodeOwner m_ScreenAnim;
    bool m_ForceDefaultFocused = false;
    bool m_Activating = false;
    cGUIMenuSet* m_MenuSet = nullptr;  // owned
    tGUIMenuInterface<cMenuScreen> m_MenuInterface{this};
    cGUIMenuInterface* m_CustomInterface = nullptr;  // owned
    s32 m_PendingMenu = -1;
    s32 m_MenuChangePending = 0;
    s32 m_GameMode = 0;
    s32 m_ForceSide = 0;

protected:
    void PoseScreenIn() { WOBPoseScreenIn(m_ScreenAnim, m_Screen); }
    // Lays menu `menu` out at once on the pool.
    void LayOutMenu(int menu);

private:
    Qe::String m_CustomInterfaceName;
    cObjectPtr m_CustomInterfaceObject;
};

// The creatable menu interface of cMenuScreen: menus whose "Target" is
// cMenuScreen reach the screen's functions through it.
class cMenuScreenInterface : public tGUIMenuInterface<cMenuScreen> {
public:
    static tClassRTI<cMenuScreenInterface> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};

// What "NavToBookScreen" opens: the book screen ("BookScreen") with pages
// "Prefix"_nn_.., or with "TableGuide" the table guide with the running
// table's pages ("Prefix" formatted with its short name, upper-cased).
class cBookScreenOpenParams {
public:
    static constexpr int MaxText = 32;
    static tClassRTI<cBookScreenOpenParams> s_ClassRTI;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cBookScreenOpenParams() = default;

    bool m_TableGuide = false;
    s8 m_HAlign = 4;
    s8 m_VAlign = 1;
    Qe::EmbeddedString<MaxText> m_Prefix;
    Qe::EmbeddedString<MaxText> m_Title;
};

// The menu interface class I of screen class S: a creatable record whose
// interface definition makes the interface seen as S its screen.
#define QE_MENU_SCREEN_INTERFACE_RECORD(I, S)                                  \
    tClassRTI<I> I::s_ClassRTI(#I, [](tChildRTIClass& rti) {                   \
        rti.AddParent<cGUIMenuInterface>();                                    \
        rti.AddInterface(MakeGUIMenuScreenInterface<I, S>());                  \
    })
