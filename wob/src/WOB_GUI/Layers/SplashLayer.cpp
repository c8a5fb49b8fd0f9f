/*
 * Plays a splash animation once, on a landscape or a portrait model, in the GUI scene. Initialize
 * looks up the file indices, PostInitialize fetches models and animations and puts one model into
 * the scene, and Activate starts clip 0, which Process advances. ChangeOrientation swaps the
 * models without restarting the clip and refits the camera. m_Current is the one model in the
 * scene, and Destroy takes it out before the models are released.
 */
#include "WOB_GUI/Layers/SplashLayer.h"

#include "GUI/GUI.h"
#include "GUI/GUITouchInputHandler.h"
#include "GUI/GraphicsLib.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/Animation.h"
#include "qe/Camera.h"
#include "qe/Model.h"
#include "qe/Scene.h"
#include "shell/Engine.h"

namespace {

// Initialize relies on this order: landscape model and animation, then portrait model and
// animation.
constexpr const char* SplashFiles[4] = {"gui_splash_screen.qem", "gui_splash_screen.qea", "gui_splash_screen_p.qem",
                                        "gui_splash_screen_p.qea"};

// Returns the first space whose type is exactly one of the two camera types, or null without a
// model or a match. Empty space slots count as kind 0.
Qe::Fp::Camera* splashFirstCamera(Qe::Fp::Model* model)
{
    if (!model) return nullptr;
    for (int i = 0; i < model->spaces.count; ++i) {
        Qe::Fp::Space* space = model->spaces[i];
        const u32 kind = space ? static_cast<u32>(space->typeInfo().id()) : 0;
        if (kind == Qe::Fp::PerspectiveCamera::TypeId || kind == Qe::Fp::OrthoCamera::TypeId)
            return static_cast<Qe::Fp::Camera*>(space);
    }
    return nullptr;
}

} // namespace

cSplashLayer::cSplashLayer()
{
    SetLayerName(Qe::PureString("SplashPlayer"));
    SetPriority(Priority);
    cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get();
    m_Scene = holder ? &holder->GetScene() : nullptr;
}

cSplashLayer::~cSplashLayer()
{
    Destroy();
}

void cSplashLayer::Initialize(Qe::LoadRepository&, cGraphicsLib* graphics)
{
    m_Lib = graphics;
    if (!m_Lib) return;
    m_LandscapeIndex = m_Lib->FindModelNode(Qe::PureString(SplashFiles[0]));
    m_LandscapeAnimIndex = m_Lib->FindAnimNode(Qe::PureString(SplashFiles[1]));
    m_PortraitIndex = m_Lib->FindModelNode(Qe::PureString(SplashFiles[2]));
    m_PortraitAnimIndex = m_Lib->FindAnimNode(Qe::PureString(SplashFiles[3]));
}

void cSplashLayer::PostInitialize()
{
    if (!m_Lib) return;
    // Fetched only while no reference is held, so a repeated call takes no second one; Destroy
    // releases each once.
    if (!m_LandscapeRef.instance) m_LandscapeRef = m_Lib->GetModel(m_LandscapeIndex);
    if (!m_PortraitRef.instance) m_PortraitRef = m_Lib->GetModel(m_PortraitIndex);
    m_LandscapeModel = m_LandscapeRef.instance ? m_LandscapeRef.instance->GetModel() : nullptr;
    m_PortraitModel = m_PortraitRef.instance ? m_PortraitRef.instance->GetModel() : nullptr;
    m_LandscapeAnim = m_Lib->GetAnimation(m_LandscapeAnimIndex);
    m_PortraitAnim = m_Lib->GetAnimation(m_PortraitAnimIndex);
    if (!m_LandscapeModel) log_menus.write(Qe::ERROR, "menus: the splash model %n did not load", SplashFiles[0]);
    if (m_Scene && m_LandscapeModel) {
        m_Scene->add(*m_LandscapeModel);
        m_Current = m_LandscapeModel;
    }
    if (m_LandscapeModel && m_LandscapeAnim) m_Player.Init(*m_LandscapeModel, m_LandscapeAnim);
    // No real orientation equals -1, so the call below does not return early and the camera gets
    // its first setup.
    m_Orientation = -1;
    ChangeOrientation(GUI::gGUI.GetOrientation());
}

void cSplashLayer::Upload()
{
    // The models are the graphics library's: its upload takes them and
    // their textures to the context.
}

void cSplashLayer::RemoveFrom()
{
}

