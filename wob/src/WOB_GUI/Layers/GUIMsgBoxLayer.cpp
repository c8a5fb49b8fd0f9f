/*
 * Shows message boxes through a movie and turns input into an answer. The base layer is a state
 * machine: ActivateInstance leads from idle to opening, Process moves on to shown when the opening
 * animation ends, and DeactivateInstance starts closing, after which Process returns to idle.
 * Input is acted on only in the shown state but swallowed in the others as well. Clicks, keys and
 * touches outside the window end in Answer, which stores the result and asks the handler to close
 * the box. The derived layer adds the buttons, their textures and the navigation between them.
 * Node handles belong to one movie and are bound anew whenever the movie is switched.
 */
#include "WOB_GUI/Layers/GUIMsgBoxLayer.h"

#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "GUI/RenderableTextObject.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxText.h"
#include "qe/Camera.h"
#include "qe/Graphics.h"
#include "shell/Applet.h"
#include "shell/GameServiceGlue.h"
#include "shell/StringTable.h"

namespace {

constexpr const char* kDefaultMovie = "msgbox_screen.cfg";
constexpr const char* kDefaultCamera = "Cam_GUI";

// The first node of that name in the subtree below `node` (depth first).
cGUIQEMovieNode* FindInSubtree(cGUIQEMovieNode* node, Qe::PureString name) {
    if (!node) return nullptr;
    const Qe::DynamicArray<cGUIQEMovieNode*>& children = node->GetChildren();
    // All direct children are compared before the search goes deeper, so a direct child wins over
    // a deeper node of the same name, even one in an earlier branch.
    for (int i = 0; i < children.count; ++i)
        if (children[i] && Qe::PureString(children[i]->GetName()) == name) return children[i];
    for (int i = 0; i < children.count; ++i)
        if (cGUIQEMovieNode* found = FindInSubtree(children[i], name)) return found;
    return nullptr;
}

// Tests the node itself before its children, in order. SetRenderCamera uses the model found this
// way to look up its camera.
cGUIQEModelNode* FirstModelNode(cGUIQEMovieNode* node) {
    if (!node) return nullptr;
    if (node->GetKind() == cGUIQEMovieNode::Kind_Model) return static_cast<cGUIQEModelNode*>(node);
    const Qe::DynamicArray<cGUIQEMovieNode*>& children = node->GetChildren();
    for (int i = 0; i < children.count; ++i)
        if (cGUIQEModelNode* found = FirstModelNode(children[i])) return found;
    return nullptr;
}

int ClipIndex(cGameGUIQEAnim* player, const char* clip) {
    if (!player || !player->GetAnimation()) return -1;
    return player->GetAnimation()->findClipIndexByName(clip);
}

// Starts (or, without `play`, only poses at the start of) a named clip.
void PlayClip(const cGUIQEMovieNodeOwner& anim, const char* clip, bool play = true) {
    cGameGUIQEAnim* player = anim.AsAnim();
    const int index = ClipIndex(player, clip);
    // A missing player, animation or clip changes nothing. A movie without an animation player
    // therefore counts as not playing, and opening or closing ends at the next Process.
    if (index < 0) return;
    player->ActivateClip(index);
    player->m_Playing = play;
}

bool IsPlaying(const cGUIQEMovieNodeOwner& anim) {
    const cGameGUIQEAnim* player = anim.AsAnim();
    return player && player->m_Playing;
}

GUI::cGUIParamHolder* Holder() { return GUI::gGUI.GetParamHolder(); }

int HolderOrientation() {
    const GUI::cGUIParamHolder* holder = Holder();
    return holder ? holder->GetOrientation() : GUI::gGUI.GetOrientation();
}

bool IsHit(const cGUIQEMovieNodeOwner& owner, const float* origin, const float* direction, bool inclusive) {
    if (!owner.IsValid()) return false;
    // The flag matters only at the limit itself: 1.4 is a hit either way, 1.6 is none, and exactly
    // 1.5 is a hit only when inclusive.
    const float t = owner.IntersectSegmentMin(GUI::RayPoint(origin), GUI::RayVector(direction));
    return inclusive ? t <= 1.5f : t < 1.5f;
}

} // namespace

// ------------------------------------------------------------------ button

void cGUIMsgBoxButton::Initialize(const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path) {
    // Runs again for each newly chosen movie. When the path has no node, the root is null and the
    // searches below hand null to the other handles.
    m_Root.Set(movie, path);
    cGUIQEMovieNode* root = m_Root.GetNode();
    cGUIQEMovieNode* caption = nullptr;
    if (root) {
        const Qe::DynamicArray<cGUIQEMovieNode*>& children = root->GetChildren();
        // The caption is taken from the direct children only, whereas the area, animation and
        // background may lie anywhere below the root.
        for (int i = 0; i < children.count && !caption; ++i)
            if (children[i] && Qe::PureString(children[i]->GetName()) == Qe::PureString("Caption")) caption = children[i];
    }
    m_Caption.Set(movie, caption);
    m_Area.Set(movie, FindInSubtree(root, "Area"));
    m_Anim.Set(movie, FindInSubtree(root, "Anim"));
    m_ButtonBG.Set(movie, FindInSubtree(root, "ButtonBG"));
}

