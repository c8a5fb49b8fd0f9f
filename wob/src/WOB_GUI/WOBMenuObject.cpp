/*
 * Takes a set of GUI layers through their life and draws them together with the shared GUI scene.
 * Layers enter m_Layers from a configuration block, a file or code, and must be there before
 * addTo, since addTo, initialize and postInitialize each walk the list once and a layer added
 * later misses the stages already past. In a frame, process and prerender advance the GUI root and
 * update the scene; the render helpers then draw the scene and the layers that take render flags.
 * The base render draws nothing, so a derived class has to call those helpers.
 */
#include "WOB_GUI/WOBMenuObject.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUI.h"
#include "GUI/GraphicsLib.h"
#include "Process/Online/TextureManager.h"
#include "WOB_GUI/Layers/WOBGUILayer.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/Print.h"
#include "qe/BitmapRepository.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/Scene.h"
#include "shell/DisplayManager.h"
#include "shell/UserProfile.h"

#include <cmath>

tWOBMenuObjectClassRTI<cWOBMenuObject> cWOBMenuObject::s_ClassRTI("cWOBMenuObject");

namespace {

// The two eye images lie one above the other in a single target: the first covers rows 0 to 719,
// the second starts at row 750, which leaves 30 rows between them.
constexpr int StereoEyeWidth = 1280;
constexpr int StereoEyeHeight = 720;
constexpr int StereoSecondEyeY = 750;

} // namespace

cWOBMenuObject::cWOBMenuObject()
{
    // Without a holder m_Scene stays null, and prerender and RenderSceneToPrimary then skip the
    // scene.
    if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) m_Scene = &holder->GetScene();
}

cWOBMenuObject::~cWOBMenuObject() = default;

void cWOBMenuObject::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    if (!node.value.isBlock() || !serializer) return;
    cObjectPtr object = serializer->CreateObject(node);
    if (object.IsNull()) return;
    if (GUI::cGUILayer* layer = object.Get<GUI::cGUILayer>()) {
        // The shared pointer now holds the layer; an object of another kind is kept by nobody and
        // goes back to the serializer to be discarded.
        m_Layers.add(Qe::SharedPointer<GUI::cGUILayer>(layer));
        return;
    }
    log_menus.write(Qe::ERROR, "menus: %n is no layer; left out", node.name);
    serializer->Discard(object);
}

void cWOBMenuObject::CreateFrom(Qe::PureString fileName)
{
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    Qe::String path;
    path.format("%n%n", holder ? holder->GetConfigPath() : Qe::PureString(""), fileName);
    GUI::cGUILayer::CreateLayersFrom(path, m_Layers);
}

void cWOBMenuObject::AddGUILayer(GUI::cGUILayer* layer)
{
    if (layer) m_Layers.add(Qe::SharedPointer<GUI::cGUILayer>(layer));
}

int cWOBMenuObject::addTo(Qe::LoadRepository& repository)
{
    // Owners are set in a loop of their own, so every layer that takes one has it before the first
    // Initialize runs.
    for (int i = 0; i < m_Layers.count; ++i)
        if (cWOBGUILayerInterface* owned = m_Layers[i]->GetInterface<cWOBGUILayerInterface>()) owned->SetOwner(this);
    for (int i = 0; i < m_Layers.count; ++i) m_Layers[i]->Initialize(repository, &GUI::gGUI.GetGraphicsLib());
    GUI::gGUI.GetGraphicsLib().Initialize(false);
    return 0;
}

void cWOBMenuObject::initialize(Qe::UploadRepository& repository)
{
    for (int i = 0; i < m_Layers.count; ++i) m_Layers[i]->Upload(repository);
    GUI::gGUI.GetGraphicsLib().Upload(repository);
}

void cWOBMenuObject::upload()
{
    Qe::bitmapRepository.updateBitmapManagers();
    // The texture manager exists once the online services run.
    if (TextureManager::Exists() && displayManager.m_Context) TextureManager::Get()->OnUpload(*displayManager.m_Context);
    GUI::gGUI.GetGraphicsLib().Upload();
    gTableInfoHolder.OnUpload();
}

void cWOBMenuObject::postInitialize()
{
    GUI::gGUI.GetGraphicsLib().PostInitialize();
    for (int i = 0; i < m_Layers.count; ++i) {
        m_Layers[i]->PostInitialize();
        GUI::gGUI.AddGUILayer(m_Layers[i].get());
    }
    // Comes after all layers are up, so trees released during their set-up can go in this sweep.
    if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) holder->GetConfigLoader().CloseCached(false);
}

void cWOBMenuObject::removeFrom()
{
    cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
    lib.RemoveFrom();
    if (TextureManager::Exists() && displayManager.m_Context)
        TextureManager::Get()->OnRemoveFrom(*displayManager.m_Context);
    gTableInfoHolder.OnRemoveFrom();
    // What the GUI keeps on the display's context; the next menu's upload
    // puts it back.
    if (displayManager.m_Context) lib.GetResourceHandler().RemoveFrom(*displayManager.m_Context);
}

void cWOBMenuObject::destroy()
{
    // Unregisters each layer before destroying it, so the GUI root is not left with a destroyed
    // layer.
    for (int i = 0; i < m_Layers.count; ++i) {
        GUI::gGUI.RemoveGUILayer(m_Layers[i].get());
        m_Layers[i]->Destroy();
    }
    m_Layers.destroy();
}

void cWOBMenuObject::process(float dt)
{
    GUI::gGUI.Process(dt);
}

void cWOBMenuObject::prerender()
{
    GUI::gGUI.PreRender();
    // The scene is updated after the GUI's PreRender, so changes made there reach the same frame.
    if (m_Scene && displayManager.m_Context) m_Scene->updateOn(*displayManager.m_Context);
}

