// The effect-file compiler: preprocessing, the effect language's parser and
// the per-process compile cache.
#include "qe/EffectMaterialCompiler.h"

#include "EffectText.h"
#include "qe/Checksum.h"
#include "qe/CppTree.h"
#include "qe/Fatal.h"
#include "qe/Print.h"
#include "qe/TypeInfo.h"

#include <cmath>
#include <cstring>

namespace Qe {

// Turns effect source text into shader code, sampler states and techniques, and keeps successful
// results for reuse. On a cache miss, tryParse() calls compile(), which runs preprocess() to
// settle the platform conditionals and then parse() to walk the filtered text. The parsing helpers
// share one cursor, a ConstString consumed from the front, and one TextFileMessages, whose line
// number has to keep pace with the line feeds consumed. A failing helper returns false, and the
// failure passes up unchanged until tryParse() logs the messages and drops the half-filled node.
// Finished nodes stay in m_cache, guarded by m_mutex, until destroy().
Log log_effect(log_qe, "effect", NOTICE);

using Sampler = EffectMaterial::Sampler;
using Technique = EffectMaterial::Technique;
using Pass = EffectMaterial::Pass;
using StatePair = EffectMaterial::StatePair;
using EffectText::isTabOrSpace;
using EffectText::isWhite;

// ---- state tables --------------------------------------------------------------

namespace {

using ValueDef = EffectMaterialCompiler::StateValueDef;

constexpr ValueDef stateValues_bool[] = {{"false", 0}, {"true", 1}};
// The numbers are the preset argument of appendBlendPreset(), whose switch has to change together
// with this table.
constexpr ValueDef stateValues_qeBlend[] = {
    {"none", 0}, {"blend", 1}, {"add", 2}, {"sub", 3}, {"mul", 4}, {"pblend", 5},
};
// Counts from 1, while the packed alpha function counts from 0, so parsePass() subtracts 1. After
// that the order agrees with glCmpFuncs less 0x200: Greater is 5 - 1 = 4 here and 0x204 - 0x200 =
// 4 there.
constexpr ValueDef stateValues_cmpFunc[] = {
    {"Never", 1}, {"Less", 2}, {"Equal", 3}, {"LessEqual", 4},
    {"Greater", 5}, {"NotEqual", 6}, {"GreaterEqual", 7}, {"Always", 8},
};
// Shares state id 1 with CullFaceEnable and QeCullFaceEnable, so "back" and a plain "true" both
// store 1, and "none" and "false" both store 0.
constexpr ValueDef stateValues_qeCullFace[] = {{"none", 0}, {"back", 1}, {"front", 2}};
constexpr ValueDef stateValues_textureAddress[] = {
    {"Wrap", 1}, {"Mirror", 2}, {"Clamp", 3}, {"Border", 4},
    {"MirrorOnce", 5}, {"BorderHalf", 6}, {"MirrorOnceBorderHalf", 7}, {"MirrorOnceBorder", 8},
};
constexpr ValueDef stateValues_textureFilterType[] = {{"None", 1}, {"Point", 2}, {"Linear", 3}, {"Anisotropic", 4}};

// The OpenGL ES blend-factor constants by the effect language's names.
constexpr ValueDef glBlendFuncs[] = {
    {"Zero", 0}, {"One", 1}, {"DstColor", 0x306}, {"OneMinusDestColor", 0x307},
    {"SrcAlpha", 0x302}, {"OneMinusSrcAlpha", 0x303}, {"DstAlpha", 0x304}, {"OneMinusDstAlpha", 0x305},
    {"SrcAlphaSaturate", 0x308}, {"SrcColor", 0x300}, {"OneMinusSrcColor", 0x301},
    {"ConstantColor", 0x8001}, {"OneMinusConstantColor", 0x8002},
    {"ConstantAlpha", 0x8003}, {"OneMinusConstantAlpha", 0x8004},
};

// The OpenGL ES comparison constants.
constexpr ValueDef glCmpFuncs[] = {
    {"Never", 0x200}, {"Less", 0x201}, {"LEqual", 0x203}, {"Equal", 0x202},
    {"Greater", 0x204}, {"NotEqual", 0x205}, {"GEqual", 0x206}, {"Always", 0x207},
};

// Takes the size from the array type, so a table that gains an entry keeps a correct count. A
// pointer does not match the parameter and fails to compile.
template <int N>
constexpr s32 countOf(const ValueDef (&)[N])
{
    return N;
}

// The platform names the engine's effects test, and how the GLSL ES target
// answers them.
struct PlatformName {
    const char* name;
    bool defined;
};

// preprocess() resolves each of these names as defined or undefined before it simplifies the tree.
// A name missing from this list is not resolved there.
constexpr PlatformName kPlatformNames[] = {
    {"QE_XBOX360", false}, {"QE_WIIU", false}, {"QE_D3D11", false},
    {"QE_OPENGL_ES", true}, {"QE_GLSL", true}, {"QE_CgQeMaterial", true},
    {"QE_PS3", false}, {"QE_PSP2", false}, {"QE_CTR", false},
};

} // namespace

// This array and the two after it are markers for how a value is converted, not lists of names.
// handleStateValue() recognises them by address, so each must remain a distinct object, and their
// contents are not looked up.
const EffectMaterialCompiler::StateValueDef EffectMaterialCompiler::stateValues_int[1] = {{"", 0}};
const EffectMaterialCompiler::StateValueDef EffectMaterialCompiler::stateValues_intAsFloat[1] = {{"", 0}};
const EffectMaterialCompiler::StateValueDef EffectMaterialCompiler::stateValues_floatMul255ToInt[1] = {{"", 0}};

// Several spellings may share one id, as DepthMask and QeDepthWriteEnable do with 3. The Preset_
// ids are not stored in a pass: parsePass() catches them and turns them into other states. The
// size 12 is repeated in the header's type and in the parsePass() call, so all of them change
// together.
const EffectMaterialCompiler::StateDef EffectMaterialCompiler::passStates[12] = {
    {"CullFaceEnable", 1, countOf(stateValues_bool), stateValues_bool},
    {"DepthTestEnable", 2, countOf(stateValues_bool), stateValues_bool},
    {"DepthMask", 3, countOf(stateValues_bool), stateValues_bool},
    {"BlendEnable", 4, countOf(stateValues_bool), stateValues_bool},
    {"AlphaTestEnable", 5, countOf(stateValues_bool), stateValues_bool},
    {"QeCullFaceEnable", 1, countOf(stateValues_bool), stateValues_bool},
    {"QeDepthWriteEnable", 3, countOf(stateValues_bool), stateValues_bool},
    {"QeDepthTestEnable", 2, countOf(stateValues_bool), stateValues_bool},
    {"QeBlend", Preset_QeBlend, countOf(stateValues_qeBlend), stateValues_qeBlend},
    {"QeAlphaRef", Preset_QeAlphaRef, 1, stateValues_intAsFloat},
    {"QeAlphaFunc", Preset_QeAlphaFunc, countOf(stateValues_cmpFunc), stateValues_cmpFunc},
    {"QeCullFace", 1, countOf(stateValues_qeCullFace), stateValues_qeCullFace},
};

// parseSampler() passes the count 9 as a literal, so adding a row means changing that call as well
// as the array size. The ids go into Sampler::states exactly as written here.
const EffectMaterialCompiler::StateDef EffectMaterialCompiler::samplerStates[9] = {
    {"AddressU", 1, countOf(stateValues_textureAddress), stateValues_textureAddress},
    {"AddressV", 2, countOf(stateValues_textureAddress), stateValues_textureAddress},
    {"AddressW", 3, countOf(stateValues_textureAddress), stateValues_textureAddress},
    {"MagFilter", 4, countOf(stateValues_textureFilterType), stateValues_textureFilterType},
    {"MinFilter", 5, countOf(stateValues_textureFilterType), stateValues_textureFilterType},
    {"MipFilter", 6, countOf(stateValues_textureFilterType), stateValues_textureFilterType},
    {"MipMapLodBias", 7, 1, stateValues_intAsFloat},
    {"MaxMipLevel", 8, 1, stateValues_int},
    {"MaxAnisotropy", 9, 1, stateValues_int},
};

// ---- lexical helpers -----------------------------------------------------------

namespace {

void reportEffectMaterialCompiler(TextFileMessages& messages, const char* message) { messages.add(ConstString(message)); }

// In this String::format, "%n" inserts a PureString. It is not the "%n" of printf, which stores a
// count through a pointer, so these format strings must not be handed to the C library.
void reportEffectMaterialCompiler(TextFileMessages& messages, const char* format, PureString a)
{
    String text;
    text.format(format, a);
    messages.add(ConstString(text));
}

void reportEffectMaterialCompiler(TextFileMessages& messages, const char* format, PureString a, PureString b)
{
    String text;
    text.format(format, a, b);
    messages.add(ConstString(text));
}

// Blanks and line breaks; every line feed moves the diagnostics on a line.
void skipWhite(ConstString& text, TextFileMessages& messages)
{
    s32 i = 0;
    const s32 n = text.length();
    for (; i < n && isWhite(text[i]); ++i)
        if (text[i] == '\n')
            EffectText::nextLine(messages);
    text.skip(i);
}

void skipTabsAndSpaces(ConstString& text)
{
    s32 i = 0;
    while (i < text.length() && isTabOrSpace(text[i]))
        ++i;
    text.skip(i);
}

// The run of bytes up to the next blank or line break (empty at the end).
ConstString readWord(ConstString& text)
{
    s32 i = 0;
    const s32 n = text.length();
    while (i < n && !isWhite(text[i]))
        ++i;
    // Only blanks and line breaks end a word; punctuation does not. "Wrap;" is therefore one word,
    // which is why chopSemicolon() exists, and "AddressU=Wrap" is also one word, so a state name
    // needs a blank before its '='.
    const ConstString word(text.data(), i);
    text.skip(i);
    return word;
}

// A null string equals nothing here, not even an empty name, and is never passed on to the
// comparison.
bool sameIgnoringCase(PureString a, const char* b)
{
    return a.data() && a.compareIgnoreCase(b) == 0;
}

// A word ending in ';' ends the statement: the ';' is dropped and `ended` set.
ConstString chopSemicolon(ConstString word, bool& ended)
{
    // `ended` is only ever set, never cleared, so callers must start it as false. "true;" gives
    // "true" with ended set; "true" leaves the flag alone, and the caller then looks for a
    // separate ';' with expectSemicolon().
    if (word.length() > 0 && word[word.length() - 1] == ';') {
        ended = true;
        return ConstString(word.data(), word.length() - 1);
    }
    return word;
}

// The whole blank-delimited word has to match, so "{" passes but "{AddressU" does not. The word is
// consumed even on a mismatch, which does no harm because callers give up at once.
bool expectWord(ConstString& text, TextFileMessages& messages, const char* word, const char* message)
{
    skipWhite(text, messages);
    if (readWord(text) != word) {
        reportEffectMaterialCompiler(messages, message);
        return false;
    }
    return true;
}

bool expectSemicolon(ConstString& text, TextFileMessages& messages)
{
    return expectWord(text, messages, ";", "';' expected");
}

// The start of a statement in a sampler_state or pass block: "<state> =", or
// the block's closing '}' (closed).
bool readStateName(ConstString& text, TextFileMessages& messages, ConstString& state, bool& closed)
{
    skipWhite(text, messages);
    if (text.length() > 0 && text[0] == '}') {
        // Takes only the brace. A ';' directly after a sampler block stays in the text, where
        // parse() reads it as an ordinary word and ignores it.
        text.skip(1);
        closed = true;
        return true;
    }
    closed = false;
    state = readWord(text);
    if (state.length() == 0) {
        reportEffectMaterialCompiler(messages, "<state> expected");
        return false;
    }
    skipWhite(text, messages);
    if (text.length() == 0 || text[0] != '=') {
        reportEffectMaterialCompiler(messages, "'=' expected");
        return false;
    }
    // Only the '=' is consumed, so the value may follow it directly: "AddressU =Wrap;" is read the
    // same way as "AddressU = Wrap;".
    text.skip(1);
    return true;
}

// A linear search in which the first match wins, ignoring case. Null means the name is unknown,
// and each caller has to report that itself.
const ValueDef* lookup(PureString name, const ValueDef* table, s32 count)
{
    for (s32 i = 0; i < count; ++i)
        if (sameIgnoringCase(name, table[i].name))
            return &table[i];
    return nullptr;
}

template <int N>
const ValueDef* lookup(PureString name, const ValueDef (&table)[N])
{
    return lookup(name, table, N);
}

// Accepts the full signed 32-bit range and requires the number to use up the word: "16" passes,
// while "16x" leaves "x" in rest and fails. `value` is untouched on failure.
bool wholeInteger(PureString word, s32& value)
{
    ConstString rest(word);
    s64 number = 0;
    if (EffectText::chopInteger(rest, -0x7FFFFFFFLL - 1, 0x7FFFFFFFLL, number) != EffectText::Chop_Ok
        || rest.length() != 0)
        return false;
    value = static_cast<s32>(number);
    return true;
}

bool wholeFloat(PureString word, float& value)
{
    if (word.length() <= 0 || !word.isFloat())
        return false;
    value = word.asFloat();
    return true;
}

s32 floatBits(float f)
{
    // The bits are copied with memcpy because reading a float through an s32 pointer would break
    // the aliasing rules. 0.5f gives 0x3F000000.
    s32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The reference's bits with the comparison index in the low three.
s32 alphaFunctionValue(s32 referenceBits, s32 comparisonIndex)
{
    // Overwrites the three lowest mantissa bits of the reference, a change far too small to matter
    // to an alpha comparison. Reference 0.5 with comparison 4 packs to 0x3F000004. The casts to
    // u32 keep the masking free of sign effects.
    return static_cast<s32>((static_cast<u32>(referenceBits) & ~7u) | (static_cast<u32>(comparisonIndex) & 7u));
}

// ---- declarations --------------------------------------------------------------

bool parseSampler(ConstString& text, TextFileMessages& messages, DynamicArray<Sampler>& samplers)
{
    skipWhite(text, messages);
    const ConstString nameWord = readWord(text);
    if (nameWord.length() == 0) {
        reportEffectMaterialCompiler(messages, "sampler name expected");
        return false;
    }
    bool ended = false;
    const ConstString name = chopSemicolon(nameWord, ended);
    Sampler sampler;
    sampler.name = name;
    // "sampler s;" is already complete at this point. "sampler s ;" and "sampler s = sampler_state
    // { ... }" both go on to read another word.
    if (!ended) {
        skipWhite(text, messages);
        const ConstString word = readWord(text);
        if (word != "=" && word != ";") {
            reportEffectMaterialCompiler(messages, "'=' expected");
            return false;
        }
        if (word == "=") {
            if (!expectWord(text, messages, "sampler_state", "sampler_state expected")
                || !expectWord(text, messages, "{", "'{' expected"))
                return false;
            for (;;) {
                ConstString state;
                bool closed = false;
                if (!readStateName(text, messages, state, closed))
                    return false;
                if (closed)
                    break;
                bool statementEnded = false;
                if (sameIgnoringCase(state, "texture")) {
                    // The texture is bound through the material's parameters;
                    // the name here is read and dropped.
                    skipWhite(text, messages);
                    const ConstString texture = readWord(text);
                    if (texture.length() == 0) {
                        reportEffectMaterialCompiler(messages, "texture expected");
                        return false;
                    }
                    // Called only for its effect on statementEnded; the shortened name is not
                    // needed.
                    chopSemicolon(texture, statementEnded);
                } else {
                    int id = 0;
                    int value = 0;
                    if (!EffectMaterialCompiler::handleStateValue(text, messages, statementEnded, state,
                                                                  EffectMaterialCompiler::samplerStates, 9, id,
                                                                  value))
                        return false;
                    // States are kept in source order, and a state that is set twice is stored
                    // twice.
                    sampler.states.add(StatePair{id, value});
                }
                // Covers a ';' that stands apart from the value, as in "Wrap ;". When the ';' was
                // attached, chopSemicolon() has already consumed it, and asking for another would
                // reject valid text.
                if (!statementEnded && !expectSemicolon(text, messages))
                    return false;
            }
        }
    }
    // The first declaration of a name wins.
    for (const Sampler& earlier : samplers)
        if (earlier.name == sampler.name)
            return true;
    // The duplicate check comes after the whole declaration has been read, so a repeated sampler
    // still has its syntax checked and its text consumed before it is dropped.
    samplers.add(sampler);
    return true;
}

bool parseShaderAssignment(ConstString& text, TextFileMessages& messages, bool& ended, IString& function,
                           IString& profile)
{
    skipWhite(text, messages);
    if (text.length() < 2) {
        reportEffectMaterialCompiler(messages, "'compile' or 'NULL' expected");
        return false;
    }
    const ConstString word = readWord(text);
    if (sameIgnoringCase(word, "NULL") || sameIgnoringCase(word, "NULL;")) {
        // The two accepted spellings differ only in length: "NULL;" has five characters and
        // carries its own ';', while "NULL" has four and leaves the ';' to the caller.
        ended = word.length() == 5;
        // Both names are cleared, so a later NULL in the same pass undoes an earlier compile
        // assignment.
        function = IString();
        profile = IString();
        return true;
    }
    if (!sameIgnoringCase(word, "compile")) {
        reportEffectMaterialCompiler(messages, "'compile' or 'NULL' expected");
        return false;
    }
    skipWhite(text, messages);
    const ConstString profileWord = readWord(text);
    if (profileWord.length() == 0) {
        reportEffectMaterialCompiler(messages, "<profile> expected");
        return false;
    }
    skipWhite(text, messages);
    ConstString functionWord = readWord(text);
    if (functionWord.length() == 0) {
        reportEffectMaterialCompiler(messages, "<functionname> expected");
        return false;
    }
    // The ';' has to go first, or the "()" test would not see the end of the name. "main();"
    // becomes "main()" and then "main"; a bare "main" is accepted as well.
    functionWord = chopSemicolon(functionWord, ended);
    if (functionWord.endsWith("()"))
        functionWord = ConstString(functionWord.data(), functionWord.length() - 2);
    function = functionWord;
    profile = profileWord;
    return true;
}

// Expands one preset into the pass states it stands for. Blend factors are packed with the source
// in the high 16 bits and the destination in the low 16, so preset 1 (blend) gives 0x302 << 16 |
// 0x303 = 0x03020303.
void appendBlendPreset(DynamicArray<StatePair>& states, s32 preset)
{
    constexpr s32 SrcAlpha = 0x302, OneMinusSrcAlpha = 0x303, DstColor = 0x306, One = 1, Zero = 0;
    // With blending off the factors have no effect, so no BlendFunc is added.
    if (preset == 0) {
        states.add(StatePair{EffectMaterial::PassState_Blend, 0});
        return;
    }
    s32 function = 0;
    switch (preset) {
    case 1: function = SrcAlpha << 16 | OneMinusSrcAlpha; break;
    case 2:
    case 3: function = SrcAlpha << 16 | One; break;  // sub has always blended as add
    case 4: function = DstColor << 16 | Zero; break;
    // Reached by preset 5, pblend, the one remaining value in stateValues_qeBlend. The source
    // factor is One because premultiplied colour already contains its alpha.
    default: function = One << 16 | OneMinusSrcAlpha; break;
    }
    states.add(StatePair{EffectMaterial::PassState_Blend, 1});
    states.add(StatePair{EffectMaterial::PassState_BlendFunc, function});
}

bool parsePass(ConstString& text, TextFileMessages& messages, Pass& pass)
{
    // The caller must have checked that the text starts with "pass"; nothing is verified here.
    text.skip(4);  // "pass"
    skipWhite(text, messages);
    const ConstString name = readWord(text);
    if (name.length() == 0) {
        reportEffectMaterialCompiler(messages, "pass name expected");
        return false;
    }
    pass.name = name;
    if (!expectWord(text, messages, "{", "'{' expected"))
        return false;

    // QeAlphaRef and QeAlphaFunc are separate statements but share one packed state, so both are
    // collected here and combined after the closing brace. Either may come first or be absent, in
    // which case the default of 0.5 or Greater fills in.
    bool alphaTestSet = false;
    s32 alphaReference = floatBits(0.5f);
    s32 alphaFunction = 5;  // Greater
    for (;;) {
        ConstString state;
        bool closed = false;
        if (!readStateName(text, messages, state, closed))
            return false;
        if (closed)
            break;

        bool ended = false;
        if (sameIgnoringCase(state, "VertexShader")) {
            if (!parseShaderAssignment(text, messages, ended, pass.vertexFunction, pass.vertexProfile))
                return false;
        } else if (sameIgnoringCase(state, "PixelShader")) {
            if (!parseShaderAssignment(text, messages, ended, pass.fragmentFunction, pass.fragmentProfile))
                return false;
        } else if (sameIgnoringCase(state, "BlendFunc")) {
            ConstString pair[2];
            // parseGlArray() stops after the ')' and leaves `ended` false, so the ';' is read by
            // the common check at the bottom of the loop.
            if (!EffectMaterialCompiler::parseGlArray(text, "int2", pair, messages))
                return false;
            const ValueDef* factors[2];
            for (int i = 0; i < 2; ++i) {
                factors[i] = lookup(pair[i], glBlendFuncs);
                if (!factors[i]) {
                    reportEffectMaterialCompiler(messages, "invalid BlendFunc '%n'\n", pair[i]);
                    return false;
                }
            }
            // Uses the same packing as appendBlendPreset(): int2(SrcAlpha, One) gives 0x302 << 16
            // | 1 = 0x03020001, equal to the "add" preset. Unlike the preset, it does not switch
            // blending on; that takes a separate BlendEnable.
            pass.compiledStates.add(
                StatePair{EffectMaterial::PassState_BlendFunc, factors[0]->value << 16 | factors[1]->value});
        } else if (sameIgnoringCase(state, "DepthFunc")) {
            skipWhite(text, messages);
            ConstString word = readWord(text);
            if (word.length() == 0) {
                reportEffectMaterialCompiler(messages, "DepthFunc expected\n");
                return false;
            }
            word = chopSemicolon(word, ended);
            const ValueDef* function = lookup(word, glCmpFuncs);
            if (!function) {
                reportEffectMaterialCompiler(messages, "invalid DepthFunc '%n'\n", word);
                return false;
            }
            // The OpenGL ES constants run from 0x200 to 0x207, so the subtraction leaves an index
            // from 0 to 7. LEqual, 0x203, becomes 3.
            pass.compiledStates.add(StatePair{EffectMaterial::PassState_DepthFunc, function->value - 0x200});
        } else if (sameIgnoringCase(state, "AlphaFunc")) {
            ConstString pair[2];
            if (!EffectMaterialCompiler::parseGlArray(text, "float2", pair, messages))
                return false;
            const ValueDef* function = lookup(pair[0], glCmpFuncs);
            if (!function) {
                reportEffectMaterialCompiler(messages, "invalid %n '%n'\n", state, pair[0]);
                return false;
            }
            float reference = 0;
            if (!wholeFloat(pair[1], reference)) {
                reportEffectMaterialCompiler(messages, "float expected instead of '%n'\n", pair[1]);
                return false;
            }
            pass.compiledStates.add(StatePair{EffectMaterial::PassState_AlphaFunc,
                                              alphaFunctionValue(floatBits(reference), function->value - 0x200)});
        } else {
            int id = 0;
            int value = 0;
            if (!EffectMaterialCompiler::handleStateValue(text, messages, ended, state,
                                                          EffectMaterialCompiler::passStates, 12, id, value))
                return false;
            switch (id) {
            case EffectMaterialCompiler::Preset_QeBlend: appendBlendPreset(pass.compiledStates, value); break;
            case EffectMaterialCompiler::Preset_QeAlphaRef:
                // Already float bits, because the table marks QeAlphaRef with
                // stateValues_intAsFloat. It must not be converted again.
                alphaReference = value;
                alphaTestSet = true;
                break;
            case EffectMaterialCompiler::Preset_QeAlphaFunc:
                alphaFunction = value;
                alphaTestSet = true;
                break;
            default: pass.compiledStates.add(StatePair{id, value}); break;
            }
        }
        if (!ended && !expectSemicolon(text, messages))
            return false;
    }
    // Nothing is added unless one of the two statements appeared. "QeAlphaFunc = GreaterEqual;"
    // alone combines the default 0.5 with 7 - 1 = 6 and gives 0x3F000006. The entry lands after
    // all states written in the pass, whatever the order of the source.
    if (alphaTestSet)
        pass.compiledStates.add(
            StatePair{EffectMaterial::PassState_AlphaFunc, alphaFunctionValue(alphaReference, alphaFunction - 1)});
    return true;
}

bool parseTechnique(ConstString& text, TextFileMessages& messages, DynamicArray<Technique>& techniques)
{
    // The entry is added before anything is read, so a failed parse leaves an incomplete technique
    // in the array. Callers must discard the array on false, as tryParse() does by deleting the
    // node.
    Technique& technique = techniques.add();
    const int index = techniques.count - 1;
    skipWhite(text, messages);
    const ConstString name = readWord(text);
    if (name.length() == 0) {
        reportEffectMaterialCompiler(messages, "technique name expected");
        return false;
    }
    technique.name = name;
    skipWhite(text, messages);
    // An annotation is skipped unread up to the first '>', so it cannot itself contain that
    // character. Its line feeds are counted by hand because skipWhite() does not see them.
    if (text.length() > 0 && text[0] == '<') {
        s32 i = 0;
        while (i < text.length() && text[i] != '>') {
            if (text[i] == '\n')
                EffectText::nextLine(messages);
            ++i;
        }
        if (i == text.length()) {
            reportEffectMaterialCompiler(messages, "annotation parse error");
            return false;
        }
        text.skip(i + 1);
    }
    if (!expectWord(text, messages, "{", "'{' expected"))
        return false;
    for (;;) {
        skipWhite(text, messages);
        if (text.startsWith("pass")) {
            // The pass is filled in place inside the technique, so passes keep their source order.
            if (!parsePass(text, messages, technique.passes.add()))
                return false;
            continue;
        }
        if (text.length() > 0 && text[0] == '}') {
            text.skip(1);
            break;
        }
        reportEffectMaterialCompiler(messages, "pass or '}' expected");
        return false;
    }
    if (technique.passes.count == 0) {
        reportEffectMaterialCompiler(messages, "no passes found");
        return false;
    }
    technique.flags = 0;
    // Each entry starts out pointing at the technique itself: in the second technique of a file
    // they are all 1.
    for (u8& entry : technique.techniqueTable)
        entry = static_cast<u8>(index);
    return true;
}

// "#line N name" in the filtered text: the next line is line N of `name`.
bool parseLineDirective(ConstString& text, TextFileMessages& messages)
{
    // Steps over "#line " including its blank, six characters that parse() has already matched.
    text.skip(6);
    skipTabsAndSpaces(text);
    s64 number = 0;
    switch (EffectText::chopInteger(text, -0x7FFFFFFFLL - 1, 0x7FFFFFFFLL, number)) {
    case EffectText::Chop_NoNumber: reportEffectMaterialCompiler(messages, "number expected"); return false;
    case EffectText::Chop_OutOfRange: reportEffectMaterialCompiler(messages, "line number out of range"); return false;
    case EffectText::Chop_Ok: break;
    }
    skipTabsAndSpaces(text);
    s32 end = 0;
    while (end < text.length() && text[end] != '\n')
        ++end;
    PureString name(text.data(), end);
    text.skip(end < text.length() ? end + 1 : end);  // the line feed does not count
    // The order of trimming matters: with CRLF line ends the '\r' sits behind the closing quote
    // and has to go before the quote can be found. Quotes are optional, so a plain name passes
    // through unchanged.
    if (name.length() > 0 && name[name.length() - 1] == '\r')
        name = name.sub(0, name.length() - 1);
    if (name.length() > 0 && name[0] == '"')
        name = name.sub(1, name.length() - 1);
    if (name.length() > 0 && name[name.length() - 1] == '"')
        name = name.sub(0, name.length() - 1);
    messages.fileName.set(name.data(), name.length());
    messages.line = static_cast<s32>(number);
    return true;
}

// The compiler has nothing to prepare at start-up, as the cache fills on demand.
void addAtStartNothing(void*) {}

void destroyAtExit(void* compiler) { static_cast<EffectMaterialCompiler*>(compiler)->destroy(); }

} // namespace

// ---- the parser ----------------------------------------------------------------

bool EffectMaterialCompiler::handleStateValue(ConstString& text, TextFileMessages& messages, bool& ended,
                                              ConstString stateName, const StateDef* table, int count,
                                              int& stateId, int& value)
{
    const StateDef* def = nullptr;
    for (int i = 0; i < count && !def; ++i)
        if (sameIgnoringCase(stateName, table[i].name))
            def = &table[i];
    if (!def) {
        reportEffectMaterialCompiler(messages, "unknown state '%n'", stateName);
        return false;
    }
    skipWhite(text, messages);
    ConstString word = readWord(text);
    if (word.length() == 0) {
        reportEffectMaterialCompiler(messages, "<value> expected");
        return false;
    }
    word = chopSemicolon(word, ended);
    // The marker arrays are told apart by address, and this must happen before the name lookup
    // below, which would otherwise treat them as tables of names.
    if (def->values == stateValues_int) {
        if (!wholeInteger(word, value)) {
            reportEffectMaterialCompiler(messages, "<integer> expected");
            return false;
        }
    } else if (def->values == stateValues_intAsFloat) {
        float f = 0;
        if (!wholeFloat(word, f)) {
            reportEffectMaterialCompiler(messages, "<float> expected");
            return false;
        }
        value = floatBits(f);
    } else if (def->values == stateValues_floatMul255ToInt) {
        float f = 0;
        // Outside the integer range the product has no value to round to.
        if (!wholeFloat(word, f) || !std::isfinite(f) || std::fabs(f) > 8.0e6f) {
            reportEffectMaterialCompiler(messages, "<float> expected");
            return false;
        }
        // Rounds to nearest instead of truncating: 0.5 gives 127.5 and becomes 128. The limit
        // above keeps the product within 8.0e6 * 255 = 2.04e9, below the 32-bit maximum of about
        // 2.147e9.
        value = static_cast<int>(std::lround(static_cast<double>(f) * 255.0));
    } else {
        const ValueDef* named = lookup(word, def->values, def->valueCount);
        if (!named) {
            reportEffectMaterialCompiler(messages, "unknown value '%n'", word);
            return false;
        }
        value = named->value;
    }
    stateId = def->stateId;
    return true;
}

// Reads "word(a,b)" into pair, for instance "int2(SrcAlpha, One)" into "SrcAlpha" and "One". The
// elements stay text, since callers look them up as names or convert them themselves. The position
// is left just after the ')'.
bool EffectMaterialCompiler::parseGlArray(ConstString& text, const char* word, ConstString pair[2],
                                          TextFileMessages& messages)
{
    skipWhite(text, messages);
    if (!text.startsWith(word)) {
        reportEffectMaterialCompiler(messages, "'%n' expected", PureString(word));
        return false;
    }
    text.skip(PureString(word).length());
    skipWhite(text, messages);
    if (text.length() == 0 || text[0] != '(') {
        reportEffectMaterialCompiler(messages, "'(' expected");
        return false;
    }
    text.skip(1);
    // Blanks before an element are skipped; blanks after it stay part of it.
    const char delimiters[2] = {',', ')'};
    const char* missing[2] = {"',' expected", "')' expected"};
    for (int i = 0; i < 2; ++i) {
        skipWhite(text, messages);
        s32 end = 0;
        while (end < text.length() && text[end] != delimiters[i])
            ++end;
        if (end == text.length()) {
            reportEffectMaterialCompiler(messages, missing[i]);
            return false;
        }
        pair[i] = ConstString(text.data(), end);
        // Counts line feeds inside the element, which the delimiter search passed over. Those in
        // front of it were already counted by skipWhite(), so none counts twice.
        for (s32 k = 0; k < end; ++k)
            if (text[k] == '\n')
                EffectText::nextLine(messages);
        text.skip(end + 1);
    }
    return true;
}

bool EffectMaterialCompiler::parse(ParseMode mode, ConstString text, DynamicArray<Sampler>& samplers,
                                   DynamicArray<Technique>& techniques, TextFileMessages& messages)
{
    if (mode != ParseMode_OpenGlEs)
        fatal("EffectMaterialCompiler: only the OpenGL ES mode is supported");
    for (;;) {
        skipWhite(text, messages);
        if (text.length() == 0)
            break;
        // Tested before readWord(), because the directive ends at its line feed and not at a
        // blank. Reading it as words would lose both the line number and the file name.
        if (text.startsWith("#line ")) {
            if (!parseLineDirective(text, messages))
                return false;
            continue;
        }
        // Never empty, since skipWhite() stopped at a non-blank character, so reading word[0]
        // below is valid.
        const ConstString word = readWord(text);
        // Most words are GLSL: only those starting like a keyword are compared.
        const char first = static_cast<char>(word[0] | 0x20);
        // Setting bit 0x20 folds ASCII capitals to lower case, so 'T' (0x54) becomes 't' (0x74)
        // and "Technique" gets through. A new keyword with another initial letter has to be added
        // to this test, or it will be skipped as GLSL.
        if (first != 's' && first != 't')
            continue;
        if (sameIgnoringCase(word, "sampler") || sameIgnoringCase(word, "sampler2D")
            || sameIgnoringCase(word, "sampler3D") || sameIgnoringCase(word, "samplerCUBE")) {
            if (!parseSampler(text, messages, samplers))
                return false;
        } else if (sameIgnoringCase(word, "technique")) {
            if (!parseTechnique(text, messages, techniques))
                return false;
        }
    }
    if (techniques.count == 0) {
        reportEffectMaterialCompiler(messages, "no techniques found");
        return false;
    }
    return true;
}

bool EffectMaterialCompiler::preprocess(ConstString source, TextFileMessages& messages, String& filtered)
{
    CppTree tree;
    if (!tree.parse(source, messages))
        return false;
    // All platform names have to be resolved before simplify(), so that the filtered text reflects
    // the answers.
    for (const PlatformName& platform : kPlatformNames)
        if (!tree.resolve_asDefUndef(platform.name, platform.defined, true, messages))
            return false;
    tree.simplify();
    tree.get(filtered);
    return true;
}

// Fills the node directly, so after a false return it may hold some samplers and techniques and
// must be thrown away.
bool EffectMaterialCompiler::compile(ConstString source, ConstString fileName, ParserNode& node,
                                     TextFileMessages& messages)
{
    messages.fileName = fileName;
    messages.line = 0;
    String filtered;
    if (!preprocess(source, messages, filtered))
        return false;
    // The parser counts the first line as line 1, as the preprocessor does,
    // so both stages name the same line for the same text.
    messages.fileName = fileName;
    messages.line = 1;
    if (!parse(ParseMode_OpenGlEs, filtered, node.samplers, node.techniques, messages))
        return false;
    // The shader code is the text in front of the first "technique", so sampler declarations and
    // functions placed after it do not reach shaderCode, although parse() still reads the
    // samplers. If the search finds nothing, the whole text is kept.
    const int cut = filtered.firstIndexOf("technique");
    node.shaderCode = cut < 0 ? PureString(filtered) : filtered.sub(0, cut);
    return true;
}

// ---- the cache -----------------------------------------------------------------

EffectMaterialCompiler effectMaterialCompiler;

// Registers itself by address, so the object has to stay in place until the exit callback has run.
EffectMaterialCompiler::EffectMaterialCompiler()
{
    addAtStart(&addAtStartNothing, this, 200);
    addAtExit(&destroyAtExit, this, 200);
}

EffectMaterialCompiler::~EffectMaterialCompiler() { destroy(); }

// For callers that cannot continue without the effect: a failure ends in fatal(), after tryParse()
// has written the details to the log. Use tryParse() where a bad source should be survivable.
void EffectMaterialCompiler::parse(ConstString source, ConstString fileName, ConstString& outCode,
                                   StaticArrayBase<Sampler>& outSamplers, StaticArrayBase<Technique>& outTechniques)
{
    if (!tryParse(source, fileName, outCode, outSamplers, outTechniques))
        fatal("effect source does not compile (diagnostics in the effect log)");
}

bool EffectMaterialCompiler::tryParse(ConstString source, ConstString fileName, ConstString& outCode,
                                      StaticArrayBase<Sampler>& outSamplers,
                                      StaticArrayBase<Technique>& outTechniques)
{
    // Identifies a source by 128 bits: three words of Jenkins hash and one CRC-32. The text itself
    // is not compared. The file name is not part of the key, so the same text under two names
    // shares one entry, and the name only matters for the messages of the first compile.
    u32 key[4];
    JenkinsHasher hasher;
    hasher.add(source.data(), source.length() > 0 ? source.length() : 0);
    hasher.getValue(key[0], key[1], key[2]);
    key[3] = crc32(source.data(), source.length() > 0 ? source.length() : 0);

    // Held through the compile as well as the search, so two threads asking for the same new
    // source compile it once. The cost is that other requests wait, even those already in the
    // cache.
    MutexLock lock(m_mutex);
    ParserNode* found = nullptr;
    for (ParserNode* node : m_cache)
        if (std::memcmp(node->key, key, sizeof key) == 0) {
            found = node;
            break;
        }
    if (!found) {
        ParserNode* node = new ParserNode;
        std::memcpy(node->key, key, sizeof key);
        TextFileMessages messages;
        if (!compile(source, fileName, *node, messages)) {
            // Failures are not cached, so asking again for a broken source compiles it and logs
            // its messages again.
            delete node;
            // Every diagnostic, so the cause is on record.
            ConstString rest(messages.text);
            while (rest.length() > 0) {
                s32 end = rest.firstIndexOf("\n");
                if (end < 0)
                    end = rest.length();
                // Messages are logged one line at a time, and empty lines are left out.
                if (end > 0)
                    log_effect.write(ERROR, "%n", PureString(rest.data(), end));
                rest.skip(end + 1);
            }
            return false;
        }
        m_cache.add(node);
        found = node;
    }
    // The outputs are built from the cached node, which destroy() deletes, so treat them as valid
    // only until then. Nodes are allocated one by one and the cache holds pointers, so adding more
    // entries does not move the samplers or techniques of earlier ones.
    outCode = ConstString(found->shaderCode);
    outSamplers = StaticArrayBase<Sampler>(found->samplers.items, found->samplers.count);
    outTechniques = StaticArrayBase<Technique>(found->techniques.items, found->techniques.count);
    return true;
}

void EffectMaterialCompiler::destroy()
{
    MutexLock lock(m_mutex);
    for (ParserNode* node : m_cache)
        delete node;
    // destroy() can run more than once, from the exit callback and again from the destructor, so
    // the pointers just deleted must not stay in the array.
    m_cache.destroy();
}

int EffectMaterialCompiler::cacheSize()
{
    // The count is read under the lock because another thread may be adding a node in tryParse().
    MutexLock lock(m_mutex);
    return m_cache.count;
}

} // namespace Qe