// The id is what a click reports to the listener; the layer passes the button's style here and
// turns it back into an index in OnClicked.
void cGUIMsgBoxButton::Set(int id, u8 kind, cGUIQETexture* texture, const Qe::PureString& key, int index, int count) {
    m_ButtonId = id;
    m_Kind = kind;
    m_Texture = texture;
    m_Key = key;
    // A single button uses dummy 02; with two, the first uses 01 and the second 03.
    m_Dummy = count == 1 ? "dummy_button02" : index == 0 ? "dummy_button01" : "dummy_button03";
    cGUIQEMovieNode* node = m_Root.GetNode();
    if (node && node->GetKind() == cGUIQEMovieNode::Kind_Model)
        static_cast<cGUIQEModelNode*>(node)->SetPositionDummyName(m_Dummy);
    // Needs the new key and a visible caption, which is why the layer calls Show before Set.
    ShowCaption();
}

void cGUIMsgBoxButton::ShowCaption() {
    if (!m_Caption.IsValid() || !m_Caption.IsVisible()) return;
    m_Caption.SetScaleText(StringTable::sInstance.getData(m_Key), -1.0f, 12.0f);
    // Fresh text needs its colour set here, because OnFocused returns early for a button that
    // already has the focus and would not colour it.
    if (m_Focused)
        m_Caption.AnimateSelectionColor(1.0f, false);
    else
        m_Caption.SetDefaultTextColor(false);
}

void cGUIMsgBoxButton::Update(float dt) { cGUIBasicTouchButton::Update(dt); }

void cGUIMsgBoxButton::OnTouchEnter(int touch) {
    cGUIBasicTouchButton::OnTouchEnter(touch);
    // Touch id -2 still reaches the base button but does not move the focus.
    if (touch == -2) return;
    GUI::cGUINavigationLayout* layout = m_NavNode.GetLayout();
    if (layout) layout->SetFocused(&m_NavNode);
    // Without a layout, or with one that does not show its focus, the button takes the focused
    // look here. A second OnFocused call has no effect, because the focus flag is tested first.
    if (!layout || !layout->IsFocusShown()) OnFocused();
}

void cGUIMsgBoxButton::OnTouchLeave(int touch) {
    cGUIBasicTouchButton::OnTouchLeave(touch);
    if (touch == -2) return;
    GUI::cGUINavigationLayout* layout = m_NavNode.GetLayout();
    // When the layout shows its focus, the button stays focused after the touch has left it.
    if (!layout || !layout->IsFocusShown()) OnFocusLost();
}

void cGUIMsgBoxButton::OnGesture(GUI::sGestureData& gesture) {
    if (!m_Shown) return;
    cGUIBasicTouchButton::OnGesture(gesture);
}

// Either shape is enough for a hit; the background excludes the limit distance and the area
// includes it. A hidden button is not hit even if its nodes still exist.
bool cGUIMsgBoxButton::CheckTouch(const GUI::sTouchEventData& event) const {
    if (!m_Shown) return false;
    return IsHit(m_ButtonBG, event.rayOrigin, event.rayDirection, false) ||
           IsHit(m_Area, event.rayOrigin, event.rayDirection, true);
}

void cGUIMsgBoxButton::PlayAnim(const char* clip, bool play) { PlayClip(m_Anim, clip, play); }

void cGUIMsgBoxButton::Show() {
    m_Shown = true;
    m_Root.Show();
    if (m_Focused) {
        // Only poses the button, so a box that opens with a focused button shows the selected look
        // without playing the change. An unfocused button is posed at the start of clip 0, chosen
        // by index and not by name.
        PlayAnim("select", false);
    } else if (cGameGUIQEAnim* player = m_Anim.AsAnim()) {
        if (player->GetAnimation()) {
            player->ActivateClip(0);
            player->m_Playing = false;
        }
    }
    Activate();
}

void cGUIMsgBoxButton::Hide() {
    m_Shown = false;
    // Focus is dropped without OnFocusLost, so no animation or colour change runs.
    // SetupMsgBoxButtons depends on this: a button that is no longer shown cannot keep the focus.
    m_Focused = false;
    m_Root.Hide();
    Deactivate();
}

void cGUIMsgBoxButton::OnFocused() {
    if (m_Focused) return;
    // The flag is set before the visibility test, so a focus gained while the root is hidden is
    // remembered and Show can pose the button accordingly.
    m_Focused = true;
    if (!m_Root.IsVisible()) return;
    PlayAnim("select", true);
    if (m_Caption.IsValid() && m_Caption.AsText()) m_Caption.AnimateSelectionColor(1.0f, false);
}

