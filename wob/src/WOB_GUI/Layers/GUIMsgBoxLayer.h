#pragma once
// The message-box layer: a window with a text and up to two buttons over a
// darkened screen, in a scene and camera of its own, on top of whatever the
// menus or the table show. The channels of the message-box service find it
// through cGUIDefaultMsgBoxHandlerInterface and hand it boxes to show; the
// layer writes the player's answer (a button's index, or 6) into the box
// and plays the window out. While a box is up every pad, key, touch and
// gesture event stops here: the box is modal.
//
// States: 0 idle, 1 opening (the "in" clips play), 2 shown (input counts),
// 3 closing (the "out" clips play); the channel sees the box as visible
// until the layer is idle again.
#include "GUI/GUIKeyboardEventHandler.h"
#include "GUI/GUINavigationLayout.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUIQETexture.h"
#include "GUI/GUITouchButton.h"
#include "GUI/GUITouchInputHandler.h"
#include "WOB_GUI/Layers/WOBGUILayer.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxInstances.h"
#include "WOB_GUI/WOBRenderCamera.h"
#include "qe/Scene.h"

class cGUIMsgBoxLayerBase;

// One button of the window: its caption shows a string-table key, its id
// is the style of the entry it shows (what the click reports).
class cGUIMsgBoxButton : public GUI::cGUIBasicTouchButton {
public:
    class cNavNode : public GUI::cGUINavigationNode {
    public:
        explicit cNavNode(cGUIMsgBoxButton* button) : m_Button(button) {}
        bool IsNavigationActive() const override { return m_Button->m_Shown; }
        bool IsFocused() const override { return m_Button->m_Focused; }
        bool OnButtonEvent(GUI::sButtonEventData& event) override { return m_Button->OnNavButton(event); }
        void OnFocused() override { m_Button->OnFocused(); }
        void OnFocusLost() override { m_Button->OnFocusLost(); }

    private:
        cGUIMsgBoxButton* m_Button;
    };

    cGUIMsgBoxButton() : cGUIBasicTouchButton(true), m_NavNode(this) {}

    // Binds the button to the node at `path` ("Caption" below it, "Area",
    // "Anim" and "ButtonBG" anywhere in its subtree).
    virtual void Initialize(const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path);
    // Shows entry `index` of `count`: one button sits on "dummy_button02",
    // two on "dummy_button01" and "dummy_button03".
    virtual void Set(int id, u8 kind, cGUIQETexture* texture, const Qe::PureString& key, int index, int count);

    void Update(float dt) override;
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int touch) override;
    void OnGesture(GUI::sGestureData& gesture) override;
    // The segment meets "ButtonBG" or "Area".
    bool CheckTouch(const GUI::sTouchEventData& event) const override;

    void Show();
    void Hide();
    void OnFocused();
    void OnFocusLost();

    cNavNode* GetNavNode() { return &m_NavNode; }
    bool IsShown() const { return m_Shown; }
    bool IsFocused() const { return m_Focused; }
    int GetId() const { return m_ButtonId; }
    Qe::PureString GetKey() const { return m_Key; }
    Qe::PureString GetPositionDummy() const { return m_Dummy; }
    cGUIQETexture* GetTexture() const { return m_Texture; }

    cGUIQEMovieNodeOwner m_Root;
    cGUIQEMovieNodeOwner m_Caption;
    cGUIQEMovieNodeOwner m_Area;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_ButtonBG;

private:
    bool OnNavButton(GUI::sButtonEventData& event);
    void PlayAnim(const char* clip, bool play);
    void ShowCaption();

    Qe::EmbeddedString<cGUIDefaultMsgBoxInstance::MaxKeyLength> m_Key;
    Qe::EmbeddedString<16> m_Dummy;
    cGUIQETexture* m_Texture = nullptr;
    bool m_Shown = false;
    bool m_Focused = false;
    u8 m_Kind = 0;
    cNavNode m_NavNode;
};

