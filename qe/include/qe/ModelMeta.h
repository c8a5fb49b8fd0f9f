#pragma once
// The reference tables of a model being loaded or copied: objects register
// here so records can refer to one another by index (a constraint names its
// target node, a mesh node its mesh), and the loader hands the flat tables
// to the model. Model components (mesh, skeleton and shader-program
// collections, raw byte blobs) live in the same tables and die with them.
// An object keeps its index while the tables live: every `add` lists an
// object once.
//
// Component and material tables come from model files, which arrive in
// downloaded packages: their readers check every count against the bytes
// left, log what they refuse and return false; they never stop the program.
#include "qe/Array.h"
#include "qe/Log.h"
#include "qe/Material.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"
#include "qe/TypeInfo.h"

#include <unordered_map>

namespace Qe {

class Animatable;
class InputStream;
class ModelMeta;

namespace Fp {

// The tag of the floating-point scene flavour.
struct Tc {};

class Space;
class Transformable;
class Processable;
class RenderableSurface;
class ModelComponent;

// The creator of the component family: an empty component, or one read
// from a model file (null when the payload is malformed; logged).
class ModelComponent_creator {
public:
    virtual ~ModelComponent_creator() = default;
    virtual ModelComponent* create() const;
    virtual ModelComponent* create(InputStream& stream, ModelMeta& meta) const;
};
using ModelComponentInfo = TypeInfo_WithCreatorRoot<ModelComponent_creator>;
// The records of classes below the root.
using ModelComponentDerivedInfo = TypeInfo_WithCreatorDerived<ModelComponent_creator, ModelComponentInfo>;

// A per-model collection that lives in the reference tables while a model
// loads or is copied.
class ModelComponent : public TypeInfoableRoot<ModelComponent, ModelComponentInfo> {
public:
    static constexpr u32 TypeId = 0xb000;

    ModelComponent() = default;
    // The base reads nothing.
    ModelComponent(InputStream&, ModelMeta&) {}
    ~ModelComponent() override = default;

    virtual void addTo(ModelMeta&) {}
    virtual void resolveReferences(ModelMeta&) {}
    // Set by resolveReferences when a reference of the component lies
    // outside the model (logged); the loader then fails the model.
    bool resolveFailed = false;

    // A new empty component of the class registered with `typeId`; an
    // unregistered id is a programming error (fatal).
    static ModelComponent* create(unsigned typeId);
    // A u32 type id and the component's payload. Type id 0 gives null with
    // `malformed` false; an unknown id or a bad payload gives null with
    // `malformed` true (logged).
    static ModelComponent* create(InputStream& stream, ModelMeta& meta, bool& malformed);
};

} // namespace Fp

// The family's descriptor (defined in ModelMeta.cpp), declared here so that
// every unit using it before its definition sees the specialisation.
template <>
const Fp::ModelComponentInfo TypeInfoableRoot<Fp::ModelComponent, Fp::ModelComponentInfo>::m_stypeInfo;

template <class Tc>
class tModelMeta;

// An object-to-index map beside a table that `add` searches: a model lists
// tens of thousands of surfaces, and a search of the table per add made
// loading quadratic. The table stays the truth (others fill and empty it
// directly): the map catches up with entries appended since, starts again
// when the table shrank or its newest entry changed, and every answer is
// checked against the table. What it cannot see is a table emptied and
// refilled directly to its old length and newest entry: code that rebuilds
// a table so goes through the `add` functions.
struct ModelTableIndex {
    std::unordered_map<const void*, int> at;
    int indexed = 0;
    const void* newest = nullptr;
};

template <>
class tModelMeta<Fp::Tc> {
public:
    tModelMeta() = default;
    ~tModelMeta();
    tModelMeta(const tModelMeta&) = delete;
    tModelMeta& operator=(const tModelMeta&) = delete;

    // The object's index; a new one is appended.
    int addSpace(Fp::Space& space);
    int addTransformable(Fp::Transformable& transformable);
    int addProcessable(Fp::Processable& processable);
    int addRenderableSurface(Fp::RenderableSurface& surface);
    // The index; an object that is not listed is a fatal error (callers ask
    // only for objects the model holds).
    int indexOfSpace(Fp::Space& space) const;
    int indexOfTransformable(Fp::Transformable& transformable) const;