void cGUIMsgBoxButton::OnFocusLost() {
    if (!m_Focused) return;
    m_Focused = false;
    if (!m_Root.IsVisible()) return;
    PlayAnim("default", true);
    if (m_Caption.IsValid() && m_Caption.AsText()) m_Caption.SetDefaultTextColor(false);
}

bool cGUIMsgBoxButton::OnNavButton(GUI::sButtonEventData& event) {
    // Only the focused button reacts, and only to the press of button 0. The event counts as
    // handled even when no target is set.
    if (!m_Focused || event.type != GUI::sButtonEventData::Pressed || event.button != 0) return false;
    if (m_Target) m_Target->OnClick(m_ButtonId);
    return true;
}

// -------------------------------------------------------------- layer base

GUI::tGUILayerClassRTI<cGUIMsgBoxLayerBase> cGUIMsgBoxLayerBase::s_ClassRTI(
    "cGUIMsgBoxLayerBase", [](tChildRTIClass& rti) {
        rti.AddParent<cWOBGUILayer>();
        rti.AddInterface(MakeWOBMemberInterface<cWOBGUIFlaggedRenderableLayerInterface, cGUIMsgBoxLayerBase,
                                                &cGUIMsgBoxLayerBase::m_RenderInterface>());
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>(
            "SupportOrientationChange", RTI_OFFSET(cGUIMsgBoxLayerBase, m_SupportOrientationChange)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>(
            "AnimateOrientationChange", RTI_OFFSET(cGUIMsgBoxLayerBase, m_AnimateOrientationChange)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("NewCameraSettings",
                                                            RTI_OFFSET(cGUIMsgBoxLayerBase, m_NewCameraSettings)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>(
            "FakeOrientationChange", RTI_OFFSET(cGUIMsgBoxLayerBase, m_FakeOrientationChange)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("AllowNavigation",
                                                            RTI_OFFSET(cGUIMsgBoxLayerBase, m_AllowNavigation)));
        rti.AddProperty(new tManualRTIProperty<cGUIMsgBoxLayerBase, Qe::PureString>(
            "Camera", &cGUIMsgBoxLayerBase::SetCameraName, &cGUIMsgBoxLayerBase::GetCameraName));
        rti.AddProperty(new tManualRTIProperty<cGUIMsgBoxLayerBase, Qe::PureString>(
            "LandscapeMovie", &cGUIMsgBoxLayerBase::SetLandscapeMovieName, &cGUIMsgBoxLayerBase::GetLandscapeMovieName));
        rti.AddProperty(new tManualRTIProperty<cGUIMsgBoxLayerBase, Qe::PureString>(
            "PortraitMovie", &cGUIMsgBoxLayerBase::SetPortraitMovieName, &cGUIMsgBoxLayerBase::GetPortraitMovieName));
        rti.AddProperty(new tManualRTIProperty<cGUIMsgBoxLayerBase, Qe::PureString>(
            "Movie", &cGUIMsgBoxLayerBase::SetMovieName, &cGUIMsgBoxLayerBase::GetMovieName));
    });

void cGUIMsgBoxLayerBase::cTouchButtonInterface::OnClick(int id) {
    // The sound is played here for clicks that come through a button; OnButtonEvent answers
    // directly and plays its own.
    gGUISFX.PlaySFX(gGUISFX.m_Press);
    m_Layer->OnClicked(id);
}

cGUIMsgBoxLayerBase::cGUIMsgBoxLayerBase() {
    // The service exists as soon as a layer that shows its boxes does.
    cGUIMsgBoxHandler::Get();
}

// During base destruction a virtual call reaches only the base version, so what a derived Destroy
// adds does not run from here.
cGUIMsgBoxLayerBase::~cGUIMsgBoxLayerBase() { Destroy(); }

namespace {
Qe::SharedPointer<cGUIQEMovie> MakeMovieGUIMsgBoxLayer(Qe::PureString name) {
    if (name.length() <= 0) return Qe::SharedPointer<cGUIQEMovie>();
    return Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie(name));
}
Qe::PureString MovieName(const Qe::SharedPointer<cGUIQEMovie>& movie) {
    return movie ? movie->GetPath() : Qe::PureString();
}
} // namespace

void cGUIMsgBoxLayerBase::SetLandscapeMovieName(Qe::PureString name) { m_LandscapeMovie = MakeMovieGUIMsgBoxLayer(name); }
void cGUIMsgBoxLayerBase::SetPortraitMovieName(Qe::PureString name) { m_PortraitMovie = MakeMovieGUIMsgBoxLayer(name); }
void cGUIMsgBoxLayerBase::SetMovieName(Qe::PureString name) { m_Movie = MakeMovieGUIMsgBoxLayer(name); }
Qe::PureString cGUIMsgBoxLayerBase::GetLandscapeMovieName() const { return MovieName(m_LandscapeMovie); }
Qe::PureString cGUIMsgBoxLayerBase::GetPortraitMovieName() const { return MovieName(m_PortraitMovie); }
Qe::PureString cGUIMsgBoxLayerBase::GetMovieName() const { return MovieName(m_Movie); }

void cGUIMsgBoxLayerBase::Destroy() {
    // Gives back the cursor, the display block and the key handler when the layer goes away with a
    // box still open. The flag pairs each taking with one return, as Process clears it after a
    // normal close.
    if (m_RequestsHeld) {
        gApplet.HideCursor();
        gAVCHandler.EnableDisplay();
        m_RequestsHeld = false;
        if (GUI::cGUIParamHolder* holder = Holder())
            if (GUI::cGUIKeyboardEventDispatcher* root = holder->GetKeyEventHandlersRoot())
                root->RemoveHandler(m_KeyboardHandler.GetId());
    }
    if (m_Movie && m_Movie->IsShown()) m_Movie->Hide();
    m_Instance.Clear();
    m_State = StateIdle;
    m_Anim.Invalidate();
    m_BlacknessAnim.Invalidate();
    m_ButtonLine.Invalidate();
    m_Msg.Invalidate();
    m_Window.Invalidate();
    m_WindowArea.Invalidate();
    m_Movie = Qe::SharedPointer<cGUIQEMovie>();
    m_LandscapeMovie = Qe::SharedPointer<cGUIQEMovie>();
    m_PortraitMovie = Qe::SharedPointer<cGUIQEMovie>();
}

void cGUIMsgBoxLayerBase::Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) {
    m_LaidOutCounter = -1;
    if (m_LandscapeMovie) m_LandscapeMovie->Initialize(repository, graphics, &m_Scene);
    // The movie pointers may share one movie; comparing them keeps it from being initialised
    // twice. PostInitialize does the same.
    if (m_PortraitMovie && m_PortraitMovie.get() != m_LandscapeMovie.get())
        m_PortraitMovie->Initialize(repository, graphics, &m_Scene);
    // The default movie is made only for the fake orientation mode, in which SetupMovie does not
    // choose between landscape and portrait.
    if (!m_Movie && m_FakeOrientationChange) m_Movie = MakeMovieGUIMsgBoxLayer(kDefaultMovie);
    if (m_Movie && m_Movie.get() != m_LandscapeMovie.get() && m_Movie.get() != m_PortraitMovie.get())
        m_Movie->Initialize(repository, graphics, &m_Scene);
}

void cGUIMsgBoxLayerBase::PostInitialize() {
    // A higher layer priority gives a lower handler priority: 950 gives priority 50 and id 52.
    // Both results fit into s8 only for layer priorities from 875 to 1128.
    m_KeyboardHandler.SetPriority(static_cast<s8>(1000 - GetPriority()));
    m_KeyboardHandler.SetId(static_cast<s8>(1002 - GetPriority()));
    if (m_LandscapeMovie) m_LandscapeMovie->PostInitialize();
    if (m_PortraitMovie && m_PortraitMovie.get() != m_LandscapeMovie.get()) m_PortraitMovie->PostInitialize();
    if (m_Movie && m_Movie.get() != m_LandscapeMovie.get() && m_Movie.get() != m_PortraitMovie.get())
        m_Movie->PostInitialize();
    // The movie is chosen before the nodes are bound, since binding reads m_Movie. SetupNodes is
    // virtual, so a derived layer binds its own nodes here too.
    SetupMovie(GUI::gGUI.GetOrientation());
    SetupNodes();
}

// Has to run again whenever SetupMovie returns true; otherwise the handles would still refer to
// nodes of the previous movie.
void cGUIMsgBoxLayerBase::SetupNodes() {
    m_Anim.Set(m_Movie, "Root.Anim");
    m_BlacknessAnim.Set(m_Movie, "Root.Blackness.Anim");
    m_ButtonLine.Set(m_Movie, "Root.ButtonLine");
    m_Msg.Set(m_Movie, "Root.Window.Msg");
    m_Window.Set(m_Movie, "Root.Window");
    m_WindowArea.Set(m_Movie, "Root.Window.Area");
}

// Returns true only if m_Movie was replaced. The old movie is hidden but the new one is not shown,
// so showing it and rebinding the nodes are left to the caller.
bool cGUIMsgBoxLayerBase::SetupMovie(int orientation) {
    if (!m_SupportOrientationChange || m_FakeOrientationChange) return false;
    // The lowest bit decides: orientations 1 and 3 take the portrait movie, 0 and 2 the landscape
    // one. The chosen pointer may be empty.
    Qe::SharedPointer<cGUIQEMovie> wanted = (orientation & 1) ? m_PortraitMovie : m_LandscapeMovie;
    if (wanted.get() == m_Movie.get()) return false;
    if (m_Movie && m_Movie->IsShown()) m_Movie->Hide();
    m_Movie = wanted;
    return true;
}

void cGUIMsgBoxLayerBase::SetRenderCamera(int orientation) {
    cGUIQEModelNode* model = m_Movie ? FirstModelNode(m_Movie->GetRoot()) : nullptr;
    const Qe::PureString name = m_CameraName.length() > 0 ? m_CameraName.view() : Qe::PureString(kDefaultCamera);
    Qe::Fp::Space* space = model ? model->FindSpaceByName(name) : nullptr;
    const u32 kind = space ? static_cast<u32>(space->typeInfo().id()) : 0;
    // The space found by name is cast to a camera only if its type is one of the two camera kinds.
    // Otherwise the scene keeps the camera it had.
    if (kind != Qe::Fp::PerspectiveCamera::TypeId && kind != Qe::Fp::OrthoCamera::TypeId) return;
    Qe::Fp::Camera* fitted = m_RenderCamera.Setup(static_cast<Qe::Fp::Camera*>(space), m_SupportOrientationChange,
                                                  m_NewCameraSettings, orientation);
    if (fitted) m_Scene.explicitCamera = fitted;
}

void cGUIMsgBoxLayerBase::HideMovie() {
    // Both animations are left standing at the start of "out" and not playing, so IsPlaying
    // reports false for them afterwards.
    for (cGUIQEMovieNodeOwner* anim : {&m_Anim, &m_BlacknessAnim}) PlayClip(*anim, "out", false);
    if (m_Movie && m_Movie->IsShown()) m_Movie->Hide();
}

void cGUIMsgBoxLayerBase::HideMsgBox() {
    // Undoes the hiding done by the derived layer's SetupMsgBox.
    m_ButtonLine.Show();
    if (m_Movie && m_Movie->IsShown()) HideMovie();
}

void cGUIMsgBoxLayerBase::ActivateInstance(cGUIMsgBoxInstance* instance) {
    if (!instance) return;
    // Only the step out of idle chooses and shows a movie and takes the cursor and key handler. A
    // box that arrives while another is shown or closing reuses all of that and plays the opening
    // again.
    if (m_State == StateIdle) {
        if (SetupMovie(HolderOrientation())) SetupNodes();
        if (m_Movie && !m_Movie->IsShown()) m_Movie->Show();
        SetRenderCamera(HolderOrientation());
        if (!m_RequestsHeld) {
            gAVCHandler.DisableDisplay();
            gApplet.ShowCursor();
            m_RequestsHeld = true;
            if (GUI::cGUIParamHolder* holder = Holder())
                if (GUI::cGUIKeyboardEventDispatcher* root = holder->GetKeyEventHandlersRoot())
                    root->AddHandler(&m_KeyboardHandler, true);
        }
    }
    // Navigation is activated before the layout, because SetupMsgBox may set the focus.
    if (m_AllowNavigation) m_Navigation.OnActivate();
    // Must be set before SetupMsgBox, which reads the box through m_Instance. The layout in turn
    // comes before the animation, so the new content is in place when it starts.
    m_Instance = instance;
    m_State = StateOpening;
    SetupMsgBox(true);
    PlayClip(m_Anim, "in");
    PlayClip(m_BlacknessAnim, "in");
}

void cGUIMsgBoxLayerBase::DeactivateInstance(cGUIMsgBoxInstance* instance) {
    // A request for a box that is not the current one is ignored, so a late close cannot take down
    // its successor.
    if (!instance || instance != m_Instance.Get()) return;
    m_State = StateClosing;
    if (m_AllowNavigation) {
        m_Navigation.SetFocused(nullptr);
        m_Navigation.OnDeactivate();
    }
    if (cGameGUIQEAnim* player = m_Anim.AsAnim()) {
        const int in = ClipIndex(player, "in");
        const int out = ClipIndex(player, "out");
        // Needs both clips. If one is missing, the animation is left as it is, and closing lasts
        // until it stops playing. The instance is kept meanwhile; Process clears it at the end.
        if (in >= 0 && out >= 0) player->InvertClip(in, out);
    }
    PlayClip(m_BlacknessAnim, "out");
}

void cGUIMsgBoxLayerBase::Answer(int result) {
    if (!m_Instance) return;
    // Held: closing may drop the channel's reference.
    PlatformLib::RCOReference<cGUIMsgBoxInstance> box = m_Instance;
    // The result is stored before the close request, so that it is in place while the handler
    // works on the box. The state does not change here; closing starts in DeactivateInstance.
    box->m_Result = static_cast<u8>(result);
    cGUIMsgBoxHandler::Get()->CloseMsgBox(box.Get());
}

void cGUIMsgBoxLayerBase::Process(float) {
    switch (m_State) {
    case StateOpening:
        if (!IsPlaying(m_Anim)) m_State = StateShown;
        break;
    case StateShown:
        // Text or button changes are laid out only in the shown state. One made during opening
        // leaves the counters different and is picked up on the first pass through this case.
        if (m_Instance && m_Instance->m_ChangeCounter != m_LaidOutCounter) SetupMsgBox(false);
        break;
    case StateClosing:
        if (IsPlaying(m_Anim)) break;
        // Runs only after the closing animation has ended. The movie is hidden before the instance
        // is cleared.
        HideMsgBox();
        m_Instance.Clear();
        m_State = StateIdle;
        // The requests are returned only here, at the end of closing. If a new box is activated
        // before that, the state goes back to opening and they stay held.
        if (m_RequestsHeld) {
            gAVCHandler.EnableDisplay();
            gApplet.HideCursor();
            m_RequestsHeld = false;
            if (GUI::cGUIParamHolder* holder = Holder())
                if (GUI::cGUIKeyboardEventDispatcher* root = holder->GetKeyEventHandlersRoot())
                    root->RemoveHandler(m_KeyboardHandler.GetId());
        }
        break;
    default:
        break;
    }
}

void cGUIMsgBoxLayerBase::PreRender() {
    if (!m_Movie || !m_Movie->IsShown()) return;
    // The movie advances here by the GUI's frame time; Process ignores its own time argument and
    // only reads the playing flags this leaves behind.
    m_Movie->Process(GUI::gGUI.GetLastFrameTime());
}

void cGUIMsgBoxLayerBase::Render() {
    if (!m_Movie || !m_Movie->IsShown()) return;
    GUI::cGUIParamHolder* holder = Holder();
    Qe::Graphics* graphics = holder ? holder->GetGraphics() : nullptr;
    if (!graphics) return;
    graphics->clear(2);
    m_Scene.render(*graphics, Qe::RenderFlags());
}

void cGUIMsgBoxLayerBase::Render(int flags) {
    if (flags & 0x800) Render();
}

bool cGUIMsgBoxLayerBase::OnKeyEvent(GUI::sButtonEventData& event) {
    if (m_State != StateShown) return true;
    // Translates a key number into a pad button by position: key 0 becomes 6, key 5 becomes 0 and
    // key 6 becomes 1. Key 4 has no counterpart and is swallowed, as is a number outside 0 to 6.
    static const s32 kButtons[] = {6, 5, 7, 4, -1, 0, 1};
    if (event.button < 0 || event.button > 6 || kButtons[event.button] < 0) return true;
    // A copy is changed, so the caller's event keeps its own button number.
    GUI::sButtonEventData button = event;
    button.button = kButtons[event.button];
    OnButtonEvent(button);
    return true;
}

bool cGUIMsgBoxLayerBase::OnTouchEvent(GUI::sTouchEventData& event) {
    if (m_State != StateShown) return true;
    // The handlers and the window test below compare against nodes of this scene, so the ray has
    // to be converted first.
    GUI::ConvertToSceneRay(event, &m_Scene);
    // A button click in here can answer the box and change the state, which is why the state is
    // tested again before the touch is checked against the window.
    m_TouchHandler.OnTouch(event);
    // A touch that ends outside the window closes the box unanswered.
    if (m_State == StateShown && event.kind == GUI::sTouchEventData::End && m_WindowArea.IsValid() &&
        !IsHit(m_WindowArea, event.rayOrigin, event.rayDirection, false))
        Answer(cGUIMsgBoxInstance::ResultClosed);
    return true;
}

void cGUIMsgBoxLayerBase::OnGestureEvent(GUI::sGestureData& gesture) {
    if (m_State == StateShown) {
        GUI::ConvertToSceneRay(gesture, &m_Scene);
        m_TouchHandler.OnGesture(gesture);
    }
    // Marked as consumed in any state, so gestures do not reach further layers while the box opens
    // or closes.
    gesture.flags |= GUI::sGestureData::FlagConsumed;
}

// Starts the movie's way out before the screen turns, and IsReadyForOrientationChange holds the
// turn back until that animation stops. The layer's state is not touched, so a shown box still
// counts as shown.
void cGUIMsgBoxLayerBase::PrepareForOrientationChange() {
    if (!m_SupportOrientationChange || !m_AnimateOrientationChange || !m_Movie || !m_Movie->IsShown()) return;
    if (cGameGUIQEAnim* player = m_Anim.AsAnim()) {
        const int in = ClipIndex(player, "in");
        const int out = ClipIndex(player, "out");
        if (in >= 0 && out >= 0) player->InvertClip(in, out);
    }
}

bool cGUIMsgBoxLayerBase::IsReadyForOrientationChange() const {
    if (m_SupportOrientationChange && m_AnimateOrientationChange && m_Movie && m_Movie->IsShown())
        return !IsPlaying(m_Anim);
    return true;
}

void cGUIMsgBoxLayerBase::ChangeOrientation(int orientation) {
    if (!m_Movie || !m_Movie->IsShown() || !m_SupportOrientationChange) return;
    // A replaced movie has to be shown, bound and animated in afresh. If the movie stays the same,
    // only the layout and camera below are renewed.
    if (SetupMovie(orientation)) {
        if (m_Movie) m_Movie->Show();
        SetupNodes();
        PlayClip(m_Anim, "in");
        PlayClip(m_BlacknessAnim, "in");
    }
    // Comes after the rebinding, because the text and buttons must be written into the nodes of
    // the current movie.
    SetupMsgBox(false);
    SetRenderCamera(orientation);
}

void cGUIMsgBoxLayerBase::SetResolution() {
    if (m_Movie && m_Movie->IsShown()) SetRenderCamera(GUI::gGUI.GetOrientation());
}

// ------------------------------------------------------------ button layer

GUI::tGUILayerClassRTI<cGUIMsgBoxLayer> cGUIMsgBoxLayer::s_ClassRTI("cGUIMsgBoxLayer", [](tChildRTIClass& rti) {
    rti.AddParent<cGUIMsgBoxLayerBase>();
    rti.AddInterface(MakeMsgBoxHandlerInterface<cGUIMsgBoxLayer, cGUIDefaultMsgBoxHandlerInterface,
                                                &cGUIMsgBoxLayer::m_HandlerInterface>());
    rti.AddProperty(new tManualRTIProperty<cGUIMsgBoxLayer, Qe::PureString>(
        "ButtonTextureA", &cGUIMsgBoxLayer::SetButtonTextureA, &cGUIMsgBoxLayer::GetButtonTextureA));
    rti.AddProperty(new tManualRTIProperty<cGUIMsgBoxLayer, Qe::PureString>(
        "ButtonTextureB", &cGUIMsgBoxLayer::SetButtonTextureB, &cGUIMsgBoxLayer::GetButtonTextureB));
});

// Gives null for no box and for a box of another kind; the callers then do nothing with it. The
// cast rests on the interface test alone.
cGUIDefaultMsgBoxInstance* cGUIMsgBoxLayer::Box() const {
    cGUIMsgBoxInstance* instance = m_Instance.Get();
    // Only default boxes name the interface this layer offers.
    if (!instance || instance->m_HandlerInterface != &cGUIDefaultMsgBoxHandlerInterface::s_ClassRTI) return nullptr;
    return static_cast<cGUIDefaultMsgBoxInstance*>(instance);
}

void cGUIMsgBoxLayer::Destroy() {
    // A channel showing a box here must not call a layer that is gone.
    cGUIMsgBoxHandler::ForgetInterface(&m_HandlerInterface);
    cGUIMsgBoxLayerBase::Destroy();
    // The textures go only after the base has hidden and released the movie, as the buttons were
    // given pointers to them.
    m_TextureA.Destroy();
    m_TextureB.Destroy();
}

void cGUIMsgBoxLayer::Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) {
    cGUIMsgBoxLayerBase::Initialize(repository, graphics);
    // With the confirm and back buttons swapped the pictures swap too.
    const GUI::cGUIParamHolder* holder = Holder();
    const bool swapped = holder && holder->IsXOSwitch();
    const Qe::String& nameA = swapped ? m_ButtonTextureB : m_ButtonTextureA;
    const Qe::String& nameB = swapped ? m_ButtonTextureA : m_ButtonTextureB;
    // An empty name leaves its texture unloaded, and SetupMsgBoxButtons then passes the button a
    // null texture.
    if (!nameA.isEmpty()) m_TextureA.Create(nameA, true);
    if (!nameB.isEmpty()) m_TextureB.Create(nameB, true);
    for (cGUIMsgBoxButton& button : m_Buttons) {
        // The touch handler and the buttons store addresses of members of this layer, so the layer
        // must not move in memory.
        m_TouchHandler.AddEventHandler(&button);
        button.SetTarget(&m_ClickListener);
    }
}

