#pragma once
// The screen layer: a screen collection that shows one full-screen UI movie
// as background (a landscape and a portrait one when it follows the
// device's orientation), holds the screens declared as its child blocks,
// owns a screen-layer handler, and arbitrates three screen areas, the
// spots (right menu, info pane, whole screen), between its screens.
//
// Configuration keys: "SupportOrientationChange", "LandscapeMovie",
// "PortraitMovie", "BackgroundMovie", "Handler" (an object), "RenderToPrimary",
// "RenderToSecondary", "PauseMenu", "NewCameraSettings", "Camera" (default
// "Cam_GUI"), "NavigationInterface" (an object); every other child block is
// a screen the handler builds.
#include "GUI/GUIComponent.h"
#include "GUI/GUIKeyboardEventHandler.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GUIScreenCollection.h"
#include "GUI/GUITouchInputHandler.h"
#include "WOB_GUI/Layers/WOBGUILayer.h"
#include "WOB_GUI/WOBRenderCamera.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"

class cWOBScreenLayer;
class cWOBScreenLayerHandler;

template <>
class tWOBGUILayerInterface<cWOBScreenLayer> : public cWOBScreenLayerInterface {
public:
    explicit tWOBGUILayerInterface(cWOBScreenLayer* layer) : m_Layer(layer) {}
    void SetOwner(cWOBMenuObject* owner) override;
    void SetResolution() override;
    bool IsMainScreenLayer() override { return true; }
    Qe::Fp::Space* Get3DCameraSpace() override;
    cGUIQEMovie* GetBackgroundMovie() override;
    cGUIQEMovie* GetLandscapeMovie() override;
    cGUIQEMovie* GetPortraitMovie() override;

    cWOBScreenLayer* m_Layer;
};
template <class L>
using tWOBScreenLayerInterface = tWOBGUILayerInterface<L>;

class cWOBScreenLayer : public GUI::cGUIScreenCollection {
public:
    static GUI::tGUILayerClassRTI<cWOBScreenLayer> s_ClassRTI;

    enum OrientationState : u8 { Running = 0, ChangeRequested = 1, WaitingForScreens = 2, Ready = 3 };
    // The activation flags of a layer made ready for an orientation change.
    static constexpr unsigned OrientationFlags = 255;
    static constexpr int KeyboardPriority = 5;
    static constexpr int KeyboardId = 20;

