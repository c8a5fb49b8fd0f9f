#pragma once
// The GUI over a running table while the player plays ("InGameGUI" in
// "pause_menu.cfg"): the launch button the table's rules show, hide, place
// and give an icon through the on-screen-button interface, the invisible
// touch plunger over the lower screen, the plunger hint, the competition
// notice window with its live score counter, the hover cursor of pointer
// devices, and the controller's switches that decide whether touches
// outside the buttons play the table.
//
// The layer registers itself with the logic host as "OSBInterface" when it
// is made and leaves the host when it goes. Its movie "ingame_gui.cfg" is
// drawn into the running table's scene; the notice window's clips
// ("tablegui_challenge.qea": clip 0 opens, clip 1 closes) run on the
// table's model. A movie without "Root.CompText" or "Root.NotifyWindow", a
// missing clip file or a table model without the space "icon_pause" leaves
// the notices off (logged once per activation); the table plays on.
//
// The GUI writes only the controller's GUI fields and switches.
#include "CTessel/RGX/OSBInterface.h"
#include "GUI/GUIComponent.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUITouchInputHandler.h"
#include "WOB_GUI/Layers/WOBGUILayer.h"
#include "qe/SharedPointer.h"
#include "qe/Ucs2.h"

class CompetitionScoreCounter;
class cInGamePlaneButton;
class cInGamePlungerBase;
class cGUIQEMovie;
class Table;

namespace Qe::Fp {
class Animation;
class Space;
} // namespace Qe::Fp

class cInGameGUILayer : public cWOBGUILayer, public OSBInterface {
public:
    static constexpr int LaunchButtonId = 2;
    static constexpr int PlungerId = 5;
    // The notice text is cut to this many UTF-16 units.
    static constexpr int MaxNotifyText = 1024;
    // Frames the hover cursor stays after the pointer last moved.
    static constexpr int CursorFrames = 90;
    // Seconds a message stays.
    static constexpr float MessageTime = 3.0f;

    enum eWindowState : s32 { WindowClosed = 0, WindowOpening = 1, WindowOpen = 2, WindowClosing = 3 };
    enum eNotifyKind : u8 { NotifyNone = 0, NotifyMessage = 1, NotifyMessage2 = 2, NotifyCounter = 3 };

    static GUI::tGUILayerClassRTI<cInGameGUILayer> s_ClassRTI;

