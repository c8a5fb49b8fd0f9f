#pragma once
// The material kind of the engine's models: techniques made of passes, each
// pass a GLSL ES program with render states, plus named parameters
// (numbers, vectors, textures, scene spaces and lights) feeding the
// programs' uniforms.
//
// A material is read from a model file, takes its programs, state blocks
// and effect source from the model's components when the model's
// references are resolved, and compiles the effect source (shared per
// process). Identical program bytes are held once in a global pool;
// materials of equal structure share a prototype index so the scene
// renderer can batch them. Per graphics context, `upload` builds the GLSL
// programs and location tables; `begin`, `beginPass`, `setPass`, `endPass`
// and `end` draw a run of renderables.
//
// Material records arrive in downloaded models: every count and index is
// checked, a bad record is logged and fails the load (`readFailed`).
#include "qe/Animatable.h"
#include "qe/Array.h"
#include "qe/IString.h"
#include "qe/Material.h"
#include "qe/Texture.h"
#include "qe/Thread.h"
#include "qe/ShaderParameter.h"
#include "qe/String.h"
#include "qe/Types.h"

namespace Qe {

class Texture;
namespace Fp {
class Space;
}

// What `setPass` receives: the locations the renderables' draw code reads.
struct PassParameters_ {
    enum Attribute : int {
        Attribute_Pos,
        Attribute_Normal,
        Attribute_Color,  // `color`, or `vcolor` when the program has no `color`
        Attribute_Tex0,   // to tex7
        Attribute_JointWeights = Attribute_Tex0 + 8,
        Attribute_JointIndices,
        AttributeCount
    };
    enum Uniform : int {
        Uniform_World,
        Uniform_WorldInverseTranspose,
        Uniform_WorldView,
        Uniform_WorldViewInverse,
        Uniform_WorldViewProjection,
        Uniform_WorldCameraPosition,
        Uniform_ViewInverse,
        Uniform_ViewProjection,
        Uniform_WorldViewThirdRow,
        Uniform_JointMatrices,
        UniformCount
    };
    s16 attributes[AttributeCount];
    s16 uniforms[UniformCount];
};

// One pass on one context.
struct PassParameters : PassParameters_ {
    static constexpr int MaxParameters = 128;
    static constexpr u8 Unchanged = 0xFF;

    u32 vertexShader;
    u32 fragmentShader;
    u32 program;
    u8 culling;     // 0 off, 1 back faces, 2 front faces
    u8 blending;    // 0 off, 1 on, Unchanged
    u8 depthTest;
    u8 depthWrite;
    s32 blendFunction;  // source << 16 | destination; -1 unchanged
    s16 parameterLocations[MaxParameters];
};

class EffectMaterial : public TypeInfoableDerived<EffectMaterial, MaterialDerivedInfo, Material>, public Animatable {
public:
    static constexpr u32 TypeId = 0x5048;
    static constexpr int MaxParameters = 128;
    static constexpr int MaxKind = 14;

    EffectMaterial() = default;
    // Reads the base record, then the effect material's (`load_`); a bad
    // record leaves `readFailed` set.
    EffectMaterial(InputStream& stream, ModelMeta& meta);
    ~EffectMaterial() override;

    // One render-state or sampler-state assignment.
    struct StatePair {
        s32 id;
        s32 value;

        bool operator==(const StatePair& other) const { return id == other.id && value == other.value; }
    };

    // Pass render-state ids.
    enum PassState : s32 {
        PassState_CullFace = 1,        // 0 off, 1 back faces, 2 front faces
        PassState_DepthTest = 2,       // 0 off, 1 on
        PassState_DepthWrite = 3,      // 0 off, 1 on
        PassState_Blend = 4,           // 0 off, 1 on
        PassState_AlphaTest = 5,       // 0 off, 1 on
        PassState_BlendFunc = 6,       // source factor << 16 | destination factor (GL constants)
        PassState_DepthFunc = 7,       // comparison index 0..7 (GL constant - 0x200)
        PassState_AlphaFunc = 8,       // float reference bits, low 3 bits the comparison index
    };