    cWOBScreenLayer();
    // Hides the cursor if it still shows it; deletes the handler.
    ~cWOBScreenLayer() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // Child blocks are screens for the handler.
    void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer) override;
    void Destroy() override;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void PostInitialize() override;
    void Process(float dt) override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnGestureEvent(GUI::sGestureData& gesture) override;
    void PrepareForOrientationChange() override;
    bool IsReadyForOrientationChange() const override;
    void BeReadyForOrientationChangeNow() override;
    void ChangeOrientation(int orientation) override;
    void OnResolutionChanged() override;
    void Activate(const Qe::PureString& screenName, unsigned flags) override;
    void Deactivated() override;
    // The KP3 handler shows or hides its background node; other handlers
    // have none.
    void UpdateBackgroundAnimation(bool show) override;
    // The collection renders into the menu object's scene.
    virtual void SetOwner(cWOBMenuObject* owner);
    // A key event for GUI button 12 is a button event; other keys are not
    // consumed.
    virtual bool OnKeyEvent(GUI::sButtonEventData& event);
    virtual void OnGainKeyboardFocus() {}
    virtual void OnLoseKeyboardFocus() {}
    // The keyboard handler's names for the two above.
    void OnFocused() { OnGainKeyboardFocus(); }
    void OnFocusLost() { OnLoseKeyboardFocus(); }

    // Through the flagged interface: the screens draw when "RenderToPrimary"
    // is set and the flags hold 0x4 and 0x80, or "RenderToSecondary" and
    // 0x8 and 0x100.
    void Render(int flags);
    // The handler's SetResolution.
    void SetResolution();

    // True when the spot is free (the caller takes it) or already the
    // caller's.
    bool LockRightMenuSpot(void* owner) { return Lock(m_RightMenuSpot, owner); }
    bool LockInfoPaneSpot(void* owner) { return Lock(m_InfoPaneSpot, owner); }
    bool LockScreen(void* owner) { return Lock(m_ScreenSpot, owner); }
    // Frees the spot only for its owner.
    void UnlockRightMenuSpot(void* owner) { Unlock(m_RightMenuSpot, owner); }
    void UnlockInfoPaneSpot(void* owner) { Unlock(m_InfoPaneSpot, owner); }
    void UnlockScreen(void* owner) { Unlock(m_ScreenSpot, owner); }
    void* GetRightMenuSpotOwner() const { return m_RightMenuSpot; }
    void* GetInfoPaneSpotOwner() const { return m_InfoPaneSpot; }
    void* GetScreenSpotOwner() const { return m_ScreenSpot; }

    // The landscape (portrait) movie, else the background movie.
    cGUIQEMovie* GetLandscapeMovie() const;
    cGUIQEMovie* GetPortraitMovie() const;
    // The movie shown now.
    cGUIQEMovie* GetBackgroundMovie() const { return m_BackgroundMovie.get(); }
    Qe::Fp::Space* Get3DCameraSpace() const { return m_3DCameraSpace; }

    cWOBScreenLayerHandler* GetHandler() const { return m_Handler; }
    void SetHandler(cWOBScreenLayerHandler* handler);
    void SetNavigationInterface(GUI::cGUIScreenCollectionNavigationInterface* navigator);
    GUI::cGUIScreenCollectionNavigationInterface* GetNavigationInterface() const { return GetNavigator(); }
    GUI::cGUIComponentGroup& GetComponentGroup() { return m_ComponentGroup; }
    GUI::cGUITouchHandler& GetTouchHandler() { return m_TouchHandler; }
    bool SupportsOrientationChange() const { return m_SupportOrientation; }
    bool IsPauseMenu() const { return m_PauseMenu; }
    u8 GetOrientationState() const { return m_OrientationState; }
    int GetCurrentOrientation() const { return m_CurrentOrientation; }
    unsigned GetActivationFlags() const { return m_ActivationFlags; }
    bool IsCursorShown() const { return m_CursorShown; }
    bool IsKeyboardHandlerAdded() const;
    Qe::PureString GetCameraName() const { return m_CameraName; }
    cWOBRenderCamera& GetRenderCamera() { return m_RenderCamera; }

    // Configuration setters (each movie key creates a movie of that name).
    void SetLandscapeMovieName(Qe::PureString name);
    void SetPortraitMovieName(Qe::PureString name);
    void SetBackgroundMovieName(Qe::PureString name);
    Qe::PureString GetLandscapeMovieName() const;
    Qe::PureString GetPortraitMovieName() const;
    Qe::PureString GetBackgroundMovieName() const;
    void SetCameraName(Qe::PureString name) { m_CameraName = name; }

    bool m_SupportOrientation = false;
    GUI::tGUIFocusableKeyboardEventHandler<cWOBScreenLayer> m_KeyboardHandler{this};
    Qe::SharedPointer<cGUIQEMovie> m_LandscapeMovie;
    Qe::SharedPointer<cGUIQEMovie> m_PortraitMovie;
    Qe::SharedPointer<cGUIQEMovie> m_ConfiguredBackground;  // "BackgroundMovie"
    Qe::SharedPointer<cGUIQEMovie> m_BackgroundMovie;       // the one shown
    GUI::cGUIComponentGroup m_ComponentGroup;
    GUI::cGUITouchHandler m_TouchHandler;
    void* m_RightMenuSpot = nullptr;
    void* m_InfoPaneSpot = nullptr;
    void* m_ScreenSpot = nullptr;
    cWOBScreenLayerHandler* m_Handler = nullptr;
    bool m_RenderToPrimary = false;
    bool m_RenderToSecondary = false;
    bool m_PauseMenu = false;
    u8 m_OrientationState = Running;
    u8 m_CurrentOrientation = 0;
    bool m_CursorShown = false;
    bool m_FitCamera = false;
    unsigned m_ActivationFlags = 0;
    Qe::EmbeddedString<64> m_CameraName = "Cam_GUI";
    cWOBRenderCamera m_RenderCamera;
    Qe::Fp::Space* m_3DCameraSpace = nullptr;
    // The current screen last logged (compared only, never followed).
    const GUI::cGUIScreen* m_LoggedScreen = nullptr;
    cWOBMenuObject* m_Owner = nullptr;

    tWOBScreenLayerInterface<cWOBScreenLayer> m_ScreenLayerInterface{this};
    tWOBGUIFlaggedRenderableLayerInterface<cWOBScreenLayer> m_FlaggedInterface{this};

protected:
    // Only with orientation support: the portrait movie for 1 and 3, the
    // landscape one for 0 and 2 (the shown one hidden when it changes).
    // Otherwise the "BackgroundMovie".
    void SetupBackgroundMovie();
    void ChangeBackgroundOrientation();
    void SetupCamera();
    void ShowBackground();
    void HideBackground();
    void ShowCursor();
    void HideCursor();
    void FreeSpots();

private:
    void AddKeyboardHandler();
    void ReleaseSceneCamera();
    bool AnyScreenActive() const;
    // An orientation change is under way (requested, waiting, ready).
    bool IsTurning() const;
    // Flags 255 from here until the layer has turned.
    void MarkForOrientation();
    static bool Lock(void*& spot, void* owner);
    static void Unlock(void*& spot, void* owner);
    Qe::SharedPointer<cGUIQEMovie> MakeMovie(Qe::PureString name) const;

    bool m_KeyboardAdded = false;
    unsigned m_FlagsBeforeTurn = 0;
};
