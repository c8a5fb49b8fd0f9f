#pragma once
// The effect-file compiler: turns an effect source (the GLSL ES code of all
// of a material's shaders plus its technique, pass and sampler
// declarations) into the material's shader code, samplers and techniques.
//
// A source is compiled once per process: the results are kept in a cache
// keyed by a hash of the whole source and shared by every material with
// the same source. The cached compile is a must-succeed operation (the
// loading road has no fallback material): a source that does not compile
// logs every diagnostic to `log_effect` and then stops the program through
// Qe::fatal. `compile` is the same work without the cache and the stop.
//
// The language, read from the preprocessed text word by word (a word is a
// run of bytes that are not blanks, so "a;" is one word):
//
//   sampler2D diffuseMap = sampler_state { AddressU = Wrap; MinFilter = Linear; };
//   technique T0 < annotation > {
//       pass P0 {
//           VertexShader = compile vs_2_0 mainVS();
//           PixelShader = compile ps_2_0 mainPS();
//           QeBlend = blend;
//           DepthFunc = LEqual;
//       }
//   }
//
// Everything else between declarations (the GLSL code) is skipped. The
// shader code is the text before the first "technique".
#include "qe/Array.h"
#include "qe/EffectMaterial.h"
#include "qe/Log.h"
#include "qe/String.h"
#include "qe/Thread.h"
#include "qe/Types.h"

namespace Qe {

extern Log log_effect;

class EffectMaterialCompiler {
public:
    enum ParseMode : s32 {
        ParseMode_OpenGlEs = 1,  // the only target
    };

    struct StateValueDef {
        const char* name;
        s32 value;
    };

    // A state the language knows: its name, the id it compiles to (negative
    // for the pass presets below) and the table its value is read with.
    struct StateDef {
        const char* name;
        s32 stateId;
        s32 valueCount;
        const StateValueDef* values;
    };

    enum PresetState : s32 {
        Preset_QeBlend = -1,
        Preset_QeAlphaRef = -2,
        Preset_QeAlphaFunc = -3,
    };

    // Marker value tables: the value is read as a number, not looked up.
    static const StateValueDef stateValues_int[1];
    static const StateValueDef stateValues_intAsFloat[1];
    static const StateValueDef stateValues_floatMul255ToInt[1];

    static const StateDef passStates[12];
    static const StateDef samplerStates[9];

    // One compiled source.
    struct ParserNode {
        u32 key[4] = {0, 0, 0, 0};  // Jenkins (lookup2) words of the source, then its CRC-32
        IString shaderCode;
        DynamicArray<EffectMaterial::Sampler> samplers;
        DynamicArray<EffectMaterial::Technique> techniques;
    };

    // Records the start and exit hooks (priority 200): start does nothing,
    // exit frees the cache.
    EffectMaterialCompiler();
    ~EffectMaterialCompiler();
    EffectMaterialCompiler(const EffectMaterialCompiler&) = delete;
    EffectMaterialCompiler& operator=(const EffectMaterialCompiler&) = delete;

    // The cached compile. The outputs view the cache node, which stays until
    // destroy(): callers copy what they keep. `fileName` names the
    // diagnostics. A source that does not compile is fatal, after its
    // diagnostics are logged. Safe to call from several threads.
    void parse(ConstString source, ConstString fileName, ConstString& outCode,
               StaticArrayBase<EffectMaterial::Sampler>& outSamplers,
               StaticArrayBase<EffectMaterial::Technique>& outTechniques);
    // The same for a source that comes with a file: false, after the
    // diagnostics are logged, when it does not compile.
    bool tryParse(ConstString source, ConstString fileName, ConstString& outCode,
                  StaticArrayBase<EffectMaterial::Sampler>& outSamplers,
                  StaticArrayBase<EffectMaterial::Technique>& outTechniques);

    // The parser over preprocessed text; true on success, else the first
    // error is in `messages`.
    static bool parse(ParseMode mode, ConstString text, DynamicArray<EffectMaterial::Sampler>& samplers,
                      DynamicArray<EffectMaterial::Technique>& techniques, TextFileMessages& messages);

    // Preprocesses `source` (the platform names resolved, line feeds kept):
    // the filtered text the parser reads.
    static bool preprocess(ConstString source, TextFileMessages& messages, String& filtered);

    // Preprocess, parse and cut the shader code, without the cache; true on
    // success. Every failure is a message in `messages` (named `fileName`).
    static bool compile(ConstString source, ConstString fileName, ParserNode& node, TextFileMessages& messages);

    // Reads one state value for `stateName` from `text` against a state
    // table; `ended` is set when the value word ended the statement.
    static bool handleStateValue(ConstString& text, TextFileMessages& messages, bool& ended, ConstString stateName,
                                 const StateDef* table, int count, int& stateId, int& value);
    // Reads `int2(a, b)` or `float2(a, b)` (`word` names which) into `pair`.
    static bool parseGlArray(ConstString& text, const char* word, ConstString pair[2], TextFileMessages& messages);

    // Frees the cache (the exit hook's work; tests call it too).
    void destroy();
    int cacheSize();

private:
    Mutex m_mutex;  // the menus' jobs and the stage switcher's loader may compile at once
    DynamicArray<ParserNode*> m_cache;
};

extern EffectMaterialCompiler effectMaterialCompiler;

} // namespace Qe
