#pragma once
// A menu object: the GUI layers of one menu state (the splash, the main
// menu, the pause menu, the empty starter). Its flow object forwards the
// engine's stages and frames to it one to one; it builds its layers from a
// configuration file, takes them through loading, uploading and
// initialisation, and renders the GUI scene and the layers that draw by
// render flags.
//
// Render flags of a pass:
//   0x4    screen layers marked "RenderToPrimary" draw (with 0x80)
//   0x8    screen layers marked "RenderToSecondary" draw (with 0x100)
//   0x80   the pass draws to the primary target (stereo: once per eye)
//   0x100  the pass draws to the secondary target
//   0x200  the caller prepared the frame buffer: no binding, viewport or
//          post effect here
//   0x800  the after-post-effect pass (message boxes, pop-ups)
//   0x1000 PreparePrimaryRender clears (mask 2)
//   0x2000 the after-post pass clears first when the glow effect is on
#include "GUI/GUILayer.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "qe/Array.h"
#include "qe/Camera.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"

namespace Qe {
class LoadRepository;
class UploadRepository;
namespace Fp {
class Scene;
class Space;
} // namespace Fp
} // namespace Qe

namespace WOBRender {
constexpr int RenderToPrimaryLayers = 0x4;
constexpr int RenderToSecondaryLayers = 0x8;
constexpr int Primary = 0x80;
constexpr int Secondary = 0x100;
constexpr int FramePrepared = 0x200;
constexpr int AfterPost = 0x800;
constexpr int ClearPrimary = 0x1000;
constexpr int ClearAfterPostWithGlow = 0x2000;
} // namespace WOBRender

// The record of a menu object class: the keys of its block that no property
// claims go to the object's SerializeCustom.
template <class T>
class tWOBMenuObjectClassRTI : public tClassRTI<T> {
public:
    using tClassRTI<T>::tClassRTI;

    void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        static_cast<T*>(object.m_Object)->SerializeCustom(node, serializer);
    }
};

class cWOBMenuObject {
public:
    static tWOBMenuObjectClassRTI<cWOBMenuObject> s_ClassRTI;

    // The scene is the GUI parameter holder's.
    cWOBMenuObject();
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cWOBMenuObject();
    cWOBMenuObject(const cWOBMenuObject&) = delete;
    cWOBMenuObject& operator=(const cWOBMenuObject&) = delete;

    // A child block is built as an object and kept when it is a layer
    // (anything else is logged and destroyed); other keys are ignored.
    virtual void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer);
    // Owners for layers offering cWOBGUILayerInterface, then every layer's
    // Initialize, then the graphics library's. 0.
    virtual int addTo(Qe::LoadRepository& repository);
    virtual void initialize(Qe::UploadRepository& repository);
    virtual void upload();
    // The layers post-initialised and added to the GUI root; the cache then
    // drops the trees nobody holds.
    virtual void postInitialize();
    virtual void removeFrom();
    // The layers leave the GUI root and are destroyed.
    virtual void destroy();
    // The GUI root's Process.
    virtual void process(float dt);
    // The GUI root's PreRender, then the scene's update.
    virtual void prerender();
    // Nothing here: derived objects draw.
    virtual void render() {}
    virtual void OnResolutionChanged();
    // Only objects with a main screen layer have one (the base answers null).
    virtual Qe::Fp::Space* Get3DCameraSpace() { return nullptr; }

    // The layers of config path + `fileName`, appended. A file that is
    // missing or does not parse gives no layers (logged).
    void CreateFrom(Qe::PureString fileName);
    // A layer built by code (null ignored).
    void AddGUILayer(GUI::cGUILayer* layer);

    void PreparePrimaryRender(int flags);
    void RenderSceneToPrimary();
    void FinishPrimaryRender(int flags);
    // Nothing on this platform.
    void PrepareSecondaryRender(int) {}
    void RenderSceneToSecondary() {}
    void FinishSecondaryRender(int) {}
    // Render(flags) of every active layer offering
    // cWOBGUIFlaggedRenderableLayerInterface; in stereo with 0x80 once per
    // eye image.
    void RenderFlaggedRenderables(int flags);
    // A whole primary frame as the menus draw it: prepare, the scene, the
    // flagged layers, the post effect, then the after-post pass (cleared
    // first with 0x2000 while the glow effect is on) with 0x800 added.
    void RenderPrimaryFrame(int flags);

    const Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>>& GetLayers() const { return m_Layers; }
    Qe::Fp::Scene* GetScene() const { return m_Scene; }
    bool Is3DCapable() const { return m_3DCapable; }
    void Set3DCapable(bool capable) { m_3DCapable = capable; }

protected:
    bool IsStereo() const;

    Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>> m_Layers;
    Qe::Fp::Scene* m_Scene = nullptr;
    bool m_3DCapable = false;
    Qe::Fp::StereoMarginPerspectiveCamera m_StereoCamera;
};