// The layer without buttons: movie, scene, camera, animations, input
// routing. Created from configuration like every GUI layer.
class cGUIMsgBoxLayerBase : public cWOBGUILayer {
public:
    enum : int { StateIdle = 0, StateOpening = 1, StateShown = 2, StateClosing = 3 };

    // Hears the buttons' clicks.
    class cTouchButtonInterface : public GUI::cGUIBasicTouchButton::cGUITouchButtonTarget {
    public:
        explicit cTouchButtonInterface(cGUIMsgBoxLayerBase* layer) : m_Layer(layer) {}
        void OnClick(int id) override;
        bool IsEnabled() const override { return true; }

    private:
        cGUIMsgBoxLayerBase* m_Layer;
    };

    static GUI::tGUILayerClassRTI<cGUIMsgBoxLayerBase> s_ClassRTI;

    cGUIMsgBoxLayerBase();
    ~cGUIMsgBoxLayerBase() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Destroy() override;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void Upload(Qe::UploadRepository&) override {}
    void PostInitialize() override;
    void Process(float dt) override;
    void PreRender() override;
    void Render() override;
    bool IsActive() const override { return m_State != StateIdle; }
    bool HandleInput() const override { return true; }
    bool OnButtonEvent(GUI::sButtonEventData&) override { return true; }
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnGestureEvent(GUI::sGestureData& gesture) override;
    void PrepareForOrientationChange() override;
    bool IsReadyForOrientationChange() const override;
    void BeReadyForOrientationChangeNow() override {}
    void ChangeOrientation(int orientation) override;
    void SetOwner(cWOBMenuObject*) override {}
    void SetResolution() override;

    virtual void SetupNodes();
    // Key codes 0-3, 5 and 6 act as GUI buttons 6, 5, 7, 4, 0 and 1.
    virtual bool OnKeyEvent(GUI::sButtonEventData& event);
    virtual void OnClicked(int) {}
    // Lays the current box out (`first` when it has just been handed over).
    virtual void SetupMsgBox(bool) {}
    virtual void HideMsgBox();

    // Draws in the pass after the post effect (render flag 0x800).
    void Render(int flags);
    void ActivateInstance(cGUIMsgBoxInstance* instance);
    void DeactivateInstance(cGUIMsgBoxInstance* instance);
    // The movie for an orientation (landscape 0 and 2, portrait 1 and 3);
    // true when it changed.
    bool SetupMovie(int orientation);
    void SetRenderCamera(int orientation);
    void HideMovie();

    int GetState() const { return m_State; }
    cGUIMsgBoxInstance* GetInstance() const { return m_Instance.Get(); }
    cGUIQEMovie* GetMovie() const { return m_Movie.get(); }
    Qe::Fp::Scene& GetScene() { return m_Scene; }
    GUI::cGUINavigationLayout& GetNavigationLayout() { return m_Navigation; }
    const GUI::cGUIKeyboardEventHandler& GetKeyboardHandler() const { return m_KeyboardHandler; }

    // Configuration.
    void SetCameraName(Qe::PureString name) { m_CameraName = name; }
    Qe::PureString GetCameraName() const { return m_CameraName; }
    void SetLandscapeMovieName(Qe::PureString name);
    void SetPortraitMovieName(Qe::PureString name);
    void SetMovieName(Qe::PureString name);
    Qe::PureString GetLandscapeMovieName() const;
    Qe::PureString GetPortraitMovieName() const;
    Qe::PureString GetMovieName() const;

    bool m_SupportOrientationChange = true;
    bool m_AnimateOrientationChange = false;
    bool m_NewCameraSettings = false;
    bool m_FakeOrientationChange = true;
    bool m_AllowNavigation = false;

protected:
    // The box's answer: the result, then the box closes.
    void Answer(int result);

