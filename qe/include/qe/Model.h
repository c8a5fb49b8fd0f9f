#pragma once
// A model file (.qem, version 32): a tree of scene nodes with the flat
// tables of the model's transformables, processables, drawable surfaces,
// textures and animatables. The file frame is: header, material table,
// component table, the node tree, and an application block after the root
// and after every child node, which the application reads through its
// ModelAppLoader.
//
// Model files arrive in downloaded packages: every count is checked against
// the bytes left before anything is allocated, a malformed file makes the
// load free everything and return false with a logged reason, and nothing
// in the reader stops the program.
#include "qe/Animation.h"
#include "qe/BoundingVolume.h"
#include "qe/Loadable.h"
#include "qe/ModelMeta.h"
#include "qe/Space.h"

namespace Qe {

class GraphicsContext;
class UploadRepository;

template <class Tc>
class tModelAppLoader;

// Implemented by the application: reads the application block of one node.
template <>
class tModelAppLoader<Fp::Tc> {
public:
    virtual ~tModelAppLoader() = default;
    // The stream holds exactly the block's `length` bytes; whatever the
    // loader reads, the model then stands at the block's end.
    virtual void load(Fp::Space& node, int length, InputStream& stream) = 0;
};

template <class Tc, int Version>
class tModel;

template <>
class tModel<Fp::Tc, 32> : public Loadable {
public:
    static constexpr u32 Version = 32;

    tModel() = default;
    ~tModel() override;
    tModel(const tModel&) = delete;
    tModel& operator=(const tModel&) = delete;

    // Checks the magic and version, then loads without an app loader.
    bool loadableLoad(const PureString& path, InputStream& stream, LoadEvents* events) override;
    using Loadable::loadableLoad;
    void loadableDestroy() override { destroy(); }
    // The same checks, then `load` with the application's block reader.
    bool loadWithHeader(const PureString& path, InputStream& stream, tModelAppLoader<Fp::Tc>* loader,
                        LoadEvents* events);
    // The directory of `path` (up to its last "/", "|" or "\") goes into the
    // reference tables for file names in records.
    bool load(const PureString& path, InputStream& stream, tModelAppLoader<Fp::Tc>* loader, LoadEvents* events);
    // The prefix of `path` up to and including its last "/", "|" or "\";
    // empty for a bare name.
    static PureString directoryOf(const PureString& path);
    // Everything after the version. False on malformed data, with the model
    // back to empty.
    bool load(InputStream& stream, ModelMeta& meta, tModelAppLoader<Fp::Tc>* loader, LoadEvents* events);
    // Deletes the nodes and empties the tables; the bounds stay.
    void destroy();

    // First in file order; null (find) or fatal (get) when absent.
    Fp::Space* findSpaceByName(const PureString& name) const;
    Fp::Space* getSpaceByName(const PureString& name) const;
    Material* findMaterialByName(const PureString& name) const;
    Material* getMaterialByName(const PureString& name) const;

    // Fills reference tables from the model's nodes.
    void getModelMeta(ModelMeta& meta) const;
    // A copy into an empty model: the flags go to every node's clone (bit 0
    // shares names, bit 1 clones meshes); `cloneMaterials` gives the copy
    // its own materials, registered in the material repository.
    void copyTo(tModel& target, unsigned flags, bool cloneMaterials) const;

    // Bind a clip file's channels to this model's objects. A key beyond the
    // animatable table binds nothing (logged).
    void createAnimationInstance(const Fp::Animation& animation, Fp::AnimationInstance& instance) const;
    void addToAnimationInstance(const Fp::Animation& animation, Fp::AnimationInstance& instance) const;

    BoundingSphere_float boundingSphere{{0, 0, 0}, -1.0f};
    Aabb_float boundingBox{{0, 0, 0}, {-1, 0, 0}};
    DynamicArray<Animatable*> animatables;
    DynamicArray<Fp::Space*> spaces;
    Fp::Space* root = nullptr;
    DynamicArray<Fp::Transformable*> transformables;
    DynamicArray<Fp::Processable*> processables;
    DynamicArray<Fp::RenderableSurface*> renderableSurfaces;
    DynamicArray<int> textures;

private:
    // One node record with its children; null for the end marker 0 (with
    // `failed` false) or on malformed data (`failed` true).
    Fp::Space* loadSpace(InputStream& stream, ModelMeta& meta, Fp::Space* parent,
                         tModelAppLoader<Fp::Tc>* loader, bool& failed, int depth);
    bool readAppBlock(InputStream& stream, Fp::Space* node, tModelAppLoader<Fp::Tc>* loader);
};

namespace Fp {

using ModelAppLoader = tModelAppLoader<Tc>;

class Model : public tModel<Tc, 32> {
public:
    // Uploads every drawable surface and the model's textures to the context.
    void upload(GraphicsContext& context, bool freeAfter);
    void uploadTextures(GraphicsContext& context, bool freeAfter);
    // Removes the surfaces' buffers and the textures from the context.
    void removeFrom(GraphicsContext& context);
    void removeTexturesFrom(GraphicsContext& context);
    // Queues the surfaces and textures for the stage switcher's uploads.
    void addTo(UploadRepository& repository);
};

} // namespace Fp
} // namespace Qe
