// The model description language (see descriptionHelp).
#include "qemodel/Description.h"

#include "qe/Config.h"
#include "qepack/DescriptionText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <map>

namespace QeModel {

// Turns a model description text into a Model in memory, and holds the help text of that language.
// readDescription parses the text into a Config, and one Reader walks it: materials are collected
// first, then the program and blob components, the meshes and the node tree, and last the effect
// materials are encoded. Reader methods return a bool and report through fail(), which keeps the
// first error with the name of the record being read. That name is later searched for in the raw
// text to give the message a line number. Collision blocks are added once the whole model has been
// read.
const char* const descriptionHelp =
    "Usage:\n"
    "  qemodel DESCRIPTION.cfg OUTPUT.qem [--data DIR]   write a model file\n"
    "                          (effect source files are read from DIR, by\n"
    "                          default the description's folder's parent)\n"
    "  qemodel -h | --help                  this text\n"
    "\n"
    "The description is a configuration text:\n"
    "  sphere = [x y z r]      model bounding sphere (default radius -1: empty)\n"
    "  box = [x0 y0 z0 x1 y1 z1]   model box, min then max\n"
    "  skipped = [\"0a0b\" \"\"]   flags bit 0 with two skipped blocks (hex bytes)\n"
    "  materials = [ MATERIAL ... ]   {} is an empty entry\n"
    "  components = [ { type = 0xb0ff bytes = \"...\" } ... ]   ready payloads\n"
    "  programs = [\"\" \"\"]     a shader-program component, one entry per text\n"
    "  blocks = [\"\" \"...\"]    a raw-blob component, one blob per text (effect\n"
    "                          sources go here)\n"
    "  meshes = [ MESH ... ]    static meshes, the mesh collection\n"
    "  root = NODE              none: a model without nodes\n"
    "  app = \"...\"              the root's application block (hex bytes)\n"
    "\n"
    "A MATERIAL is { type = 0x5048 bytes = \"...\" } (a ready payload, hex bytes)\n"
    "  or an effect material: { effect = red source = 1 tint = [1 0 0 1] priority = 0 }\n"
    "  (one technique of `passes` passes (default 1; with sourceFile, as many as\n"
    "  its first technique has), each of programs 0 and 1, the source in blob `source`\n"
    "  or read from a file: sourceFile = shaders/lit_color.fx, relative to the data\n"
    "  folder, put in a blob of its own; programs [\"\" \"\"] are added when absent).\n"
    "  Parameters by name, any other key:\n"
    "    tint = [1 0 0 1]         four numbers: float4 (kind 2)\n"
    "    shininess = 20           one, two or three numbers: float, float2, float3\n"
    "                             (kinds 1, 13, 14); write a list: [0.25 0.5]\n"
    "    diffuseTexture = texture a texture the program sets (kind 8)\n"
    "    diffuseTexture = { texture = dots.qet }   a texture file, relative to\n"
    "                             the model's folder (kind 8)\n"
    "    lightDirection = { axis = key }       the node's Z axis (kind 9)\n"
    "    lightColor = { light = key }          the light's colour x intensity (10)\n"
    "    where = { position = node }           the node's position (kind 11)\n"
    "    glow = { light = key scale = tint }   the light times a float4 (kind 12)\n"
    "  A node named by a parameter must be in the model.\n"
    "A MESH is { sphere = [x y z r] surfaces = [ SURFACE ... ] }, or a simple shape\n"
    "  with normals and texture coordinates, centred on the origin:\n"
    "  { primitive = box | cylinder | sphere | disc | quad  size = [x y z]\n"
    "    segments = 24  rings = 12  material = 0 }\n"
    "  size: box x y z; cylinder radius, height (along z); sphere and disc radius;\n"
    "  quad x y (disc and quad in z = 0, facing +z)\n"
    "A SURFACE is a block:\n"
    "  material = 0            index into the material table\n"
    "  indices = 16            16 or 32-bit indices (0: none)\n"
    "  platform = 3            0 stores floats and indices big-endian\n"
    "  quad = [x0 y0 x1 y1]    a quad in the z = 0 plane, or:\n"
    "  positions = [[x y z] ...]   one stream of Float3 positions\n"
    "  triangles = [i j k ...]     the index list\n"
    "  nodes = [[x y z r first count second] ...]   culling nodes (pre-order)\n"
    "A NODE is a block:\n"
    "  type = Transformable    Transformable, Transformable_Mesh,\n"
    "                          Transformable_MaterialLib, PerspectiveCamera,\n"
    "                          DirectionalLight, AmbientLight, Rectangle, Spline,\n"
    "                          Emitter, or a type id with\n"
    "                          payload = \"...\" (hex bytes after the type id)\n"
    "  name = lid              none: no name\n"
    "  hidden = 1  nodeFlags = 1  userFlags = 0\n"
    "  translation = [x y z]   or matrix = [16 numbers]\n"
    "  mesh = 0                Transformable_Mesh: mesh index\n"
    "  materials = [0 1]       Transformable_MaterialLib: material indices\n"
    "  app = \"...\"              the node's application block (hex bytes)\n"
    "  collisionMaterial = 0   physics material slot of a col_/sen_ node's block\n"
    "  children = [ NODE ... ]\n"
    "  PerspectiveCamera: fov = 0.8 (horizontal, radians) aspect = 0.6 near = 0.1\n"
    "                     far = 100\n"
    "  DirectionalLight, AmbientLight: color = [r g b a] intensity = 1 (a directional\n"
    "                     light shines down its -Z axis)\n"
    "  Rectangle:         width = 1 (along x) length = 1 (along y)\n"
    "  Spline:            splines = [ [[12 numbers] ...] ... ] Bezier splines, per\n"
    "                     segment c0..c3 of x, of y, of z\n"
    "  Emitter:           a particle emitter; emitter = \"name\" (default: the node's)\n"
    "                     warmUpTime warmUpStep seed material duration flags\n"
    "                     looping = 1  maxParticles shapeType = 0x2001 shape = [...]\n"
    "                     range = [a b] meshes = [...] atlas = [columns rows frames]\n"
    "                     frameRate loopStartFrame cyclesPerLife forceFields = [...]\n"
    "                     curves = { SLOT = v | [start end] | [[time value] ...] }\n"
    "                     SLOT: emissionRate lifetimeMin lifetimeMax speedMin\n"
    "                     speedMax slot5 .. slot8 sizeMin sizeMax spinMin spinMax\n"
    "                     sizeXOverLife sizeYOverLife rotationOverLife redOverLife\n"
    "                     greenOverLife blueOverLife alphaOverLife speedOverLife\n"
    "                     accelerationX accelerationY accelerationZ\n"
    "\n"
    "Collision: a mesh node named col_* (collision) or sen_* (sensor only) gets a\n"
    "collision block (\"PHY1\") of its mesh's triangles as its application block.\n";


namespace {

// The passes of an effect source's first technique: the words "pass" from
// the first line that starts with "technique" to the next such line. The
// material record must have as many as the compiled effect.
uint32_t passesOf(const std::string& source)
{
    // A source that begins with the word has no newline before it, so that case is tested apart.
    // Afterwards `at` is either 0 or the position of the newline in front of the word.
    size_t at = source.rfind("technique", 0) == 0 ? 0 : source.find("\ntechnique");
    if (at == std::string::npos)
        return 1;
    // Starting at `at` + 1 steps past the newline that was just matched; from `at` itself the
    // search would find the same technique again and cut an empty piece.
    const size_t next = source.find("\ntechnique", at + 1);
    const std::string technique = source.substr(at, next == std::string::npos ? std::string::npos : next - at);
    uint32_t passes = 0;
    // Counts "pass" as a whole word with whitespace on both sides: "technique t { pass p0 { } pass
    // p1 { } }" gives 2, while "passes" or "mypass" adds nothing.
    for (size_t p = technique.find("pass"); p != std::string::npos; p = technique.find("pass", p + 4)) {
        const bool startsWord = p == 0 || std::isspace(static_cast<unsigned char>(technique[p - 1]));
        const bool endsWord = p + 4 < technique.size() && std::isspace(static_cast<unsigned char>(technique[p + 4]));
        passes += startsWord && endsWord ? 1 : 0;
    }
    // A technique in which no pass was counted still yields 1, the same answer as a source without
    // a technique.
    return std::max<uint32_t>(passes, 1);
}

// Copies the value's text, so the result stays valid after the Config is destroyed. A null string
// and an empty one both come back empty; callers that must tell a missing key apart use find()
// first.
std::string text(Qe::ConfigValue const& v)
{
    Qe::PureString s = v.getString();
    return s.isNull() ? std::string() : std::string(s.data(), static_cast<size_t>(s.length()));
}

// Succeeds when the whole text is one number: "0x10" gives 16 through strtoul, "0.5" goes through
// strtod, and "12abc" fails because `end` stops at the 'a'. A double holds each 32-bit integer
// exactly, so ids and flags survive the trip before callers cast them.
bool number(Qe::ConfigValue const& v, double& out)
{
    std::string t = text(v);
    // Without this test an empty text would pass as 0, since strtod converts nothing and leaves
    // `end` on the terminating zero.
    if (t.empty())
        return false;
    char* end = nullptr;
    out = (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
              ? static_cast<double>(std::strtoul(t.c_str(), &end, 16))
              : std::strtod(t.c_str(), &end);
    return end && *end == 0;
}

// Walks one parsed description and fills a Model. The members carry state between the methods of a
// single run: the error, the current record and the tables of source files. They are not reset, so
// each description needs a fresh Reader.
struct Reader {
    std::string error;
    std::string record;  // the name of the record being read, for the line
    std::string dataDir;
    // Runs parallel to the local list of files in model(), as does filePasses: entry i is the blob
    // index of file i. The three must be pushed together, or a shared file would resolve to
    // another file's blob.
    std::vector<uint32_t> sourceBlocks;
    std::vector<uint32_t> filePasses;
    // Material index to its description block, kept for effect materials so that model() can later
    // ask whether `passes` was written. The pointers belong to the Config and go stale when
    // readDescription destroys it.
    std::map<size_t, Qe::Config*> materialBlocks;
    std::vector<std::string> filesRead;

    // Returns false so that a caller can write `return fail(...)`. The first message wins: a later
    // call on the way out leaves both the error and the failed record as they are.
    bool fail(std::string const& why)
    {
        if (error.empty()) {
            error = why;
            failedRecord = record;
        }
        return false;
    }
    // Copied from `record` together with the first error, so that both describe the same failure.
    // It is empty when no named record had been reached, and the message then has no line number.
    std::string failedRecord;

    // Replaces `out` with the contents of a file below dataDir. The name is checked before it is
    // joined to the folder, so a name that isValidMemberName refuses never reaches the file
    // system.
    bool readSourceFile(std::string const& file, std::string& out)
    {
        std::string why;
        if (!QePack::isValidMemberName(file, &why))
            return fail("sourceFile '" + file + "' must be a path inside the data folder: " + why);
        QeModel::Bytes bytes;
        // Noted before the read, so a file that cannot be read is still in the list handed back to
        // the caller.
        filesRead.push_back(dataDir + "/" + file);
        if (!QeModel::readFile(dataDir + "/" + file, bytes))
            return fail("cannot read sourceFile '" + file + "'");
        out.assign(bytes.begin(), bytes.end());
        return true;
    }

    // Sorts the keys of an effect block into the description: four reserved numbers and names,
    // sourceFile, and the rest as shader parameters whose kind follows from the form of the value.
    // Nothing is read from disk or encoded here; model() does both later, when the blobs and nodes
    // are known.
    bool effectMaterial(Qe::Config const& block, QeModel::EffectMaterialDesc& d)
    {
        if (!get(block, "source", d.sourceBlock) || !get(block, "priority", d.priority) ||
            !get(block, "passes", d.passes))
            return false;
        if (d.passes < 1 || d.passes > 16)
            return fail("passes must be 1 to 16");
        for (const Qe::ConfigNode& node : block.nodes) {
            const Qe::PureString keyText = node.name;
            const std::string key(keyText.data(), static_cast<size_t>(keyText.length()));
            const Qe::ConfigValue& value = node.value;
            // These keys were read above or by model(); without the skip they would be taken for
            // shader parameters of the same name.
            if (key == "effect" || key == "source" || key == "priority" || key == "passes")
                continue;
            if (key == "sourceFile") {
                d.sourceFile = text(value);
                continue;
            }
            // Tested before the node blocks below, because a texture file is also written as a
            // block and would otherwise fail there for lack of axis, light or position.
            if (Qe::Config* space = value.getConfig(); space && find(*space, "texture")) {
                const std::string file = text(*find(*space, "texture"));
                if (file.empty() || file.size() > 255)
                    return fail("parameter " + key + ": a texture file name of 1 to 255 bytes");
                d.textureFiles.push_back({key, file});
                continue;
            }
            if (Qe::Config* space = value.getConfig()) {
                QeModel::EffectSpaceParameter p;
                p.name = key;
                // Counts how many of the three words the block holds. Exactly one is accepted;
                // with two, the later entry of the table would have silently overwritten the node
                // and kind of the earlier one.
                int kinds = 0;
                for (const auto& [word, kind] : {std::pair<const char*, uint32_t>{"axis", 9}, {"light", 10},
                                                 {"position", 11}})
                    if (const Qe::ConfigValue* n = find(*space, word)) {
                        p.node = text(*n);
                        p.kind = kind;
                        ++kinds;
                    }
                if (const Qe::ConfigValue* s = find(*space, "scale")) {
                    p.scale = text(*s);
                    // A scale is accepted when the kind found is 10, a light, and turns it into
                    // 12: { light = key scale = tint } ends as kind 12 with node key and scale
                    // tint. This runs before the count below, so a scale on its own gets this
                    // message.
                    if (p.kind != 10)
                        return fail("parameter " + key + ": only a light takes a scale");
                    p.kind = 12;
                }
                if (kinds != 1)
                    return fail("parameter " + key + " needs one of axis, light or position naming a node");
                d.spaces.push_back(p);
                continue;
            }
            if (!value.isList()) {
                if (text(value) == "texture") {
                    d.textures.push_back(key);
                    continue;
                }
                double one;
                if (!number(value, one))
                    return fail("parameter " + key + ": numbers, texture or a node block");
                d.values.push_back({key, {static_cast<float>(one)}});
                continue;
            }
            const int count = value.count();
            // The limit must be checked before floats() is called, since it writes `count` entries
            // into the four-element array.
            if (count < 1 || count > 4)
                return fail("parameter " + key + " needs one to four numbers");
            float f[4];
            // Four numbers go to `vectors` and one to three to `values`, which keep their length:
            // tint = [1 0 0 1] is a vector, [0.25 0.5] a value of two floats. A single number
            // written without a list joined `values` above.
            if (!floats(value, f, count, key.c_str()))
                return false;
            (count == 4 ? d.vectors : d.values).push_back({key, std::vector<float>(f, f + count)});
        }
        return true;
    }

    // The caller must have found the key "primitive", as its value is dereferenced unchecked. Keys
    // left out keep the defaults of PrimitiveDesc, and the finished mesh replaces whatever `mesh`
    // held.
    bool primitive(Qe::Config const& c, QeModel::StaticMesh& mesh)
    {
        QeModel::PrimitiveDesc p;
        const std::string shape = text(*find(c, "primitive"));
        // The position of a name is cast to PrimitiveDesc::Shape, so this order must match the
        // enum. "disc" is found at position 3 and becomes the shape with value 3.
        static const char* const shapes[] = {"box", "cylinder", "sphere", "disc", "quad"};
        auto const at = std::find(std::begin(shapes), std::end(shapes), shape);
        if (at == std::end(shapes))
            return fail("unknown primitive '" + shape + "' (box, cylinder, sphere, disc, quad)");
        p.shape = static_cast<QeModel::PrimitiveDesc::Shape>(at - std::begin(shapes));
        if (!get(c, "segments", p.segments) || !get(c, "rings", p.rings) || !get(c, "material", p.material))
            return false;
        if (p.segments < 3 || p.segments > 128 || p.rings < 2 || p.rings > 64)
            return fail("a primitive takes 3 to 128 segments and 2 to 64 rings");
        if (const Qe::ConfigValue* s = find(c, "size")) {
            // A size that is not a list counts as 0 and is refused, so even a sphere needs size =
            // [2]. The upper limit of three is tested before floats() writes into p.size; axes not
            // given keep their defaults.
            const int count = s->isList() ? s->count() : 0;
            if (count < 1 || count > 3 || !floats(*s, p.size, count, "size"))
                return fail("size needs one to three numbers");
            for (int i = 0; i < count; ++i)
                if (!(p.size[i] > 0))
                    return fail("a primitive's size must be above 0");
        }
        mesh = QeModel::QemWriter::primitiveMesh(p);
        return true;
    }

    // Takes three forms: 2.5 sets start and end both to 2.5, [0 1] sets start 0 and end 1, and [[0
    // 1] [1 0]] appends two keys and leaves start and end alone. The first element decides between
    // the last two. `slot` is used for messages.
    bool curve(Qe::ConfigValue const& v, QeModel::Curve& out, const std::string& slot)
    {
        double one;
        if (!v.isList() && number(v, one)) {
            out.start = out.end = static_cast<float>(one);
            return true;
        }
        if (!v.isList() || v.count() == 0)
            return fail("curve " + slot + ": a number, [start end] or [[time value] ...]");
        if (!v[0].isList()) {
            float f[2];
            if (!floats(v, f, 2, ("curve " + slot).c_str()))
                return false;
            out.start = f[0];
            out.end = f[1];
            return true;
        }
        for (int i = 0; i < v.count(); ++i) {
            float f[2];
            if (!floats(v[i], f, 2, ("curve " + slot + " key").c_str()))
                return false;
            out.keys.push_back({f[0], f[1]});
        }
        return true;
    }

    // Appends to `out` and does not clear it, so a caller that wants to replace defaults must
    // empty the list first. A missing key is no error and changes nothing.
    template <class T>
    bool integers(Qe::Config const& c, const char* key, std::vector<T>& out)
    {
        if (const Qe::ConfigValue* v = find(c, key)) {
            if (!v->isList())
                return fail(std::string(key) + " is a list of numbers");
            for (int i = 0; i < v->count(); ++i) {
                double d;
                if (!number((*v)[i], d))
                    return fail(std::string(key) + ": not a number");
                out.push_back(static_cast<T>(d));
            }
        }
        return true;
    }

    // Overlays the keys that are present on an EmitterDesc that already holds its defaults and,
    // from specialNode, the node's name.
    bool emitter(Qe::Config const& c, QeModel::EmitterDesc& e)
    {
        // The index of a name here is the index into e.curves, so the order is part of the format:
        // "sizeMin" is entry 9 and fills curves[9]. Renaming an entry changes the language, moving
        // one changes which curve is written.
        static const char* const slots[24] = {
            "emissionRate",  "lifetimeMin",   "lifetimeMax",      "speedMin",      "speedMax",        "slot5",
            "slot6",         "slot7",         "slot8",            "sizeMin",       "sizeMax",         "spinMin",
            "spinMax",       "sizeXOverLife", "sizeYOverLife",    "rotationOverLife", "redOverLife", "greenOverLife",
            "blueOverLife",  "alphaOverLife", "speedOverLife",    "accelerationX", "accelerationY",   "accelerationZ"};
        unsigned looping = 0;
        if (!get(c, "warmUpTime", e.warmUpTime) || !get(c, "warmUpStep", e.warmUpStep) || !get(c, "seed", e.seed) ||
            !get(c, "material", e.material) || !get(c, "duration", e.duration) || !get(c, "flags", e.flags) ||
            !get(c, "looping", looping) || !get(c, "maxParticles", e.maxParticles) ||
            !get(c, "shapeType", e.shapeType) || !get(c, "frameRate", e.frameRate) ||
            !get(c, "loopStartFrame", e.loopStartFrame) || !get(c, "cyclesPerLife", e.cyclesPerLife))
            return false;
        // Applied after `flags` has been read, because that read overwrites the whole field. flags
        // = 1 with looping = 1 gives 0x10001; looping = 0 leaves a bit already set through flags
        // in place.
        if (looping)
            e.flags |= 0x10000u;
        if (const Qe::ConfigValue* v = find(c, "emitter")) {
            e.name = text(*v);
            e.hasName = e.name != "none";
        }
        if (find(c, "shape")) {
            // integers() appends, so the default shape values must go before the ones from the
            // description are added. This happens when the key is present; otherwise the defaults
            // stay.
            e.shape.clear();
            if (!integers(c, "shape", e.shape))
                return false;
        }
        if (const Qe::ConfigValue* v = find(c, "range"); v && !floats(*v, e.range, 2, "range"))
            return false;
        if (!integers(c, "meshes", e.meshes) || !integers(c, "forceFields", e.forceFields))
            return false;
        if (const Qe::ConfigValue* v = find(c, "atlas")) {
            float f[3];
            if (!floats(*v, f, 3, "atlas"))
                return false;
            e.atlasColumns = static_cast<int32_t>(f[0]);
            e.atlasRows = static_cast<int32_t>(f[1]);
            e.frameCount = static_cast<int32_t>(f[2]);
        }
        if (const Qe::ConfigValue* v = find(c, "curves")) {
            Qe::Config* curves = v->getConfig();
            if (!curves)
                return fail("curves is a block { SLOT = ... }");
            for (const Qe::ConfigNode& node : curves->nodes) {
                const Qe::PureString keyText = node.name;
                const std::string slot(keyText.data(), static_cast<size_t>(keyText.length()));
                auto const at = std::find(std::begin(slots), std::end(slots), slot);
                if (at == std::end(slots))
                    return fail("unknown curve slot '" + slot + "'");
                if (!curve(node.value, e.curves[at - std::begin(slots)], slot))
                    return false;
            }
        }
        return true;
    }

    // Builds the payload for the node types that have a writer of their own. The node's name must
    // have been read before, as the writers receive it. The final branch is the emitter, so a new
    // type name accepted in node() needs its own branch ahead of it.
    bool specialNode(Qe::Config const& c, const std::string& type, QeModel::Node& n)
    {
        QeModel::Node made;
        if (type == "PerspectiveCamera") {
            float fov = 0.8f, aspect = 1, nearPlane = 0.1f, farPlane = 100;
            if (!get(c, "fov", fov) || !get(c, "aspect", aspect) || !get(c, "near", nearPlane) || !get(c, "far", farPlane))
                return false;
            // The negated comparisons also refuse NaN. The far plane is compared with the near
            // plane after both are read, so near = 200 alone fails against the default far of 100.
            if (!(fov > 0 && fov < 3.14159f) || !(aspect > 0) || !(nearPlane > 0) || !(farPlane > nearPlane))
                return fail("a camera needs 0 < fov < pi, aspect > 0 and 0 < near < far");
            made = QeModel::QemWriter::perspectiveCamera(n.name, fov, aspect, nearPlane, farPlane);
        } else if (type == "DirectionalLight" || type == "AmbientLight") {
            float color[4] = {1, 1, 1, 1}, intensity = 1;
            if (const Qe::ConfigValue* v = find(c, "color"); v && !floats(*v, color, 4, "color"))
                return false;
            if (!get(c, "intensity", intensity))
                return false;
            const std::array<float, 4> rgba = {color[0], color[1], color[2], color[3]};
            made = type == "DirectionalLight" ? QeModel::QemWriter::directionalLight(n.name, rgba, intensity)
                                              : QeModel::QemWriter::ambientLight(n.name, rgba, intensity);
        } else if (type == "Rectangle") {
            float width = 1, length = 1;
            if (!get(c, "width", width) || !get(c, "length", length))
                return false;
            made = QeModel::QemWriter::rectangleShape(n.name, width, length);
        } else if (type == "Spline") {
            std::vector<QeModel::SplineDesc> splines;
            const Qe::ConfigValue* v = find(c, "splines");
            if (!v || !v->isList())
                return fail("a spline node needs splines = [ [[12 numbers] ...] ]");
            for (int i = 0; i < v->count(); ++i) {
                const Qe::ConfigValue& spline = (*v)[i];
                if (!spline.isList() || spline.count() == 0)
                    return fail("a spline is a list of segments of 12 numbers");
                // The spline and segment are added empty and then filled in place; floats()
                // insists on exactly 12 numbers for each segment.
                splines.emplace_back();
                for (int s = 0; s < spline.count(); ++s) {
                    splines.back().segments.emplace_back();
                    if (!floats(spline[s], splines.back().segments.back().data(), 12, "a spline segment"))
                        return false;
                }
            }
            made = QeModel::QemSkinWriter::splineNode(n.name, splines);
        } else {
            QeModel::EmitterDesc e;
            e.name = n.name;
            if (!emitter(c, e))
                return false;
            made.type = QeModel::ParticleElement;
            made.payload = QeModel::QemWriter::emitter(e);
        }
        // Type and payload are the parts taken from the built node. The name already read into `n`
        // stays, and node() goes on to fill its flags, matrix and children.
        n.type = made.type;
        n.payload = made.payload;
        return true;
    }


    // A key whose value is none counts as absent, so callers need a single null test for both
    // cases. The pointer refers into the Config.
    const Qe::ConfigValue* find(Qe::Config const& c, char const* key)
    {
        const Qe::ConfigValue* v = c.findConfigValue(Qe::ConstString(key));
        return v && !v->isNone() ? v : nullptr;
    }

    // A missing key succeeds and leaves `out` untouched, which is how the defaults set by callers
    // survive; false means the key is there but not numeric. The cast drops the fraction for
    // integer targets: 2.7 becomes 2.
    template <class T>
    bool get(Qe::Config const& c, char const* key, T& out)
    {
        const Qe::ConfigValue* v = find(c, key);
        if (!v)
            return true;
        double d;
        if (!number(*v, d))
            return fail(std::string("\"") + key + "\" is not a number");
        out = static_cast<T>(d);
        return true;
    }

    // The count must match exactly, so `out` needs room for `n` floats and is filled completely on
    // success. On failure the entries before the bad one may already have been written.
    bool floats(Qe::ConfigValue const& v, float* out, int n, char const* what)
    {
        if (!v.isList() || v.count() != n)
            return fail(std::string(what) + " needs " + std::to_string(n) + " numbers");
        for (int i = 0; i < n; ++i) {
            double d;
            if (!number(v[i], d))
                return fail(std::string(what) + ": not a number");
            out[i] = static_cast<float>(d);
        }
        return true;
    }

    // Reads two digits per byte and appends them: "0a0b" adds 0x0a and 0x0b, and an empty text
    // adds nothing. Text of odd length is refused before the loop, which reads t[i + 1] without a
    // further test.
    bool hex(Qe::ConfigValue const& v, QeModel::Bytes& out)
    {
        std::string t = text(v);
        if (t.size() % 2)
            return fail("hex bytes need an even number of digits");
        for (size_t i = 0; i < t.size(); i += 2) {
            char pair[3] = {t[i], t[i + 1], 0};
            char* end = nullptr;
            const unsigned long b = std::strtoul(pair, &end, 16);
            if (!end || *end)
                return fail("\"" + t + "\" is not hex bytes");
            out.push_back(static_cast<uint8_t>(b));
        }
        return true;
    }

    bool surface(Qe::Config const& c, QeModel::Surface& s)
    {
        unsigned material = 0, indices = 16, platform = 3;
        if (!get(c, "material", material) || !get(c, "indices", indices) || !get(c, "platform", platform))
            return false;
        // Maps the index width to the stored format: 16 gives 1, 32 gives 2, and other values give
        // 0, no indices.
        const uint8_t format = indices == 16 ? 1 : indices == 32 ? 2 : 0;
        if (const Qe::ConfigValue* q = find(c, "quad")) {
            float r[4];
            if (!floats(*q, r, 4, "quad"))
                return false;
            // Assigns the whole surface, so anything set on it earlier would be lost. For this
            // reason the platform and the culling nodes are applied after both branches.
            s = QeModel::QemWriter::quad(r[0], r[1], r[2], r[3], material, format);
        } else {
            s.material = material;
            s.indexFormat = format;
            QeModel::VertexStream st;
            // The description offers a single stream with one default Element, and the loop below
            // writes three floats per vertex to match it.
            st.elements.push_back(QeModel::Element{});
            if (const Qe::ConfigValue* p = find(c, "positions"); p && p->isList())
                for (int i = 0; i < p->count(); ++i) {
                    float xyz[3];
                    if (!floats((*p)[i], xyz, 3, "positions"))
                        return false;
                    st.f32(xyz[0]).f32(xyz[1]).f32(xyz[2]);
                }
            s.streams.push_back(st);
            if (const Qe::ConfigValue* t = find(c, "triangles"); t && t->isList())
                for (int i = 0; i < t->count(); ++i) {
                    double d;
                    if (!number((*t)[i], d))
                        return fail("triangles: not a number");
                    s.indices.push_back(static_cast<uint32_t>(d));
                }
        }
        s.platform = static_cast<uint8_t>(platform);
        if (const Qe::ConfigValue* n = find(c, "nodes"); n && n->isList()) {
            // Nodes from the description replace those the surface already has, such as any made
            // by the quad writer, instead of joining them.
            s.nodes.clear();
            for (int i = 0; i < n->count(); ++i) {
                float v[7];
                if (!floats((*n)[i], v, 7, "nodes"))
                    return false;
                QeModel::CullNode node;
                // The first four numbers are the sphere and the last three are the index range and
                // second child: [0 0 0 1 0 6 0] is a sphere of radius 1 over six indices from
                // index 0.
                std::memcpy(node.sphere, v, sizeof node.sphere);
                node.firstIndex = static_cast<uint32_t>(v[4]);
                node.indexCount = static_cast<uint32_t>(v[5]);
                node.secondChild = static_cast<uint32_t>(v[6]);
                s.nodes.push_back(node);
            }
        }
        return true;
    }

    // Fills one node and then its children by recursion. The name comes first because it labels
    // errors and is passed to specialNode. A node without a name leaves `record` alone, so its
    // errors are placed at the last record that had one.
    bool node(Qe::Config const& c, QeModel::Node& n)
    {
        std::string special;
        if (const Qe::ConfigValue* v = find(c, "name")) {
            n.name = text(*v);
            n.hasName = n.name != "none";
            record = n.name;
        }
        if (const Qe::ConfigValue* t = find(c, "type")) {
            const std::string name = text(*t);
            double id;
            if (name == "Transformable")
                n.type = QeModel::Transformable;
            else if (name == "Transformable_Mesh")
                n.type = QeModel::Transformable_Mesh;
            else if (name == "Transformable_MaterialLib")
                n.type = QeModel::Transformable_MaterialLib;
            else if (name == "PerspectiveCamera" || name == "DirectionalLight" || name == "AmbientLight" ||
                     name == "Rectangle" || name == "Spline" || name == "Emitter")
                special = name;
            else if (number(*t, id)) {
                n.type = static_cast<uint32_t>(id);
                // Tried after the known names, so a type that is not a word of the language must
                // be a number such as 0x1234. The node is marked raw and its payload comes from
                // the `payload` key.
                n.raw = true;
            } else
                return fail("unknown node type \"" + name + "\"");
        }
        if (!special.empty() && !specialNode(c, special, n))
            return false;
        unsigned hidden = 0;
        if (!get(c, "hidden", hidden) || !get(c, "nodeFlags", n.nodeFlags) || !get(c, "userFlags", n.userFlags) ||
            !get(c, "mesh", n.mesh) || !get(c, "collisionMaterial", n.collisionMaterial))
            return false;
        n.state = hidden ? 1 : 0;
        if (const Qe::ConfigValue* v = find(c, "matrix"); v && !floats(*v, n.matrix, 16, "matrix"))
            return false;
        // Read after the matrix so that it wins over the matrix's own translation: [1 2 3] lands
        // in elements 12, 13 and 14, and the others keep their values. Both keys can therefore be
        // used together.
        if (const Qe::ConfigValue* v = find(c, "translation"); v && !floats(*v, n.matrix + 12, 3, "translation"))
            return false;
        if (const Qe::ConfigValue* v = find(c, "materials"); v && v->isList())
            for (int i = 0; i < v->count(); ++i) {
                double d;
                if (!number((*v)[i], d))
                    return fail("materials: not a number");
                n.materials.push_back(static_cast<uint32_t>(d));
            }
        // specialNode has already filled n.payload, and hex() appends, so accepting the key here
        // would put stray bytes behind the generated ones.
        if (const Qe::ConfigValue* v = find(c, "payload"); v && !special.empty())
            return fail("a " + special + " node makes its own payload");
        if (const Qe::ConfigValue* v = find(c, "payload"); v && !hex(*v, n.payload))
            return false;
        if (const Qe::ConfigValue* v = find(c, "app"); v && !hex(*v, n.appBlock))
            return false;
        if (const Qe::ConfigValue* v = find(c, "children"); v && v->isList())
            for (int i = 0; i < v->count(); ++i) {
                Qe::Config* block = (*v)[i].getConfig();
                if (!block)
                    return fail("a child is not a block");
                // The reference to the new child stays valid during the recursion, because the
                // call adds to the child's own list and not to this one.
                n.children.emplace_back();
                if (!node(*block, n.children.back()))
                    return false;
            }
        return true;
    }

    // Adds one component per list item, in order, so that an item's position is its index in the
    // table. model() relies on this when it replaces effect materials by index.
    bool entries(Qe::Config const& c, char const* key, std::vector<QeModel::Component>& out)
    {
        if (const Qe::ConfigValue* v = find(c, key); v && v->isList())
            for (int i = 0; i < v->count(); ++i) {
                out.emplace_back();
                Qe::Config* block = (*v)[i].getConfig();
                if (!block)
                    continue;  // {}: an empty entry
                if (!get(*block, "type", out.back().type))
                    return false;
                if (const Qe::ConfigValue* b = find(*block, "bytes"); b && !hex(*b, out.back().payload))
                    return false;
            }
        return true;
    }

    // The order of the steps matters: table entries for materials exist before they are replaced,
    // blobs are complete before they are packed, and nodes are read before materials refer to
    // them.
    bool model(Qe::Config const& c, QeModel::Model& m)
    {
        if (const Qe::ConfigValue* v = find(c, "sphere"); v && !floats(*v, m.sphere, 4, "sphere"))
            return false;
        if (const Qe::ConfigValue* v = find(c, "box"); v && !floats(*v, m.box, 6, "box"))
            return false;
        if (const Qe::ConfigValue* v = find(c, "skipped")) {
            if (!v->isList() || v->count() != 2)
                return fail("skipped needs two blocks");
            m.skippedBlocks = true;
            if (!hex((*v)[0], m.skipped[0]) || !hex((*v)[1], m.skipped[1]))
                return false;
        }
        std::vector<QeModel::Component> materials;
        if (!entries(c, "materials", materials) || !entries(c, "components", m.components))
            return false;
        // An effect material has an entry here too, which holds its place so that later materials
        // keep their index; its contents are replaced at the end.
        for (const auto& e : materials)
            m.materials.push_back(QeModel::Material{e.type, e.payload});
        std::vector<std::pair<size_t, QeModel::EffectMaterialDesc>> effects;
        if (const Qe::ConfigValue* v = find(c, "materials"); v && v->isList())
            for (int i = 0; i < v->count(); ++i) {
                Qe::Config* block = (*v)[i].getConfig();
                const Qe::ConfigValue* effect = block ? find(*block, "effect") : nullptr;
                if (!effect)
                    continue;
                QeModel::EffectMaterialDesc d;
                d.name = text(*effect);
                record = d.name;
                if (!effectMaterial(*block, d))
                    return false;
                effects.emplace_back(static_cast<size_t>(i), d);
                materialBlocks[static_cast<size_t>(i)] = block;
            }
        // Keeps empty texts as entries, since programs and blobs are addressed by position. A
        // missing key leaves the list empty, which the steps below treat as not given.
        const auto texts = [&](const char* key, std::vector<std::string>& out) {
            if (const Qe::ConfigValue* v = find(c, key); v && v->isList())
                for (int i = 0; i < v->count(); ++i)
                    out.push_back(text((*v)[i]));
        };
        std::vector<std::string> programs, blocks;
        texts("programs", programs);
        texts("blocks", blocks);
        // Effect sources from files join the blobs, each file once.
        std::vector<std::string> files;
        for (auto& [index, d] : effects) {
            if (d.sourceFile.empty())
                continue;
            record = d.name;
            auto const known = std::find(files.begin(), files.end(), d.sourceFile);
            if (known != files.end()) {
                const size_t at = static_cast<size_t>(known - files.begin());
                // A second material with the same file shares the blob already added, so the file
                // is neither read nor stored again. This overrides a `source` number given in the
                // block.
                d.sourceBlock = sourceBlocks[at];
                if (!find(*materialBlocks[index], "passes"))
                    d.passes = filePasses[at];
                continue;
            }
            std::string source;
            if (!readSourceFile(d.sourceFile, source))
                return false;
            // A `passes` key in the block wins; the source is counted when the key is absent.
            if (!find(*materialBlocks[index], "passes"))
                d.passes = passesOf(source);
            if (blocks.empty())
                blocks.push_back("");  // blob 0 stays the empty state block
            files.push_back(d.sourceFile);
            // The index is taken before the text is pushed, so it is the position the text will
            // get. With no blocks given, the empty blob takes 0 and the first file gets 1; with
            // two given blocks it gets 2.
            sourceBlocks.push_back(static_cast<uint32_t>(blocks.size()));
            filePasses.push_back(d.passes);
            d.sourceBlock = sourceBlocks.back();
            blocks.push_back(source);
        }
        // Effect passes use programs 0 and 1, so two empty entries are supplied when the
        // description has none. Programs that were given are left as they are.
        if (!effects.empty() && programs.empty())
            programs = {"", ""};
        if (!programs.empty())
            m.components.push_back(QeModel::QemWriter::shaderPrograms(programs));
        if (!blocks.empty())
            m.components.push_back(QeModel::QemWriter::rawBlocks(blocks));
        if (const Qe::ConfigValue* v = find(c, "meshes"); v && v->isList())
            for (int i = 0; i < v->count(); ++i) {
                Qe::Config* block = (*v)[i].getConfig();
                if (!block)
                    return fail("a mesh is not a block");
                QeModel::StaticMesh mesh;
                // A primitive supplies the complete mesh, so `sphere` and `surfaces` in the same
                // block are not looked at.
                if (find(*block, "primitive")) {
                    if (!primitive(*block, mesh))
                        return false;
                    m.meshes.push_back(mesh);
                    continue;
                }
                if (const Qe::ConfigValue* s = find(*block, "sphere"); s && !floats(*s, mesh.sphere, 4, "sphere"))
                    return false;
                if (const Qe::ConfigValue* s = find(*block, "surfaces"); s && s->isList())
                    for (int k = 0; k < s->count(); ++k) {
                        Qe::Config* sb = (*s)[k].getConfig();
                        if (!sb)
                            return fail("a surface is not a block");
                        mesh.surfaces.emplace_back();
                        if (!surface(*sb, mesh.surfaces.back()))
                            return false;
                    }
                m.meshes.push_back(mesh);
            }
        const Qe::ConfigValue* root = find(c, "root");
        // A root that is not a block, such as the word none, gives a model without nodes and is no
        // error.
        m.hasRoot = root && root->getConfig();
        if (m.hasRoot && !node(*root->getConfig(), m.root))
            return false;
        QeModel::Bytes app;
        if (const Qe::ConfigValue* v = find(c, "app"); v && !hex(*v, app))
            return false;
        m.root.appBlock = app;
        // Materials last: their space parameters name the model's nodes.
        for (auto& [index, d] : effects) {
            record = d.name;
            QeModel::Bytes payload;
            std::string why;
            if (!QeModel::QemWriter::effectMaterial(d, m, payload, &why))
                return fail(why);
            // The index is in range because entries() added one material for each item of the same
            // list that `effects` was numbered from.
            m.materials[index] = {QeModel::EffectMaterial, payload};
        }
        return true;
    }
};


// Whether `line` holds "name = NAME" or "effect = NAME" (quoted or not).
bool namesRecord(const std::string& line, const std::string& name)
{
    for (const char* key : {"name", "effect"}) {
        const size_t keyLength = std::strlen(key);
        for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1)) {
            // The key must start a word: in "nodename = lid" the match is preceded by an 'e' and
            // skipped, and the search goes on along the same line.
            if (at > 0 && (std::isalnum(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == '_'))
                continue;
            size_t i = at + keyLength;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i >= line.size() || line[i] != '=')
                continue;
            ++i;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i < line.size() && line[i] == '"')
                ++i;
            // `i` is at most line.size() here, which compare() requires; when too few characters
            // are left the comparison simply fails.
            if (line.compare(i, name.size(), name) != 0)
                continue;
            i += name.size();
            if (i < line.size() && line[i] == '"')
                ++i;
            // The name has to end here, so looking for "lid" does not accept a line with name =
            // lid2. A closing brace is allowed directly after it, as in {name=lid}.
            if (i == line.size() || std::isspace(static_cast<unsigned char>(line[i])) || line[i] == '}')
                return true;
        }
    }
    return false;
}

