#pragma once
// The full-screen base of the menus and the screens that carry it.
//
// cDelayedActivationScreen is the screen logic every full screen derives
// from: before it shows it must win the screen layer's spots it asks for
// (activation waits frame after frame until they are free); it drives the
// layer handler's title, back and home buttons, the info panes, the button
// layer, keyboard input and focus navigation, and it leaves the menus for a
// table, or a table for the menus, through the loading screen.
//
// Configuration keys (defaults in brackets): "LockMenuSpot" (true),
// "LockInfoPaneSpot" (false), "LockScreen" (false), "TableNameToTitle"
// (false), "UseBackButton" (true), "UseHomeButton" (true),
// "DisableTooltip" (false), "UseAutoNav" (true), "OnlineStateRequired"
// (false), "HandleAVC" (false), "StartBGChangeASAP" (false), "BGState"
// (0), "TitleKey" (at most 64 characters), "ButtonSetAreaName".
//
// An activation or deactivation argument of 255 marks the pass a screen
// layer makes around an orientation change: once-per-visit work (the
// enter-screen event, the background change) is skipped for it.
#include "GUI/GUIKeyboardEventHandler.h"
#include "GUI/GUIScreen.h"
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/Job.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/Layers/ButtonLayer.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

class cLoadingScreen;
class cTabletScreenLayerHandler;
class cWOBScreenLayer;
class GameFlowObject;
class GameFlowObject_Table;
class LogicTable;

// The screen logic of a screen with a landscape and a portrait movie.
class cOrientedScreenHandler : public GUI::cGUIScreenHandler {
public:
    static tAbstractClassRTI<cOrientedScreenHandler> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // The movie changed: SetupNodes again, and the components that follow
    // movie changes get the new one.
    virtual void OnOrientationChanged(int orientation);
    virtual void SetupNodes() {}
    // The screen collection's orientation.
    virtual int GetOrientation();
};

class cDelayedActivationScreen : public cOrientedScreenHandler {
public:
    static tClassRTI<cDelayedActivationScreen> s_ClassRTI;

    static constexpr int OrientationPass = 255;
    static constexpr int MaxTitleKey = 64;
    // Fully active (the framework's screen state).
    static constexpr int StateActive = 4;

    cDelayedActivationScreen();
    ~cDelayedActivationScreen() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnPostInitialize() override;
    void Activate(int arg) override;
    // Wins the requested spots first; false while one is missing.
    bool OnPreActivate(float dt) override;
    void Deactivate(int arg) override;
    void Deactivated() override;
    void OnOrientationChanged(int orientation) override;
    virtual void OnDefaultBack();
    virtual void OnDefaultHome();
    virtual void OnResolutionChanged() {}
    // Key codes become GUI buttons for the screen layer: 0, 1, 2, 3, 5, 6, 7
    // give 6, 5, 7, 4, 0, 1, 1; other codes are not consumed.
    virtual bool OnKeyEvent(GUI::sButtonEventData& event);
    virtual void OnGainKeyboardFocus();
    virtual void OnLoseKeyboardFocus();
    // The button layer's buttons 0 to 3 act as GUI buttons 0, 1, 3, 2.
    virtual void OnShortcutButtonEven(int event, int id);
    // Fires the enter-screen event with the screen's name.
    virtual void TriggerActivationEvent();

    // The keyboard handler's names for the two focus calls.
    void OnFocused() { OnGainKeyboardFocus(); }
    void OnFocusLost() { OnLoseKeyboardFocus(); }

    void SetTitle(const Qe::PureUcs2& text, int value);
    // With TableNameToTitle: the active table's name (its active skin's)
    // as the title; the collection calls it again as the focus moves.
    void ShowTableNameTitle();
    void HideTitle(bool clear);
    // The component's tooltip; hides it for an id the group lacks.
    void SetTooltip(int componentId);
    // The layers "InfoPane" and "GroupInfoPane" (a missing one, or one
    // without cWOBActivatableLayerInterface, is skipped, logged once).
    void ActivateInfoPane();
    void DeactivateInfoPanel();
    void ActivateGroupInfoPane();
    void DeactivateGroupInfoPanel();
    // The layer "ButtonLayer" with this screen's set (or `set`).
    void ActivateButtonLayer();
    void ActivateButtonLayer(cButtonLayer::cButtonSet& set);
    void DeactivateButtonLayer();
    void AddKeyboardEventHandler(GUI::cGUIFocusableKeyboardEventHandler* handler, bool focus);
    void RemoveKeyboardEventHandler(GUI::cGUIFocusableKeyboardEventHandler* handler);
    void OnStartLoad();
    void OnLoadEnd();
    bool IsPauseMenu() const;
    // The running table's id, -1 without one.
    int GetPlayTableID() const;
    // True when the program is at least `required`; else "PATCH_REQUIRED".
    bool CheckTableVersion(int required);
    // Starts the table through the loading screen (nothing for an unknown
    // or uninstalled entry, or a too new table).
    void ChangeToGame(int contextId, int gameType, int minimumState, bool);
    void ChangeToMainMenu();
    // Whether leaving loses a game in progress or a held stored state.
    bool NeedExitWarning(int, Qe::ConstString& text);
    bool NeedRestartWarning(bool& out);
    void RestartTable(bool closePauseMenu);
    void DeactivatePauseMenu();
    bool OnResumeGame() { return true; }
    // Operator menu and table guide of the running logic; a logic that is
    // no TSTable has neither (logged).
    void StartOpMenu();
    void StartTableGuide();
    void SetActiveGuidePage(int page);
    void StopTableGuide();
    void SetTableViewport(int x, int y, int w, int h);
    void PreInitBeforeTrophyAndLeaderboardScreen();
    void OnExitToMainMenu_Yes(cGUIMsgBoxProcess* = nullptr);

