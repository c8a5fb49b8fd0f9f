// The animation description language (see descriptionHelp).
#include "qeanim/Description.h"

#include "qe/Config.h"
#include "qepack/DescriptionText.h"

#include <cstdlib>
#include <cstring>

namespace QeAnim {

// Turns a clip description into an Animation that QeaWriter can write. readDescription parses the
// text into a configuration tree, and a Reader walks it: animation() takes the header values,
// clips and channel records, and channel() takes each record's channel, calling itself for
// sub-channels. Values absent from the text keep the defaults of the structs in QeaWriter.h.
// Failures return false up the whole call chain, with the reason held in Reader::error until
// readDescription puts the path in front. Key widths and sub-channel counts are not checked here;
// the writer does that.
const char* const descriptionHelp =
    "Usage:\n"
    "  qeanim DESCRIPTION.cfg OUTPUT.qea   write an animation file\n"
    "  qeanim -h | --help                  this text\n"
    "\n"
    "The description is a configuration text:\n"
    "  length = 90            length in frames\n"
    "  fps = 30               frames per second (revision 7 and later)\n"
    "  revision = 7           below 7 the file has no frame rate\n"
    "  loop = 1               the loop flag\n"
    "  info = 1               add an empty information block\n"
    "  clips = [ { name = open start = 0 end = 30 } ... ]   names up to 24 bytes\n"
    "  channels = [ CHANNEL ... ]\n"
    "\n"
    "A CHANNEL is a block:\n"
    "  key = 0x200000         below 0x100000 an animatable index, else a category\n"
    "  name = flap            the target's name (categories; none: no name)\n"
    "  index = 0              value index\n"
    "  type = Linear_float    class name after AnimationChannel_float_, or its id\n"
    "  keys = [ [0 0] [10 100] ]   one list of numbers per key, in file order:\n"
    "      Linear_float, List_float, List_bool: time value\n"
    "      Bezier_float: A0 A1 A2 A3 B0 B1 B2 B3 (Bezier_Point3_float: x, y, z: 24)\n"
    "      MaxTcb_float: time value tension continuity bias easeTo easeFrom\n"
    "      MaxTcb_Point3_float: time x y z tension continuity bias easeTo easeFrom\n"
    "      Constant_float: value      Linear_Point3_float: time x y z\n"
    "      Slerp/Lerp_Quaternion_float(_A): time x y z w\n"
    "      Matrix3x4: time and 12 numbers (x, y, z axis rows, translation row)\n"
    "      Lerp_Translation_float_Lerp_Quaternion_float(_A): time tx ty tz x y z w\n"
    "      ..._Lerp_Scale3_float(_A): the same, then sx sy sz\n"
    "  subs = [ CHANNEL ... ]  Channel3 (3), Transform (2), IndependentEulerAngles3_float\n"
    "                          (3 float channels); {} is an absent sub-channel\n"
    "  order = 1              Euler axis order, 0 (xyx) to 11 (zyz)\n"
    "  ticksPerFrame = 10     packed (_A) classes: time ticks per frame\n"
    "  flags = 3              constant transform: 1 translation, 2 rotation, 4 scale;\n"
    "                         packed classes: their constant translation or scale\n"
    "  translation = [0 0 0] rotation = [0 0 0 1] scale = [1 1 1]\n"
    "  noise = { seed = 0 frequency = 0.25 amplitude = 2 offset = 1 roughness = 0 fractal = 0 }\n"
    "A CHANNEL without a type is a record without a channel.\n";

namespace {

// One row of the table that maps a class name, as written in a description, to its type id.
struct Names {
    char const* name;
    uint32_t id;
};

// The ids repeat the enum in QeaWriter.h, so a new class has to be added in both places. Some
// names here are longer than the enumerators: Lerp_Translation_float_Lerp_Quaternion_float stands
// for Lerp_Translation_Lerp_Quaternion.
Names const kTypes[] = {
    {"Linear_float", 0x3003}, {"Bezier_float", 0x3004}, {"MaxTcb_float", 0x3005}, {"Constant_float", 0x3006},
    {"List_float", 0x3007}, {"MaxNoise_float", 0x3008}, {"Linear_Point3_float", 0x3041},
    {"Bezier_Point3_float", 0x3042}, {"MaxTcb_Point3_float", 0x3043}, {"List_bool", 0x3061},
    {"Slerp_Quaternion_float", 0x3081}, {"Lerp_Quaternion_float", 0x3082}, {"Lerp_Quaternion_float_A", 0x3083},
    {"Channel3", 0x3200}, {"IndependentEulerAngles3_float", 0x3201}, {"Transform", 0x3220},
    {"Matrix3x4", 0x3221}, {"Lerp_Translation_float_Lerp_Quaternion_float", 0x3223},
    {"Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float", 0x3224},
    {"Lerp_Translation_float_Lerp_Quaternion_float_A", 0x3225},
    {"Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float_A", 0x3226},
    {"Const_Translation_float_Quaternion_float_Scale3_float", 0x3227},
};

// Copies the characters out, so the result outlives the configuration tree. A null string becomes
// an empty one.
std::string text(Qe::ConfigValue const& v)
{
    Qe::PureString s = v.getString();
    return s.isNull() ? std::string() : std::string(s.data(), static_cast<size_t>(s.length()));
}

// Numbers come from the value's text. The whole text has to be consumed, so "12x" fails, and so
// does an empty text. A double holds every 32-bit integer exactly, so ids, keys and seeds lose
// nothing on the way through it.
bool number(Qe::ConfigValue const& v, double& out)
{
    std::string t = text(v);
    if (t.empty()) return false;
    char* end = nullptr;
    // A leading 0x selects base 16: "0x200000" gives 2097152. A bare "0x" is too short for that
    // branch, and strtod then stops at the x, so it is refused.
    out = (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) ? static_cast<double>(std::strtoul(t.c_str(), &end, 16))
                                                                        : std::strtod(t.c_str(), &end);
    return end && *end == 0;
}

struct Reader {
    std::string error;

