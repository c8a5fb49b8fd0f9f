// DirectX-effect materials: the record, the pass directives, references,
// copies, equality and animation.
#include "qe/MaxDxEffectMaterial.h"

#include "qe/BitmapRepository.h"
#include "qe/Fatal.h"
#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "qe/ModelMeta.h"
#include "qe/Space.h"
#include "qe/Stream.h"
#include "qe/Texture.h"

#include <cstring>

namespace Qe {

namespace {

// Loads a DirectX-effect material and keeps its data whole, although drawing it yields no passes.
// The constructor reads text, techniques and parameters in stream order, then scans the text for
// pass directives, which name parameters and so need them loaded. Textures and spaces are first
// held as indexes; the two resolve methods turn these into references later. Equality, copying and
// registration with a model work both before and after that step. A failure while loading or
// resolving spaces sets `readFailed`.
const MaxDxEffectMaterial_creator maxDxEffectMaterialCreator;

// The length is a single byte, so at most 255 bytes are allocated and the stream need not be asked
// beforehand.
bool readShort(InputStream& stream, DynamicArray<u8>& out)
{
    u8 length = 0;
    if (!stream.read_u8(length))
        return false;
    out.resize(length);
    return length == 0 || stream.read(out.items, length) == length;
}

bool sameBytes(const DynamicArray<u8>& a, const DynamicArray<u8>& b)
{
    // The count test keeps memcmp away from the possibly null pointers of empty arrays.
    return a.count == b.count && (a.count == 0 || std::memcmp(a.items, b.items, static_cast<size_t>(a.count)) == 0);
}

bool startsWith(const u8* at, const u8* end, const char* word)
{
    const size_t n = std::strlen(word);
    // The length is compared first, so memcmp does not read past `end`.
    return static_cast<size_t>(end - at) >= n && std::memcmp(at, word, n) == 0;
}

} // namespace

template <>
const MaterialDerivedInfo TypeInfoableDerived<MaxDxEffectMaterial, MaterialDerivedInfo, Material>::m_stypeInfo{
    MaxDxEffectMaterial::TypeId, "MaxDxEffectMaterial", const_cast<MaterialInfo&>(Material::m_stypeInfo),
    maxDxEffectMaterialCreator};

// Only the fields that the type uses are compared. Type 1 compares as a number, so 0.0 equals
// -0.0, while the types with several floats compare bit by bit and tell the two apart.
bool MaxDxEffectMaterial::Parameter::operator==(const Parameter& other) const
{
    if (!sameBytes(name, other.name) || type != other.type)
        return false;
    auto floats = [&](int n) { return std::memcmp(values, other.values, static_cast<size_t>(n) * 4) == 0; };
    switch (type) {
    case 0:
        return word == other.word;
    case 1:
        return values[0] == other.values[0];
    case 2:
        return floats(4);
    case 5:
        return floats(16);
    case 7:
        return flag == other.flag;
    case 8:
        // Resolving leaves `index` as it was, so it still serves when only one side has its
        // texture.
        return resolved && other.resolved ? texture.get() == other.texture.get() : index == other.index;
    case 9:
    case 10:
    case 11:
        // Once either side has a space the pointers decide, so a parameter with a space differs
        // from one whose space is not resolved yet.
        return space || other.space ? space == other.space : index == other.index;
    case 13:
        return floats(2);
    case 14:
        return floats(3);
    default:
        // Types that hold nothing.
        return true;
    }
}

MaxDxEffectMaterial::MaxDxEffectMaterial(InputStream& stream, ModelMeta& meta) : TypeInfoableDerived(stream, meta)
{
    // After a failed base read the stream position means nothing, so the own data is not touched.
    if (!readFailed && !load_(stream, meta))
        readFailed = true;
}

bool MaxDxEffectMaterial::load_(InputStream& stream, ModelMeta& meta)
{
    auto fail = [&](const char* why) {
        log_material.write(ERROR, "DirectX-effect material %n: %n", name, why);
        return false;
    };
    u32 length = 0;
    // The length is checked before the resize, so a damaged value cannot ask for more memory than
    // the stream could fill.
    if (!stream.read_u32(length) || length > 0x7FFFFFFFu || !stream.mayHold_(length))
        return fail("the text is longer than the data left");
    text.resize(static_cast<int>(length));
    if (length && stream.read(text.items, text.count) != text.count)
        return fail("the data ends inside the text");
    u32 count = 0;
    // A technique takes at least its name length, a word and 16 bytes.
    if (!stream.read_u32(count) || count > 0x07FFFFFFu || !stream.mayHold_(s64(count) * 21))
        return fail("the technique count is larger than the data left");
    techniques.resize(static_cast<int>(count));
    for (TechniqueNode& technique : techniques)
        if (!readShort(stream, technique.name) || !stream.read_u32(technique.value) ||
            stream.read(technique.bytes, 16) != 16)
            return fail("the data ends inside a technique");
    // A parameter takes at least 2 bytes, its name length and its type.
    if (!stream.read_u32(value) || !stream.read_u32(count) || count > 0x0FFFFFFFu || !stream.mayHold_(s64(count) * 2))
        return fail("the parameter count is larger than the data left");
    parameters.resize(static_cast<int>(count));
    for (Parameter& p : parameters) {
        u8 type = 0;
        if (!readShort(stream, p.name) || !stream.read_u8(type))
            return fail("the data ends inside a parameter");
        p.type = type;
        bool ok = true;
        // Stops at the first failed read and leaves `ok` false, which the test after the switch
        // reports.
        auto readFloats = [&](int n) {
            for (int i = 0; i < n && ok; ++i)
                ok = stream.read_float(p.values[i]);
        };
        switch (p.type) {
        case 0:
            ok = stream.read_u32(p.word);
            break;
        case 1:
            readFloats(1);
            break;
        case 2:
            readFloats(4);
            break;
        case 7: {
            u8 b = 0;
            ok = stream.read_u8(b);
            p.flag = b != 0;
            break;
        }
        case 8: {
            DynamicArray<u8> file;
            ok = readShort(stream, file);
            // An empty file name means no texture and leaves `index` at its initial value.
            if (ok && file.count > 0) {
                const PureString fileName(reinterpret_cast<const char*>(file.items), file.count);
                const String path = meta.fullPath(fileName);
                // A missing file only earns a warning; the repository gets the plain name as well
                // as the path.
                if (fileSystem->eexists(path) != 0)
                    log_material.write(WARNING,
                                       "DirectX-effect material %n: texture %n is not at its path; looked up by name",
                                       name, fileName);
                p.index = bitmapRepository.addTexture(path, fileName, false);
            }
            break;
        }
        case 9:
        case 10:
        case 11:
            ok = stream.read_s32(p.index);
            break;
        case 12:
            // Ends the whole load, so parameters after this one are not read.
            return fail("parameter type 12 is not supported");
        case 13:
            readFloats(2);
            break;
        case 14:
            readFloats(3);
            break;
        // Any other type, 5 for instance, has no value bytes in the stream: the next parameter
        // follows its type byte directly.
        default:
            break;
        }
        if (!ok)
            return fail("the data ends inside a parameter value");
    }
    return parsePassDirectives();
}

// Compares exact bytes, case included, and returns the first of several equal names, or -1 if
// there is none.
int MaxDxEffectMaterial::findParameter_(const u8* parameterName, int length) const
{
    for (int i = 0; i < parameters.count; ++i)
        if (parameters[i].name.count == length &&
            (length == 0 || std::memcmp(parameters[i].name.items, parameterName, static_cast<size_t>(length)) == 0))
            return i;
    return -1;
}

// Builds one pass per directive, starting from an empty list, and leaves none if any directive is
// malformed. The text //QEPASS: color "tint" blendFunction_add followed by a line feed gives a
// pass whose colorParameter is the index of tint and whose blend is Blend_Add. A directive needs
// at least one token, placed directly after the marker's single space.
bool MaxDxEffectMaterial::parsePassDirectives()
{
    passes.resize(0);
    const u8* const begin = text.items;
    const u8* const end = text.items + text.count;
    static const char marker[] = "//QEPASS: ";
    const int markerLength = 10;
    auto fail = [&](const char* why) {
        log_material.write(ERROR, "DirectX-effect material %n: a pass directive %n", name, why);
        passes.resize(0);
        return false;
    };
    const u8* at = begin;
    while (at && end - at > markerLength - 1) {
        const u8* found = nullptr;
        // The marker is found anywhere in the text, not only at the start of a line.
        for (const u8* p = at; end - p >= markerLength; ++p)
            if (std::memcmp(p, marker, markerLength) == 0) {
                found = p;
                break;
            }
        if (!found)
            break;
        Pass& pass = passes.add();
        at = found + markerLength;
        for (;;) {
            // One token.
            const char* quoted = nullptr;
            // The trailing space is part of each word; without it "color" would also match the
            // start of "colorAlpha".
            for (const char* word : {"color ", "colorAlpha ", "texture "})
                if (startsWith(at, end, word)) {
                    quoted = word;
                    break;
                }
            if (quoted) {
                at += std::strlen(quoted);
                if (at >= end || *at != '"')
                    return fail("lacks the opening double quote");
                const u8* nameStart = ++at;
                // Stopping at the line feed keeps an unclosed quote from swallowing the lines that
                // follow.
                while (at < end && *at != '"' && *at != '\n')
                    ++at;
                if (at >= end || *at != '"')
                    return fail("lacks the closing double quote");
                const int index = findParameter_(nameStart, static_cast<int>(at - nameStart));
                ++at;
                // Index 5 holds a space in "color ", an A in "colorAlpha " and an r in "texture ",
                // which singles out the first; the initial c then separates the other two.
                if (quoted[5] == ' ') {  // "color "
                    if (index < 0)
                        return fail("names a colour parameter the material lacks");
                    pass.colorParameter = index;
                } else if (quoted[0] == 'c') {
                    // Unlike the colour, a missing alpha parameter is no error: it gives -1, as
                    // does one that is not a single float (type 1). A missing texture parameter
                    // also stays -1.
                    pass.colorAlphaParameter = index >= 0 && parameters[index].type == 1 ? index : -1;
                } else {
                    pass.textureParameter = index;
                }
            } else if (startsWith(at, end, "blendFunction_blend")) {
                pass.blend = Blend_Blend;
                // The steps 19, 17 and 18 are the lengths of the matched keywords and must change
                // with them.
                at += 19;
            } else if (startsWith(at, end, "blendFunction_add")) {
                pass.blend = Blend_Add;
                at += 17;
            } else if (startsWith(at, end, "depthTest_disabled")) {
                pass.depthTest = 0;
                at += 18;
            } else {
                return fail("holds an unknown keyword");
            }
            // Skipping the carriage return lets lines that end in CR LF close a directive too.
            while (at < end && (*at == ' ' || *at == '\r'))
                ++at;
            if (at >= end)
                return fail("does not end with a line feed");
            if (*at == '\n') {
                // Leaves the directive; the outer loop searches for the next marker from the
                // following line.
                ++at;
                break;
            }
        }
    }
    return true;
}

// A model from a package may put such a material on a surface: the surface
// then draws nothing (one warning at upload), the program goes on.
void MaxDxEffectMaterial::upload(GraphicsContext&, bool)
{
    log_material.write(WARNING, "DirectX-effect material %n is not drawn on this platform; its surfaces draw nothing",
                       name);
}
void MaxDxEffectMaterial::removeFrom(GraphicsContext&) {}
u32 MaxDxEffectMaterial::sceneRenderPriority() const
{
    // A negative priority comes out as a large unsigned value, -1 as 0xFFFFFFFF.
    return static_cast<u32>(renderPriority);
}
int MaxDxEffectMaterial::nPasses(GraphicsContext&) const
{
    return 0;
}
int MaxDxEffectMaterial::begin(GraphicsContext&, int) const
{
    return 0;
}
// begin gives no passes: asking for one is a programming error.
PassParameters_* MaxDxEffectMaterial::beginPass(GraphicsContext&, int) const
{
    fatal("MaxDxEffectMaterial: cannot be drawn on this platform");
}
void MaxDxEffectMaterial::setPass(Graphics&, PassParameters_*, float const*, unsigned int) const
{
    fatal("MaxDxEffectMaterial: cannot be drawn on this platform");
}

Material* MaxDxEffectMaterial::clone() const
{
    auto* copy = new MaxDxEffectMaterial;
    copyTo_(*copy);
    return copy;
}

// Parameters go over with their indexes and whatever is already resolved, so a copy of a resolved
// material needs no second resolving. The passes are copied as well, since the target does not
// parse the text again.
void MaxDxEffectMaterial::copyTo_(MaxDxEffectMaterial& target) const
{
    Material::copyTo_(target);
    target.text = text;
    target.techniques = techniques;
    target.value = value;
    target.parameters = parameters;
    target.passes.resize(0);
    target.passes.reserve(passes.count);
    for (const Pass& pass : passes)
        target.passes.add(pass);
}

void MaxDxEffectMaterial::addTo(ModelMeta& meta)
{
    Animatable::addTo(meta);
    Material::addTo(meta);
    for (const Parameter& p : parameters) {
        if (p.type != 8)
            continue;
        // A resolved texture is registered by its own repository index, an unresolved one by the
        // index from loading; a parameter without a texture adds nothing.
        if (p.resolved && p.texture)
            meta.addTexture(p.texture->repositoryIndex);
        else if (!p.resolved && p.index != -1)
            meta.addTexture(p.index);
    }
}

// Needs the model's spaces to be in place. An index of -1 means no space; any other index out of
// range marks the material as failed, but the loop goes on so that each bad parameter is logged.
void MaxDxEffectMaterial::resolveReferences(ModelMeta& meta)
{
    for (Parameter& p : parameters) {
        if (p.type < 9 || p.type > 11)
            continue;
        if (p.index == -1) {
            p.space = nullptr;
            continue;
        }
        if (p.index < 0 || p.index >= meta.spaces.count) {
            log_material.write(ERROR, "DirectX-effect material %n: a parameter names a space the model lacks", name);
            readFailed = true;
            continue;
        }
        p.space = meta.spaces[p.index];
    }
}

void MaxDxEffectMaterial::resolveBitmapReferences()
{
    for (Parameter& p : parameters) {
        if (p.type != 8 || p.resolved)
            continue;
        p.texture = p.index == -1 ? nullptr : bitmapRepository.texture(p.index);
        // Set even when there is no texture, so a second call skips the parameter and comparisons
        // switch to the pointers.
        p.resolved = true;
    }
}

// The cast relies on the caller to pass a material of this same type. Passes need no test of their
// own, because they follow from the text and the parameters; parameters must match in order.
bool MaxDxEffectMaterial::equals_(Material const& other_) const
{
    const auto& other = static_cast<const MaxDxEffectMaterial&>(other_);
    if (!equals__(other) || !sameBytes(text, other.text) || value != other.value ||
        parameters.count != other.parameters.count)
        return false;
    for (int i = 0; i < parameters.count; ++i)
        if (!(parameters[i] == other.parameters[i]))
            return false;
    return true;
}

// An index out of range is ignored, and the parameter's type is not checked before its first value
// is written.
void MaxDxEffectMaterial::animatableSet(int index, float v)
{
    if (index >= 0 && index < parameters.count)
        parameters[index].values[0] = v;
}

void MaxDxEffectMaterial::animatableSet(int index, Point3_float const& v)
{
    if (index < 0 || index >= parameters.count)
        return;
    // Only three values change, so a parameter of four floats keeps its last one.
    parameters[index].values[0] = v.x;
    parameters[index].values[1] = v.y;
    parameters[index].values[2] = v.z;
}

} // namespace Qe
