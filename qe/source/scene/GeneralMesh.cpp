// The general mesh: surface records with their checks, picking, equality,
// copies and the modifiers' registration.
#include "qe/GeneralMesh.h"

#include "qe/Camera.h"
#include "qe/Fatal.h"
#include "qe/Geometry.h"
#include "qe/Material.h"
#include "qe/Stream.h"

namespace Qe {
namespace Fp {

namespace {

const GeneralMesh_creator generalMeshCreator;

bool failedGeneralMesh(const char* what)
{
    log_scene.write(ERROR, "general mesh: %n", what);
    return false;
}

// A u32 count whose items take `size` bytes each, checked against the data.
bool readCount(InputStream& stream, int size, int& count)
{
    u32 n = 0;
    if (!stream.read_u32(n) || n > 0x0FFFFFFFu || !stream.mayHold_(s64(n) * size))
        return false;
    count = static_cast<int>(n);
    return true;
}

bool readFloats(InputStream& stream, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        if (!stream.read_float(out[i]))
            return false;
    return true;
}

template <class T, int N>
bool readArray(InputStream& stream, DynamicArray<T>& array)
{
    int count = 0;
    if (!readCount(stream, 4 * N, count))
        return false;
    array.resize(count);
    static_assert(sizeof(T) == 4 * N);
    return readFloats(stream, reinterpret_cast<float*>(array.items), count * N);
}

template <class T>
bool sameArrays(const DynamicArray<T>& a, const DynamicArray<T>& b, bool (*same)(const T&, const T&))
{
    if (a.count != b.count)
        return false;
    for (int i = 0; i < a.count; ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

bool samePoint(const Tuple3_float& a, const Tuple3_float& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

// ---- surface ------------------------------------------------------------------------

GeneralMeshSurface::~GeneralMeshSurface()
{
    deleteModifiers();
}

void GeneralMeshSurface::deleteModifiers()
{
    for (MeshSurfaceModifier* m : modifiers)
        delete m;
    modifiers.resize(0);
}

bool GeneralMeshSurface::load(InputStream& stream, ModelMeta& meta)
{
    u32 materialIndex = 0;
    u8 indexedFlag = 0;
    if (!stream.read_u32(materialIndex) || !stream.read_u8(indexedFlag))
        return failedGeneralMesh("the data ends inside a surface header");
    if (materialIndex >= static_cast<u32>(meta.materials.count) || !meta.materials[materialIndex])
        return failedGeneralMesh("a surface names a material outside the model's table or an empty entry");
    m_material = meta.materials[materialIndex];
    indexed = indexedFlag != 0;
    if (!readArray<Point3_float, 3>(stream, positions) || !readArray<Vector3_float, 3>(stream, normals))
        return failedGeneralMesh("the positions or normals are more than the data left");
    int sets = 0;
    if (!readCount(stream, 1, sets))
        return failedGeneralMesh("the texture-coordinate set count is larger than the data left");
    texCoordSets.resize(sets);
    for (TexCoords& set : texCoordSets) {
        u8 kind = 0;
        if (!stream.read_u8(kind))
            return failedGeneralMesh("the data ends inside a texture-coordinate set");
        set.kind = kind;
        bool ok = true;
        if (kind == 0)
            ok = readArray<Coord2, 2>(stream, set.coords2);
        else if (kind <= 3)
            ok = readArray<Coord3, 3>(stream, set.coords3);
        else if (kind <= 5)
            ok = readArray<Coord4, 4>(stream, set.coords4);
        if (!ok)
            return failedGeneralMesh("a texture-coordinate set is larger than the data left");
    }
    if (!readArray<ColorRgba4f, 4>(stream, colors))
        return failedGeneralMesh("the colours are more than the data left");
    int triangleCount = 0;
    if (!readCount(stream, 12, triangleCount))
        return failedGeneralMesh("the triangle count is larger than the data left");
    triangles.resize(triangleCount);
    for (Triangle& t : triangles)
        for (s32& index : t.index)
            if (!stream.read_s32(index))
                return failedGeneralMesh("the data ends inside the triangles");
            else if (index < 0 || index >= positions.count)
                return failedGeneralMesh("a triangle names a position the surface lacks");
    int modifierCount = 0;
    if (!readCount(stream, 4, modifierCount))
        return failedGeneralMesh("the modifier count is larger than the data left");
    deleteModifiers();
    modifiers.resize(modifierCount);
    for (MeshSurfaceModifier*& m : modifiers)
        m = nullptr;
    worldSpaceModifierCount = 0;
    for (int i = 0; i < modifiers.count; ++i) {
        u32 typeId = 0;
        if (!stream.read_u32(typeId))
            return failedGeneralMesh("the data ends before a modifier");
        if (typeId == 0)
            continue;
        const MeshSurfaceModifierInfo* info = MeshSurfaceModifier::m_stypeInfo.findWithCreator(typeId);
        if (!info || typeId == MeshSurfaceModifier::TypeId)
            return failedGeneralMesh("a modifier names a type id no modifier class has");
        modifiers[i] = info->creator().create(stream, meta);
        if (!modifiers[i])
            return false;
        if (!modifiers[i]->fits(positions.count))
            return failedGeneralMesh("a modifier's per-vertex data does not match the surface's vertex count");
        if (modifiers[i]->transformsToWorldSpace())
            ++worldSpaceModifierCount;
    }
    if (owner)
        owner->worldSpaceModifierCount += worldSpaceModifierCount;
    return true;
}

bool GeneralMeshSurface::resolveReferences(ModelMeta& meta)
{
    for (MeshSurfaceModifier* m : modifiers)
        if (m && !m->resolveReferences(meta))
            return false;
    return true;
}

float GeneralMeshSurface::intersectSegmentMin(Point3_float const& start, Vector3_float const& vector) const
{
    float best = kNoIntersection;
    const auto test = [&](int a, int b, int c) {
        if (a < 0 || b < 0 || c < 0 || a >= positions.count || b >= positions.count || c >= positions.count)
            return;
        best = std::min(best, intersectSegmentVsTriangle(start, vector, positions[a], positions[b], positions[c], 1e-6f));
    };
    if (indexed) {
        for (const Triangle& t : triangles)
            test(t.index[0], t.index[1], t.index[2]);
        for (const auto* strips : {&stripsA, &stripsB})
            for (const DynamicArray<int>& strip : *strips)
                for (int k = 0; k + 2 < strip.count; ++k)
                    test(strip[k], strip[k + 1], strip[k + 2]);
    } else {
        for (int k = 0; k + 2 < positions.count; k += 3)
            test(k, k + 1, k + 2);
    }
    return best;
}

void GeneralMeshSurface::cloneTo(GeneralMeshSurface& target, const ModelMeta& from, ModelMeta& to) const
{
    if (m_material) {
        const int index = from.index(*m_material);
        if (index < to.materials.count && to.materials[index])
            target.m_material = to.materials[index];
    }
    target.indexed = indexed;
    target.positions = positions;
    target.normals = normals;
    target.texCoordSets = texCoordSets;
    target.colors = colors;
    target.triangles = triangles;
    target.stripsA = stripsA;
    target.stripsB = stripsB;
    target.attributes = attributes;
    target.attributeListsA = attributeListsA;
    target.attributeListsB = attributeListsB;
    target.deleteModifiers();
    for (const MeshSurfaceModifier* m : modifiers)
        target.modifiers.add(m ? m->clone(from, to) : nullptr);
    target.worldSpaceModifierCount = worldSpaceModifierCount;
}

bool GeneralMeshSurface::equals(const GeneralMeshSurface& o) const
{
    if (modifiers.count > 0 || o.modifiers.count > 0)
        return false;
    if (m_material.get() != o.m_material.get() || indexed != o.indexed)
        return false;
    if (!sameArrays<Point3_float>(positions, o.positions,
                                  [](const Point3_float& a, const Point3_float& b) { return samePoint(a, b); }) ||
        !sameArrays<Vector3_float>(normals, o.normals,
                                   [](const Vector3_float& a, const Vector3_float& b) { return samePoint(a, b); }) ||
        !sameArrays<ColorRgba4f>(colors, o.colors, [](const ColorRgba4f& a, const ColorRgba4f& b) { return a == b; }) ||
        !sameArrays<Triangle>(triangles, o.triangles, [](const Triangle& a, const Triangle& b) {
            return a.index[0] == b.index[0] && a.index[1] == b.index[1] && a.index[2] == b.index[2];
        }))
        return false;
    if (texCoordSets.count != o.texCoordSets.count)
        return false;
    for (int i = 0; i < texCoordSets.count; ++i) {
        const TexCoords& a = texCoordSets[i];
        const TexCoords& b = o.texCoordSets[i];
        if (a.kind != b.kind ||
            !sameArrays<Coord2>(a.coords2, b.coords2, [](const Coord2& x, const Coord2& y) { return x == y; }) ||
            !sameArrays<Coord3>(a.coords3, b.coords3, [](const Coord3& x, const Coord3& y) { return x == y; }) ||
            !sameArrays<Coord4>(a.coords4, b.coords4, [](const Coord4& x, const Coord4& y) { return x == y; }))
            return false;
    }
    const auto sameStrips = [](const DynamicArray<DynamicArray<int>>& a, const DynamicArray<DynamicArray<int>>& b) {
        if (a.count != b.count)
            return false;
        for (int i = 0; i < a.count; ++i)
            if (!sameArrays<int>(a[i], b[i], [](const int& x, const int& y) { return x == y; }))
                return false;
        return true;
    };
    return sameStrips(stripsA, o.stripsA) && sameStrips(stripsB, o.stripsB);
}

void GeneralMeshSurface::render(Graphics&, PassParameters_*, float const*, unsigned) const
{
    GeneralMeshSurface modified;
    for (MeshSurfaceModifier* m : modifiers)
        if (m)
            m->modify(*this, modified);
    fatal("GeneralMeshSurface::render: general meshes are not drawn on this platform");
}

// ---- mesh ----------------------------------------------------------------------------

Mesh* GeneralMesh_creator::create(InputStream& stream, ModelMeta& meta) const
{
    auto* mesh = new GeneralMesh;
    if (!mesh->load(stream, meta)) {
        delete mesh;
        return nullptr;
    }
    return mesh;
}

GeneralMesh::~GeneralMesh()
{
    deleteSurfaces();
}

void GeneralMesh::deleteSurfaces()
{
    for (GeneralMeshSurface* s : surfaces)
        delete s;
    surfaces.resize(0);
}

bool GeneralMesh::load(InputStream& stream, ModelMeta& meta)
{
    if (!stream.read_float(sphere.center.x) || !stream.read_float(sphere.center.y) ||
        !stream.read_float(sphere.center.z) || !stream.read_float(sphere.radius))
        return failedGeneralMesh("the data ends inside the mesh header");
    deleteSurfaces();
    int count = 0;
    // A surface takes at least 37 bytes.
    if (!readCount(stream, 37, count))
        return failedGeneralMesh("the surface count is larger than the data left");
    surfaces.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto* s = new GeneralMeshSurface;
        s->owner = this;
        surfaces.add(s);
        if (!s->load(stream, meta))
            return false;
    }
    return true;
}

void GeneralMesh::removeSurface(int index)
{
    if (index < 0 || index >= surfaces.count)
        return;
    delete surfaces[index];
    surfaces.removeAt(index);
}

void GeneralMesh::getBoundingSphere(Space const&, BoundingSphere_float&) const
{
    fatal("GeneralMesh::getBoundingSphere: general meshes are not drawn on this platform");
}

int GeneralMesh::bound(Space const& space, Camera const& camera)
{
    return camera.bound(space.getWorldMatrix(), sphere);
}

int GeneralMesh::bound(Frustum const&, Matrix_float const&) const
{
    fatal("GeneralMesh::bound: general meshes are not drawn on this platform");
}

float GeneralMesh::intersectSegmentMin(Space const& space, Point3_float const& start, Vector3_float const& vector,
                                       RenderableSurface const*& hit) const
{
    Matrix_float inverse;
    space.getWorldMatrix().getInverse(inverse);
    const Point3_float localStart = inverse.transformPoint(start);
    const Vector3_float localVector = inverse.transformDirection(vector);
    float best = kNoIntersection;
    for (const GeneralMeshSurface* s : surfaces) {
        const float t = s->intersectSegmentMin(localStart, localVector);
        if (t < best) {
            best = t;
            hit = s;
        }
    }
    return best;
}

Mesh* GeneralMesh::clone(unsigned, const ModelMeta& from, ModelMeta& to) const
{
    auto* copy = new GeneralMesh;
    copy->sphere = sphere;
    copy->worldSpaceModifierCount = worldSpaceModifierCount;
    for (const GeneralMeshSurface* s : surfaces) {
        auto* target = new GeneralMeshSurface;
        target->owner = copy;
        s->cloneTo(*target, from, to);
        copy->surfaces.add(target);
    }
    return copy;
}

Mesh* GeneralMesh::clone(bool, bool) const
{
    fatal("GeneralMesh::clone: a general mesh is copied only with its model");
}

void GeneralMesh::render(Graphics&, Matrix_float const&, RenderFlags const&) const
{
    fatal("GeneralMesh::render: general meshes are not drawn on this platform");
}

void GeneralMesh::addTo(ModelMeta& meta) const
{
    for (const GeneralMeshSurface* s : surfaces) {
        if (s->material())
            s->material()->addTo(meta);
        for (MeshSurfaceModifier* m : s->modifiers)
            if (m)
                m->addTo(meta);
    }
}

bool GeneralMesh::equals(const Mesh& other) const
{
    if (&other.typeInfo() != &typeInfo())
        return false;
    const auto& o = static_cast<const GeneralMesh&>(other);
    if (o.surfaces.count != surfaces.count)
        return false;
    for (int i = 0; i < surfaces.count; ++i)
        if (!surfaces[i]->equals(*o.surfaces[i]))
            return false;
    return true;
}

bool GeneralMesh::resolveReferences(ModelMeta& meta)
{
    for (GeneralMeshSurface* s : surfaces)
        if (!s->resolveReferences(meta))
            return false;
    return true;
}

} // namespace Fp

template <>
const Fp::MeshDerivedInfo TypeInfoableDerived<Fp::GeneralMesh, Fp::MeshDerivedInfo, Fp::Mesh>::m_stypeInfo{
    Fp::GeneralMesh::TypeId, "Fp::GeneralMesh", const_cast<Fp::MeshInfo&>(Fp::Mesh::m_stypeInfo),
    Fp::generalMeshCreator};

namespace ForceLink::Fp {
extern const unsigned char generalMesh = 1;
} // namespace ForceLink::Fp

} // namespace Qe
