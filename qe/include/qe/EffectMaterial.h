#pragma once
// The material kind of the engine's models: techniques made of passes, each
// pass a GLSL ES program with render states, plus named parameters.
//
// For now this holds what the effect language produces: the compiled
// records (samplers, techniques, passes) that EffectMaterialCompiler fills,
// the filter that cuts one shader out of a material's shader code, and what
// the material repository groups prototypes by (prototype hash, shader code,
// `prototypeEquals`). The rest of the material (parameters, loading, upload
// and drawing) is still to come and will grow around these, in this class;
// until then it stays abstract.
#include "qe/Array.h"
#include "qe/IString.h"
#include "qe/Material.h"
#include "qe/String.h"
#include "qe/Types.h"

namespace Qe {

class EffectMaterial : public Material {
public:
    // Whether the two can share compiled programs: the same shader code.
    // The repository asks only when the prototype hashes are equal.
    bool prototypeEquals(EffectMaterial const& other) const { return shaderCode == other.shaderCode; }

    // Computed from the shader code and parameters before the repository
    // assigns the prototype index; its low 9 bits pick the chain.
    u32 prototypeHash = 0;
    // The GLSL ES text of all the material's shaders.
    String shaderCode;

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

    // The compiled part of a pass; the program and file-state fields join
    // when the material is loaded from model files.
    struct Pass {
        IString name;
        IString vertexFunction;    // entry name of the vertex section; null for NULL
        IString vertexProfile;
        IString fragmentFunction;
        IString fragmentProfile;
        DynamicArray<StatePair> compiledStates;  // in source order; later ids override earlier
    };

    struct Technique {
        IString name;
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
};

} // namespace Qe