void cGUIMsgBoxLayer::PostInitialize() {
    cGUIMsgBoxLayerBase::PostInitialize();
    if (!m_AllowNavigation) return;
    // The two buttons link to each other in both directions, so moving on from the second leads
    // back to the first.
    m_Navigation.SetHLink(m_Buttons[0].GetNavNode(), m_Buttons[1].GetNavNode());
    m_Navigation.SetHLink(m_Buttons[1].GetNavNode(), m_Buttons[0].GetNavNode());
    m_Navigation.SetFirstNode(m_Buttons[0].GetNavNode());
}

void cGUIMsgBoxLayer::SetupNodes() {
    for (int i = 0; i < cGUIDefaultMsgBoxInstance::MaxButtons; ++i) {
        Qe::EmbeddedString<32> path;
        // Gives "Root.Window.Button00" for the first button and "Root.Window.Button01" for the
        // second.
        path.format("Root.Window.Button0%n", i);
        m_Buttons[i].Initialize(m_Movie, path);
    }
    cGUIMsgBoxLayerBase::SetupNodes();
}

void cGUIMsgBoxLayer::Process(float dt) {
    // The buttons are updated before the base, whose Process may hide them at the end of closing.
    for (cGUIMsgBoxButton& button : m_Buttons) button.Update(dt);
    cGUIMsgBoxLayerBase::Process(dt);
}