    // Takes a node that failed to load out of the space and transformable
    // tables again, before its creator deletes it.
    void dropSpace_(Fp::Space& space);

    // The first component of that type, created and appended when absent.
    Fp::ModelComponent* addModelComponent(unsigned typeId);
    // The first component of that type (empty entries skipped); none is a
    // fatal error.
    Fp::ModelComponent* getModelComponentByTypeId(unsigned typeId) const;
    // The same, or null.
    Fp::ModelComponent* findModelComponentByTypeId(unsigned typeId) const;

    // The component table of a model file: u32 count, then the component
    // records (type id 0 is an empty entry). False on malformed data
    // (logged); the components read so far stay listed and are deleted with
    // the tables.
    bool load(InputStream& stream);
    // Raises each table's capacity to its count plus the other's.
    void reserveFor(const tModelMeta& other);

    DynamicArray<Fp::Space*> spaces;
    DynamicArray<Fp::Transformable*> transformables;
    DynamicArray<Fp::Processable*> processables;
    DynamicArray<Fp::ModelComponent*> components;  // owned
    DynamicArray<Fp::RenderableSurface*> renderableSurfaces;

private:
    ModelTableIndex surfaceIndex_;
};

class ModelMeta : public tModelMeta<Fp::Tc> {
public:
    ModelMeta() = default;
    ModelMeta(const ModelMeta&) = delete;
    ModelMeta& operator=(const ModelMeta&) = delete;

    // The index of a bitmap-repository index in `textures`, appended when new.
    int addTexture(int repositoryIndex);
    // The material's index in `materials`; a new one is appended with a
    // counted reference.
    int add(Material& material);
    // The material's index; a material that is not listed is a fatal error
    // (callers ask only for materials the model holds).
    int index(Material& material) const;
    int addAnimatable(Animatable& animatable);

    // A file name from a record, placed in the model's directory unless it
    // is absolute ("/...") or a package member (contains "|").
    String fullPath(PureString name) const;

    // The material table of a model file: u32 count, then per entry a u32
    // type id (0: an empty entry) and the material's payload. Every material
    // read joins the global material repository. False on malformed data
    // (logged): an unknown type id, a count the data cannot hold, a payload
    // the material refuses.
    bool load_(InputStream& stream);
    void reserveFor(const ModelMeta& other);

    DynamicArray<int> textures;
    DynamicArray<SharedPointer<Material>> materials;
    DynamicArray<Animatable*> animatables;
    String directory;

private:
    ModelTableIndex animatableIndex_;
};

namespace Fp {

// Byte blobs kept while a model loads (effect materials park theirs here).
// Payload: u32 count, then per blob a u32 size and the bytes.
template <class Tc, unsigned Id>
class tModelComponentRawCollection;

struct RawBlob {
    RawBlob() = default;
    RawBlob(const RawBlob&) = delete;
    RawBlob& operator=(const RawBlob&) = delete;
    ~RawBlob() { delete[] bytes; }

    u8* bytes = nullptr;
    s32 size = 0;
};

template <>
class tModelComponentRawCollection<Tc, 0xb0ff>
    : public TypeInfoableDerived<tModelComponentRawCollection<Tc, 0xb0ff>, ModelComponentDerivedInfo,
                                 ModelComponent> {
public:
    static constexpr u32 TypeId = 0xb0ff;

    tModelComponentRawCollection() = default;
    ~tModelComponentRawCollection() override;

    // Reads the payload; false on malformed data (logged), keeping the blobs
    // read so far.
    bool load(InputStream& stream);
    // Appends a copy of the bytes; returns the blob's index.
    int add(const void* bytes, int size);

    DynamicArray<RawBlob*> blobs;
};

using ModelComponentRawCollection = tModelComponentRawCollection<Tc, 0xb0ff>;

} // namespace Fp
} // namespace Qe
