#pragma once
// The pop-up screen layer: a screen collection of pop-up screens (each a
// movie with its own handler) that open over the menus or the table, in a
// scene and camera of their own over a background movie. The channels of
// the message-box service hand it cGUIPopupScreenMBoxInstance boxes through
// cGUIPopupScreenLayerInterface; the screen answers through
// cPopupScreenBase::Close. A box displaced by a more urgent one keeps the
// layer's navigation history and comes back on the screen it showed.
//
// Configuration keys: "SupportOrientationChange" (true), "NewCameraSettings"
// (false), "Camera", "LandscapeMovie", "PortraitMovie", "BackgroundMovie";
// every child block is a screen named after it with "Handler" (a block, a
// ".cfg" file whose first object is the handler, or a class name),
// "Movie" and, with orientation support, "MovieP".
//
// States: 0 idle, 1 active, 2 preparing a rotation, 3 waiting for the
// screen to close for it, 4 ready to turn.
#include "GUI/GUIKeyboardEventHandler.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GUIScreenCollection.h"
#include "WOB_GUI/Layers/WOBGUILayer.h"
#include "WOB_GUI/MsgBox/GUIPopupScreenInstances.h"
#include "WOB_GUI/WOBRenderCamera.h"
#include "qe/Scene.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"

class cGUIPopupScreenLayer;

template <>
class tWOBGUILayerInterface<cGUIPopupScreenLayer> : public cWOBScreenLayerInterface {
public:
    explicit tWOBGUILayerInterface(cGUIPopupScreenLayer* layer) : m_Layer(layer) {}
    cGUIQEMovie* GetBackgroundMovie() override;
    cGUIQEMovie* GetLandscapeMovie() override;
    cGUIQEMovie* GetPortraitMovie() override;

    cGUIPopupScreenLayer* m_Layer;
};

class cGUIPopupScreenLayer : public GUI::cGUIScreenCollection {
public:
    static GUI::tGUILayerClassRTI<cGUIPopupScreenLayer> s_ClassRTI;

    enum : s8 { StateIdle = 0, StateActive = 1, StatePreparing = 2, StateWaiting = 3, StateReady = 4 };
    static constexpr unsigned OrientationParameter = 255;
    static constexpr int KeyboardPriority = 1;
    static constexpr int KeyboardId = 3;

    class cHandlerInterface : public cGUIPopupScreenLayerInterface {
    public:
        explicit cHandlerInterface(cGUIPopupScreenLayer* layer) : m_Layer(layer) {}
        void ActivateInstance(cGUIMsgBoxInstance* instance) override { m_Layer->ActivateInstance(instance); }
        void DeactivateInstance(cGUIMsgBoxInstance* instance) override { m_Layer->DeactivateInstance(instance); }
        bool IsVisible() const override { return m_Layer->IsActive(); }

    private:
        cGUIPopupScreenLayer* m_Layer;
    };

