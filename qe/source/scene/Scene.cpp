// The scene: render list slots, culling, sort keys, material runs.
#include "qe/Scene.h"

#include "qe/Camera.h"
#include "qe/EffectMaterial.h"
#include "qe/Fatal.h"
#include "qe/Frustum.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/Light.h"
#include "qe/Material.h"
#include "qe/UploadRepository.h"

#include <cstring>

namespace Qe {

namespace {

// Keeps the lists of what a scene draws and draws them, sorted and with equal materials grouped.
// render picks the camera and calls render_, which sets the base state in preRender, lets collect_
// cull the nodes and build sorted keys, and then draws each run of equal materials pass by pass.
// renderables, cullBits and matrices are parallel arrays tied by slot number, with 48 floats per
// slot in matrices. collect_ must have filled a slot's bits and matrices before render_ reads
// them. The remaining methods register nodes, lights, cameras and updatable resources, and pass
// uploads and removals on to them.
float determinant3(const float* m)
{
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
           m[8] * (m[1] * m[6] - m[2] * m[5]);
}

// Order-preserving map of a float onto an unsigned integer.
u32 orderedBits(float x)
{
    u32 u;
    // Copying the bytes reads the float's bits without breaking the aliasing rules.
    std::memcpy(&u, &x, 4);
    // Positive floats get the top bit set, and negative ones are negated as integers so that
    // larger magnitudes sort lower. -1 maps to 0x40800000, both zeros to 0x80000000 and 1 to
    // 0xBF800000.
    return (u & 0x80000000u) ? 0u - u : u | 0x80000000u;
}

// Tells whether two surfaces can share one begin and its passes. Distinct objects qualify only as
// effect materials with the same non-negative prototype index and equal instance data.
bool sameRun(Material& a, Material& b)
{
    if (&a == &b)
        return true;
    if (a.prototypeIndex < 0 || a.prototypeIndex != b.prototypeIndex)
        return false;
    // Both types must be confirmed before the static casts at the end.
    if (!a.typeInfo().isKindOf(EffectMaterial::m_stypeInfo) || !b.typeInfo().isKindOf(EffectMaterial::m_stypeInfo))
        return false;
    // Stale hashes are recalculated first. The cheap hash comparison then guards the full one,
    // which is called only when the hashes agree.
    if (a.hashDirty)
        a.calculateInstanceHash();
    if (b.hashDirty)
        b.calculateInstanceHash();
    return a.instanceHash == b.instanceHash &&
           static_cast<const EffectMaterial&>(a).instanceEquals_hashSame(static_cast<const EffectMaterial&>(b));
}

} // namespace

// Takes the first empty slot and grows the three arrays only if there is none. They must grow
// together, or a slot number would point past cullBits or matrices.
void tScene<Fp::Tc>::addRenderable(Fp::Space& node)
{
    for (int i = 0; i < renderables.count; ++i)
        if (!renderables[i]) {
            renderables[i] = &node;
            return;
        }
    renderables.add(&node);
    cullBits.add(0);
    for (int i = 0; i < 48; ++i)
        matrices.add(0.0f);
}

void tScene<Fp::Tc>::removeRenderable(Fp::Space& node)
{
    for (int i = 0; i < renderables.count; ++i)
        if (renderables[i] == &node) {
            // The slot is emptied, not removed, so that the other nodes keep their slot numbers.
            // An unknown node is ignored here, while an unknown light or camera is fatal.
            renderables[i] = nullptr;
            return;
        }
}

void tScene<Fp::Tc>::reserveRenderables(int n)
{
    int free = 0;
    for (Fp::Space* s : renderables)
        free += s ? 0 : 1;
    // Empty slots are used up first. With 10 slots, 3 of them empty, and n = 5, room is made for 2
    // more slots and 96 more floats. Only capacity changes, not the counts.
    const int more = n - free;
    if (more <= 0)
        return;
    renderables.reserve(renderables.count + more);
    cullBits.reserve(cullBits.count + more);
    matrices.reserve(matrices.count + 48 * more);
}

void tScene<Fp::Tc>::add(Fp::Light& light)
{
    lights.add(&light);
}

void tScene<Fp::Tc>::remove(Fp::Light& light)
{
    for (int i = 0; i < lights.count; ++i)
        if (lights[i] == &light) {
            lights.removeAt(i);
            return;
        }
    fatal("Scene::remove: the light is not in the scene");
}

// Returns the index that render uses with currentCamera. Adding a camera again returns its
// existing index.
int tScene<Fp::Tc>::add(Fp::Camera& camera)
{
    for (int i = 0; i < cameras.count; ++i)
        if (cameras[i].camera == &camera)
            return i;
    cameras.add(CameraEntry{&camera, 0});
    return cameras.count - 1;
}

void tScene<Fp::Tc>::remove(Fp::Camera& camera)
{
    for (int i = 0; i < cameras.count; ++i)
        if (cameras[i].camera == &camera) {
            cameras.removeAt(i);
            return;
        }
    fatal("Scene::remove: the camera is not in the scene");
}

// Visits each surface of each filled slot, then the updatables. removeFrom walks the same lists,
// so a surface that counts its uploads stays balanced only if the lists match between the two
// calls.
void tScene<Fp::Tc>::upload(GraphicsContext& context, bool freeAfter)
{
    for (Fp::Space* node : renderables)
        if (node && node->renderable)
            for (int i = 0; i < node->renderable->nSurfaces(); ++i)
                node->renderable->surface(i)->upload(context, freeAfter);
    for (GraphicsResource* r : updatables)
        r->upload(context, freeAfter);
}

void tScene<Fp::Tc>::removeFrom(GraphicsContext& context)
{
    for (Fp::Space* node : renderables)
        if (node && node->renderable)
            for (int i = 0; i < node->renderable->nSurfaces(); ++i)
                node->renderable->surface(i)->removeFrom(context);
    for (GraphicsResource* r : updatables)
        r->removeFrom(context);
}

void tScene<Fp::Tc>::addTo(UploadRepository& repository)
{
    for (Fp::Space* node : renderables)
        if (node && node->renderable)
            for (int i = 0; i < node->renderable->nSurfaces(); ++i)
                repository.add(*node->renderable->surface(i));
    for (GraphicsResource* r : updatables)
        repository.add(*r);
}

void tScene<Fp::Tc>::updateOn(GraphicsContext& context)
{
    for (UpdateableGraphicsResource* r : updatables)
        r->updateOn(context);
}

void tScene<Fp::Tc>::addUpdatable(UpdateableGraphicsResource& resource)
{
    // A resource is listed once, so updateOn does not update it twice in a pass.
    for (UpdateableGraphicsResource* r : updatables)
        if (r == &resource)
            return;
    updatables.add(&resource);
}

void tScene<Fp::Tc>::removeUpdatable(UpdateableGraphicsResource& resource)
{
    for (int i = 0; i < updatables.count; ++i)
        if (updatables[i] == &resource) {
            updatables.removeAt(i);
            return;
        }
}

void tScene<Fp::Tc>::preRender(Graphics& graphics, const RenderFlags& flags)
{
    GraphicsContext& context = *graphics.context;
    // The synchronisation comes first because the tests below compare against the cached depth
    // flags and skip the call when they already match.
    context.syncCachedStates();
    if (!context.depthTest)
        context.setDepthTest(true);
    if (!context.depthWrite)
        context.setDepthWrite(true);
    graphics.setFaceCulling(FaceCullingBack);
    context.auxiliaryFlag = false;
    graphics.setFillMode(flags.mode > 1 ? Graphics::FillWireframe : Graphics::FillSolid);
}

void tScene<Fp::Tc>::render(Graphics& graphics, const RenderFlags& flags)
{
    // The explicit camera wins over the indexed one. With neither, the camera already set on
    // graphics stays in force.
    if (explicitCamera)
        graphics.setCamera(*explicitCamera);
    else if (currentCamera != -1)
        graphics.setCamera(*cameras[currentCamera].camera);
    render_(graphics, flags);
}

void tScene<Fp::Tc>::sortRenderNodes(DynamicArray<RenderNode>& nodes)
{
    // Unsigned comparison: a signed difference of two keys misorders
    // priorities 0x8000 or more apart.
    nodes.quickSort([](const RenderNode& a, const RenderNode& b) { return a.key < b.key; });
}

void tScene<Fp::Tc>::collect_(Graphics& graphics, const RenderFlags& flags)
{
    GraphicsContext& context = *graphics.context;
    renderNodes.resize(0);
    // A negative determinant means that the view mirrors, which reverses the winding of triangles.
    const u32 viewMirror = determinant3(graphics.view.m) < 0.0f ? 4u : 0u;
    for (int s = 0; s < renderables.count; ++s) {
        Fp::Space* node = renderables[s];
        if (!node || !node->renderable)
            continue;
        if (!node->isEffectiveVisible() || !node->renderEnabled)
            continue;
        // Mode 1 draws only nodes with flag bit 0 set; modes above 1 draw wireframe and skip this
        // filter.
        if (flags.mode == 1 && !(node->nodeFlags & 1))
            continue;
        Fp::Renderable& renderable = *node->renderable;
        float* M = matrices.items + 48 * s;
        Matrix_float model, modelView;
        const u32 r = static_cast<u32>(renderable.getModelMatrix(*node, model));
        multiply(&modelView, &graphics.view, &model);
        // Bit 0 marks the node as visible by default. With culling on, the result of bound takes
        // its place, and a node with both low bits clear is dropped.
        u32 c = r | 1u;
        if (cullingEnabled && graphics.frustum)
            c = r | static_cast<u32>(renderable.bound(*graphics.frustum, modelView));
        // The exclusive or lets two mirrorings cancel: if r already holds 4 and the view mirrors
        // too, bit 4 ends up clear.
        cullBits[s] = static_cast<u8>(c ^ viewMirror);
        if (!(c & 3))
            continue;
        Matrix_float mvp;
        multiply(&mvp, &graphics.projection, &modelView);
        std::memcpy(M, model.m, 64);
        std::memcpy(M + 16, modelView.m, 64);
        std::memcpy(M + 32, mvp.m, 64);
        // M[30] is element 14 of the model-view matrix, the node origin's depth in view space.
        const float z = M[30];
        for (int i = 0; i < renderable.nSurfaces(); ++i) {
            Fp::RenderableSurface* surface = renderable.surface(i);
            Material& m = *surface->material();
            const u32 P = m.sceneRenderPriority();
            // The top 16 bits order by priority before all else. Adding 0x8000 makes signed
            // priorities sort as unsigned: -1 becomes 0x7FFF, 0 becomes 0x8000 and 1 becomes
            // 0x8001.
            u64 key = static_cast<u64>((P + 0x8000u) & 0xFFFFu) << 48;
            if (depthSortAll) {
                // Ascending keys put the smallest z first when either low priority bit is set, and
                // the largest z first otherwise. If the camera looks down negative z, that is far
                // to near and near to far.
                const u32 t = (P & 3) ? orderedBits(z) : orderedBits(-z);
                key |= static_cast<u64>(t >> 16) << 32 | static_cast<u32>(s);
            } else if (P & 3) {
                key |= static_cast<u64>(orderedBits(z)) << 16 | (static_cast<u32>(s) & 0xFFFFu);
            } else {
                // Depth is left out here. Sorting by hint and material slot brings surfaces with
                // the same material together, which gives render_ longer runs.
                key |= static_cast<u64>(m.sortHint(context, flags.materialFlags)) << 16;
                key |= static_cast<u32>(m.slot < 0 ? 0 : m.slot);
            }
            renderNodes.add(RenderNode{key, s, surface});
        }
    }
    sortRenderNodes(renderNodes);
}

void tScene<Fp::Tc>::render_(Graphics& graphics, const RenderFlags& flags)
{
    preRender(graphics, flags);
    collect_(graphics, flags);
    GraphicsContext& context = *graphics.context;
    const int F = static_cast<int>(flags.materialFlags);
    for (int first = 0; first < renderNodes.count;) {
        Material& m = *renderNodes[first].surface->material();
        // The run is extended by comparing with its first material, and that material's begin,
        // passes and end serve the whole run.
        int last = first + 1;
        while (last < renderNodes.count && sameRun(m, *renderNodes[last].surface->material()))
            ++last;
        int n = m.begin(context, F);
        if (n < 0)
            n = 0;
        for (int p = 0; p < n; ++p) {
            PassParameters_* pass = m.beginPass(context, F + p);
            // A material without pass parameters (a shader material a model
            // put on a surface) draws nothing.
            for (int i = first; i < last && pass; ++i) {
                const RenderNode& rn = renderNodes[i];
                // The low bits carry the material flags plus the pass number, and the cull bits
                // start at bit 16. Pass value 1 with cull bits 5 gives 0x50001.
                rn.surface->render(graphics, pass, matrices.items + 48 * rn.slot,
                                   static_cast<unsigned>(F + p) | (static_cast<unsigned>(cullBits[rn.slot]) << 16));
            }
            m.endPass(context, F + p);
        }
        // Reached even when begin gave no passes, so each begin has its end.
        m.end(context, F + n);
        first = last;
    }
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
}

namespace Fp {

// ---- the scene side of nodes, cameras and lights ------------------------------------

void Space::addTo(Scene& scene)
{
    // The renderable decides how it is registered; a node without one adds nothing.
    if (renderable)
        renderable->addTo(*this, scene);
}

void Space::removeFrom(Scene& scene)
{
    if (renderable)
        renderable->removeFrom(*this, scene);
}

void Camera::addTo(Scene& scene)
{
    scene.add(*this);
}

void Camera::removeFrom(Scene& scene)
{
    scene.remove(*this);
}

void Light::addTo(Scene& scene)
{
    scene.add(*this);
}

void Light::removeFrom(Scene& scene)
{
    scene.remove(*this);
}

// ---- model helpers ------------------------------------------------------------------

void Scene::add(Model& model)
{
    add_userFlagContains(model, 0xFFFFFFFFu);
}

void Scene::add_userFlagContains(Model& model, unsigned mask)
{
    // The full mask skips the flag test, so nodes whose userFlags are 0 are added as well. Any
    // other mask needs just one bit in common.
    const bool all = mask == 0xFFFFFFFFu;
    int count = 0;
    for (Space* node : model.spaces)
        if (node->renderable && (all || (node->userFlags & mask)))
            ++count;
    // Room for the whole model is made once, counting only nodes that have a renderable, so the
    // arrays need not grow node by node.
    reserveRenderables(count);
    for (Space* node : model.spaces)
        if (all || (node->userFlags & mask))
            node->addTo(*this);
}

void Scene::remove(Model& model)
{
    // Covers all nodes of the model, including those that a mask left out when it was added.
    for (Space* node : model.spaces)
        node->removeFrom(*this);
}

} // namespace Fp
} // namespace Qe