    // Sampler-state ids.
    enum SamplerState : s32 {
        SamplerState_AddressU = 1,
        SamplerState_AddressV = 2,
        SamplerState_AddressW = 3,
        SamplerState_MagFilter = 4,
        SamplerState_MinFilter = 5,
        SamplerState_MipFilter = 6,
        SamplerState_MipMapLodBias = 7,  // float bits
        SamplerState_MaxMipLevel = 8,
        SamplerState_MaxAnisotropy = 9,
    };

    struct Sampler {
        IString name;
        DynamicArray<StatePair> states;  // in source order
    };

    // A pass: program bytes (views of pool nodes) and file states from the
    // model's components, the rest from the compiled effect source.
    struct Pass {
        Pass() = default;
        Pass(const Pass& other) = default;
        Pass& operator=(const Pass& other) = default;

        IString name;
        StaticArrayBase<u8> vertexProgram;       // pooled; one pool use per pass
        DynamicArray<ShaderParameter> vertexParameters;
        StaticArrayBase<u8> fragmentProgram;
        DynamicArray<ShaderParameter> fragmentParameters;
        DynamicArray<StatePair> fileStates;
        // While loading: indices of the programs and the state block.
        s32 vertexProgramIndex = -1;
        s32 fragmentProgramIndex = -1;
        s32 stateBlockIndex = -1;
        IString vertexFunction;    // entry name of the vertex section; null for NULL
        IString vertexProfile;
        IString fragmentFunction;
        IString fragmentProfile;
        DynamicArray<StatePair> compiledStates;  // in source order; later ids override earlier
    };

    enum TechniqueFlag : u32 {
        Technique_RestorePass = 1,     // the last pass only restores render state
        Technique_PriorityBit = 2,
    };

    struct Technique {
        IString name;                // null: no passes
        u32 flags = 0;
        u8 techniqueTable[16] = {};  // technique to draw per selector; entry 0 is this one
        DynamicArray<Pass> passes;
    };

    // Writes into `out` (replacing it) the GLSL text of the shader whose
    // section is `functionName`: the shared lines (unless `sectionOnly`, then
    // only for an empty name) and that section's lines pass, every other line
    // is output empty so line numbers stay, "#line" lines are removed and the
    // effect code's constructor spellings are rewritten to GLSL ES ones.
    // Every output line ends in a line feed. Lines of any length are handled.
    static void getFilteredShaderCode(ConstString code, ConstString functionName, bool sectionOnly, String& out);

    enum Kind : s32 {
        Kind_Word = 0,
        Kind_Float = 1,
        Kind_Float4 = 2,
        Kind_Matrix3x4 = 3,
        Kind_Matrix3x4b = 4,
        Kind_Matrix4x4 = 5,
        Kind_Matrix4x4b = 6,
        Kind_Flag = 7,
        Kind_Texture = 8,
        Kind_SpaceAxis = 9,
        Kind_Light = 10,
        Kind_SpacePosition = 11,
        Kind_LightScaled = 12,
        Kind_Float2 = 13,
        Kind_Float3 = 14,
    };

    struct Parameter {
        IString name;
        s32 kind = 0;
        // By kind; floats are stored as their bits. Kind 8: word 0 the
        // bitmap-repository index, word 2 bit 0 resolved. Kinds 9 to 12:
        // word 0 the space index while loading, copied space values from
        // word 2 on; kind 12: word 2 the referenced parameter.
        u32 value[16] = {};
        float weight = 1.0f;
        // Bit i: parameter i is this one or a kind-12 parameter referring
        // to it (128 bits, one per possible parameter).
        u64 dependents[2] = {0, 0};
        SharedPointer<Texture> texture;  // kind 8, once resolved
        Fp::Space* space = nullptr;      // kinds 9 to 12, once resolved

        float floatValue(int i) const;
        void setFloatValue(int i, float v);
        bool dependsOn(int i) const { return (dependents[i >> 6] >> (i & 63)) & 1; }
    };

