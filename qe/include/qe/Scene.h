#pragma once
// The render list of one view: renderable nodes in stable slots, the
// cameras and lights that belong to it, and resources updated before each
// frame. Drawing culls every renderable against the frustum, computes its
// model, model-view and model-view-projection matrices once, sorts the
// visible surfaces by a 64-bit key (priority, then depth or material) and
// draws runs of surfaces that share a material instance with one material
// set-up per pass. A scene owns nothing it lists.
#include "qe/Array.h"
#include "qe/Model.h"
#include "qe/Renderable.h"

namespace Qe {

class Graphics;
class GraphicsContext;
class GraphicsResource;
class UpdateableGraphicsResource;
class UploadRepository;

namespace Fp {
class Camera;
class Light;
class Space;
} // namespace Fp

template <class Tc>
class tScene;

template <>
class tScene<Fp::Tc> {
public:
    struct CameraEntry {
        Fp::Camera* camera = nullptr;
        u64 value = 0;
    };
    struct RenderNode {
        u64 key = 0;
        s32 slot = 0;
        Fp::RenderableSurface* surface = nullptr;
    };

    tScene() = default;
    tScene(const tScene&) = delete;
    tScene& operator=(const tScene&) = delete;

    // The first free slot, else a new one; a node added twice has two.
    void addRenderable(Fp::Space& node);
    // Frees the first slot holding the node; an absent node is ignored.
    void removeRenderable(Fp::Space& node);
    // Room for n more nodes beyond the free slots.
    void reserveRenderables(int n);
    void add(Fp::Light& light);
    // A light that is not listed is a programming error (fatal).
    void remove(Fp::Light& light);
    int add(Fp::Camera& camera);
    void remove(Fp::Camera& camera);

    // Every listed surface (and updatable) to, from or queued for a context.
    void upload(GraphicsContext& context, bool freeAfter);
    void removeFrom(GraphicsContext& context);
    void addTo(UploadRepository& repository);
    // The per-frame update of every updatable, in order (skeletons bring
    // their palettes up to date); called once per frame before rendering.
    void updateOn(GraphicsContext& context);
    // Lists an updatable once; removes the first entry, keeping the order.
    void addUpdatable(UpdateableGraphicsResource& resource);
    void removeUpdatable(UpdateableGraphicsResource& resource);

    // Brings GL in line with the cache, depth test and writes on, back faces
    // culled.
    void preRender(Graphics& graphics, const RenderFlags& flags);
    // Sets the explicit or current camera, then render_.
    void render(Graphics& graphics, const RenderFlags& flags);
    // Culls, sorts and draws with the front end's camera.
    void render_(Graphics& graphics, const RenderFlags& flags);

    // Builds and sorts `renderNodes` for the frame without drawing (the
    // first half of render_).
    void collect_(Graphics& graphics, const RenderFlags& flags);
    // Sorts keys ascending as unsigned 64-bit numbers.
    static void sortRenderNodes(DynamicArray<RenderNode>& nodes);

    bool cullingEnabled = true;
    int depthSortAll = 0;
    DynamicArray<CameraEntry> cameras;
    DynamicArray<Fp::Space*> renderables;
    DynamicArray<u8> cullBits;
    DynamicArray<float> matrices;
    DynamicArray<RenderNode> renderNodes;
    DynamicArray<Fp::Light*> lights;
    DynamicArray<UpdateableGraphicsResource*> updatables;
    Fp::Camera* explicitCamera = nullptr;
    int currentCamera = -1;
};

namespace Fp {

class Scene : public tScene<Tc> {
public:
    // Every node of the model that has a renderable enters the render list.
    void add(Model& model);
    // The same for nodes whose userFlags share a bit with `mask`.
    void add_userFlagContains(Model& model, unsigned mask);
    void remove(Model& model);
    using tScene<Tc>::add;
    using tScene<Tc>::remove;
};

} // namespace Fp
} // namespace Qe
