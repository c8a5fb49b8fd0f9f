// Mesh surface modifiers: morph targets and CPU skinning, their records,
// copies, welding and vertex maps.
#include "qe/Fatal.h"
#include "qe/GeneralMesh.h"
#include "qe/Stream.h"

#include "AffineLanes.h"
#include "ArraySizing.h"

#include <cmath>

namespace Qe {
namespace Fp {

namespace {

// Deforms meshes on the CPU with weighted morph targets or a bone-weighted skin. A record is read
// by the creator held in its class's type info: it makes the object, runs load_ and deletes it
// again if that fails. Morphs are then ready for modify, while a skin holds only a skeleton index
// until resolveReferences has checked its joints and set the pointer. In both, modify reads a
// source surface and writes a target one. A skin keeps all weights in one flat array cut into
// per-vertex ranges by vertexStarts, and loading, welding and remapping must all keep those ranges
// ordered and in bounds.
template <class T>
class ModifierLoader : public MeshSurfaceModifier_creator {
public:
    MeshSurfaceModifier* create(InputStream& stream, ModelMeta& meta) const override
    {
        auto* modifier = new T;
        if (!modifier->load_(stream, meta)) {
            delete modifier;
            return nullptr;
        }
        return modifier;
    }
};

// The type infos at the end of the file are given these objects, so they are defined first: within
// one source file, such objects are initialized in the order of their definitions.
const MeshSurfaceModifier_creator modifierCreator;
const ModifierLoader<MeshSurfaceModifier_Morph> morphCreator;
const ModifierLoader<MeshSurfaceModifier_Skin> skinCreator;

// Returns false so that a failing check can log and leave in one return statement.
bool failedMeshSurfaceModifier(const char* what)
{
    log_scene.write(ERROR, "mesh surface modifier: %n", what);
    return false;
}

// The type id vouches for the downcast. A model without skeletons gives null, which the cast
// passes on, so callers test the result.
ModelComponentCollection_Skeleton* skeletonsOf(const ModelMeta& meta)
{
    return static_cast<ModelComponentCollection_Skeleton*>(
        meta.findModelComponentByTypeId(ModelComponentCollection_Skeleton::TypeId));
}

// Stops at the first short read. The tuples before it are already overwritten by then, so a caller
// that gets false must drop the whole record.
bool readTuples(InputStream& stream, Tuple3_float* out, int n)
{
    for (int i = 0; i < n; ++i)
        if (!stream.read_float(out[i].x) || !stream.read_float(out[i].y) || !stream.read_float(out[i].z))
            return false;
    return true;
}

} // namespace

// The abstract class has no data to read. Null makes this an ordinary failed record, the same
// answer ModelLoader-style creators give for malformed data, instead of stopping the program.
MeshSurfaceModifier* MeshSurfaceModifier_creator::create(InputStream&, ModelMeta&) const
{
    log_scene.write(ERROR, "mesh surface modifier: a record names the abstract modifier class");
    return nullptr;
}

// ---- morph --------------------------------------------------------------------------

MeshSurfaceModifier_Morph::~MeshSurfaceModifier_Morph()
{
    // The array holds raw pointers that this object owns; clone gives each copy its own targets,
    // so no target is deleted twice.
    for (Target* t : targets)
        delete t;
}

bool MeshSurfaceModifier_Morph::load_(InputStream& stream, ModelMeta&)
{
    s32 count = 0;
    // Each target takes at least 8 bytes, a float weight and a 32-bit count, so a larger count
    // cannot be true and is refused before anything is allocated. The product is formed in 64
    // bits: 536870912 targets times 8 would wrap to 0 in 32 bits and pass.
    if (!stream.read_s32(count) || count < 0 || !stream.mayHold_(s64(count) * 8))
        return failedMeshSurfaceModifier("the morph target count is larger than the data left");
    // Loading into a modifier that already has targets reuses them: surplus ones are deleted from
    // the end, missing ones are added, and the loop below overwrites all of them.
    while (targets.count > count) {
        delete targets[targets.count - 1];
        targets.removeAt(targets.count - 1);
    }
    while (targets.count < count)
        targets.add(new Target);
    for (Target* t : targets) {
        s32 n = 0;
        // 24 bytes per vertex are one position delta and one normal delta of three floats each.
        // The file stores all position deltas first and then all normal deltas, which is why they
        // are read as two runs.
        if (!stream.read_float(t->weight) || !stream.read_s32(n) || n < 0 || !stream.mayHold_(s64(n) * 24))
            return failedMeshSurfaceModifier("a morph target's vertex count is larger than the data left");
        sizeArray(t->positionDeltas, n);
        sizeArray(t->normalDeltas, n);
        if (!readTuples(stream, t->positionDeltas.items, n) || !readTuples(stream, t->normalDeltas.items, n))
            return failedMeshSurfaceModifier("the data ends inside a morph target");
    }
    return true;
}

// Asks for exact counts in both delta arrays, where modify is content with enough entries. A
// modifier without targets fits every surface.
bool MeshSurfaceModifier_Morph::fits(int vertexCount) const
{
    for (const Target* t : targets)
        if (t->positionDeltas.count != vertexCount || t->normalDeltas.count != vertexCount)
            return false;
    return true;
}

// Copies hold their own targets and weights: a model copied with its meshes
// cloned keeps its morphs instead of stopping.
MeshSurfaceModifier* MeshSurfaceModifier_Morph::clone() const
{
    auto* copy = new MeshSurfaceModifier_Morph;
    for (const Target* t : targets)
        copy->targets.add(new Target(*t));
    return copy;
}

// Morphs refer to nothing else in the model, so neither model table is needed.
MeshSurfaceModifier* MeshSurfaceModifier_Morph::clone(const ModelMeta&, ModelMeta&) const
{
    return clone();
}

bool MeshSurfaceModifier_Morph::areVerticesWeldable(int, int)
{
    // There is no return statement after this call although the method returns bool, so it relies
    // on fatal not coming back.
    fatal("MeshSurfaceModifier_Morph::areVerticesWeldable: not supported");
}

void MeshSurfaceModifier_Morph::map(const StaticArrayBase<int>&)
{
    fatal("MeshSurfaceModifier_Morph::map: not supported");
}

void MeshSurfaceModifier_Morph::addTo(ModelMeta& meta)
{
    Animatable::addTo(meta);
}

void MeshSurfaceModifier_Morph::animatableSet(int targetIndex, float weight)
{
    // An index outside the targets is ignored, so a clip made for more targets cannot write past
    // the array.
    if (targetIndex >= 0 && targetIndex < targets.count)
        targets[targetIndex]->weight = weight;
}

void MeshSurfaceModifier_Morph::modify(const GeneralMeshSurface& source, GeneralMeshSurface& target)
{
    const int n = source.positions.count;
    // This local test hides the member fits and is looser. A target with fewer than n deltas in
    // either array is left out of both loops, so it never moves positions without also turning
    // normals.
    const auto fits = [&](const Target* t) { return t->positionDeltas.count >= n && t->normalDeltas.count >= n; };
    // Only an empty target takes the source positions. Otherwise the deltas are added to what the
    // target already holds, so this can follow an earlier modifier writing to the same surface.
    if (target.positions.count == 0) {
        target.positions = source.positions;
    } else if (target.positions.count < n) {
        target.positions.resize(n);
    }
    for (int i = 0; i < n; ++i) {
        Point3_float& p = target.positions[i];
        for (const Target* t : targets) {
            if (!fits(t))
                continue;
            // Targets add up on the same point. With p.x at 1, a weight of 0.5 and a delta of 2
            // give 2, and a second target then starts from that 2.
            p.x = std::fma(t->weight, t->positionDeltas[i].x, p.x);
            p.y = std::fma(t->weight, t->positionDeltas[i].y, p.y);
            p.z = std::fma(t->weight, t->positionDeltas[i].z, p.z);
        }
    }
    if (target.normals.count == 0) {
        target.normals.resize(n);
        // The source may have fewer normals than positions; the rest start from a default vector
        // rather than reading past the array.
        for (int i = 0; i < n; ++i)
            target.normals[i] = i < source.normals.count ? source.normals[i] : Vector3_float();
    } else if (target.normals.count < n) {
        target.normals.resize(n);
    }
    for (int i = 0; i < n; ++i) {
        Vector3_float& v = target.normals[i];
        for (const Target* t : targets) {
            if (!fits(t))
                continue;
            v.x = std::fma(t->weight, t->normalDeltas[i].x, v.x);
            v.y = std::fma(t->weight, t->normalDeltas[i].y, v.y);
            v.z = std::fma(t->weight, t->normalDeltas[i].z, v.z);
        }
        const float length = v.length();
        // Weighted deltas change a normal's length, so it is scaled back to 1 after all targets
        // are in. A zero normal stays as it is, since dividing by its length would give
        // infinities.
        if (length > 0.0f)
            v *= 1.0f / length;
    }
}

// ---- skin ---------------------------------------------------------------------------

bool MeshSurfaceModifier_Skin::load_(InputStream& stream, ModelMeta&)
{
    s32 w = 0, v = 0;
    // A weight is 8 bytes, a float and a joint index. The joint indices are not checked here
    // because the skeleton is not known yet; resolveReferences does that.
    if (!stream.read_s32(skeletonIndex) || !stream.read_s32(w) || w < 0 || !stream.mayHold_(s64(w) * 8))
        return failedMeshSurfaceModifier("the skin's weight count is larger than the data left");
    sizeArray(weights, w);
    for (Weight& weight : weights)
        if (!stream.read_float(weight.weight) || !stream.read_s32(weight.jointIndex))
            return failedMeshSurfaceModifier("the data ends inside the skin weights");
    // The first start is implied to be 0, so the file stores v - 1 starts of 4 bytes. Weights with
    // no vertex to own them are refused, which also keeps v - 1 from going negative here.
    if (!stream.read_s32(v) || v < 0 || (w != 0 && (v == 0 || !stream.mayHold_(s64(v - 1) * 4))))
        return failedMeshSurfaceModifier("the skin's vertex count is larger than the data left");
    // No data of a weightless skin's own backs its vertex count. It must be
    // the surface's vertex count (fits), whose positions, 12 bytes each, the
    // stream has already passed.
    if (w == 0 && s64(v) * 12 > stream.position())
        return failedMeshSurfaceModifier("a skin without weights names more vertices than its surface holds");
    // One entry more than there are vertices, so that vertex i owns the weights from
    // vertexStarts[i] up to but not including vertexStarts[i + 1], the last vertex included.
    sizeArray(vertexStarts, v + 1);
    // Without weights no starts are stored: every vertex has no influence.
    for (s32& start : vertexStarts)
        start = 0;
    if (w == 0)
        return true;
    for (int i = 1; i < v; ++i) {
        if (!stream.read_s32(vertexStarts[i]))
            return failedMeshSurfaceModifier("the data ends inside the skin's vertex starts");
        // Starting from 0, this refuses negative, falling and too large starts. modify,
        // areVerticesWeldable and map index weights by these ranges without checking them again.
        if (vertexStarts[i] < vertexStarts[i - 1] || vertexStarts[i] > w)
            return failedMeshSurfaceModifier("the skin's vertex starts decrease or pass the weight count");
    }
    // Closes the last range. With 5 weights, 3 vertices and stored starts 2 and 4, the array
    // becomes 0, 2, 4, 5, so the vertices own 2, 2 and 1 weights.
    vertexStarts[v] = w;
    return true;
}

// The copy has its own weights and starts but points to the same skeleton, so both follow the same
// pose.
MeshSurfaceModifier* MeshSurfaceModifier_Skin::clone() const
{
    auto* copy = new MeshSurfaceModifier_Skin;
    copy->skeleton = skeleton;
    copy->skeletonIndex = skeletonIndex;
    copy->weights = weights;
    copy->vertexStarts = vertexStarts;
    return copy;
}

MeshSurfaceModifier* MeshSurfaceModifier_Skin::clone(const ModelMeta& from, ModelMeta&) const
{
    auto* copy = static_cast<MeshSurfaceModifier_Skin*>(clone());
    // The source's skeleton must not drive a copy in another model. The pointer is cleared and
    // only the position in the source collection is kept, from which resolveReferences can find
    // the skeleton at the same position in the new model.
    copy->skeleton.reset();
    if (skeleton) {
        ModelComponentCollection_Skeleton* source = skeletonsOf(from);
        const int index = source ? source->indexOf(*skeleton) : -1;
        if (index < 0)
            fatal("MeshSurfaceModifier_Skin::clone: the skeleton is not in the source model's collection");
        copy->skeletonIndex = index;
    }
    return copy;
}

bool MeshSurfaceModifier_Skin::resolveReferences(ModelMeta& meta)
{
    ModelComponentCollection_Skeleton* collection = skeletonsOf(meta);
    if (!collection)
        return failedMeshSurfaceModifier("a skin names a skeleton, but the model has no skeleton collection");
    if (skeletonIndex < 0 || skeletonIndex >= collection->items.count || !collection->items[skeletonIndex])
        return failedMeshSurfaceModifier("a skin's skeleton index is outside the model's skeleton collection");
    Skeleton& s = *collection->items[skeletonIndex];
    // Every joint index is checked before the pointer is set, so a failed call leaves skeleton as
    // it was.
    for (const Weight& weight : weights)
        if (weight.jointIndex < 0 || weight.jointIndex >= s.nJoints())
            return failedMeshSurfaceModifier("a skin weight names a bone outside its skeleton");
    skeleton = &s;
    return true;
}

void MeshSurfaceModifier_Skin::addTo(ModelMeta& meta)
{
    // A skin without a skeleton adds nothing, not even an empty collection.
    if (skeleton)
        static_cast<ModelComponentCollection_Skeleton*>(meta.addModelComponent(ModelComponentCollection_Skeleton::TypeId))
            ->add(*skeleton);
}

void MeshSurfaceModifier_Skin::modify(const GeneralMeshSurface& source, GeneralMeshSurface& target)
{
    const int n = source.positions.count;
    target.positions.resize(n);
    target.normals.resize(n);
    if (!skeleton)
        return;
    const DynamicArray<Matrix_float>& palette = skeleton->getVertexMatrices();
    const Matrix_float* matrices = palette.items;
    const int bones = palette.count;
    // Vertices past the skin's own count get an empty weight range below instead of reading beyond
    // vertexStarts.
    const int skinned = vertexCount() < n ? vertexCount() : n;
    const Point3_float* positions = source.positions.items;
    Point3_float* outPositions = target.positions.items;
    Vector3_float* outNormals = target.normals.items;
    for (int i = 0; i < n; ++i) {
        const Point3_float p = positions[i];
        const Vector3_float nrm = i < source.normals.count ? source.normals[i] : Vector3_float();
        Lanes4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
        const Weight* strongest = nullptr;
        const int first = i < skinned ? vertexStarts[i] : 0;
        const int end = i < skinned ? vertexStarts[i + 1] : 0;
        for (int k = first; k < end; ++k) {
            const Weight& w = weights[k];
            // The palette is indexed unchecked further down, so a joint it does not cover is
            // passed over. The remaining weights are not scaled up to make good for it.
            if (w.jointIndex < 0 || w.jointIndex >= bones)
                continue;
            // Each joint moves the original point and the results are blended. If two joints with
            // weights 0.75 and 0.25 take x to 4 and 8, the sum is 3 + 2 = 5. The total is not
            // divided by the sum of the weights.
            sum += w.weight * transformPointLanes(matrices[w.jointIndex].m, p.x, p.y, p.z);
            // The normal follows one joint only, the one with the greatest weight. On a tie the
            // earlier one stays, so the order of the weights matters.
            if (!strongest || w.weight > strongest->weight)
                strongest = &w;
        }
        outPositions[i] = Point3_float(sum[0], sum[1], sum[2]);
        // The vertex matrix's 3 x 3 part: inverse bind times joint matrix.
        if (strongest) {
            const Lanes4 turned = transformDirectionLanes(matrices[strongest->jointIndex].m, nrm.x, nrm.y, nrm.z);
            outNormals[i] = Vector3_float(turned[0], turned[1], turned[2]);
        } else {
            outNormals[i] = nrm;
        }
    }
}

// Two vertices may become one only if the same joints pull them with exactly equal weights. Each
// list is copied and sorted by joint first, so the stored order makes no difference. Vertices
// outside the skin are never weldable.
bool MeshSurfaceModifier_Skin::areVerticesWeldable(int a, int b)
{
    if (a < 0 || b < 0 || a >= vertexCount() || b >= vertexCount())
        return false;
    DynamicArray<Weight> listA, listB;
    listA.addArray(weights.items + vertexStarts[a], vertexStarts[a + 1] - vertexStarts[a]);
    listB.addArray(weights.items + vertexStarts[b], vertexStarts[b + 1] - vertexStarts[b]);
    if (listA.count != listB.count)
        return false;
    const auto byBone = [](const Weight& x, const Weight& y) { return x.jointIndex < y.jointIndex; };
    listA.quickSort(byBone);
    listB.quickSort(byBone);
    for (int i = 0; i < listA.count; ++i)
        if (listA[i].weight != listB[i].weight || listA[i].jointIndex != listB[i].jointIndex)
            return false;
    return true;
}

// Rebuilds the weights for a new vertex order, where newToOld[k] names the old vertex behind new
// vertex k. With starts 0, 2, 5 and the map 1, 0, 1, the new starts are 0, 3, 5, 8: an old vertex
// named twice has its weights copied twice. New arrays are filled because the old ones are read
// until the end.
void MeshSurfaceModifier_Skin::map(const StaticArrayBase<int>& newToOld)
{
    DynamicArray<Weight> newWeights;
    DynamicArray<s32> newStarts;
    newStarts.reserve(newToOld.count + 1);
    for (int k = 0; k < newToOld.count; ++k) {
        newStarts.add(newWeights.count);
        const int old = newToOld[k];
        // An old index outside the skin gives a vertex without weights. Its start is already
        // added, so later vertices keep their places.
        if (old < 0 || old >= vertexCount())
            continue;
        newWeights.addArray(weights.items + vertexStarts[old], vertexStarts[old + 1] - vertexStarts[old]);
    }
    newStarts.add(newWeights.count);
    weights = static_cast<DynamicArray<Weight>&&>(newWeights);
    vertexStarts = static_cast<DynamicArray<s32>&&>(newStarts);
}

} // namespace Fp

// Defined ahead of the two derived infos, which take a reference to it as their base.
template <>
const Fp::MeshSurfaceModifierInfo TypeInfoableRoot<Fp::MeshSurfaceModifier, Fp::MeshSurfaceModifierInfo>::m_stypeInfo{
    Fp::MeshSurfaceModifier::TypeId, "Fp::MeshSurfaceModifier", Fp::modifierCreator};
template <>
const Fp::MeshSurfaceModifierDerivedInfo
    TypeInfoableDerived<Fp::MeshSurfaceModifier_Morph, Fp::MeshSurfaceModifierDerivedInfo,
                        Fp::MeshSurfaceModifier>::m_stypeInfo{Fp::MeshSurfaceModifier_Morph::TypeId,
                                                              "Fp::MeshSurfaceModifier_Morph",
                                                              const_cast<Fp::MeshSurfaceModifierInfo&>(
                                                                  Fp::MeshSurfaceModifier::m_stypeInfo),
                                                              Fp::morphCreator};
template <>
const Fp::MeshSurfaceModifierDerivedInfo
    TypeInfoableDerived<Fp::MeshSurfaceModifier_Skin, Fp::MeshSurfaceModifierDerivedInfo,
                        Fp::MeshSurfaceModifier>::m_stypeInfo{Fp::MeshSurfaceModifier_Skin::TypeId,
                                                              "Fp::MeshSurfaceModifier_Skin",
                                                              const_cast<Fp::MeshSurfaceModifierInfo&>(
                                                                  Fp::MeshSurfaceModifier::m_stypeInfo),
                                                              Fp::skinCreator};

namespace ForceLink::Fp {
// The extern gives this constant external linkage, which a const would otherwise lack. Code
// elsewhere can then refer to it, and such a reference makes a linker take this object file, with
// the type infos above, out of a static library.
extern const unsigned char meshSurfaceModifiers = 1;
} // namespace ForceLink::Fp

} // namespace Qe