    cGUIPopupScreenLayer();
    ~cGUIPopupScreenLayer() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer) override;
    void Destroy() override;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void PostInitialize() override;
    void Process(float dt) override;
    void Render() override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnGestureEvent(GUI::sGestureData& gesture) override;
    void PrepareForOrientationChange() override;
    bool IsReadyForOrientationChange() const override { return m_State == StateReady; }
    void BeReadyForOrientationChangeNow() override;
    void ChangeOrientation(int orientation) override;
    void OnResolutionChanged() override;
    void Activate(const Qe::PureString& screenName, unsigned parameter) override;
    void Deactivated() override;
    virtual bool OnKeyEvent(GUI::sButtonEventData&) { return true; }

    // Draws the screens in the pass after the post effect (flag 0x800).
    void Render(int flags);

    void ActivateInstance(cGUIMsgBoxInstance* instance);
    void DeactivateInstance(cGUIMsgBoxInstance* instance);
    // The last screen of the restored history opens again.
    void ReActivate();

    // The box on display (null when none).
    cGUIMsgBoxInstance* GetInstance() const { return m_Instance.Get(); }
    s8 GetState() const { return m_State; }
    unsigned GetActivationParameter() const { return m_Parameter; }
    int GetCurrentOrientation() const { return m_Orientation; }
    bool IsCursorRequested() const { return m_CursorRequested; }
    bool IsKeyboardHandlerAdded() const { return m_KeyboardAdded; }
    Qe::Fp::Scene& GetScene() { return m_OwnScene; }
    cGUIPopupScreenLayerInterface& GetHandlerInterface() { return m_HandlerInterface; }

    cGUIQEMovie* GetBackgroundMovie() const { return m_BackgroundMovie.get(); }
    cGUIQEMovie* GetLandscapeMovie() const { return m_LandscapeMovie ? m_LandscapeMovie.get() : m_Configured.get(); }
    cGUIQEMovie* GetPortraitMovie() const { return m_PortraitMovie ? m_PortraitMovie.get() : m_Configured.get(); }
    bool SupportsOrientationChange() const { return m_SupportOrientationChange; }

    // Configuration.
    void SetLandscapeMovieName(Qe::PureString name) { m_LandscapeMovie = MakeMovie(name); }
    void SetPortraitMovieName(Qe::PureString name) { m_PortraitMovie = MakeMovie(name); }
    void SetBackgroundMovieName(Qe::PureString name) { m_Configured = MakeMovie(name); }
    Qe::PureString GetLandscapeMovieName() const { return MovieName(m_LandscapeMovie); }
    Qe::PureString GetPortraitMovieName() const { return MovieName(m_PortraitMovie); }
    Qe::PureString GetBackgroundMovieName() const { return MovieName(m_Configured); }
    void SetCameraName(Qe::PureString name) { m_CameraName = name; }
    Qe::PureString GetCameraName() const { return m_CameraName; }

    bool m_SupportOrientationChange = true;
    bool m_NewCameraSettings = false;

protected:
    void SetupBackgroundMovie();
    void ChangeBackgroundOrientation();
    void SetupCamera();

private:
    static Qe::SharedPointer<cGUIQEMovie> MakeMovie(Qe::PureString name);
    static Qe::PureString MovieName(const Qe::SharedPointer<cGUIQEMovie>& movie);
    void ShowBackground();
    void HideBackground();
    void RequestCursor();
    void ReleaseCursor();
    void AddKeyboardHandler();
    void RemoveKeyboardHandler();
    // Navigates forward when the layer is not idle, else opens it.
    void Open(const Qe::PureString& name, unsigned parameter);
    void ReleaseSceneCamera();

    Qe::Fp::Scene m_OwnScene;
    cWOBRenderCamera m_RenderCamera;
    Qe::SharedPointer<cGUIQEMovie> m_LandscapeMovie;
    Qe::SharedPointer<cGUIQEMovie> m_PortraitMovie;
    Qe::SharedPointer<cGUIQEMovie> m_Configured;  // "BackgroundMovie"
    Qe::SharedPointer<cGUIQEMovie> m_BackgroundMovie;  // the one in use
    Qe::EmbeddedString<64> m_CameraName;
    s8 m_Orientation = 0;
    s8 m_State = StateIdle;
    unsigned m_Parameter = OrientationParameter;
    bool m_CursorRequested = false;
    bool m_KeyboardAdded = false;
    PlatformLib::RCOReference<cGUIMsgBoxInstance> m_Instance;
    GUI::tGUIKeyboardEventHandler<cGUIPopupScreenLayer> m_KeyboardHandler{this};
    cHandlerInterface m_HandlerInterface{this};
    tWOBGUILayerInterface<cGUIPopupScreenLayer> m_ScreenLayerInterface{this};
    tWOBGUIFlaggedRenderableLayerInterface<cGUIPopupScreenLayer> m_FlaggedInterface{this};

    friend class tWOBGUILayerInterface<cGUIPopupScreenLayer>;
};
