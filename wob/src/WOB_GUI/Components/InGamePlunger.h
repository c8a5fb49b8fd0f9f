#pragma once
// The on-screen plunger of a running table: a touch drag becomes the launch
// strength the table's launch controllers read, a hint shows until the
// player first pulls, and the dragging finger does not also work the
// flipper on its side.
//
// The launchers are the table logic's controller interfaces with a
// "LauncherMode" (or "Launch_control" in their name). Each gets a drag
// rectangle from the table's "plunger=" entries (the first entry whose name
// starts the launcher's name), else the lower three quarters of the left
// half ("LauncherMode" 1) or the right half of the screen. Rectangles from
// a table are clamped to the screen; a value that is not a number counts
// as 0. While a game runs the first enabled launcher is the current one.
// Logic that is no pinball table logic has no launchers: the plunger then
// does nothing (logged once).
//
// cSimpleInGamePlunger is an invisible drag area over the rectangle;
// cInGamePlunger a visible plunger in a UI movie ("Area", "PlungerArea",
// "Anim", "VisibilityAnim") that also starts a game with a tap while none
// runs.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/GUITouchArea.h"
#include "qe/Array.h"
#include "shell/Controller.h"

class LogicTable;
class Table;
class TSControllerInterfaceBase;
class TSTable;
class cInGamePlungerBase;

// The pixel rectangle of the simple plunger: it releases the plunger's
// flipper side the moment its own touch starts.
class cSimplePlungerTouchArea : public GUI::cGUISimpleTouchArea {
public:
    void OnGesture(GUI::sGestureData& gesture) override;

    cInGamePlungerBase* m_Plunger = nullptr;
};

class cInGamePlungerBase : public cBasicGUIComponent {
public:
    enum eSide : s8 { SideNone = 0, SideRight = 1, SideLeft = 2 };
    enum eHint : s8 { HintNotShown = 0, HintShown = 1, HintLooping = 2, HintFinished = 4 };
    static constexpr u8 NoLauncher = 0xff;

    struct sPlungerEntry {
        TSControllerInterfaceBase* controller = nullptr;
        float x = 0, y = 0, width = 0, height = 0;  // fractions of the screen
        u8 side = SideRight;
    };

    static tAbstractClassRTI<cInGamePlungerBase> s_ClassRTI;

    cInGamePlungerBase(GUI::cGUIComponentGroup* group, int id, int tableIndex);
    cInGamePlungerBase(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                       const Qe::PureString& path, int id, int tableIndex);

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override;
    void SetupNodes() override {}

    virtual GUI::cGUITouchInputHandler* GetTouchInterface() { return m_TouchArea; }
    virtual void OnResolutionChanged() {}
    virtual void ProcessPlunger();
    virtual void SetPlungerPressure(float pressure);
    virtual void ActivatePlunger(bool force);
    virtual void DeactivatePlunger(bool force);
    virtual void OnGameStarted() {}
    virtual void OnGameEnd() {}
    virtual void ActivateHelperIfNeeded(bool force);
    virtual void ProcessHelper();
    virtual void DeactivateHelperIfNeeded(bool force);

    // The hint ("Root.PlungerHelp" of the layer's movie); an unbound node
    // unbinds it.
    void SetHelperNode(const cGUIQEMovieNodeOwner& node);
    void SetPlungerAnim(float t);
    // Releases the flipper on the current launcher's side in this table's
    // controller node.
    void ReleaseFlipperSide();
    // The launcher rectangle of a table entry, clamped to the screen.
    static void ClampRectangle(float& x, float& y, float& width, float& height);

