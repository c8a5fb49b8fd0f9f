// The model reference tables and the model component family.
#include "qe/ModelMeta.h"

#include "qe/Animatable.h"
#include "qe/Space.h"
#include "qe/Fatal.h"
#include "qe/MaterialRepository.h"
#include "qe/Stream.h"

#include <cstring>

namespace Qe {

// The family's record, defined at the end of the file, is used before it.
template <>
const Fp::ModelComponentInfo TypeInfoableRoot<Fp::ModelComponent, Fp::ModelComponentInfo>::m_stypeInfo;

namespace Fp {

namespace {

// Loading a raw collection can fail halfway, so the stream overload builds an empty one, fills it
// with load and deletes it on failure. The null it then returns is what ModelComponent::create
// reports as a malformed record.
class RawCollection_creator : public ModelComponent_creator {
public:
    ModelComponent* create() const override { return new ModelComponentRawCollection; }
    ModelComponent* create(InputStream& stream, ModelMeta&) const override
    {
        auto* collection = new ModelComponentRawCollection;
        if (!collection->load(stream)) {
            delete collection;
            return nullptr;
        }
        return collection;
    }
};

// Both creators stand above the type records that take them. Objects in one source file are
// constructed in the order of their definitions, so the creators exist before the records are
// built.
const ModelComponent_creator modelComponentCreator;
const RawCollection_creator rawCollectionCreator;

} // namespace

ModelComponent* ModelComponent_creator::create() const
{
    return new ModelComponent;
}

ModelComponent* ModelComponent_creator::create(InputStream& stream, ModelMeta& meta) const
{
    return new ModelComponent(stream, meta);
}

// Makes an empty component for an id chosen by the program, so an unknown id is a programming
// error and stops it. The stream overload below gets its ids from data and reports an unknown one
// instead.
ModelComponent* ModelComponent::create(unsigned typeId)
{
    const ModelComponentInfo* info = m_stypeInfo.findWithCreator(typeId);
    if (!info)
        fatal("ModelComponent::create: no component class has this type id");
    return info->creator().create();
}

// A null result has two meanings, and malformed tells them apart: false means the entry is
// deliberately empty, true means the load must stop. Callers have to test the flag, not the
// pointer.
ModelComponent* ModelComponent::create(InputStream& stream, ModelMeta& meta, bool& malformed)
{
    malformed = false;
    u32 typeId = 0;
    if (!stream.read_u32(typeId)) {
        log_scene.write(ERROR, "model components: the data ends before a type id");
        malformed = true;
        return nullptr;
    }
    // Id 0 marks an empty entry with no record after it, so nothing more is read and malformed
    // stays false.
    if (typeId == 0)
        return nullptr;
    const ModelComponentInfo* info = m_stypeInfo.findWithCreator(typeId);
    if (!info) {
        log_scene.write(ERROR, "model components: no component class has type id %n", typeId);
        malformed = true;
        return nullptr;
    }
    ModelComponent* component = info->creator().create(stream, meta);
    if (!component) {
        log_scene.write(ERROR, "model components: the record of %n is malformed", info->name());
        malformed = true;
    }
    return component;
}

} // namespace Fp

template <>
const Fp::ModelComponentInfo TypeInfoableRoot<Fp::ModelComponent, Fp::ModelComponentInfo>::m_stypeInfo{
    Fp::ModelComponent::TypeId, "Fp::ModelComponent", Fp::modelComponentCreator};

// The parent record is passed by reference, so it has to be constructed first, and its definition
// therefore comes before this one. The const_cast is needed because the constructor takes the
// parent as non-const.
template <>
const Fp::ModelComponentDerivedInfo TypeInfoableDerived<
    Fp::ModelComponentRawCollection, Fp::ModelComponentDerivedInfo, Fp::ModelComponent>::m_stypeInfo{
    Fp::ModelComponentRawCollection::TypeId, "tModelComponentRawCollection<Fp::Tc, 0xb0ff>",
    const_cast<Fp::ModelComponentInfo&>(Fp::ModelComponent::m_stypeInfo), Fp::rawCollectionCreator};

namespace Fp {

tModelComponentRawCollection<Tc, 0xb0ff>::~tModelComponentRawCollection()
{
    for (int i = 0; i < blobs.count; ++i)
        delete blobs[i];
}

// Reads a count, then for each blob a size and that many bytes. On false the collection may hold
// some of the blobs; the caller deletes it, and the destructor frees what was added.
bool tModelComponentRawCollection<Tc, 0xb0ff>::load(InputStream& stream)
{
    // The count is tested before anything is reserved, so a damaged one cannot cause a huge
    // allocation. The limit keeps four times the count within 31 bits (0x1FFFFFFF * 4 =
    // 0x7FFFFFFC) and makes the cast to int lossless.
    u32 count = 0;
    // Every blob takes at least its four size bytes.
    if (!stream.read_u32(count) || count > 0x1FFFFFFFu || !stream.mayHold_(s64(count) * 4)) {
        log_scene.write(ERROR, "raw collection: the blob count is larger than the data left");
        return false;
    }
    blobs.reserve(static_cast<int>(count));
    for (u32 i = 0; i < count; ++i) {
        u32 size = 0;
        if (!stream.read_u32(size) || size > 0x7FFFFFFFu || !stream.mayHold_(size)) {
            log_scene.write(ERROR, "raw collection: blob %n is larger than the data left", static_cast<s32>(i));
            return false;
        }
        auto* blob = new RawBlob;
        blob->size = static_cast<s32>(size);
        // An empty blob still gets one byte, so bytes points to an allocation of its own even when
        // size is 0.
        blob->bytes = new u8[size ? size : 1];
        // The blob joins the collection before its bytes are read, so a short read leaves it owned
        // by the collection and not leaked.
        blobs.add(blob);
        if (size && stream.read(blob->bytes, blob->size) != blob->size) {
            log_scene.write(ERROR, "raw collection: the data ends inside blob %n", static_cast<s32>(i));
            return false;
        }
    }
    return true;
}

// Copies the bytes, so the caller keeps its own buffer, and returns the new blob's index. Equal
// contents are not merged: adding the same data twice gives two blobs.
int tModelComponentRawCollection<Tc, 0xb0ff>::add(const void* bytes, int size)
{
    auto* blob = new RawBlob;
    blob->size = size;
    blob->bytes = new u8[size > 0 ? size : 1];
    if (size > 0)
        std::memcpy(blob->bytes, bytes, static_cast<size_t>(size));
    blobs.add(blob);
    return blobs.count - 1;
}

} // namespace Fp

namespace {

// Returns the position of the object, appending it only if it is absent. Objects are compared by
// address, and the search is linear.
template <class T>
int addOnce(DynamicArray<T*>& table, T* object)
{
    for (int i = 0; i < table.count; ++i)
        if (table[i] == object)
            return i;
    table.add(object);
    return table.count - 1;
}

// addOnce through the table's index.
template <class T>
int addOnce(DynamicArray<T*>& table, T* object, ModelTableIndex& index)
{
    // The table can be changed without going through this function. If it is now shorter than the
    // indexed part, or the last indexed entry is another object, the map is out of date and is
    // rebuilt from the start. The length test comes first so that the element read stays in range.
    if (table.count < index.indexed || (index.indexed > 0 && table[index.indexed - 1] != index.newest)) {
        index.at.clear();
        index.indexed = 0;
    }
    // Catches up with entries appended elsewhere. With 3 indexed and 5 in the table, slots 3 and 4
    // are entered now. emplace keeps an existing key, so an object listed twice maps to its first
    // position.
    for (; index.indexed < table.count; ++index.indexed) {
        index.at.emplace(table[index.indexed], index.indexed);
        index.newest = table[index.indexed];
    }
    const auto found = index.at.find(object);
    if (found != index.at.end()) {
        // The map's answer counts only if the slot still holds the object, as an entry in the
        // middle may have been replaced without either test above noticing.
        if (table[found->second] == object)
            return found->second;
        // Changed in place under the map: search the table, index it afresh.
        index.at.clear();
        index.indexed = 0;
        return addOnce(table, object);
    }
    // The loop above has indexed the whole table, so entering this one object keeps map and table
    // in step and the next call has nothing to catch up on.
    table.add(object);
    index.at.emplace(object, table.count - 1);
    index.indexed = table.count;
    index.newest = object;
    return table.count - 1;
}

template <class T>
int indexIn(const DynamicArray<T*>& table, const T* object)
{
    for (int i = 0; i < table.count; ++i)
        if (table[i] == object)
            return i;
    return -1;
}

// Removes one occurrence at most, searching from the end. An absent object is no error.
template <class T>
void dropFrom(DynamicArray<T*>& table, const T* object)
{
    for (int i = table.count - 1; i >= 0; --i)
        if (table[i] == object) {
            table.removeAt(i);
            return;
        }
}

// Grows the capacity to the present count plus otherCount, and does nothing if there is already
// room. With 10 entries and 5 to come it asks for 15.
template <class T>
void reserveSum(DynamicArray<T>& table, int otherCount)
{
    const int wanted = table.count + otherCount;
    if (table.getCapacity() < wanted)
        table.reserve(wanted);
}

} // namespace

// The components are the one table whose objects are deleted here. Null entries left by load are
// harmless to delete.
tModelMeta<Fp::Tc>::~tModelMeta()
{
    for (int i = 0; i < components.count; ++i)
        delete components[i];
}

int tModelMeta<Fp::Tc>::addSpace(Fp::Space& space)
{
    return addOnce(spaces, &space);
}

int tModelMeta<Fp::Tc>::addTransformable(Fp::Transformable& transformable)
{
    return addOnce(transformables, &transformable);
}

int tModelMeta<Fp::Tc>::addProcessable(Fp::Processable& processable)
{
    return addOnce(processables, &processable);
}

// Surfaces are looked up through surfaceIndex_ and not by a linear search, so adding many of them
// does not cost a full scan each time.
int tModelMeta<Fp::Tc>::addRenderableSurface(Fp::RenderableSurface& surface)
{
    return addOnce(renderableSurfaces, &surface, surfaceIndex_);
}

int tModelMeta<Fp::Tc>::indexOfSpace(Fp::Space& space) const
{
    const int i = indexIn(spaces, &space);
    if (i < 0)
        fatal("ModelMeta: the node is not in the model's space table");
    return i;
}

int tModelMeta<Fp::Tc>::indexOfTransformable(Fp::Transformable& transformable) const
{
    const int i = indexIn(transformables, &transformable);
    if (i < 0)
        fatal("ModelMeta: the node is not in the model's transformable table");
    return i;
}

// A node that is also a Transformable is listed in both tables and must leave both. Indices
// obtained earlier from these tables may no longer hold afterwards.
void tModelMeta<Fp::Tc>::dropSpace_(Fp::Space& space)
{
    dropFrom(spaces, &space);
    if (auto* transformable = dynamic_cast<Fp::Transformable*>(&space))
        dropFrom(transformables, transformable);
}

// Keeps one component per type when called repeatedly: the second call returns what the first one
// made. The table owns the component, so callers must not delete it.
Fp::ModelComponent* tModelMeta<Fp::Tc>::addModelComponent(unsigned typeId)
{
    if (Fp::ModelComponent* found = findModelComponentByTypeId(typeId))
        return found;
    Fp::ModelComponent* component = Fp::ModelComponent::create(typeId);
    components.add(component);
    return component;
}

Fp::ModelComponent* tModelMeta<Fp::Tc>::getModelComponentByTypeId(unsigned typeId) const
{
    Fp::ModelComponent* found = findModelComponentByTypeId(typeId);
    if (!found)
        fatal("ModelMeta: the model has no component of this type");
    return found;
}

// The first match wins, and null entries, which load can leave in the table, are passed over. A
// null result means the type is absent; getModelComponentByTypeId is for callers that cannot go on
// without it.
Fp::ModelComponent* tModelMeta<Fp::Tc>::findModelComponentByTypeId(unsigned typeId) const
{
    for (int i = 0; i < components.count; ++i)
        if (components[i] && static_cast<unsigned>(components[i]->typeInfo().id()) == typeId)
            return components[i];
    return nullptr;
}

// Appends to the components already present. Each entry takes at least the four bytes of its type
// id, hence the factor 4 in the size test. After a failure, the components read so far stay in the
// table and are freed with it.
bool tModelMeta<Fp::Tc>::load(InputStream& stream)
{
    u32 count = 0;
    if (!stream.read_u32(count) || count > 0x1FFFFFFFu || !stream.mayHold_(s64(count) * 4)) {
        log_scene.write(ERROR, "model components: the count is larger than the data left");
        return false;
    }
    components.reserve(components.count + static_cast<int>(count));
    for (u32 i = 0; i < count; ++i) {
        bool malformed = false;
        // The cast is valid only because the object being loaded is a complete ModelMeta, so load
        // must not be called on a bare tModelMeta.
        Fp::ModelComponent* component =
            Fp::ModelComponent::create(stream, static_cast<ModelMeta&>(*this), malformed);
        if (malformed)
            return false;
        // An empty entry is added as null, so later entries keep the positions they have in the
        // data.
        components.add(component);
    }
    return true;
}

void tModelMeta<Fp::Tc>::reserveFor(const tModelMeta& other)
{
    reserveSum(spaces, other.spaces.count);
    reserveSum(transformables, other.transformables.count);
    reserveSum(processables, other.processables.count);
    reserveSum(components, other.components.count);
    reserveSum(renderableSurfaces, other.renderableSurfaces.count);
}

int ModelMeta::addTexture(int repositoryIndex)
{
    for (int i = 0; i < textures.count; ++i)
        if (textures[i] == repositoryIndex)
            return i;
    textures.add(repositoryIndex);
    return textures.count - 1;
}

int ModelMeta::add(Material& material)
{
    for (int i = 0; i < materials.count; ++i)
        if (materials[i].get() == &material)
            return i;
    materials.add(SharedPointer<Material>(&material));
    return materials.count - 1;
}

// The material must have been added before. Skinned mesh copying uses this position to find the
// counterpart in another model's table.
int ModelMeta::index(Material& material) const
{
    for (int i = 0; i < materials.count; ++i)
        if (materials[i].get() == &material)
            return i;
    fatal("ModelMeta: the material is not in the model's material table");
}

int ModelMeta::addAnimatable(Animatable& animatable)
{
    return addOnce(animatables, &animatable, animatableIndex_);
}

String ModelMeta::fullPath(PureString name) const
{
    String path;
    // The directory is put in front only of a relative name without a "|". No separator is
    // inserted, so the directory has to end with one: "models/" and "a.png" give "models/a.png",
    // while "/a.png" stays as it is.
    if (!directory.isEmpty() && !(name.length() > 0 && name[0] == '/') && name.firstIndexOf("|") < 0)
        path.format("%n%n", directory, name);
    else
        path = name;
    return path;
}

// Reads the material table by position. On failure the entries read before the bad one stay in the
// table and have already been given to the material repository.
bool ModelMeta::load_(InputStream& stream)
{
    u32 count = 0;
    if (!stream.read_u32(count) || count > 0x1FFFFFFFu || !stream.mayHold_(s64(count) * 4)) {
        log_material.write(ERROR, "model materials: the count is larger than the data left");
        return false;
    }
    materials.resize(static_cast<int>(count));
    for (int i = 0; i < static_cast<int>(count); ++i) {
        u32 typeId = 0;
        if (!stream.read_u32(typeId)) {
            log_material.write(ERROR, "model materials: the data ends before entry %n", i);
            return false;
        }
        // An empty entry keeps its slot, so the indices of the materials after it do not shift.
        if (typeId == 0)
            continue;
        const MaterialInfo* info = Material::m_stypeInfo.findWithCreator(typeId);
        // The root is abstract: a file naming it is as wrong as an unknown id.
        if (!info || typeId == Material::TypeId) {
            log_material.write(ERROR, "model materials: entry %n names type id %n, which no material has", i,
                               typeId);
            return false;
        }
        Material* material = info->creator().create(stream, *this);
        if (!material) {
            log_material.write(ERROR, "model materials: entry %n (%n) is malformed", i, info->name());
            return false;
        }
        materials[i] = material;
        materialRepository.add(*material, false);
    }
    return true;
}

// Extends the base version with the tables that ModelMeta itself declares, so that merging another
// model's entries need not grow them step by step.
void ModelMeta::reserveFor(const ModelMeta& other)
{
    tModelMeta<Fp::Tc>::reserveFor(other);
    reserveSum(materials, other.materials.count);
    reserveSum(animatables, other.animatables.count);
}

} // namespace Qe