bool cGUIMsgBoxLayer::OnButtonEvent(GUI::sButtonEventData& event) {
    cGUIDefaultMsgBoxInstance* box = Box();
    if (m_State != StateShown || !box) return true;
    // Navigation is asked first; an event it handles is not compared with the button styles.
    // Without a matching box or outside the shown state the event is swallowed.
    if (m_AllowNavigation && m_Navigation.OnButtonEvent(event)) return true;
    if (event.type != GUI::sButtonEventData::Pressed) return true;
    // The event's button is compared with the style, but the answer is the position in the box.
    // With styles 1 and 0, pressing button 0 answers 1. If two buttons share a style, the first
    // one wins.
    for (int i = 0; i < box->GetButtonCount(); ++i)
        if (box->GetButton(i).style == event.button) {
            gGUISFX.PlaySFX(gGUISFX.m_Press);
            Answer(i);
            return true;
        }
    // The framework's back button takes the last (the negative) answer.
    if (event.button == 12 && box->GetButtonCount() > 0) {
        gGUISFX.PlaySFX(gGUISFX.m_Failed);
        // With two buttons this answers 1, with a single button 0. A button whose style is 12 has
        // already been matched by the loop above.
        Answer(box->GetButtonCount() - 1);
    }
    return true;
}

// Turns the id given to the button in SetupMsgBoxButtons, its style, back into the position that
// Answer expects.
void cGUIMsgBoxLayer::OnClicked(int id) {
    cGUIDefaultMsgBoxInstance* box = Box();
    if (m_State != StateShown || !box) return;
    for (int i = 0; i < box->GetButtonCount(); ++i)
        if (box->GetButton(i).style == id) {
            Answer(i);
            return;
        }
}

