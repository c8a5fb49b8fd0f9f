#pragma once
// Materials: how a surface is drawn. Every material read from a model or
// made by a clone gets a slot in the global material repository; the slot
// also indexes the material's per-context data in each context's material
// manager. Concrete materials (effect, shader, DirectX-effect) supply the
// drawing; this base holds what they share: the name models find them by,
// the render priority the scene renderer sorts by, and the hashes that let
// the renderer draw equal materials in one run.
#include "qe/Array.h"
#include "qe/Bitmap.h"
#include "qe/IString.h"
#include "qe/Log.h"
#include "qe/SharedPointer.h"
#include "qe/TypeInfo.h"
#include "qe/Types.h"

namespace Qe {

class Graphics;
class GraphicsContext;
class InputStream;
class Material;
class ModelMeta;
struct PassParameters_;

// Refused material payloads.
extern Log log_material;

// The creator of the material family. Only concrete classes are read from
// files: the base's `create` is a programming error. A concrete creator
// returns null when the payload is bad (the constructor sets `readFailed`).
class Material_creator {
public:
    virtual ~Material_creator() = default;
    virtual Material* create(InputStream& stream, ModelMeta& meta) const;
};

using MaterialInfo = TypeInfo_WithCreatorRoot<Material_creator>;
// The records of the concrete material classes.
using MaterialDerivedInfo = TypeInfo_WithCreatorDerived<Material_creator, MaterialInfo>;

class Material : public GraphicsResource, public TypeInfoableRoot<Material, MaterialInfo>, public VSharedObject {
public:
    static constexpr u32 TypeId = 0x5000;

    // An empty material for cloning; `copyTo_` sets the rest.
    Material();
    // Reads the base payload: u32 name length (0xFFFFFFFF: no name) and the
    // name, u32 render priority, the flag byte. A payload that the stream
    // cannot hold is logged and leaves `readFailed` set; the caller drops
    // the material (the model load fails), nothing is read past the data.
    Material(InputStream& stream, ModelMeta& meta);
    ~Material() override;

    // ---- the interface of every material, in the order renderers meet it ----
    // upload, removeFrom and freeFromMainMemory come from GraphicsResource.
    virtual Material* clone() const = 0;
    virtual u32 sceneRenderPriority() const = 0;
    // The second argument is the render flags; 0 unless the material has a
    // program to sort by.
    virtual u32 sortHint(GraphicsContext& context, unsigned int renderFlags) const;
    virtual int nPasses(GraphicsContext& context) const = 0;
    // Sets the material's global state; the number of passes to draw.
    virtual int begin(GraphicsContext& context, int renderFlags) const = 0;
    // The pass's parameters; null when the material has none a scene can
    // draw with (its surfaces then draw nothing in that pass).
    virtual PassParameters_* beginPass(GraphicsContext& context, int pass) const = 0;
    virtual void setPass(Graphics& graphics, PassParameters_* pass, float const* values, unsigned int flags) const = 0;
    virtual void endPass(GraphicsContext& context, int pass) const = 0;
    virtual void end(GraphicsContext& context, int renderFlags) const = 0;
    // Lists the material in the model's material table (one reference).
    virtual void addTo(ModelMeta& meta);
    virtual void resolveReferences(ModelMeta& meta);
    // Materials with textures turn their bitmap-repository indices into
    // textures here.
    virtual void resolveBitmapReferences();
    virtual void changeReferences(ModelMeta const& from, ModelMeta const& to);
    virtual u32 calculateInstanceHash();
    // Same class assumed; compares contents.
    virtual bool equals_(Material const& other) const = 0;

    // A material keeps no texels of its own.
    int sizeInMainMemory() const override { return 0; }

    // Copies prototype index, name, priority and flag byte into `other` and
    // marks its instance hash stale; its slot, count and hash stay its own.
    void copyTo_(Material& other) const;
    // Equal render priority and flag byte; the name does not count.
    bool equals__(Material const& other) const;

    s32 slot = -1;             // in the material repository, -1 when not there
    s32 prototypeIndex = -1;   // effect materials sharing programs share it
    IString name;              // null when the file gives none
    s32 renderPriority = 0;
    u32 instanceHash = 0;
    u8 flags = 0;              // from the file; only compared
    u8 hashDirty = 0;          // the instance hash is out of date
    bool readFailed = false;   // the loading constructor met a bad payload
};

// The creator of a concrete material class M read by M(stream, meta): the
// material, or null (deleted) when its constructor left `readFailed` set.
template <class M>
class LoadedMaterial_creator : public Material_creator {
public:
    Material* create(InputStream& stream, ModelMeta& meta) const override
    {
        auto* material = new M(stream, meta);
        if (material->readFailed) {
            delete material;
            return nullptr;
        }
        return material;
    }
};

// The family's descriptor: id 0x5000, "Material" (defined in Material.cpp).
template <>
const MaterialInfo TypeInfoableRoot<Material, MaterialInfo>::m_stypeInfo;

// Shared materials of a model (the payload of its material-library node).
class MaterialLib {
public:
    // u32 count, then that many u32 indices into the model's material
    // table. A count the data cannot hold, an index outside the table or an
    // empty entry fails (logged): the list is left empty and false returned.
    bool load(InputStream& stream, ModelMeta& meta);
    void addTo(ModelMeta& meta);

    DynamicArray<SharedPointer<Material>> materials;
};

} // namespace Qe