void cWOBMenuObject::OnResolutionChanged()
{
    GUI::gGUI.OnResolutionChanged();
}

bool cWOBMenuObject::IsStereo() const
{
    return displayManager.m_Stereoscopic && m_3DCapable;
}

void cWOBMenuObject::PreparePrimaryRender(int flags)
{
    Qe::Graphics* graphics = displayManager.m_Graphics;
    // Preparing and clearing are separate choices: with 0x1200 the caller's frame buffer and
    // viewport are kept, but the clear below still happens.
    if (!(flags & WOBRender::FramePrepared)) {
        displayManager.setMainFrameBuffer();
        if (graphics) graphics->setViewport(0, 0, displayManager.m_Width, displayManager.m_Height);
        displayManager.m_GlowStrength = 0;
    }
    if ((flags & WOBRender::ClearPrimary) && graphics) graphics->clear(2);
}

void cWOBMenuObject::RenderSceneToPrimary()
{
    Qe::Graphics* graphics = displayManager.m_Graphics;
    if (!graphics || !m_Scene) return;
    Qe::RenderFlags flags;
    if (!IsStereo()) {
        m_Scene->render(*graphics, flags);
        return;
    }
    Qe::Fp::Space* space = Get3DCameraSpace();
    // The scene's current camera is an index into its list; when it is out of range, such as -1,
    // the explicitly set camera is used.
    Qe::Fp::Camera* current = m_Scene->currentCamera >= 0 && m_Scene->currentCamera < m_Scene->cameras.count
                                  ? m_Scene->cameras[m_Scene->currentCamera].camera
                                  : m_Scene->explicitCamera;
    // The type test is what permits the static_cast below. Without a camera space or a perspective
    // camera the scene is drawn once in the ordinary way, even with stereo on.
    if (!space || !current || static_cast<u32>(current->typeInfo().id()) != Qe::Fp::PerspectiveCamera::TypeId) {
        m_Scene->render(*graphics, flags);
        return;
    }
    const auto& camera = static_cast<const Qe::Fp::PerspectiveCamera&>(*current);
    // The stereo settings go into a copy, so the scene's own camera keeps its values for the next
    // frame.
    m_StereoCamera.set(camera);
    graphics->setViewport(0, 0, StereoEyeWidth, StereoEyeHeight);
    const Qe::Matrix_float& spaceWorld = space->getWorldMatrix();
    const Qe::Matrix_float& cameraWorld = camera.getWorldMatrix();
    const float dx = spaceWorld[12] - cameraWorld[12];
    const float dy = spaceWorld[13] - cameraWorld[13];
    const float dz = spaceWorld[14] - cameraWorld[14];
    // Projects the offset from camera to space onto the camera's third axis and negates it. With
    // the camera at the origin, that axis (0, 0, 1) and the space at (0, 0, -5), the result is 5;
    // sideways offsets add nothing.
    const float parallax = -(dx * cameraWorld[8] + dy * cameraWorld[9] + dz * cameraWorld[10]);
    // The length of the space's first axis is its scale, so the eye separation grows with the
    // space.
    const float axis = std::sqrt(spaceWorld[0] * spaceWorld[0] + spaceWorld[1] * spaceWorld[1] +
                                 spaceWorld[2] * spaceWorld[2]);
    // With axis, stereo factor and the user's depth all 1 this is about 0.065; an axis of 2
    // doubles it, and a depth of 0 makes it 0.
    const float separation =
        axis * 0.005f / 0.0768f * displayManager.m_StereoFactor * userProfile.depth3D();
    m_StereoCamera.setStereo_parallaxAtFarPlane(parallax, separation);
    graphics->setCamera(m_StereoCamera);
    flags.mode |= 0x80000;
    m_Scene->render_(*graphics, flags);
}

void cWOBMenuObject::FinishPrimaryRender(int flags)
{
    // Mirrors PreparePrimaryRender: a caller that prepared the frame buffer also runs the post
    // effect itself.
    if (!(flags & WOBRender::FramePrepared)) displayManager.calculatePostEffect();
}

void cWOBMenuObject::RenderFlaggedRenderables(int flags)
{
    Qe::Graphics* graphics = displayManager.m_Graphics;
    // Every flagged layer is rendered twice here, and RenderPrimaryFrame calls this method twice,
    // so a layer can get four Render calls in one stereo frame and should not advance animation in
    // them. The viewport is left on the second eye.
    if (IsStereo() && (flags & WOBRender::Primary)) {
        if (graphics) graphics->setViewport(0, 0, StereoEyeWidth, StereoEyeHeight);
        GUI::gGUI.RenderSpecific<cWOBGUIFlaggedRenderableLayerInterface>(flags);
        if (graphics) graphics->setViewport(0, StereoSecondEyeY, StereoEyeWidth, StereoEyeHeight);
        GUI::gGUI.RenderSpecific<cWOBGUIFlaggedRenderableLayerInterface>(flags);
        return;
    }
    GUI::gGUI.RenderSpecific<cWOBGUIFlaggedRenderableLayerInterface>(flags);
}

void cWOBMenuObject::RenderPrimaryFrame(int flags)
{
    PreparePrimaryRender(flags);
    RenderSceneToPrimary();
    RenderFlaggedRenderables(flags);
    FinishPrimaryRender(flags);
    // Clears only between the two layer passes, after the post effect has used the picture.
    if ((flags & WOBRender::ClearAfterPostWithGlow) && displayManager.m_GlowEnabled && displayManager.m_Graphics)
        displayManager.m_Graphics->clear(2);
    // The caller's flags stay set beside the added one, so 0x84 becomes 0x884; a layer tells the
    // two passes apart by 0x800 alone.
    RenderFlaggedRenderables(flags | WOBRender::AfterPost);
}