void cGUIMsgBoxLayer::SetupMsgBox(bool first) {
    cGUIDefaultMsgBoxInstance* box = Box();
    if (!box) return;
    m_ButtonLine.Hide();
    // Stores the counter this layout belongs to, so that Process does not lay the box out again
    // until the box changes.
    m_LaidOutCounter = box->m_ChangeCounter;
    box->SetupMsgBoxText(this, m_Msg, first);
    box->SetupMsgBoxButtons(this, m_Buttons, first);
}

void cGUIMsgBoxLayer::SetupMsgBoxText(cGUIDefaultMsgBoxInstance* instance, cGUIQEMovieNodeOwner& textNode, bool) {
    cGUIQETextNode* node = MsgBoxText::TextNode(textNode);
    cRenderableTextObject* text = textNode.AsText();
    if (!node || !text) return;
    // From the node's size down to 12 in steps of 2, until it fits.
    textNode.SetScaleText(instance->m_Text, static_cast<float>(static_cast<int>(node->StartSize())), 12.0f);
    text->SetAlpha(1.0f);
}

void cGUIMsgBoxLayer::SetupMsgBoxButtons(cGUIDefaultMsgBoxInstance* instance, cGUIMsgBoxButton* buttons, bool) {
    // The count must not exceed MaxButtons, the number of buttons SetupNodes binds.
    const int count = instance->GetButtonCount();
    for (int i = 0; i < count; ++i) {
        const cGUIDefaultMsgBoxInstance::Button& entry = instance->GetButton(i);
        // Style 1 takes the second texture and every other style the first. With swapped buttons
        // the pictures were already exchanged at loading, so the choice here stays the same.
        cGUIQETexture& texture = entry.style == 1 ? m_TextureB : m_TextureA;
        // Show has to precede Set: Set writes the caption, and ShowCaption skips a caption that is
        // not visible.
        buttons[i].Show();
        buttons[i].Set(entry.style, entry.kind, texture.IsLoaded() ? &texture : nullptr, entry.key, i, count);
    }
    // Hiding the unused buttons also drops their focus, which the check below depends on.
    for (int i = count; i < cGUIDefaultMsgBoxInstance::MaxButtons; ++i) buttons[i].Hide();
    if (!m_AllowNavigation) return;
    if (count == 2) {
        m_Navigation.SetHLink(buttons[0].GetNavNode(), buttons[1].GetNavNode());
        m_Navigation.SetHLink(buttons[1].GetNavNode(), buttons[0].GetNavNode());
    }
    // A renewed layout keeps the player's choice. If the box shrinks from two buttons to one while
    // the second has the focus, that focus is already gone and the first button gets it.
    for (int i = 0; i < count; ++i)
        if (buttons[i].IsFocused()) return;
    m_Navigation.SetFocused(count > 0 ? buttons[0].GetNavNode() : nullptr);
}

void cGUIMsgBoxLayer::HideMsgBox() {
    // Hiding the buttons clears their focus flags, so the next box does not inherit the last
    // choice and starts on its first button.
    for (cGUIMsgBoxButton& button : m_Buttons) button.Hide();
    cGUIMsgBoxLayerBase::HideMsgBox();
}
