// Cutting one vertex or fragment shader out of a material's shader code.
//
// The shader code holds every shader of the material: shared lines and
// sections opened by "// QEBEGIN name" and closed by "// QEEND". Lines that
// do not belong to the asked shader are kept as empty lines, so the GLSL
// compiler's line numbers still point into the effect source.
#include "qe/EffectMaterial.h"

#include "EffectText.h"

#include <cstring>

namespace Qe {

namespace {

struct Replacement {
    PureString pattern;
    PureString replacement;
};

// The effect code spells constructors with its own type names (color4_t
// ...) or with a precision qualifier; GLSL ES wants the plain types. Every
// replacement is shorter than its pattern, so the passes over the table end.
constexpr Replacement kReplacements[64] = {
    {"mul(pos4_t(", "mul(vec4("},
    {" = normal_t(mul(normal4_t(", " = vec3(mul(vec4("},
    {" = mul(pos4_t(", " = mul(vec4("},
    {"o_view = view_t(wpos", "o_view = vec3(wpos"},
    {" = normal_t(normalize", " = vec3(normalize"},
    {" = view_t(normalize", " = vec3(normalize"},
    {" = lightDir_t(reflect", " = vec3(reflect"},
    {" = color1_t(saturate", " = float(saturate"},
    {" = color4_t(tex2D", " = vec4(tex2D"},
    {" = view2_t(2.0*", " = vec2(2.0*"},
    {" = color3_t(0.0", " = vec3(0.0"},
    {" = color4_t(  (", " = vec4(  ("},
    {" = view_t(reflect", " = vec3(reflect"},
    {" = color4_t(o_color", " = vec4(o_color"},
    {" = color3_t(1,", "= vec3(1,"},  // one blank shorter: the shaders have always been fed this
    {" = color3_t(lightDiffuseColor", " = vec3(lightDiffuseColor"},
    {" = color3_t(light2DiffuseColor", " = vec3(light2DiffuseColor"},
    {" += color3_t(light2DiffuseColor", " += vec3(light2DiffuseColor"},
    {" = color4_t(ambientColor", " = vec4(ambientColor"},
    {" += tex2_t(deltaU", " += vec2(deltaU"},
    {" = color3_t(0,", " = vec3(0,"},
    {"*color4_t(ambientColor", "*vec4(ambientColor"},
    {" = color4_t(color3_t(1.0", " = vec4(vec3(1.0"},
    {" = color4_t(diffuse", " = vec4(diffuse"},
    {" *= color4_t(tex2D", " *= vec4(tex2D"},
    {"lowp ivec4 vm_indices = lowp ivec4(jointIndices);", "ivec4 vm_indices = ivec4(jointIndices);"},
    {"vertexMatrix[3] = lowp vec4(0, 0, 0, 1);", "vertexMatrix[3] = vec4(0, 0, 0, 1);"},
    {"pos4_t(pos, 1.0)", "vec4(pos, 1.0)"},
    {"normal4_t(normal, 0.0)", "vec4(normal, 0.0)"},
    {"alpha_t(tex2D", "float(tex2D"},
    {" = alpha_t(saturate", " = float(saturate"},
    {" = color3_t(edgeColor", " = vec3(edgeColor"},
    {"tex2_t(0.5,", "vec2(0.5,"},
    {"tex2_t(0.5,", "vec2(0.5,"},
    {"tex_t(sin", "float(sin"},
    {"tex_t(cos", "float(cos"},
    {"tex2_t(ptex0.x", "vec2(ptex0.x"},
    {"+tex2_t(deltaU2", "+vec2(deltaU2"},
    {"+tex2_t(ptex1tx", "+vec2(ptex1tx"},
    {"/tex2_t(tileU2", "/vec2(tileU2"},
    {"/tex2_t(tileU", "/vec2(tileU"},
    {"+tex2_t(ptex0tx", "+vec2(ptex0tx"},
    {"+tex2_t(deltaU", "+vec2(deltaU"},
    {" = color4_t(o_pcolor", " = vec4(o_pcolor"},
    {" = color3_t(1.0", " = vec3(1.0"},
    {" = color4_t(1.0", " = vec4(1.0"},
    {" = color4_t(vcolorAndAlpha", " = vec4(vcolorAndAlpha"},
    {" = tex_t(floor(", " = float(floor("},
    {" = tex2_t(ptex1.", " = vec2(ptex1."},
    {"*color4_t(color3_t(1.0", "*vec4(vec3(1.0"},
    {" = tex2_t(deltaU,", " = vec2(deltaU,"},
    {" += color3_t(rimLightColor", " += vec3(rimLightColor"},
    {"*color4_t(diffuse", "*vec4(diffuse"},
    {"*color4_t(diffuse", "*vec4(diffuse"},
    {" += color3_t(1.0", " += vec3(1.0"},
    {" += color3_t((lightSpecularColor*", " += vec3((lightSpecularColor*"},
    {" = color3_t(ambientColor+", " = vec3(ambientColor+"},
    {" = color3_t(color3_t(1.0", " = vec3(vec3(1.0"},
    {" = color4_t(o_pcolor", " = vec4(o_pcolor"},
    {" = color4_t(", " = vec4("},
    {" = color4_t(o_pcolor*", " = vec4(o_pcolor*"},
    {" *= alpha_t(saturate", " *= float(saturate"},
    {" = envDir_t(reflect", " = vec3(reflect"},
    {" = color3_t(texCUBE", " = vec3(texCUBE"},
};

const char* find(const char* begin, const char* end, PureString needle)
{
    const s32 n = needle.length();
    if (end - begin < n)
        return nullptr;
    const char* last = end - n;
    for (const char* p = begin; p <= last; ++p) {
        p = static_cast<const char*>(std::memchr(p, needle[0], static_cast<size_t>(last - p + 1)));
        if (!p)
            return nullptr;
        if (std::memcmp(p, needle.data(), static_cast<size_t>(n)) == 0)
            return p;
    }
    return nullptr;
}

// Every pattern holds "_t(" or "lowp" (its anchor), so a pattern can only
// match where an anchor of the line sits at the pattern's anchor offset.
// Most lines hold no anchor, the others one or two: the table is checked at
// those few places instead of being searched for along the whole line.
const PureString kAnchors[2] = {"_t(", "lowp"};

struct AnchoredReplacement {
    s32 anchor;  // index into kAnchors
    s32 offset;  // where the anchor starts in the pattern
};

struct AnchorTable {
    AnchoredReplacement entries[64];