void cSplashLayer::Activate(unsigned)
{
    m_Player.ActivateClip(0);
    m_Player.m_Loop = false;
    // Without a bound model and animation the splash counts as not playing from the start, and no
    // start or end is logged.
    m_Player.m_Playing = m_Player.IsBound();
    GUI::gGUI.SetControllerDeviceIndex(-1);
    m_Active = true;
    m_LoggedPlaying = IsPlaying();
    // With the frame: how long the splash shows can be read off the log.
    if (m_LoggedPlaying)
        log_menus.write(Qe::INFO, "splash: clip 0 starts at frame %n", Qe::frameStatistics().frames);
}

bool cSplashLayer::IsPlaying() const
{
    return m_Player.IsBound() && m_Player.m_Playing && m_Player.GetClip() == 0;
}

void cSplashLayer::Process(float dt)
{
    m_Player.Update(dt);
    // m_LoggedPlaying is cleared with the first update that finds the clip over, so its end is
    // logged once.
    if (m_LoggedPlaying && !IsPlaying()) {
        m_LoggedPlaying = false;
        log_menus.write(Qe::INFO, "splash: clip 0 ends at frame %n", Qe::frameStatistics().frames);
    }
}

void cSplashLayer::OnGestureEvent(GUI::sGestureData& gesture)
{
    gesture.flags |= GUI::sGestureData::FlagConsumed;
}

void cSplashLayer::ChangeOrientation(int orientation)
{
    if (orientation == m_Orientation) return;
    // Orientations 1 and 3 are portrait. Without a portrait model they keep the landscape one.
    Qe::Fp::Model* next = (orientation == 1 || orientation == 3) && m_PortraitModel ? m_PortraitModel : m_LandscapeModel;
    Qe::Fp::Animation* animation = next == m_PortraitModel ? m_PortraitAnim : m_LandscapeAnim;
    if (next != m_Current) {
        if (m_Scene && m_Current) m_Scene->remove(*m_Current);
        m_Current = next;
        if (m_Scene && m_Current) m_Scene->add(*m_Current);
        if (m_Current && animation) {
            // State and time are read before Init binds the player to the other model. A clip at
            // time 1.2 in landscape goes on at 1.2 in portrait.
            const bool playing = IsPlaying();
            const float time = m_Player.GetTime();
            m_Player.Init(*m_Current, animation);
            if (playing) {
                // The clip goes on from where it was.
                m_Player.ActivateClip(0);
                m_Player.SetTo(time);
                m_Player.m_Loop = false;
                m_Player.m_Playing = true;
            }
        }
    }
    m_Orientation = orientation;
    // Done even when the model stays the same, as in a turn from 0 to 2, because the fit takes the
    // orientation as input.
    SetupCamera(orientation);
}

// Without a camera in the model, or when the fit yields none, the scene keeps the camera it had.
void cSplashLayer::SetupCamera(int orientation)
{
    Qe::Fp::Camera* camera = splashFirstCamera(m_Current);
    if (!camera || !m_Scene) return;
    if (Qe::Fp::Camera* fitted = m_Camera.Setup(camera, true, true, orientation)) m_Scene->explicitCamera = fitted;
}

void cSplashLayer::OnResolutionChanged()
{
    if (m_Active && m_Scene) SetupCamera(GUI::gGUI.GetOrientation());
}

void cSplashLayer::Destroy()
{
    m_Active = false;
    if (m_Scene && m_Current) m_Scene->remove(*m_Current);
    // The fitted cameras are members of this layer, so the scene must not keep pointing at them. A
    // camera set by someone else is left in place.
    if (m_Scene && m_Scene->explicitCamera == &m_Camera.m_Perspective) m_Scene->explicitCamera = nullptr;
    if (m_Scene && m_Scene->explicitCamera == &m_Camera.m_Ortho) m_Scene->explicitCamera = nullptr;
    m_Current = nullptr;
    // The player lets go of the model before its reference is released.
    m_Player.Release();
    if (m_Lib) {
        if (m_LandscapeRef.instance) m_Lib->ReleaseModel(m_LandscapeRef);
        if (m_PortraitRef.instance) m_Lib->ReleaseModel(m_PortraitRef);
    }
    // Emptied so that a second Destroy, such as the destructor's, releases nothing twice.
    m_LandscapeRef = cGraphicsLib::sModelRef();
    m_PortraitRef = cGraphicsLib::sModelRef();
    m_LandscapeModel = m_PortraitModel = nullptr;
}