    bool fail(std::string const& why)
    {
        // The first reason is kept; a later call does not overwrite it.
        if (error.empty()) error = why;
        return false;
    }

    // An absent key counts as success and leaves `out` alone, which is how the struct defaults
    // survive: without "fps" the rate stays 30. The conversion to T drops any fraction for integer
    // fields.
    template <class T>
    bool get(Qe::Config const& c, char const* key, T& out)
    {
        const Qe::ConfigValue* v = c.findConfigValue(Qe::ConstString(key));
        if (!v || v->isNone()) return true;
        double d;
        if (!number(*v, d)) return fail(std::string("\"") + key + "\" is not a number");
        out = static_cast<T>(d);
        return true;
    }

    // The list must have exactly `n` entries. When one of them is not a number, the entries before
    // it have already been stored in `out`.
    bool floats(Qe::ConfigValue const& v, float* out, int n, char const* what)
    {
        if (!v.isList() || v.count() != n) return fail(std::string(what) + " needs " + std::to_string(n) + " numbers");
        for (int i = 0; i < n; ++i) {
            double d;
            if (!number(v[i], d)) return fail(std::string(what) + ": not a number");
            out[i] = static_cast<float>(d);
        }
        return true;
    }

    // Fills one channel from its block. Without a "type" the id stays 0, which the writer stores
    // as no channel, though the other settings are still read.
    bool channel(Qe::ConfigValue const& value, Channel& out)
    {
        Qe::Config* c = value.getConfig();
        if (!c) return true;  // {}: absent
        if (const Qe::ConfigValue* t = c->findConfigValue(Qe::ConstString("type")); t && !t->isNone()) {
            std::string name = text(*t);
            double id;
            out.type = 0;
            for (auto const& known : kTypes)
                if (name == known.name) out.type = known.id;
            // Names are tried first, then a plain id, so "0x3003" and "Linear_float" give the same
            // type. An id missing from the table passes here and is refused by writeChannel. An id
            // of 0 is refused here, because 0 marks an absent channel.
            if (!out.type && number(*t, id)) out.type = static_cast<uint32_t>(id);
            if (!out.type) return fail("unknown channel type \"" + name + "\"");
        }
        if (const Qe::ConfigValue* keys = c->findConfigValue(Qe::ConstString("keys")); keys && keys->isList()) {
            for (int i = 0; i < keys->count(); ++i) {
                // Each key becomes one row in file order: [10 100] gives {10, 100}. Its length is
                // compared with rowWidth only when the channel is written.
                Qe::ConfigValue const& row = (*keys)[i];
                std::vector<float> numbers;
                for (int k = 0; k < row.count(); ++k) {
                    double d;
                    if (!number(row.isList() ? row[k] : row, d)) return fail("a key holds something not a number");
                    numbers.push_back(static_cast<float>(d));
                }
                out.rows.push_back(numbers);
            }
        }
        if (const Qe::ConfigValue* subs = c->findConfigValue(Qe::ConstString("subs")); subs && subs->isList()) {
            for (int i = 0; i < subs->count(); ++i) {
                // The entry is added before it is read, so an absent {} still takes its place and
                // the later sub-channels keep their positions. The recursion grows only the new
                // entry's own list, so the reference from back() stays valid.
                out.subs.emplace_back();
                if (!channel((*subs)[i], out.subs.back())) return false;
            }
        }
        if (!get(*c, "order", out.axisOrder) || !get(*c, "flags", out.flags) ||
            !get(*c, "ticksPerFrame", out.ticksPerFrame))
            return false;
        if (const Qe::ConfigValue* v = c->findConfigValue(Qe::ConstString("translation")); v && !v->isNone())
            if (!floats(*v, out.translation, 3, "translation")) return false;
        if (const Qe::ConfigValue* v = c->findConfigValue(Qe::ConstString("rotation")); v && !v->isNone())
            if (!floats(*v, out.rotation, 4, "rotation")) return false;
        if (const Qe::ConfigValue* v = c->findConfigValue(Qe::ConstString("scale")); v && !v->isNone())
            if (!floats(*v, out.scale, 3, "scale")) return false;
        if (const Qe::ConfigValue* v = c->findConfigValue(Qe::ConstString("noise")); v && v->getConfig()) {
            Qe::Config const& n = *v->getConfig();
            // The flag is written as a number in the text; anything but 0 after conversion to int
            // turns it on.
            int fractal = 0;
            if (!get(n, "seed", out.noise.seed) || !get(n, "frequency", out.noise.frequency) ||
                !get(n, "amplitude", out.noise.amplitude) || !get(n, "offset", out.noise.offset) ||
                !get(n, "roughness", out.noise.roughness) || !get(n, "fractal", fractal))
                return false;
            out.noise.fractal = fractal != 0;
        }
        return true;
    }

