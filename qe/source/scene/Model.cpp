// The model file frame and its loader, name lookups, copies, binding clips,
// and the model's upload helpers.
#include "qe/Model.h"

#include "qe/BitmapRepository.h"
#include "qe/EffectElement.h"
#include "qe/Fatal.h"
#include "qe/Material.h"
#include "qe/MaterialRepository.h"
#include "qe/Mesh.h"
#include "qe/Skeleton.h"
#include "qe/Stream.h"
#include "qe/Texture.h"
#include "qe/UploadRepository.h"

#include <cstring>

namespace Qe {

namespace {

// Reads a model from a binary stream into a node tree and flat tables, and searches, copies,
// animates and uploads it. Loading runs in a fixed order: header, material table, component table,
// nodes with their application blocks, and then the resolving of references between them. Until
// the nodes are complete they belong to the ModelMeta passed along; then spaces takes them over,
// and destroy deletes them from there. The other tables hold no nodes of their own and are
// gathered by asking nodes and components to add themselves to a ModelMeta, which lookups and
// copies do again.
constexpr u32 FileMagic = 0xCD1A4551u;  // "QE", 0x1A, 0xCD read little-endian
// Deeper trees than this are refused rather than risking the call stack.
constexpr int MaxDepth = 512;

// Returns false, so callers can log and fail in one expression.
bool malformed(const char* what)
{
    log_scene.write(ERROR, "model: %n", what);
    return false;
}

// A query without data matches only a name without data. Otherwise lengths are compared before
// bytes, so the query need not end in a zero.
bool sameText(const IString& name, const PureString& query)
{
    const PureString text(name);
    if (!query.data())
        return !text.data();
    return text.data() && text.length() == query.length() &&
           std::memcmp(text.data(), query.data(), static_cast<size_t>(query.length())) == 0;
}

} // namespace

tModel<Fp::Tc, 32>::~tModel()
{
    // A destructor can leave its nodes to destroy because that also works on a model that is
    // already empty.
    destroy();
}

bool tModel<Fp::Tc, 32>::loadableLoad(const PureString& path, InputStream& stream, LoadEvents* events)
{
    return loadWithHeader(path, stream, nullptr, events);
}

bool tModel<Fp::Tc, 32>::loadWithHeader(const PureString& path, InputStream& stream,
                                         tModelAppLoader<Fp::Tc>* loader, LoadEvents* events)
{
    u32 magic = 0, version = 0;
    // Magic and version are checked before load empties the model, so a stream of the wrong kind
    // leaves the present contents alone.
    if (!stream.read_u32(magic) || magic != FileMagic)
        return malformed("not a model file");
    if (!stream.read_u32(version) || version != Version)
        return malformed("the model file's version is not 32");
    return load(path, stream, loader, events);
}

// Expects the stream just past the magic and version, which loadWithHeader reads.
bool tModel<Fp::Tc, 32>::load(const PureString& path, InputStream& stream, tModelAppLoader<Fp::Tc>* loader,
                               LoadEvents* events)
{
    ModelMeta meta;
    const PureString directory = directoryOf(path);
    // A path without a directory leaves the meta's directory as it was constructed.
    if (directory.length() > 0)
        meta.directory.set(directory.data(), directory.length());
    return load(stream, meta, loader, events);
}

// Cuts after the last separator and keeps it, so a file name can be appended directly: "a/b|c" has
// its last separator at index 3 and gives the four characters "a/b|". A path without a separator
// gives a default string.
PureString tModel<Fp::Tc, 32>::directoryOf(const PureString& path)
{
    int cut = -1;
    for (int i = 0; i < path.length(); ++i)
        if (path[i] == '/' || path[i] == '|' || path[i] == '\\')
            cut = i;
    return cut >= 0 ? PureString(path.data(), cut + 1) : PureString();
}

bool tModel<Fp::Tc, 32>::readAppBlock(InputStream& stream, Fp::Space* node, tModelAppLoader<Fp::Tc>* loader)
{
    u32 length = 0;
    // The length is cast to int below, hence the upper limit. Testing it against the data left
    // comes before the resize, so a wrong length cannot ask for a huge buffer.
    if (!stream.read_u32(length) || length > 0x7FFFFFFFu || !stream.mayHold_(length))
        return malformed("an application block is longer than the data left");
    // Without a loader, or without a node as in a model with no root, the block is stepped over.
    // malformed returns false, so a failed skip logs and returns false in one expression.
    if (!loader || !node)
        return stream.skip(length) || malformed("the data ends inside an application block");
    // The loader reads a copy of exactly the block: it can neither run into
    // the next record nor leave the model stream in the middle of the block.
    DynamicArray<u8> block;
    block.resize(static_cast<int>(length));
    // An empty block reads nothing but still reaches the loader, with length 0.
    if (length && stream.read(block.items, block.count) != block.count)
        return malformed("the data ends inside an application block");
    MemoryInputStream sub(block.items, block.count);
    NullInputStreamErrorHandler quiet;
    sub.setErrorHandler(&quiet);
    loader->load(*node, static_cast<int>(length), sub);
    // Reading too little or too much is only a warning, because the model stream already stands
    // behind the block and the next record is unaffected.
    if (sub.position() != static_cast<s64>(length) || sub.lastError().isError())
        log_scene.write(WARNING, "model: the application loader read %n of the %n bytes of a block",
                        sub.position(), static_cast<int>(length));
    return true;
}

// Reads one node and, by recursion, everything below it. A type id of 0 ends a list of children.
// For A with children B and C the stream holds A, B, 0, B's block, C, 0, C's block, 0; A's own
// block is read by the caller. Null therefore has two meanings, and only failed tells the end of a
// list from an error.
Fp::Space* tModel<Fp::Tc, 32>::loadSpace(InputStream& stream, ModelMeta& meta, Fp::Space* parent,
                                         tModelAppLoader<Fp::Tc>* loader, bool& failed, int depth)
{
    failed = false;
    u32 typeId = 0;
    if (!stream.read_u32(typeId)) {
        failed = true;
        malformed("the data ends before a node's type id");
        return nullptr;
    }
    // Tested before the depth limit, so the 0 that closes the deepest allowed node is still
    // accepted.
    if (typeId == 0)
        return nullptr;
    const Fp::SpaceInfo* info = Fp::Space::m_stypeInfo.findWithCreator(typeId);
    // The abstract classes keep their fatal creators: a file never reaches them.
    if (!info || typeId == Fp::Space::TypeId || depth > MaxDepth) {
        failed = true;
        log_scene.write(ERROR, "model: a node names type id %n, which no loadable node class has", typeId);
        return nullptr;
    }
    // The creator reads the class's own data and leaves the stream at the first child's type id.
    Fp::Space* node = info->creator().create(stream, meta);
    if (!node) {
        failed = true;
        log_scene.write(ERROR, "model: a node of class %n is malformed", info->name());
        return nullptr;
    }
    // The node is in the space table now; the model deletes it from there
    // if a later record fails.
    if (parent)
        parent->addChild(*node);
    for (;;) {
        // failed is cleared at the start of each call, so it must be tested right after this one,
        // before the next call can wipe it out.
        Fp::Space* child = loadSpace(stream, meta, node, loader, failed, depth + 1);
        if (failed)
            return nullptr;
        if (!child)
            break;
        if (!readAppBlock(stream, child, loader)) {
            failed = true;
            return nullptr;
        }
    }
    return node;
}

bool tModel<Fp::Tc, 32>::load(InputStream& stream, ModelMeta& meta, tModelAppLoader<Fp::Tc>* loader, LoadEvents*)
{
    // The old contents go first, so a load that fails from here on leaves an empty model and not
    // the previous one.
    destroy();
    // Failure frees every node read so far (they sit in the meta's space
    // table); materials already added stay in the repository, as loaded
    // ones do until the repository is cleared.
    const auto fail = [&](const char* what) {
        // Null means that the step that failed has already logged its reason.
        if (what)
            malformed(what);
        for (int i = 0; i < meta.spaces.count; ++i)
            if (meta.spaces[i]) {
                // Detach first so that deleting a parent leaves the rest alone.
                meta.spaces[i]->remove();
            }
        for (int i = 0; i < meta.spaces.count; ++i)
            delete meta.spaces[i];
        meta.spaces.resize(0);
        // The nodes were deleted through the meta, so spaces must be empty before destroy runs, or
        // it would delete them again. destroy then clears root and the other tables.
        spaces.resize(0);
        destroy();
        return false;
    };

    u32 words[5], flags = 0;
    // Read to move the stream forward. Of the header words, only flags decides anything below.
    for (u32& w : words)
        if (!stream.read_u32(w))
            return fail("the data ends inside the header");
    if (!stream.read_u32(flags))
        return fail("the data ends inside the header");
    // Bit 0 announces an extra word and two blocks, each with its length in front. They are
    // stepped over so that the bounds are read from the right place.
    if (flags & 1) {
        u32 ignored = 0;
        if (!stream.read_u32(ignored))
            return fail("the data ends inside the header");
        for (int b = 0; b < 2; ++b) {
            u32 length = 0;
            if (!stream.read_u32(length) || length > 0x7FFFFFFFu || !stream.mayHold_(length) || !stream.skip(length))
                return fail("a skipped header block is longer than the data left");
        }
    }
    float bounds[10];
    u32 ignored[2];
    if (!stream.read_u32(ignored[0]) || !stream.read_u32(ignored[1]))
        return fail("the data ends inside the header");
    for (float& f : bounds)
        if (!stream.read_float(f))
            return fail("the data ends inside the bounds");
    // The first four floats are the sphere's center and radius, the other six the two corner
    // points of the box.
    boundingSphere = {{bounds[0], bounds[1], bounds[2]}, bounds[3]};
    boundingBox = {{bounds[4], bounds[5], bounds[6]}, {bounds[7], bounds[8], bounds[9]}};

    // The meta gets its materials and then its components before any node is read, because node
    // creators are handed this same meta.
    if (!meta.load_(stream))
        return fail("the material table is malformed");
    if (!meta.load(stream))
        return fail("the component table is malformed");
    bool failed = false;
    root = loadSpace(stream, meta, nullptr, loader, failed, 0);
    if (failed)
        return fail(nullptr);
    // The root's block follows the whole tree. A file whose first type id is 0 has no root; its
    // block is skipped and the load goes on with no nodes.
    if (!readAppBlock(stream, root, loader))
        return fail(nullptr);

    // From here the model owns the nodes. The meta's lists are emptied before the nodes add
    // themselves to it, so that entries left from reading are not listed a second time.
    spaces = static_cast<DynamicArray<Fp::Space*>&&>(meta.spaces);
    meta.spaces.resize(0);
    meta.transformables.resize(0);
    for (int i = 0; i < spaces.count; ++i)
        spaces[i]->addTo(meta);
    for (int i = 0; i < meta.materials.count; ++i)
        if (meta.materials[i])
            meta.materials[i]->resolveReferences(meta);
    bool componentsFailed = false;
    // All components are resolved even after one has failed. If one did, none of them is added to
    // the meta and the load fails below.
    for (int i = 0; i < meta.components.count; ++i)
        if (meta.components[i]) {
            meta.components[i]->resolveReferences(meta);
            componentsFailed = componentsFailed || meta.components[i]->resolveFailed;
        }
    for (int i = 0; i < meta.components.count && !componentsFailed; ++i)
        if (meta.components[i])
            meta.components[i]->addTo(meta);
    // After the handover, the nodes must go back to the meta before fail can delete them. The
    // meta's list is emptied first so that each node stands in it once; a second entry would be
    // deleted twice.
    const auto failWithNodes = [&](const char* what) {
        meta.spaces.resize(0);
        for (int j = 0; j < spaces.count; ++j)
            meta.spaces.add(spaces[j]);
        spaces.resize(0);
        return fail(what);
    };
    if (componentsFailed)
        return failWithNodes("a component's references lie outside the model");
    // Nodes are resolved after the components, when these have been resolved and have added
    // themselves to the meta. The first node that fails ends the load.
    for (int i = 0; i < spaces.count; ++i) {
        spaces[i]->resolveReferences(meta);
        if (spaces[i]->readFailed)
            return failWithNodes("a node's references lie outside the model");
    }
    // Particle warm-up once the force fields and constraints are resolved.
    for (int i = 0; i < spaces.count; ++i)
        if (spaces[i]->typeInfo().isKindOf(Fp::EffectElement_ParticleEmitter::m_stypeInfo))
            static_cast<Fp::EffectElement_ParticleEmitter*>(spaces[i])->warmUp();
    // The model's own tables are filled last, when nothing can fail any more. They were emptied at
    // the start, so appending gives exactly this load's entries.
    transformables.addArray(meta.transformables);
    processables.addArray(meta.processables);
    renderableSurfaces.addArray(meta.renderableSurfaces);
    textures.addArray(meta.textures);
    animatables.addArray(meta.animatables);
    return true;
}

// Deletes the nodes and empties every table that could still point to them. The name goes too, so
// it has to be set again after a load or after being the target of copyTo. The bounds stay until
// they are overwritten.
void tModel<Fp::Tc, 32>::destroy()
{
    name = IString();
    // Detach every node first: each is then deleted alone, whatever the order.
    for (int i = 0; i < spaces.count; ++i)
        spaces[i]->remove();
    for (int i = 0; i < spaces.count; ++i)
        delete spaces[i];
    animatables.resize(0);
    spaces.resize(0);
    transformables.resize(0);
    processables.resize(0);
    renderableSurfaces.resize(0);
    textures.resize(0);
    root = nullptr;
}

// Returns the first match in table order, so of several nodes with one name the earliest wins.
Fp::Space* tModel<Fp::Tc, 32>::findSpaceByName(const PureString& query) const
{
    for (int i = 0; i < spaces.count; ++i)
        if (sameText(spaces[i]->name, query))
            return spaces[i];
    return nullptr;
}

// For callers that cannot go on without the node: a missing name stops the program, so the result
// is never null.
Fp::Space* tModel<Fp::Tc, 32>::getSpaceByName(const PureString& query) const
{
    Fp::Space* found = findSpaceByName(query);
    if (!found)
        fatal("Model::getSpaceByName: the model has no node of that name");
    return found;
}

// The model keeps no material table, so each call gathers one from all nodes and components.
// Callers that need a material often should keep the result.
Material* tModel<Fp::Tc, 32>::findMaterialByName(const PureString& query) const
{
    ModelMeta meta;
    getModelMeta(meta);
    for (int i = 0; i < meta.materials.count; ++i)
        if (meta.materials[i] && sameText(meta.materials[i]->name, query))
            return meta.materials[i].get();
    return nullptr;
}

Material* tModel<Fp::Tc, 32>::getMaterialByName(const PureString& query) const
{
    Material* found = findMaterialByName(query);
    if (!found)
        fatal("Model::getMaterialByName: the model has no material of that name");
    return found;
}

// Nodes go first because they can bring in components, as a skinned mesh does with its skeleton
// collection. The component count is read again on every turn, so components added during the loop
// are visited as well.
void tModel<Fp::Tc, 32>::getModelMeta(ModelMeta& meta) const
{
    meta.animatables.reserve(animatables.count);
    for (int i = 0; i < spaces.count; ++i)
        spaces[i]->addTo(meta);
    for (int i = 0; i < meta.components.count; ++i)
        if (meta.components[i])
            meta.components[i]->addTo(meta);
}

// Copies in stages: materials, skeletons, nodes, references between nodes, and last the tables.
// Each stage keeps the source's order, because the copies find their partners by index.
void tModel<Fp::Tc, 32>::copyTo(tModel& target, unsigned flags, bool cloneMaterials) const
{
    ModelMeta from;
    getModelMeta(from);
    ModelMeta to;
    for (int i = 0; i < from.materials.count; ++i) {
        Material* material = from.materials[i].get();
        if (cloneMaterials) {
            material = material->clone();
            // Only clones are new to the repository; a shared material goes into the list as it
            // is, at the same index as in the source.
            materialRepository.add(*material, false);
        }
        to.materials.add(SharedPointer<Material>(material));
    }
    // The copy's joints, skeletal meshes and skin modifiers find their
    // skeletons by position in this collection of clones.
    if (auto* skeletons = static_cast<Fp::ModelComponentCollection_Skeleton*>(
            from.findModelComponentByTypeId(Fp::ModelComponentCollection_Skeleton::TypeId))) {
        auto* clones = static_cast<Fp::ModelComponentCollection_Skeleton*>(
            to.addModelComponent(Fp::ModelComponentCollection_Skeleton::TypeId));
        for (Fp::Skeleton* s : skeletons->items) {
            Fp::Skeleton* clone = s->clone();
            // items holds plain pointers, so made keeps the share that holds the clone.
            clones->made.add(Qe::SharedPointer<Fp::Skeleton>(clone));
            clones->items.add(clone);
        }
    }
    // The source's materials and skeletons have been gathered by now. This also clears the
    // target's name, which is not copied.
    target.destroy();
    for (int i = 0; i < spaces.count; ++i) {
        Fp::Space* copy = spaces[i]->clone(flags, from, to);
        target.spaces.add(copy);
        if (copy->typeInfo().isKindOf(Fp::Transformable::m_stypeInfo))
            target.transformables.add(static_cast<Fp::Transformable*>(copy));
        // A parent stands before its children in spaces, so its copy already exists. For root,
        // arm, hand, the hand at index 2 finds its parent at index 1 and is attached to
        // target.spaces[1]. The search makes copying quadratic in the number of nodes.
        for (int j = 0; j < i; ++j)
            if (spaces[i]->parent == spaces[j])
                target.spaces[j]->addChild(*copy);
    }
    // Nodes that refer to other nodes of their model find the copies at the
    // sources' indices.
    for (int i = 0; i < target.spaces.count; ++i)
        to.spaces.add(target.spaces[i]);
    // Runs after all nodes are cloned, since a node may refer to one that comes later in the
    // table.
    for (int i = 0; i < target.spaces.count; ++i)
        target.spaces[i]->resolveCopyReferences(from, to);
    to.spaces.resize(0);
    target.root = target.spaces.count ? target.spaces[0] : nullptr;
    target.boundingSphere = boundingSphere;
    target.boundingBox = boundingBox;
    ModelMeta third;
    third.reserveFor(from);
    target.getModelMeta(third);
    // Gathered from the finished copy, so these tables name the copy's own objects. The
    // transformables are missing here because the clone loop has already listed them.
    target.animatables.addArray(third.animatables);
    target.processables.addArray(third.processables);
    target.renderableSurfaces.addArray(third.renderableSurfaces);
    target.textures.addArray(third.textures);
    // Shared materials are left alone: they still serve the source model, and redirecting them to
    // the copy would change it.
    if (cloneMaterials)
        for (int i = 0; i < third.materials.count; ++i)
            third.materials[i]->changeReferences(from, third);
}

// Starts the instance afresh with the clip's timing. To bind a further clip to the same instance,
// addToAnimationInstance adds channels and leaves length, rate and loop mode alone.
void tModel<Fp::Tc, 32>::createAnimationInstance(const Fp::Animation& animation, Fp::AnimationInstance& instance) const
{
    instance.removeAll();
    instance.length = animation.length;
    instance.framesPerSecond = animation.framesPerSecond;
    instance.loopMode = animation.loopMode;
    addToAnimationInstance(animation, instance);
}

void tModel<Fp::Tc, 32>::addToAnimationInstance(const Fp::Animation& animation, Fp::AnimationInstance& instance) const
{
    instance.nodes.reserve(instance.nodes.count + animation.nodes.count);
    for (const Fp::Animation::Node& record : animation.nodes) {
        if (!record.channel)
            continue;
        // A key from 0 to 0xFFFFF is an index into animatables. Any other value is a category to
        // be matched together with the name; negative keys land there too and turn into large
        // unsigned numbers.
        if (record.key >= 0 && record.key < 0x100000) {
            // A clip made for a model with more animatables loses only the channels that do not
            // fit; the others are still bound.
            if (record.key >= animatables.count) {
                log_scene.write(WARNING, "model: a clip channel names animatable %n of %n; not bound", record.key,
                                animatables.count);
                continue;
            }
            instance.add(*animatables[record.key], record.valueIndex, *record.channel);
            continue;
        }
        const u32 category = static_cast<u32>(record.key);
        // Skeletons and morph modifiers answer this category but have no
        // name: no key reaches them by category.
        if (category == AnimatableCategory_Skeleton)
            continue;
        // The loop does not stop at a match, so one channel drives every animatable with this
        // category and name.
        for (Animatable* a : animatables) {
            if (a->animatableCategory() != category || a->animatableName() != record.name)
                continue;
            // A new copy for each match, so that a change made to it by animatableForward does not
            // carry over to the next one.
            int valueIndex = record.valueIndex;
            Animatable* target = a->animatableForward(valueIndex);
            if (target)
                instance.add(*target, valueIndex, *record.channel);
        }
        // Joints are not in the animatable table.
        for (Fp::Space* node : spaces) {
            // Compares the exact type id, so unlike the isKindOf tests elsewhere it does not
            // accept derived classes.
            if (node->typeInfo().id() != 0x1030 || node->animatableCategory() != category ||
                node->animatableName() != record.name)
                continue;
            int valueIndex = record.valueIndex;
            Animatable* target = node->animatableForward(valueIndex);
            if (target)
                instance.add(*target, valueIndex, *record.channel);
        }
    }
}

// ---- Fp::Model ------------------------------------------------------------------------

namespace Fp {

namespace {
// Nodes without a renderable are passed over, so f gets only surfaces that exist. A renderable
// shared by two nodes has its surfaces visited twice.
template <class F>
void eachSurface(const DynamicArray<Space*>& spaces, F f)
{
    for (Space* node : spaces) {
        Renderable* r = node->renderable.get();
        if (!r)
            continue;
        for (int i = 0; i < r->nSurfaces(); ++i)
            f(*r->surface(i));
    }
}
} // namespace

// Both repositories update their managers before any surface or texture is uploaded. freeAfter is
// passed on unchanged to each of them.
void Model::upload(GraphicsContext& context, bool freeAfter)
{
    bitmapRepository.updateBitmapManagers();
    materialRepository.updateMaterialManagers();
    eachSurface(spaces, [&](RenderableSurface& s) { s.upload(context, freeAfter); });
    uploadTextures(context, freeAfter);
}

// textures holds repository indices, not pointers, so each is looked up at the time of use, and an
// index that no longer gives a texture is skipped.
void Model::uploadTextures(GraphicsContext& context, bool freeAfter)
{
    for (int index : textures)
        if (Texture* t = bitmapRepository.texture(index))
            t->upload(context, freeAfter);
}

// Takes back the surfaces and textures of this model only; the bitmap and material managers that
// upload updates are not touched.
void Model::removeFrom(GraphicsContext& context)
{
    eachSurface(spaces, [&](RenderableSurface& s) { s.removeFrom(context); });
    removeTexturesFrom(context);
}

void Model::removeTexturesFrom(GraphicsContext& context)
{
    for (int index : textures)
        if (Texture* t = bitmapRepository.texture(index))
            t->removeFrom(context);
}

// Hands over the same surfaces and textures that upload walks through, but needs no graphics
// context, since nothing is uploaded here.
void Model::addTo(UploadRepository& repository)
{
    eachSurface(spaces, [&](RenderableSurface& s) { repository.add(s); });
    for (int index : textures)
        if (Texture* t = bitmapRepository.texture(index))
            repository.add(*t);
}

} // namespace Fp
} // namespace Qe
