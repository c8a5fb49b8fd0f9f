// The mesh base, the vertex-element vocabulary, the mesh component and the
// mesh node.
#include "qe/Mesh.h"

#include "qe/Fatal.h"
#include "qe/GraphicsContext.h"
#include "qe/Material.h"
#include "qe/Scene.h"
#include "qe/Stream.h"

#include <cstring>

namespace Qe {


bool legacyVertexElement(int code, s32& usage, s32& type)
{
    static const s32 table[10][2] = {
        {VertexElementUsage_Position, VertexElementType_Float3},
        {VertexElementUsage_Normal, VertexElementType_Float3},
        {VertexElementUsage_TexCoord, VertexElementType_Float2},
        {VertexElementUsage_TexCoord, VertexElementType_Float3},
        {VertexElementUsage_TexCoord, VertexElementType_Float4},
        {VertexElementUsage_Color, VertexElementType_UByte4N},
        {VertexElementUsage_Color, static_cast<s32>(VertexElementType_UByte4NAltOrder)},
        {VertexElementUsage_JointWeights, VertexElementType_Float4},
        {VertexElementUsage_JointIndices, VertexElementType_UByte4},
        {VertexElementUsage_JointIndices, VertexElementType_UByte4Reversed},
    };
    if (code < 0 || code > 9)
        return false;
    usage = table[code][0];
    type = table[code][1];
    return true;
}

namespace Fp {

namespace {

const Mesh_creator meshCreator;

class MeshCollection_creator : public ModelComponent_creator {
public:
    ModelComponent* create() const override { return new ModelComponentCollection_Mesh; }
    ModelComponent* create(InputStream& stream, ModelMeta& meta) const override
    {
        auto* collection = new ModelComponentCollection_Mesh;
        if (!collection->load(stream, meta)) {
            delete collection;
            return nullptr;
        }
        return collection;
    }
};

// The id-0 collection type: its creators refuse, as the root's do.
class AbstractCollection_creator : public ModelComponent_creator {
public:
    ModelComponent* create() const override
    {
        fatal("ModelComponentCollection<Fp::Mesh, true> cannot be created");
    }
    ModelComponent* create(InputStream&, ModelMeta&) const override
    {
        log_scene.write(ERROR, "model components: a record names the abstract mesh collection");
        return nullptr;
    }
};

const MeshCollection_creator meshCollectionCreator;
const AbstractCollection_creator abstractCollectionCreator;
const SpaceLoader<Transformable_Mesh> meshNodeCreator;

} // namespace

Mesh* Mesh_creator::create(InputStream&, ModelMeta&) const
{
    log_scene.write(ERROR, "mesh: a record names the abstract mesh class, which cannot be loaded");
    return nullptr;
}

// ---- Renderable defaults --------------------------------------------------------

const RenderableSurface* Renderable::getSurfaceByMaterialName(PureString const& name) const
{
    for (int i = 0; i < nSurfaces(); ++i) {
        const Material* material = surface(i)->material();
        if (!material)
            continue;
        const PureString text(material->name);
        if (!name.data() ? !text.data()
                         : text.data() && text.length() == name.length() &&
                               std::memcmp(text.data(), name.data(), static_cast<size_t>(name.length())) == 0)
            return surface(i);
    }
    // Callers ask for surfaces their model must hold.
    fatal("Renderable::getSurfaceByMaterialName: no surface has a material of that name");
}

RenderableSurface* Renderable::getSurfaceByMaterialName(PureString const& name)
{
    return const_cast<RenderableSurface*>(static_cast<const Renderable*>(this)->getSurfaceByMaterialName(name));
}

void Renderable::addTo(Space& space, Scene& scene)
{
    scene.addRenderable(space);
}

void Renderable::removeFrom(Space& space, Scene& scene)
{
    scene.removeRenderable(space);
}

int Renderable::getModelMatrix(Space const& space, Matrix_float& out) const
{
    out = space.getWorldMatrix();
    const float* m = out.m;
    const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
                      m[8] * (m[1] * m[6] - m[2] * m[5]);
    return det < 0.0f ? 4 : 0;
}

// ---- MeshSurface ----------------------------------------------------------------

void MeshSurface::upload(GraphicsContext& context, bool)
{
    context.updateManagers();
    if (m_material)
        m_material->upload(context, false);
}

void MeshSurface::removeFrom(GraphicsContext& context)
{
    if (m_material)
        m_material->removeFrom(context);
}

void MeshSurface::setMaterial(Material& material)
{
    m_material = &material;
}

// ---- ModelComponentCollection_Mesh ------------------------------------------------

bool ModelComponentCollection_Mesh::load(InputStream& stream, ModelMeta& meta)
{
    u32 count = 0;
    if (!stream.read_u32(count) || count > 0x1FFFFFFFu || !stream.mayHold_(s64(count) * 4)) {
        log_scene.write(ERROR, "mesh collection: the count is larger than the data left");
        return false;
    }
    items.resize(static_cast<int>(count));
    for (int i = 0; i < items.count; ++i) {
        items[i] = nullptr;
        u32 typeId = 0;
        if (!stream.read_u32(typeId)) {
            log_scene.write(ERROR, "mesh collection: the data ends before entry %n", i);
            return false;
        }
        if (typeId == 0)
            continue;
        const MeshInfo* info = Mesh::m_stypeInfo.findWithCreator(typeId);
        if (!info || typeId == Mesh::TypeId) {
            log_scene.write(ERROR, "mesh collection: entry %n names type id %n, which no mesh class has", i, typeId);
            return false;
        }
        Mesh* mesh = info->creator().create(stream, meta);
        if (!mesh) {
            log_scene.write(ERROR, "mesh collection: entry %n (%n) is malformed", i, info->name());
            return false;
        }
        items[i] = mesh;
        loaded.add(SharedPointer<Mesh>(mesh));
    }
    return true;
}

void ModelComponentCollection_Mesh::addTo(ModelMeta& meta)
{
    for (int i = 0; i < items.count; ++i)
        if (items[i])
            items[i]->addTo(meta);
}

void ModelComponentCollection_Mesh::resolveReferences(ModelMeta& meta)
{
    for (int i = 0; i < items.count; ++i)
        if (items[i] && !items[i]->resolveReferences(meta))
            resolveFailed = true;
}

int ModelComponentCollection_Mesh::add(Mesh& mesh)
{
    for (int i = 0; i < items.count; ++i)
        if (items[i] == &mesh)
            return i;
    items.add(&mesh);
    return items.count - 1;
}

// ---- Transformable_Mesh -----------------------------------------------------------

Transformable_Mesh::Transformable_Mesh(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    if (readFailed)
        return;
    u32 index = 0;
    if (!stream.read_u32(index)) {
        log_scene.write(ERROR, "mesh node: the data ends before the mesh index");
        readFailed = true;
        return;
    }
    auto* collection =
        static_cast<ModelComponentCollection_Mesh*>(meta.findModelComponentByTypeId(ModelComponentCollection_Mesh::TypeId));
    if (!collection || index >= static_cast<u32>(collection->items.count) || !collection->items[index]) {
        log_scene.write(ERROR, "mesh node: mesh %n is not in the model's mesh collection", index);
        readFailed = true;
        return;
    }
    renderable = collection->items[index];
}

void Transformable_Mesh::setMesh(Mesh* mesh)
{
    renderable = mesh;
}

Space* Transformable_Mesh::clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const
{
    auto* copy = new Transformable_Mesh;
    copyTo_(*copy, flags);
    if (Mesh* m = mesh())
        copy->renderable = (flags & CopyFlag_CloneMeshes) ? m->clone(flags, from, to) : m;
    return copy;
}

void Transformable_Mesh::addTo(ModelMeta& meta)
{
    Transformable::addTo(meta);
    if (Mesh* m = mesh()) {
        static_cast<ModelComponentCollection_Mesh*>(meta.addModelComponent(ModelComponentCollection_Mesh::TypeId))
            ->add(*m);
    }
}

void Transformable_Mesh::resolveReferences(ModelMeta& meta)
{
    Transformable::resolveReferences(meta);
}

} // namespace Fp

template <>
const Fp::MeshInfo TypeInfoableRoot<Fp::Mesh, Fp::MeshInfo>::m_stypeInfo{Fp::Mesh::TypeId, "Fp::Mesh",
                                                                         Fp::meshCreator};

namespace {
// "Fp::ModelComponentCollection<Fp::Mesh, true>": id 0, never loaded.
const Fp::ModelComponentDerivedInfo meshCollectionBaseInfo{
    0, "Fp::ModelComponentCollection<Fp::Mesh, true>",
    const_cast<Fp::ModelComponentInfo&>(Fp::ModelComponent::m_stypeInfo), Fp::abstractCollectionCreator};
} // namespace

template <>
const Fp::ModelComponentDerivedInfo TypeInfoableDerived<Fp::ModelComponentCollection_Mesh,
                                                        Fp::ModelComponentDerivedInfo, Fp::ModelComponent>::m_stypeInfo{
    Fp::ModelComponentCollection_Mesh::TypeId, "Fp::ModelComponentCollection_Mesh",
    const_cast<Fp::ModelComponentDerivedInfo&>(meshCollectionBaseInfo), Fp::meshCollectionCreator};

template <>
const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::Transformable_Mesh, Fp::SpaceDerivedInfo, Fp::Transformable>::m_stypeInfo{
    Fp::Transformable_Mesh::TypeId, "Fp::Transformable_Mesh",
    const_cast<Fp::SpaceDerivedInfo&>(Fp::Transformable::m_stypeInfo), Fp::meshNodeCreator};

namespace ForceLink::Fp {
extern const unsigned char transformable_mesh = 1;
} // namespace ForceLink::Fp

} // namespace Qe