    // Reads the header values first, then appends clips and records in the order of the text.
    bool animation(Qe::Config const& c, Animation& a)
    {
        int loop = 0, info = 0;
        if (!get(c, "length", a.length) || !get(c, "fps", a.framesPerSecond) || !get(c, "revision", a.revision) ||
            !get(c, "loop", loop) || !get(c, "info", info))
            return false;
        a.loop = loop != 0;
        a.informationBlock = info != 0;
        if (const Qe::ConfigValue* clips = c.findConfigValue(Qe::ConstString("clips")); clips && clips->isList()) {
            for (int i = 0; i < clips->count(); ++i) {
                Qe::Config* block = (*clips)[i].getConfig();
                // Unlike an entry of "subs", a clip or a top-level channel without a block is an
                // error.
                if (!block) return fail("a clip is not a block");
                Clip clip;
                if (const Qe::ConfigValue* name = block->findConfigValue(Qe::ConstString("name"))) clip.name = text(*name);
                if (!get(*block, "start", clip.start) || !get(*block, "end", clip.end)) return false;
                a.clips.push_back(clip);
            }
        }
        if (const Qe::ConfigValue* channels = c.findConfigValue(Qe::ConstString("channels"));
            channels && channels->isList()) {
            for (int i = 0; i < channels->count(); ++i) {
                // One block serves two readers: key, index and name describe the record and are
                // taken here, while channel() reads the same block again for the type and its
                // data.
                Qe::Config* block = (*channels)[i].getConfig();
                if (!block) return fail("a channel is not a block");
                Node node;
                if (!get(*block, "key", node.key) || !get(*block, "index", node.valueIndex)) return false;
                if (const Qe::ConfigValue* name = block->findConfigValue(Qe::ConstString("name")); name && !name->isNone()) {
                    node.name = text(*name);
                    // The word "none" turns the name off, and the writer then stores length 255.
                    // Leaving "name" out is different: hasName stays true, and a category gets an
                    // empty name of length 0.
                    node.hasName = node.name != "none";
                }
                if (!channel((*channels)[i], node.channel)) return false;
                a.nodes.push_back(node);
            }
        }
        return true;
    }
};


} // namespace

bool readDescription(const std::string& text, const std::string& path, Animation& out, std::string& error)
{
    // Starting from a fresh Animation keeps clips and nodes of an earlier read out of the result,
    // since the reader only appends. After a failure `out` may hold the part read so far.
    out = Animation();
    Qe::Config config;
    if (!QePack::loadDescriptionText(text, path, config, error))
        return false;
    Reader reader;
    const bool read = reader.animation(config, out);
    // The tree is released on success and failure alike. This can come before the error is built
    // because the reader and the Animation hold their own std::string copies.
    config.destroy();
    if (!read)
        error = path + ": error: " + reader.error;
    return read;
}

} // namespace QeAnim