    Controller::Node& Node() const { return controller.m_Nodes[m_TableIndex < Controller::NodeCount ? m_TableIndex : 0]; }
    const Qe::DynamicArray<sPlungerEntry>& GetLaunchers() const { return m_Launchers; }
    u8 GetCurrentLauncher() const { return m_CurrentLauncher; }
    s8 GetSide() const { return m_Side; }
    s8 GetHintState() const { return m_HintState; }
    bool IsDragging() const { return m_Dragging; }
    GUI::cGUITouchAreaBase* GetTouchArea() const { return m_TouchArea; }

protected:
    void InitPlungers();
    bool CheckPlungers();
    bool GameRunning() const;

    TSTable* m_LogicTable = nullptr;
    Table* m_Table = nullptr;
    bool m_GameRunning = false;
    bool m_TapToStart = false;
    s8 m_Side = SideNone;
    Qe::DynamicArray<sPlungerEntry> m_Launchers;
    u8 m_CurrentLauncher = NoLauncher;
    bool m_Dragging = false;
    u8 m_TableIndex = 0;
    float m_DragStart = 0;
    GUI::cGUITouchAreaBase* m_TouchArea = nullptr;
    cGUIQEMovieNodeOwner m_PlungerAnimNode;
    s8 m_HintState = HintNotShown;
    cGUIQEMovieNodeOwner m_HintNode;
    cGUIQEMovieNodeOwner m_HintAnimNode;
    cGUIQEMovieNodeOwner m_HintRootNode;
};

class cSimpleInGamePlunger : public cInGamePlungerBase {
public:
    static tClassRTI<cSimpleInGamePlunger> s_ClassRTI;

    cSimpleInGamePlunger();
    cSimpleInGamePlunger(GUI::cGUIComponentGroup* group, int id, int tableIndex);
    cSimpleInGamePlunger(const cSimpleInGamePlunger&) = delete;
    cSimpleInGamePlunger& operator=(const cSimpleInGamePlunger&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Activate() override;
    void Update(float dt) override;
    void OnResolutionChanged() override;
    void ActivatePlunger(bool force) override;

    cSimplePlungerTouchArea& GetSimpleArea() { return m_Area; }

private:
    cSimplePlungerTouchArea m_Area;
    int m_Orientation = 0;
};

class cInGamePlunger : public cInGamePlungerBase {
public:
    enum eVisibility : s8 { Hidden = 1, Showing = 2, Shown = 3, Hiding = 4 };

    static tClassRTI<cInGamePlunger> s_ClassRTI;

    cInGamePlunger();
    cInGamePlunger(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                   const Qe::PureString& path, int id, int tableIndex = 0);
    cInGamePlunger(const cInGamePlunger&) = delete;
    cInGamePlunger& operator=(const cInGamePlunger&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override;
    void SetupNodes() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    GUI::cGUITouchInputHandler* GetTouchInterface() override { return &m_TapNode; }
    void ProcessPlunger() override;
    void ActivatePlunger(bool force) override;
    void DeactivatePlunger(bool force) override;
    void OnGameStarted() override;
    void OnGameEnd() override;

    void ShowPlunger(bool force);
    void HidePlunger(bool force);

    // The tap node's callbacks.
    bool OnTouchEvent(GUI::sTouchEventData&) { return false; }
    void OnTouchEnter(int) {}
    void OnTouchLeave(int) {}
    void OnGesture(GUI::sGestureData& gesture);
    bool CheckTouch(const GUI::sTouchEventData& event) const;
    void AddTo(GUI::cGUITouchHandler* handler);

    s8 GetVisibility() const { return m_Visibility; }
    GUI::cGUITouchArea& GetArea() { return m_Area; }

    bool m_AlwaysShown = false;

private:
    GUI::cGUITouchArea m_Area;
    tBasicTouchNode<cInGamePlunger, false> m_TapNode;
    cGUIQEMovieNodeOwner m_VisibilityAnimNode;
    cGUIQEMovieNodeOwner m_PlungerAreaNode;
    s8 m_Visibility = 0;
    // A tap's full press was written: it is taken back at the next update,
    // after the controller read it once.
    bool m_TapPressed = false;
};