// The line of the record's name, 0 when it is not found.
int lineOfRecord(const std::string& text, const std::string& name)
{
    // An empty name means no record was known when the error arose, so there is nothing to look
    // for.
    if (name.empty())
        return 0;
    int line = 1;
    // Lines count from 1 and the first match is returned, so of two records with one name the
    // earlier is reported. A last line without a newline is still tested: `end` becomes the text
    // size, and `start` then moves past it and ends the loop.
    for (size_t start = 0; start <= text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (namesRecord(text.substr(start, end - start), name))
            return line;
        start = end + 1;
    }
    return 0;
}

} // namespace

// On success `out` holds the complete model and `error` is left alone by the code here. On failure
// `out` may be partly filled and should not be used. `sourceFiles` may be null; it is set once the
// text has parsed, even if reading the model then fails.
bool readDescription(const std::string& text, const std::string& path, const std::string& dataDir, Model& out,
                     std::string& error, std::vector<std::string>* sourceFiles)
{
    out = Model();
    Qe::Config config;
    if (!QePack::loadDescriptionText(text, path, config, error))
        return false;
    Reader reader;
    reader.dataDir = dataDir;
    const bool read = reader.model(config, out);
    // Possible only after model() has returned, since the Reader keeps pointers into the Config
    // until then. Names and texts were copied into std::string on the way, so they do not depend
    // on it.
    config.destroy();
    if (sourceFiles)
        *sourceFiles = reader.filesRead;
    std::string why = reader.error;
    int line = 0;
    // Runs on the finished model, because a collision block is made from the triangles of the mesh
    // its node names. A failure here has no record to look up, so the message carries the path
    // without a line.
    if (read && !QemWriter::addCollisionBlocks(out, &why))
        line = 0;
    else if (read)
        return true;
    else
        line = lineOfRecord(text, reader.failedRecord);
    // Gives "model.cfg:12: error: why" when the line is known, and "model.cfg: error: why" when it
    // is 0.
    error = path + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": error: " + why;
    return false;
}

} // namespace QeModel