    AnchorTable()
    {
        for (int i = 0; i < 64; ++i) {
            const PureString pattern = kReplacements[i].pattern;
            const char* at = find(pattern.begin(), pattern.end(), kAnchors[0]);
            entries[i].anchor = at ? 0 : 1;
            if (!at)
                at = find(pattern.begin(), pattern.end(), kAnchors[1]);
            entries[i].offset = static_cast<s32>(at - pattern.begin());
        }
    }
};

// Positions of each anchor in the line, ascending.
void findAnchors(const DynamicArray<char>& line, DynamicArray<s32> (&positions)[2])
{
    for (int a = 0; a < 2; ++a) {
        positions[a].removeAll();
        for (const char* p = line.begin(); (p = find(p, line.end(), kAnchors[a])) != nullptr; ++p)
            positions[a].add(static_cast<s32>(p - line.begin()));
    }
}

// The first occurrence of pattern i in the line, or -1.
s32 firstMatch(const DynamicArray<char>& line, const DynamicArray<s32> (&positions)[2], const AnchorTable& anchors,
               int i)
{
    const PureString pattern = kReplacements[i].pattern;
    const AnchoredReplacement& a = anchors.entries[i];
    for (s32 position : positions[a.anchor]) {
        const s32 start = position - a.offset;
        if (start >= 0 && start + pattern.length() <= line.count
            && std::memcmp(line.items + start, pattern.data(), static_cast<size_t>(pattern.length())) == 0)
            return start;
    }
    return -1;
}

// Rewrites `line` in place with the table until a whole pass replaces
// nothing. The line only shrinks, so it never outgrows its buffer.
void rewrite(DynamicArray<char>& line, DynamicArray<s32> (&positions)[2])
{
    static const AnchorTable anchors;
    findAnchors(line, positions);
    if (positions[0].isEmpty() && positions[1].isEmpty())
        return;
    for (bool replaced = true; replaced;) {
        replaced = false;
        for (int i = 0; i < 64; ++i) {
            const s32 at = firstMatch(line, positions, anchors, i);
            if (at < 0)
                continue;
            const Replacement& r = kReplacements[i];
            char* dst = line.items + at;
            const s32 tail = line.count - (at + r.pattern.length());
            std::memcpy(dst, r.replacement.data(), static_cast<size_t>(r.replacement.length()));
            std::memmove(dst + r.replacement.length(), dst + r.pattern.length(), static_cast<size_t>(tail));
            line.chop(line.count - (r.pattern.length() - r.replacement.length()));
            findAnchors(line, positions);
            replaced = true;
        }
    }
}

// Byte for byte, a null name being the empty one.
bool sameBytes(PureString a, PureString b)
{
    const s32 n = a.length() > 0 ? a.length() : 0;
    const s32 m = b.length() > 0 ? b.length() : 0;
    return n == m && (n == 0 || std::memcmp(a.data(), b.data(), static_cast<size_t>(n)) == 0);
}

void append(DynamicArray<char>& out, const char* data, s32 n)
{
    if (n <= 0)
        return;
    const s32 at = out.count;
    if (at + n > out.capacity)
        out.reserve(at + n > 2 * out.capacity ? at + n : 2 * out.capacity);
    out.resize_tight(at + n);
    std::memcpy(out.items + at, data, static_cast<size_t>(n));
}

} // namespace

void EffectMaterial::getFilteredShaderCode(ConstString code, ConstString functionName, bool sectionOnly, String& out)
{
    const PureString begin("// QEBEGIN ");
    const PureString end("// QEEND");
    DynamicArray<char> result;
    result.reserve(code.length() + 1);
    DynamicArray<char> line;  // grows to the longest line that passes
    DynamicArray<s32> anchorPositions[2];
    PureString section;
    bool inSection = false;

    const char* p = code.begin();
    const char* const codeEnd = code.end();
    while (p < codeEnd) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(codeEnd - p)));
        const char* lineEnd = lf ? lf : codeEnd;
        const char* next = lf ? lf + 1 : codeEnd;
        if (lf && lineEnd > p && lineEnd[-1] == '\r')
            --lineEnd;
        const PureString text(p, static_cast<s32>(lineEnd - p));
        p = next;

        if (text.startsWith("#line"))
            continue;
        if (text.length() >= begin.length() && text.startsWith(begin)) {
            section = EffectText::trimmed(text.sub(begin.length(), text.length() - begin.length()));
            inSection = true;
            result.add('\n');
            continue;
        }
        if (text.length() >= end.length() && text.startsWith(end)) {
            inSection = false;
            result.add('\n');
            continue;
        }
        const bool passes = inSection ? sameBytes(section, functionName)
                                      : (!sectionOnly || functionName.length() <= 0);
        if (passes) {
            line.removeAll();
            append(line, text.data(), text.length());
            rewrite(line, anchorPositions);
            append(result, line.items, line.count);
        }
        result.add('\n');
    }
    out.set(result.items ? result.items : "", result.count);
}

} // namespace Qe