    cInGameGUILayer();
    ~cInGameGUILayer() override;
    cInGameGUILayer(const cInGameGUILayer&) = delete;
    cInGameGUILayer& operator=(const cInGameGUILayer&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Destroy() override;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void Upload(Qe::UploadRepository&) override {}
    void PostInitialize() override;
    void Process(float dt) override;
    bool IsActive() const override { return m_Active != -1; }
    bool HandleInput() const override { return true; }
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnGestureEvent(GUI::sGestureData& gesture) override;
    void PrepareForOrientationChange() override {}
    bool IsReadyForOrientationChange() const override { return true; }
    void BeReadyForOrientationChangeNow() override {}
    void ChangeOrientation(int orientation) override;
    void SetOwner(cWOBMenuObject*) override {}
    void SetResolution() override;

    // OSBInterface: only "Launch" is shown; the others are kept.
    void SetOSBComponentState(TSEngine* engine, OSBComponent component, const OSBState& state) override;
    virtual void GetOSBComponentState(TSEngine* engine, OSBComponent component, OSBState& state);

    // Shown and hidden by the pause menu (also through the activatable
    // layer interface).
    void Activate(unsigned flags);
    void Deactivate(unsigned flags);
    // The table's HUD pass: the movie's pre-render while it is shown.
    void PreRenderTableGUI();
    // The table was reset: the launch button goes until the rules show it.
    void OnResetTable();

    // The notice window.
    void SetNotify(const Qe::PureUcs2& text, int kind);
    void ResetNotify();
    bool IsNotifyWindowRdy() const { return m_WindowState == WindowClosed; }
    bool IsNotifyCounterActive() const { return m_NotifyKind == NotifyCounter; }
    void EnableNotifyWindow();
    void DisableNotifyWindow(bool keepWindow);
    void HideNotifyWindow();
    void UpdateScoreCounter(bool force);

    // Tests and the pause menu.
    cInGamePlaneButton* GetLaunchButton() const { return m_LaunchButton; }
    cInGamePlungerBase* GetPlunger() const { return m_Plunger; }
    const Qe::SharedPointer<cGUIQEMovie>& GetMovie() const { return m_Movie; }
    GUI::cGUIComponentGroup& GetGroup() { return m_Group; }
    const OSBState& GetLaunchState() const { return m_LaunchState; }
    bool IsNotifyDisabled() const { return m_NotifyDisabled; }
    s32 GetWindowState() const { return m_WindowState; }
    u8 GetNotifyKind() const { return m_NotifyKind; }
    Qe::PureUcs2 GetNotifyText() const { return Qe::PureUcs2(m_NotifyText, m_NotifyLength); }
    s16 GetCursorCountdown() const { return m_CursorCountdown; }
    bool IsCursorShown() const { return m_CursorShown; }
    bool IsLargeDotMatrix() const { return m_LargeDotMatrix; }
    s32 GetOperatorMenuMode() const { return m_OperatorMenuMode; }
    cGameGUIQEAnim& GetNotifyAnim() { return m_NotifyAnim; }
    const cGUIQEMovieNodeOwner& GetCompTextNode() const { return m_CompTextNode; }
    const cGUIQEMovieNodeOwner& GetNotifyWindowNode() const { return m_NotifyWindowNode; }
    const cGUIQEMovieNodeOwner& GetCounterTextNode() const { return m_CounterTextNode; }
    // Whether the host holds this layer as its on-screen-button component.
    bool IsRegisteredWithHost() const;

    tWOBActivatableLayerInterface<cInGameGUILayer> m_ActivatableInterface{this};

private:
    static Table* RunningTable();
    void RegisterWithHost();
    void UnregisterFromHost();
    void OnComponentEvent(int, int) {}
    // The notice window's parts are there: both nodes, the clip file on the
    // table's model and its "icon_pause" space.
    bool NotifyPartsPresent() const;
    void ProcessNotifyNode(float dt);
    void ProcessNotifyWindow();
    void SetMessageText();
    void PlaceMessageText();
    void ShowCursor();
    void HideCursor();
    void ApplyLaunchState();

    Qe::SharedPointer<cGUIQEMovie> m_Movie;
    Qe::SharedPointer<GUI::cGUILayer> m_ScreensLayer;
    GUI::cGUIComponentGroup m_Group;
    GUI::cGUITouchHandler m_TouchHandler;
    cInGamePlungerBase* m_Plunger = nullptr;
    OSBState m_LaunchState;
    bool m_LaunchStateChanged = false;
    cInGamePlaneButton* m_LaunchButton = nullptr;
    cGraphicsLib* m_Lib = nullptr;
    s32 m_ChallengeAnimIndex = -1;
    Qe::Fp::Animation* m_ChallengeAnimation = nullptr;
    cGameGUIQEAnim m_NotifyAnim;
    Qe::Fp::Space* m_PauseIconSpace = nullptr;
    cGUIQEMovieNodeOwner m_CompTextNode;
    cGUIQEMovieNodeOwner m_NotifyWindowNode;
    cGUIQEMovieNodeOwner m_PlungerHintNode;
    s16 m_Active = -1;
    CompetitionScoreCounter* m_Counter = nullptr;
    cGUIQEMovieNodeOwner m_CounterTextNode;
    bool m_LargeDotMatrix = false;
    u8 m_NotifyKind = NotifyNone;
    s32 m_NotifyLength = 0;
    u16 m_NotifyText[MaxNotifyText] = {};
    s32 m_CounterValueShown = 0;
    float m_MessageTimer = 0;
    s32 m_WindowState = WindowClosed;
    bool m_NotifyDisabled = false;
    // The notice window's parts are missing: it stays off.
    bool m_NotifyUnusable = false;
    s32 m_OperatorMenuMode = -1;
    s16 m_CursorCountdown = 0;
    bool m_CursorShown = false;
    s16 m_LastHoverX = -1;
    s16 m_LastHoverY = -1;
    bool m_Registered = false;
};
