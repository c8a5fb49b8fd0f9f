// The skinned mesh: loading, resolving its skeletons with their checks, the
// palette upload and draw, CPU skinning for picking, bounds, the scene's
// updatables, copies.
#include "qe/MultiStreamSkeletalMesh.h"

#include "qe/Camera.h"
#include "qe/EffectMaterial.h"
#include "qe/Fatal.h"
#include "qe/Frustum.h"
#include "qe/Geometry.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/Material.h"
#include "qe/Scene.h"
#include "qe/SimpleMeshSurfaceRepository.h"
#include "qe/Stream.h"

#include "VertexFormats.h"

#include <cmath>
#include <cstring>

namespace Qe {

namespace {

const MultiStreamSkeletalMesh_creator skeletalMeshCreator;

// Logs the reason and returns false, so a check can report and fail in a single return statement.
bool failedMultiStreamSkeletalMesh(const char* what)
{
    log_scene.write(ERROR, "skeletal mesh: %n", what);
    return false;
}

// The matrix is stored by columns, with the translation in m[12] to m[14]. The point counts as
// having w = 1 and there is no division by w: with an identity rotation and m[12] = 5, x = 2
// becomes 7.
Point3_float transformByPalette(const Matrix_float& V, const Point3_float& p)
{
    const float* m = V.m;
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// The joint a vertex names through one index element: bytes (in order or
// reversed) or floats rounded to the nearest integer.
int jointOf(const u8* p, u32 type, int k)
{
    if (type == VertexElementType_UByte4)
        return p[k];
    // The four bytes are stored last to first, so index 0 is read from p[3].
    if (type == VertexElementType_UByte4Reversed)
        return p[3 - k];
    float f;
    // Copied and not read through a float pointer, because vertex data gives no promise of
    // alignment. Rounding instead of truncating makes a stored 2.9999 joint 3, not 2.
    std::memcpy(&f, p + 4 * k, 4);
    return static_cast<int>(std::lround(f));
}

// jointOf reads any type other than the two byte forms as floats, so a caller has to rule out
// other types first.
bool isJointIndexType(u32 type)
{
    return type == VertexElementType_UByte4 || type == VertexElementType_UByte4Reversed ||
           type == VertexElementType_Float4;
}

} // namespace

// ---- surface ------------------------------------------------------------------------

bool MultiStreamSkeletalMeshSurface::load(InputStream& stream, ModelMeta& meta)
{
    // Stores only the number of the skeleton. The pointer is set later by resolveReferences, once
    // the model's skeleton collection can be searched.
    return loadSurface(stream, meta, &skeletonIndex);
}

// Turns skeletonIndex into the skeleton pointer. The pointer is set only after every check has
// passed, so a surface that fails here does not gain a skeleton. The surface's geometry and the
// model's skeletons must be loaded before.
bool MultiStreamSkeletalMeshSurface::resolveReferences(ModelMeta& meta)
{
    auto* collection = static_cast<Fp::ModelComponentCollection_Skeleton*>(
        meta.findModelComponentByTypeId(Fp::ModelComponentCollection_Skeleton::TypeId));
    if (!collection)
        return failedMultiStreamSkeletalMesh("the model has no skeleton collection");
    if (skeletonIndex >= static_cast<u32>(collection->items.count) || !collection->items[skeletonIndex])
        return failedMultiStreamSkeletalMesh("a surface names a skeleton outside the model's skeleton collection");
    Fp::Skeleton& s = *collection->items[skeletonIndex];
    const int bones = s.nJoints();
    // render builds the palette in an array of MaxJoints bones, so a larger skeleton is refused
    // here.
    if (bones > MaxJoints)
        return failedMultiStreamSkeletalMesh("a surface's skeleton has more bones than the palette holds");
    // Every joint a vertex names must be a bone of the skeleton: the draw and
    // the CPU skinning index the palette with it.
    const Geometry& g = *geometry;
    for (int st = 0; st < g.streamCount; ++st) {
        const Stream& stream = g.streams[st];
        for (const VertexElement& el : stream.elements) {
            const u32 type = static_cast<u32>(el.type);
            if (el.usage != VertexElementUsage_JointIndices || !isJointIndexType(type))
                continue;
            // v is a byte offset, not a vertex number. A stride of 0 would never advance and is
            // skipped, and an incomplete vertex at the end is ignored: 100 bytes with stride 32
            // give vertices at 0, 32 and 64. All four indices are checked, even those whose weight
            // is 0.
            for (int v = 0; stream.stride > 0 && v + stream.stride <= stream.data.count; v += stream.stride)
                for (int k = 0; k < 4; ++k) {
                    const int j = jointOf(stream.data.items + v + el.offset, type, k);
                    if (j < 0 || j >= bones)
                        return failedMultiStreamSkeletalMesh("a vertex names a joint at or above its skeleton's bone count");
                }
        }
    }
    skeleton = &s;
    return true;
}

// Uploads the bone palette, binds the surface and issues one indexed draw. A surface without a
// skeleton skips the upload, and nothing is drawn when both streams are disabled.
void MultiStreamSkeletalMeshSurface::render(Graphics& graphics, PassParameters_* pass, float const* matrices,
                                            unsigned flags) const
{
    const Geometry& g = *geometry;
    if (!streamEnabled[0] && !streamEnabled[1])
        return;
    GraphicsContext& context = *graphics.context;
    if (skeleton) {
        const DynamicArray<Matrix_float>& palette = skeleton->getVertexMatrices();
        // Keeps the loop inside the fixed array below even if the palette is longer than
        // MaxJoints.
        const int n = palette.count < MaxJoints ? palette.count : MaxJoints;
        float rows[MaxJoints * 12];
        for (int j = 0; j < n; ++j) {
            const float* V = palette[j].m;
            float* r = rows + 12 * j;
            // Each bone is sent as three vec4 rows, while the matrix is stored by columns, so it
            // is transposed here. The fourth row is left out to save uniforms. Bone 2 fills floats
            // 24 to 35, and its x translation V[12] lands at 27, the fourth value of its first
            // row.
            for (int c = 0; c < 3; ++c) {
                r[4 * c] = V[c];
                r[4 * c + 1] = V[4 + c];
                r[4 * c + 2] = V[8 + c];
                r[4 * c + 3] = V[12 + c];
            }
        }
        // The count is in vec4 units, three per bone. OpenGL writes uniforms to the program in
        // use, so the pass's program must be current at this point.
        gl.uniform4fv(pass->uniforms[PassParameters_::Uniform_JointMatrices], 3 * n, rows);
    }
    bindForDraw(graphics, pass, matrices, flags, true);
    // The null pointer is an offset of 0 into the bound index buffer, so bindForDraw has to come
    // first. 32-bit indices need support from the context; without it the surface is not drawn.
    if (g.indexFormat == 1)
        gl.drawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_SHORT, nullptr);
    else if (g.indexFormat == 2 && context.hasElementIndexUint)
        gl.drawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
}

// Repeats the vertex skinning on the CPU. It walks the index list and not the vertex list, so
// shared vertices are skinned again for each use and the points come out in triangle order: 36
// indices with one joint index element give 36 points, or 12 triangles. Points are appended, so
// the caller empties the array first.
void MultiStreamSkeletalMeshSurface::getDeformedGeometry(DynamicArray<Point3_float>& out) const
{
    if (!geometry || geometry->vertexCount == 0 || geometry->streamCount == 0 || !skeleton)
        return;
    const Geometry& g = *geometry;
    const Stream& st = g.streams[0];
    const VertexElement* position = nullptr;
    const VertexElement* weights = nullptr;
    const VertexElement* indices[3] = {};  // UByte4, UByte4Reversed, Float4
    // Only the first stream is searched. If a usage occurs more than once, the last such element
    // is taken; joint indices are kept apart by type.
    for (const VertexElement& el : st.elements) {
        const u32 type = static_cast<u32>(el.type);
        if (el.usage == VertexElementUsage_Position)
            position = &el;
        else if (el.usage == VertexElementUsage_JointWeights)
            weights = &el;
        else if (el.usage == VertexElementUsage_JointIndices && type == VertexElementType_UByte4)
            indices[0] = &el;
        else if (el.usage == VertexElementUsage_JointIndices && type == VertexElementType_UByte4Reversed)
            indices[1] = &el;
        else if (el.usage == VertexElementUsage_JointIndices && type == VertexElementType_Float4)
            indices[2] = &el;
    }
    // A surface without joint indices gives no points and no warning, unlike the unsupported
    // formats below.
    if (!indices[0] && !indices[1] && !indices[2])
        return;
    // The file decides these: a surface picking cannot skin gives no points
    // rather than stopping the program.
    const u32 positionType = position ? static_cast<u32>(position->type) : 0;
    const u32 weightType = weights ? static_cast<u32>(weights->type) : 0;
    if ((positionType != VertexElementType_Float3 && positionType != VertexElementType_Half3) ||
        (weightType != VertexElementType_UByte4N && weightType != VertexElementType_Float4) ||
        (g.indexFormat != 1 && g.indexFormat != 2) || st.stride <= 0) {
        log_scene.write(WARNING, "skeletal mesh: a surface without Float3/Half3 positions, UByte4N/Float4 weights "
                                 "or an index list cannot be picked");
        return;
    }
    const DynamicArray<Matrix_float>& palette = skeleton->getVertexMatrices();
    // The division rounds down, so a partial vertex at the end does not count.
    const u32 vertices = static_cast<u32>(st.data.count / st.stride);
    for (int i = 0; i < g.indexCount; ++i) {
        u32 v;
        if (g.indexFormat == 1) {
            u16 h;
            // The index data is a byte array, so values are copied out instead of read through a
            // wider pointer.
            std::memcpy(&h, g.indexData.items + 2 * i, 2);
            v = h;
        } else {
            std::memcpy(&v, g.indexData.items + 4 * i, 4);
        }
        if (v >= vertices)
            continue;
        const u8* vertex = st.data.items + static_cast<size_t>(v) * st.stride;
        Point3_float p;
        if (positionType == VertexElementType_Float3) {
            float f[3];
            std::memcpy(f, vertex + position->offset, 12);
            p = {f[0], f[1], f[2]};
        } else {
            // Three half floats take 6 bytes and are widened one by one before skinning.
            u16 h[3];
            std::memcpy(h, vertex + position->offset, 6);
            p = {halfToFloat(h[0]), halfToFloat(h[1]), halfToFloat(h[2])};
        }
        float w[4];
        if (weightType == VertexElementType_UByte4N) {
            // Normalised bytes map 0 to 255 onto 0 to 1: a stored 51 becomes 0.2. The four weights
            // are used as they are, without being scaled to add up to 1.
            const float scale = 1.0f / 255.0f;
            for (int k = 0; k < 4; ++k)
                w[k] = static_cast<float>(vertex[weights->offset + k]) * scale;
        } else {
            std::memcpy(w, vertex + weights->offset, 16);
        }
        for (const VertexElement* el : indices) {
            if (!el)
                continue;
            Point3_float sum;
            for (int k = 0; k < 4; ++k) {
                const int j = jointOf(vertex + el->offset, static_cast<u32>(el->type), k);
                // resolveReferences compared the joints with the skeleton's bone count; this test
                // compares them with the length of the palette that is actually read.
                if (j < 0 || j >= palette.count)
                    continue;
                const Point3_float q = transformByPalette(palette[j], p);
                // Linear blend skinning: the point is moved by each bone separately and the
                // results are averaged by weight. With weights 0.75 and 0.25, and x at 4 and 8,
                // the sum is 5.
                sum.x += w[k] * q.x;
                sum.y += w[k] * q.y;
                sum.z += w[k] * q.z;
            }
            out.add(sum);
        }
    }
}

// ---- mesh -------------------------------------------------------------------------------

Fp::Mesh* MultiStreamSkeletalMesh_creator::create(InputStream& stream, ModelMeta& meta) const
{
    // A mesh that fails to load is deleted here together with the surfaces it has read, and the
    // caller sees null.
    auto* mesh = new MultiStreamSkeletalMesh;
    if (!mesh->load(stream, meta)) {
        delete mesh;
        return nullptr;
    }
    return mesh;
}

MultiStreamSkeletalMesh::~MultiStreamSkeletalMesh()
{
    delete[] surfaces;
}

// The old surfaces are discarded, not carried over. addTo gives a model the addresses of the
// array's elements, so the size has to be settled before that call.
void MultiStreamSkeletalMesh::resizeSurfaces(int count)
{
    delete[] surfaces;
    surfaces = count > 0 ? new MultiStreamSkeletalMeshSurface[count] : nullptr;
    surfaceCount = count;
}

// Reads the header and then the surfaces. Skeletons are still plain indices afterwards, so
// resolveReferences must succeed before the mesh is used.
bool MultiStreamSkeletalMesh::load(InputStream& stream, ModelMeta& meta)
{
    u32 reserved = 0, joint = 0, count = 0;
    // The first three values are read into the same variable and dropped, which just moves past
    // them. The || chain reads the fields in file order and stops at the first one missing.
    if (!stream.read_u32(reserved) || !stream.read_u32(reserved) || !stream.read_u32(reserved) ||
        !stream.read_u32(joint) || !stream.read_float(sphere.center.x) || !stream.read_float(sphere.center.y) ||
        !stream.read_float(sphere.center.z) || !stream.read_float(sphere.radius) || !stream.read_u32(count))
        return failedMultiStreamSkeletalMesh("the data ends inside the mesh header");
    // Ensures that the value fits the signed field. Whether the joint exists can be decided only
    // in resolveReferences, when the skeleton is known.
    if (joint > 0x7FFFFFFFu)
        return failedMultiStreamSkeletalMesh("the reference joint is out of range");
    referenceJoint = static_cast<s32>(joint);
    // Tested before allocating: every surface is taken to need at least 40 bytes, so 10 surfaces
    // require 400. The product is formed in 64 bits and cannot overflow.
    if (count > 0x00FFFFFFu || !stream.mayHold_(s64(count) * 40))
        return failedMultiStreamSkeletalMesh("the surface count is larger than the data left");
    resizeSurfaces(static_cast<int>(count));
    for (int i = 0; i < surfaceCount; ++i)
        if (!surfaces[i].load(stream, meta))
            return false;
    return true;
}

bool MultiStreamSkeletalMesh::resolveReferences(ModelMeta& meta)
{
    for (int i = 0; i < surfaceCount; ++i)
        if (!surfaces[i].resolveReferences(meta))
            return false;
    // The reference joint belongs to the first surface's skeleton, the one referenceMatrix reads.
    // The loop above has to run first, since it sets the pointer used here.
    if (surfaceCount > 0 && referenceJoint >= surfaces[0].skeleton->nJoints())
        return failedMultiStreamSkeletalMesh("the reference joint is not a bone of the first surface's skeleton");
    return true;
}

// Builds an array one shorter and copies the others in order: removing 1 of 3 moves surface 2 to
// slot 1. The index must be a valid one, because the new array has room for all surfaces but one.
// The surfaces get new addresses, so pointers to the old ones no longer hold.
void MultiStreamSkeletalMesh::removeSurface(int index)
{
    const int count = surfaceCount - 1;
    auto* next = count > 0 ? new MultiStreamSkeletalMeshSurface[count] : nullptr;
    for (int i = 0, j = 0; i < surfaceCount; ++i)
        if (i != index) {
            surfaces[i].cloneInto(false, false, next[j]);
            // The skeleton stays the same object, since the mesh remains in its model; clone
            // instead has to look up the counterpart in the other model.
            next[j].skeleton = surfaces[i].skeleton;
            next[j].skeletonIndex = surfaces[i].skeletonIndex;
            ++j;
        }
    delete[] surfaces;
    surfaces = next;
    surfaceCount = count;
}

// Gives the palette matrix that carries the mesh's sphere along with the pose. It returns false
// and leaves out untouched when there is no surface, no resolved skeleton, or no palette entry for
// the joint.
bool MultiStreamSkeletalMesh::referenceMatrix(Matrix_float& out) const
{
    if (surfaceCount == 0 || !surfaces[0].skeleton)
        return false;
    const DynamicArray<Matrix_float>& palette = surfaces[0].skeleton->getVertexMatrices();
    if (referenceJoint < 0 || referenceJoint >= palette.count)
        return false;
    out = palette[referenceJoint];
    return true;
}

void MultiStreamSkeletalMesh::getBoundingSphere(Fp::Space const&, BoundingSphere_float& out) const
{
    Matrix_float V;
    // Without a pose, the sphere is given as it was loaded.
    if (!referenceMatrix(V)) {
        out = sphere;
        return;
    }
    out.center = transformByPalette(V, sphere.center);
    float longest = 0.0f;
    // The radius grows by the longest of the first three rows. For a pure scale of 2, 1 and 1
    // along the axes, a radius of 1.5 becomes 3.
    for (int r = 0; r < 3; ++r)
        longest = std::max(longest, V.getRow(r).length());
    out.radius = sphere.radius * longest;
}

// Neither argument is examined; the result depends only on whether there are surfaces. The
// overload below does the frustum test.
int MultiStreamSkeletalMesh::bound(Fp::Space const&, Fp::Camera const&)
{
    return surfaceCount > 0 ? 3 : 0;
}

// Brings the loaded sphere through the reference joint's matrix and modelView in a single combined
// matrix, then tests it against the frustum. Without a reference matrix the result is 0.
int MultiStreamSkeletalMesh::bound(Fp::Frustum const& frustum, Matrix_float const& modelView) const
{
    Matrix_float V;
    if (!referenceMatrix(V))
        return 0;
    Matrix_float combined;
    multiply(&combined, &modelView, &V);
    BoundingSphere_float view;
    sphere.getTransformed(combined, view);
    return frustum.boundSphere(view.center, view.radius);
}

int MultiStreamSkeletalMesh::getModelMatrix(Fp::Space const&, Matrix_float& out) const
{
    out = modelMatrix;
    if (surfaceCount == 0 || !surfaces[0].skeleton)
        return 0;
    const DynamicArray<Matrix_float>& palette = surfaces[0].skeleton->getVertexMatrices();
    if (palette.count == 0)
        return 0;
    const float* m = palette[0].m;
    // Determinant of the upper 3x3 part of the first bone's matrix. A negative value means the
    // pose mirrors the mesh and so reverses its triangle winding: a scale of -1, 1, 1 gives -1 and
    // the result is 4. Bone 0 is used here, not the reference joint.
    const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
                      m[8] * (m[1] * m[6] - m[2] * m[5]);
    return det < 0.0f ? 4 : 0;
}

// Skins every surface anew on each call, so the test follows the current pose but costs time in
// proportion to the index counts. If nothing is struck, hit keeps its old value, so callers must
// look at the result first.
float MultiStreamSkeletalMesh::intersectSegmentMin(Fp::Space const&, Point3_float const& start,
                                                   Vector3_float const& vector,
                                                   Fp::RenderableSurface const*& hit) const
{
    float best = kNoIntersection;
    DynamicArray<Point3_float> points;
    for (int s = 0; s < surfaceCount; ++s) {
        // getDeformedGeometry appends, so the last surface's points have to go first or they would
        // be credited to this one.
        points.resize(0);
        surfaces[s].getDeformedGeometry(points);
        float smallest = kNoIntersection;
        // Three consecutive points form a triangle; one or two left over at the end are ignored.
        for (int i = 0; i + 2 < points.count; i += 3)
            smallest = std::min(smallest, intersectSegmentVsTriangle(start, vector, points[i], points[i + 1],
                                                                     points[i + 2], 1e-6f));
        // The strict comparison lets the earlier surface win a tie.
        if (smallest < best) {
            best = smallest;
            hit = &surfaces[s];
        }
    }
    return best;
}

// Skeletons and materials are matched by position: entry 2 in the source model's table becomes
// entry 2 in the destination's. The destination's skeletons must therefore be in place, in the
// same order, before meshes are cloned. A skeleton without a counterpart stops the program.
Fp::Mesh* MultiStreamSkeletalMesh::clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const
{
    auto* source = static_cast<Fp::ModelComponentCollection_Skeleton*>(
        from.findModelComponentByTypeId(Fp::ModelComponentCollection_Skeleton::TypeId));
    auto* destination = static_cast<Fp::ModelComponentCollection_Skeleton*>(
        to.findModelComponentByTypeId(Fp::ModelComponentCollection_Skeleton::TypeId));
    auto* copy = new MultiStreamSkeletalMesh;
    copy->referenceJoint = referenceJoint;
    copy->sphere = sphere;
    copy->resizeSurfaces(surfaceCount);
    for (int i = 0; i < surfaceCount; ++i) {
        MultiStreamSkeletalMeshSurface& target = copy->surfaces[i];
        surfaces[i].cloneInto(flags == 0xFFFFFFFFu, false, target);
        target.skeletonIndex = surfaces[i].skeletonIndex;
        if (surfaces[i].skeleton) {
            const int index = source ? source->indexOf(*surfaces[i].skeleton) : -1;
            if (index < 0 || !destination || index >= destination->items.count)
                fatal("MultiStreamSkeletalMesh::clone: a surface's skeleton is not in the source model's collection");
            target.skeleton = destination->items[index];
        }
        // With any other flags value the surface takes the material at the same position in the
        // destination. If that slot is absent or null, it keeps what cloneInto gave it. The source
        // material must be in the source table, as index stops the program otherwise.
        if (flags != 0xFFFFFFFFu) {
            const int index = from.index(*surfaces[i].material());
            if (index < to.materials.count && to.materials[index])
                target.setMaterial(*to.materials[index]);
        }
    }
    return copy;
}

// Without the two models' tables there is no way to find which skeleton the copy should use, so
// this overload is refused.
Fp::Mesh* MultiStreamSkeletalMesh::clone(bool, bool) const
{
    fatal("MultiStreamSkeletalMesh::clone: a skinned mesh is copied only with its model");
}

void MultiStreamSkeletalMesh::render(Graphics&, Matrix_float const&, RenderFlags const&) const
{
    fatal("MultiStreamSkeletalMesh::render: a skinned mesh is drawn surface by surface through a scene");
}

// The sphere moves with the reference joint, so the overload taking a Space has to be called
// instead.
void MultiStreamSkeletalMesh::getBoundingSphere(BoundingSphere_float&) const
{
    fatal("MultiStreamSkeletalMesh::getBoundingSphere: a skinned mesh has no model-space sphere");
}

// Enters the surfaces, their materials and their skeletons in the model's tables. The skeleton
// collection is created when the first surface needs it and reused after that.
void MultiStreamSkeletalMesh::addTo(ModelMeta& meta) const
{
    for (int i = 0; i < surfaceCount; ++i) {
        meta.addRenderableSurface(surfaces[i]);
        surfaces[i].material()->addTo(meta);
        // A copy finds the surface's skeleton by its position here, even
        // when no joint lists it.
        if (surfaces[i].skeleton)
            static_cast<Fp::ModelComponentCollection_Skeleton*>(
                meta.addModelComponent(Fp::ModelComponentCollection_Skeleton::TypeId))
                ->add(*surfaces[i].skeleton);
    }
}

void MultiStreamSkeletalMesh::addTo(Fp::Space& space, Fp::Scene& scene)
{
    if (surfaceCount == 0 || !surfaces[0].skeleton)
        return;
    // The scene is given the first surface's skeleton as an updatable, alongside what the base
    // class adds. A mesh with no surface or no resolved skeleton is not added at all.
    scene.addUpdatable(*surfaces[0].skeleton);
    Fp::Mesh::addTo(space, scene);
}

void MultiStreamSkeletalMesh::removeFrom(Fp::Space& space, Fp::Scene& scene)
{
    // The same condition as in addTo, so that what was added is also removed. The first surface
    // and its skeleton must therefore not change while the mesh is in a scene.
    if (surfaceCount == 0 || !surfaces[0].skeleton)
        return;
    scene.removeUpdatable(*surfaces[0].skeleton);
    Fp::Mesh::removeFrom(space, scene);
}

// Types are compared by the address of their records. Only a differing type, a differing surface
// count or two empty meshes get an answer; equal counts above 0 stop the program, so callers must
// not compare such meshes.
bool MultiStreamSkeletalMesh::equals(const Fp::Mesh& other) const
{
    if (&other.typeInfo() != &typeInfo())
        return false;
    const auto& o = static_cast<const MultiStreamSkeletalMesh&>(other);
    if (o.surfaceCount != surfaceCount)
        return false;
    if (surfaceCount == 0)
        return true;
    fatal("MultiStreamSkeletalMesh::equals: skinned meshes with surfaces are not compared");
}

// Constructing this record ties the type id to the creator, under the mesh family's root record.
template <>
const Fp::MeshDerivedInfo TypeInfoableDerived<MultiStreamSkeletalMesh, Fp::MeshDerivedInfo, Fp::Mesh>::m_stypeInfo{
    MultiStreamSkeletalMesh::TypeId, "MultiStreamSkeletalMesh", const_cast<Fp::MeshInfo&>(Fp::Mesh::m_stypeInfo),
    skeletalMeshCreator};

namespace ForceLink::Fp {
// A namespace-scope const is private to its source file unless declared extern. The symbol gives
// other code something to refer to; a linker may leave out an unreferenced object file of a static
// library, and the type record above would go with it.
extern const unsigned char multiStreamSkeletalMesh = 1;
} // namespace ForceLink::Fp

} // namespace Qe
