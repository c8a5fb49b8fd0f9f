#pragma once
// A material stored as the text of a DirectX effect with its technique list
// and parameter values. Its pass directives (comments marked "//QEPASS: ")
// become per-pass render settings. On this platform it is data only: it
// loads, resolves its textures and spaces, joins the model's tables,
// clones, compares and animates; it is not drawn (effect materials are the
// drawable kind): its upload only warns and `begin` gives no passes, so a
// model that puts it on a surface loads and that surface draws nothing.
//
// Records and texts arrive in downloaded models: counts, types, directives
// and indices are checked; a bad record logs and fails (the creator
// returns null).
#include "qe/Animatable.h"
#include "qe/Array.h"
#include "qe/Material.h"
#include "qe/Texture.h"
#include "qe/SharedPointer.h"

namespace Qe {

class Texture;
namespace Fp {
class Space;
}

class MaxDxEffectMaterial : public TypeInfoableDerived<MaxDxEffectMaterial, MaterialDerivedInfo, Material>,
                            public Animatable {
public:
    static constexpr u32 TypeId = 0x5010;

    struct TechniqueNode {
        DynamicArray<u8> name;
        u32 value = 0;
        u8 bytes[16] = {};
        DynamicArray<u16> extra;  // empty after loading
    };

    struct Parameter {
        DynamicArray<u8> name;
        s32 type = 0;
        float values[16] = {};    // types 1, 2, 5, 13, 14
        u32 word = 0;             // type 0
        bool flag = false;        // type 7
        s32 index = -1;           // type 8: bitmap-repository index; 9 to 11: space index
        SharedPointer<Texture> texture;  // type 8, once resolved
        bool resolved = false;
        Fp::Space* space = nullptr;      // types 9 to 11, once resolved

        // Types 3, 4, 6 and those above 14 hold nothing and compare equal.
        bool operator==(const Parameter& other) const;
    };

    enum Blend : s32 { Blend_None = 0, Blend_Blend = 1, Blend_Add = 2 };

    struct Pass {
        s32 blend = Blend_None;
        s32 depthTest = 1;
        s32 colorParameter = -1;
        s32 colorAlphaParameter = -1;
        u8 bytes[4] = {255, 255, 255, 255};
        s32 textureParameter = -1;
    };

    MaxDxEffectMaterial() = default;
    MaxDxEffectMaterial(InputStream& stream, ModelMeta& meta);

    // The payload after the base record, then the pass directives.
    bool load_(InputStream& stream, ModelMeta& meta);
    // Replaces the passes by those of the text's directives; false on a
    // malformed directive (logged), the passes then empty.
    bool parsePassDirectives();
    void copyTo_(MaxDxEffectMaterial& target) const;

    // Not drawn on this platform: upload warns, nothing else is done, begin
    // answers 0 passes; beginPass and setPass are programming errors then.
    void upload(GraphicsContext& context, bool freeAfter) override;
    void removeFrom(GraphicsContext& context) override;
    u32 sceneRenderPriority() const override;
    int nPasses(GraphicsContext& context) const override;
    int begin(GraphicsContext& context, int renderFlags) const override;
    PassParameters_* beginPass(GraphicsContext& context, int pass) const override;
    void setPass(Graphics& graphics, PassParameters_* pass, float const* values, unsigned int flags) const override;

    void endPass(GraphicsContext&, int) const override {}
    void end(GraphicsContext&, int) const override {}
    Material* clone() const override;
    void addTo(ModelMeta& meta) override;
    // Spaces of types 9 to 11; an index outside the model's table sets
    // `readFailed` (logged).
    void resolveReferences(ModelMeta& meta) override;
    void resolveBitmapReferences() override;
    bool equals_(Material const& other) const override;

    u32 animatableCategory() const override { return AnimatableCategory_EffectMaterial; }
    IString animatableName() const override { return name; }
    using Animatable::animatableSet;
    // Out-of-range indices are ignored.
    void animatableSet(int index, float value) override;
    void animatableSet(int index, Point3_float const& value) override;
    using Animatable::addTo;

    DynamicArray<u8> text;
    DynamicArray<TechniqueNode> techniques;
    u32 value = 0;
    DynamicArray<Parameter> parameters;
    DynamicArray<Pass> passes;

private:
    int findParameter_(const u8* name, int length) const;
};

template <>
const MaterialDerivedInfo TypeInfoableDerived<MaxDxEffectMaterial, MaterialDerivedInfo, Material>::m_stypeInfo;

// The creator the registry calls for this class's type id.
using MaxDxEffectMaterial_creator = LoadedMaterial_creator<MaxDxEffectMaterial>;

} // namespace Qe