    Qe::SharedPointer<cGUIQEMovie> m_LandscapeMovie;
    Qe::SharedPointer<cGUIQEMovie> m_PortraitMovie;
    Qe::SharedPointer<cGUIQEMovie> m_Movie;
    Qe::Fp::Scene m_Scene;
    cWOBRenderCamera m_RenderCamera;
    GUI::cGUINavigationLayout m_Navigation;
    GUI::cGUITouchHandler m_TouchHandler;
    cTouchButtonInterface m_ClickListener{this};
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_BlacknessAnim;
    cGUIQEMovieNodeOwner m_ButtonLine;
    cGUIQEMovieNodeOwner m_Msg;
    cGUIQEMovieNodeOwner m_Window;
    cGUIQEMovieNodeOwner m_WindowArea;
    GUI::tGUIKeyboardEventHandler<cGUIMsgBoxLayerBase> m_KeyboardHandler{this};
    PlatformLib::RCOReference<cGUIMsgBoxInstance> m_Instance;
    s32 m_LaidOutCounter = -1;
    s32 m_State = StateIdle;
    // A cursor and a chat-display request held while a box is up.
    bool m_RequestsHeld = false;
    Qe::EmbeddedString<64> m_CameraName;
    tWOBGUIFlaggedRenderableLayerInterface<cGUIMsgBoxLayerBase> m_RenderInterface{this};
};

// The layer of ordinary boxes: two buttons, two button textures, and the
// interface through which the channels hand it boxes.
class cGUIMsgBoxLayer : public cGUIMsgBoxLayerBase, public cGUIMsgBoxLayoutTarget {
public:
    class cHandlerInterface : public cGUIDefaultMsgBoxHandlerInterface {
    public:
        explicit cHandlerInterface(cGUIMsgBoxLayer* layer) : m_Layer(layer) {}
        void ActivateInstance(cGUIMsgBoxInstance* instance) override { m_Layer->ActivateInstance(instance); }
        void DeactivateInstance(cGUIMsgBoxInstance* instance) override { m_Layer->DeactivateInstance(instance); }
        bool IsVisible() const override { return m_Layer->IsActive(); }

    private:
        cGUIMsgBoxLayer* m_Layer;
    };

    static GUI::tGUILayerClassRTI<cGUIMsgBoxLayer> s_ClassRTI;

    ~cGUIMsgBoxLayer() override { cGUIMsgBoxHandler::ForgetInterface(&m_HandlerInterface); }
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Destroy() override;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void PostInitialize() override;
    void Process(float dt) override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void SetupNodes() override;
    void OnClicked(int id) override;
    void SetupMsgBox(bool first) override;
    void HideMsgBox() override;

    // The standard layout the boxes ask for.
    void SetupMsgBoxText(cGUIDefaultMsgBoxInstance* instance, cGUIQEMovieNodeOwner& textNode, bool first) override;
    void SetupMsgBoxButtons(cGUIDefaultMsgBoxInstance* instance, cGUIMsgBoxButton* buttons, bool first) override;

    cGUIMsgBoxButton& GetButton(int index) { return m_Buttons[index]; }
    // Slot 0 is A, 1 is B.
    cGUIQETexture& GetTexture(int slot) { return slot == 0 ? m_TextureA : m_TextureB; }

    void SetButtonTextureA(Qe::PureString name) { m_ButtonTextureA = name; }
    void SetButtonTextureB(Qe::PureString name) { m_ButtonTextureB = name; }
    Qe::PureString GetButtonTextureA() const { return m_ButtonTextureA; }
    Qe::PureString GetButtonTextureB() const { return m_ButtonTextureB; }

    Qe::String m_ButtonTextureA;
    Qe::String m_ButtonTextureB;

private:
    cGUIDefaultMsgBoxInstance* Box() const;

    cGUIMsgBoxButton m_Buttons[cGUIDefaultMsgBoxInstance::MaxButtons];
    cGUIQETexture m_TextureA;
    cGUIQETexture m_TextureB;
    cHandlerInterface m_HandlerInterface{this};
};