    // ---- Material ----------------------------------------------------------------
    void upload(GraphicsContext& context, bool) override;
    void removeFrom(GraphicsContext& context) override;
    // Every upload on the context undone at once (the repository frees a
    // material still uploaded): its programs and per-context data go.
    void releaseFrom(GraphicsContext& context);
    void freeFromMainMemory() override {}
    Material* clone() const override;
    u32 sceneRenderPriority() const override;
    u32 sortHint(GraphicsContext& context, unsigned int renderFlags) const override;
    // Not supported: a programming error.
    int nPasses(GraphicsContext& context) const override;
    int begin(GraphicsContext& context, int renderFlags) const override;
    PassParameters_* beginPass(GraphicsContext& context, int renderFlags) const override;
    void setPass(Graphics& graphics, PassParameters_* pass, float const* matrices, unsigned int flags) const override;
    void endPass(GraphicsContext&, int) const override {}
    void end(GraphicsContext& context, int renderFlags) const override;
    void addTo(ModelMeta& meta) override;
    // Takes programs, state blocks and the effect source from the model's
    // components and the spaces of kinds 9 to 12. A bad index, a missing
    // component or a compiled effect larger than the material is logged and
    // sets `readFailed` (the model load fails).
    void resolveReferences(ModelMeta& meta) override;
    void resolveBitmapReferences() override;
    void changeReferences(ModelMeta const& from, ModelMeta const& to) override;
    u32 calculateInstanceHash() override;
    // Not supported: a programming error.
    bool equals_(Material const& other) const override;

    // ---- Animatable --------------------------------------------------------------
    u32 animatableCategory() const override { return AnimatableCategory_EffectMaterial; }
    IString animatableName() const override { return name; }
    using Animatable::animatableSet;
    void animatableSet(int index, bool value) override;
    // A negative index sets the render priority (rounded), without a change mark.
    void animatableSet(int index, float value) override;
    void animatableSet(int index, Point3_float const& value) override;
    using Animatable::addTo;

    // ---- records and sharing -----------------------------------------------------
    // The record after the base; false on bad data (logged).
    bool load_(InputStream& stream, ModelMeta& meta);
    bool resolveReferences_(ModelMeta& meta);
    void copyTo_(EffectMaterial& target) const;
    bool instanceEquals_hashSame(EffectMaterial const& other) const;
    u32 calculatePrototypeHash() const;
    bool prototypeEquals(EffectMaterial const& other) const;

    int findParameterIndexByName(PureString parameterName) const;
    // A missing name is a programming error.
    int getParameterIndexByName(PureString parameterName) const;
    void setParameterValue(int index, Texture* texture);
    int setParameterValue(PureString parameterName, float value);

    // The pool: identical program bytes are held once. An empty array gives
    // an empty view; giving back bytes the pool does not hold is a
    // programming error.
    struct PoolNode {
        s32 useCount = 0;
        u8* bytes = nullptr;
        s32 length = 0;
    };
    static StaticArrayBase<u8> addToPool(StaticArrayBase<u8> bytes);
    static void removeFromPool(StaticArrayBase<u8> bytes);
    static DynamicArray<PoolNode> m_pool;
    static Mutex m_poolMutex;  // recursive

    // One technique on one context: null passes for an unnamed technique.
    struct ContextTechnique {
        DynamicArray<PassParameters> passes;
        bool named = false;
    };
    struct ContextData {
        DynamicArray<ContextTechnique> techniques;
        bool drawable = true;  // false: a program uses what cannot be fed
    };
    // Applies a pass's render state through the context's cache.
    static void setPassState(GraphicsContext& context, const PassParameters& pass);

    u32 formatByte = 0;
    DynamicArray<Sampler> samplers;
    DynamicArray<Technique> techniques;
    s32 defaultTechnique = 0;
    s32 visibilityParameter = -1;
    DynamicArray<Parameter> parameters;
    IString effectSource;
    IString shaderCode;
    s32 effectSourceBlock = -1;
    DynamicArray<Sampler> compiledSamplers;
    // Its low 9 bits pick the repository's prototype chain.
    u32 prototypeHash = 0;

private:
    ContextData* contextData_(GraphicsContext& context) const;
    const Technique* chosenTechnique_(int renderFlags) const;
    void refreshSpaceValues_(Parameter& parameter) const;
    void releasePrograms_();
};

// The class's descriptor: id 0x5048, "EffectMaterial" (defined in EffectMaterial.cpp).
template <>
const MaterialDerivedInfo TypeInfoableDerived<EffectMaterial, MaterialDerivedInfo, Material>::m_stypeInfo;

// The creator the registry calls for type 0x5048.
using EffectMaterial_creator = LoadedMaterial_creator<EffectMaterial>;

} // namespace Qe