    // The screen layer and its tablet handler (null when the layer has
    // another handler).
    cWOBScreenLayer* GetScreenLayer() const;
    cTabletScreenLayerHandler* GetLayerHandler() const;
    // The loading screen of this screen's collection.
    cLoadingScreen* GetLoadingScreen() const;

    // Configuration.
    bool m_LockMenuSpot = true;
    bool m_LockInfoPaneSpot = false;
    bool m_LockScreen = false;
    // No info box (the table's nor the group's) while this screen shows.
    bool m_HideInfoPanes = false;
    bool m_TableNameToTitle = false;
    bool m_UseBackButton = true;
    bool m_UseHomeButton = true;
    bool m_DisableTooltip = false;
    bool m_UseAutoNav = true;
    bool m_OnlineStateRequired = false;
    bool m_HandleAVC = false;
    bool m_StartBGChangeASAP = false;
    int m_BGState = 0;
    void SetTitleKey(Qe::PureString key);
    Qe::PureString GetTitleKey() const { return Qe::PureString(m_TitleKey, m_TitleKeyLength); }
    Qe::String m_ButtonSetAreaName;

    // Run time.
    bool m_MenuSpotHeld = false;
    bool m_InfoPaneSpotHeld = false;
    bool m_ActivationEventSent = false;
    int m_LastArg = 0;
    bool m_ScreenLockHeld = false;
    s32 m_TitleKeyLength = 0;
    char m_TitleKey[MaxTitleKey] = {};
    cGUIMultiScreenButton::cScreenNavNode m_HomeNode;
    cGUIMultiScreenButton::cScreenNavNode m_BackNode;
    cButtonLayer::cButtonSet m_ButtonSet;
    cGUIQEMovieNodeOwner m_ButtonArea;
    GUI::tGUIFocusableKeyboardEventHandler<cDelayedActivationScreen> m_KeyboardHandler{this};
    u8 m_FocusBytes[2] = {};
    // The latest message box the screen queued (a version check, leaving
    // the table), while it lasts.
    PlatformLib::RCOReference<cGUIMsgBoxProcess> m_LastBox;

protected:
    // A component of a class named in the configuration, bound to `path` of
    // the screen's movie and joined to the group with `id`; null for no
    // class, an unknown class or one that is no component (logged).
    GUI::cGUIComponent* CreateNamedComponent(const Qe::String& className, const char* path, int id);
    // The component group's events: tooltips, then OnComponentEvent.
    void ComponentEvent(int event, int componentId);
    GUI::cGUINavigationNode* DoNavigation(GUI::cGUINavigationNode* node, Qe::Vector2_float direction);
    void SetActiveLayer(Qe::PureString name, bool active);
    void PassButton(int button);

private:
    bool m_LoggedLayer[3] = {};
};

// A screen with a landscape ("Movie") and a portrait ("MovieP") movie,
// shown after the collection's orientation.
class cOrientedScreen : public GUI::cGUIScreen {
public:
    cOrientedScreen(GUI::cGUIScreenHandler* handler, const Qe::PureString& screenName,
                    const Qe::PureString& movieName, const Qe::PureString& portraitName,
                    GUI::cGUIScreenCollection* collection);
    ~cOrientedScreen() override;

    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* lib, Qe::Fp::Scene* scene) override;
    void PostInitialize() override;
    void Activate(unsigned flags) override;
    // Only while active.
    void Update(float dt) override;
    void Deactivated() override;

    const Qe::SharedPointer<cGUIQEMovie>& GetLandscapeMovie() const { return m_Landscape; }
    const Qe::SharedPointer<cGUIQEMovie>& GetPortraitMovie() const { return m_Portrait; }

    // The tablet's upright view is a quarter wider than the phone's at the
    // same height, so a portrait movie laid out for the phone fills only
    // its middle: on a tablet the portrait movie's model is drawn this many
    // times its size about the view's centre (the screen block's
    // "TabletScale"; 1 leaves it as laid out).
    float m_TabletScale = 1.0f;

private:
    // The tablet's size on the shown portrait movie's model.
    void PlaceForTablet();

    Qe::SharedPointer<cGUIQEMovie> m_Landscape;
    Qe::SharedPointer<cGUIQEMovie> m_Portrait;
    Qe::String m_LandscapeName;
    Qe::String m_PortraitName;
};

// A screen with one movie over the layer's background.
class cWOBGUIScreen : public GUI::cGUIScreen {
public:
    using GUI::cGUIScreen::cGUIScreen;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* lib, Qe::Fp::Scene* scene) override;
};

// The running table's stored state into a pooled 512 KiB buffer. A state
// the table cannot store whole leaves no buffer.
class SaveTableJob : public PlatformLib::Job {
public:
    static constexpr int Capacity = 524288;
    SaveTableJob();
    ~SaveTableJob() override;
    void OnRun() override;
    // Null when nothing was kept.
    const PlatformLib::RCOReference<PlatformLib::DataBuffer>& GetBuffer() const { return m_Buffer; }
    // The logic to save; the running table's first logic by default.
    LogicTable* m_Logic = nullptr;

private:
    PlatformLib::RCOReference<PlatformLib::DataBuffer> m_Buffer;
};

// A stored state back into the running table.
class LoadTableJob : public PlatformLib::Job {
public:
    explicit LoadTableJob(PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer);
    ~LoadTableJob() override;
    void OnRun() override;
    bool Succeeded() const { return m_Succeeded; }
    LogicTable* m_Logic = nullptr;

private:
    PlatformLib::RCOReference<PlatformLib::DataBuffer> m_Buffer;
    bool m_Succeeded = false;
};
