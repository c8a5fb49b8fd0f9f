// qemodel: writes .qem model files from descriptions in the engine's
// configuration language.
#include "qemodel/QemWriter.h"

#include "qe/Config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char const kHelp[] =
    "Usage:\n"
    "  qemodel DESCRIPTION.cfg OUTPUT.qem   write a model file\n"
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
    "  (one technique, one pass of programs 0 and 1, the source in blob `source`,\n"
    "  float4 parameters by name: any other key holding four numbers)\n"
    "A MESH is { sphere = [x y z r] surfaces = [ SURFACE ... ] }.\n"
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
    "                          Transformable_MaterialLib, or a type id with\n"
    "                          payload = \"...\" (hex bytes after the type id)\n"
    "  name = lid              none: no name\n"
    "  hidden = 1  nodeFlags = 1  userFlags = 0\n"
    "  translation = [x y z]   or matrix = [16 numbers]\n"
    "  mesh = 0                Transformable_Mesh: mesh index\n"
    "  materials = [0 1]       Transformable_MaterialLib: material indices\n"
    "  app = \"...\"              the node's application block (hex bytes)\n"
    "  collisionMaterial = 0   physics material slot of a col_/sen_ node's block\n"
    "  children = [ NODE ... ]\n"
    "\n"
    "Collision: a mesh node named col_* (collision) or sen_* (sensor only) gets a\n"
    "collision block (\"PHY1\") of its mesh's triangles as its application block.\n";

std::string text(Qe::ConfigValue const& v)
{
    Qe::PureString s = v.getString();
    return s.isNull() ? std::string() : std::string(s.data(), static_cast<size_t>(s.length()));
}

bool number(Qe::ConfigValue const& v, double& out)
{
    std::string t = text(v);
    if (t.empty())
        return false;
    char* end = nullptr;
    out = (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
              ? static_cast<double>(std::strtoul(t.c_str(), &end, 16))
              : std::strtod(t.c_str(), &end);
    return end && *end == 0;
}

struct Reader {
    std::string error;

    bool fail(std::string const& why)
    {
        if (error.empty())
            error = why;
        return false;
    }

    const Qe::ConfigValue* find(Qe::Config const& c, char const* key)
    {
        const Qe::ConfigValue* v = c.findConfigValue(Qe::ConstString(key));
        return v && !v->isNone() ? v : nullptr;
    }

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
        const uint8_t format = indices == 16 ? 1 : indices == 32 ? 2 : 0;
        if (const Qe::ConfigValue* q = find(c, "quad")) {
            float r[4];
            if (!floats(*q, r, 4, "quad"))
                return false;
            s = QeModel::QemWriter::quad(r[0], r[1], r[2], r[3], material, format);
        } else {
            s.material = material;
            s.indexFormat = format;
            QeModel::VertexStream st;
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
            s.nodes.clear();
            for (int i = 0; i < n->count(); ++i) {
                float v[7];
                if (!floats((*n)[i], v, 7, "nodes"))
                    return false;
                QeModel::CullNode node;
                std::memcpy(node.sphere, v, sizeof node.sphere);
                node.firstIndex = static_cast<uint32_t>(v[4]);
                node.indexCount = static_cast<uint32_t>(v[5]);
                node.secondChild = static_cast<uint32_t>(v[6]);
                s.nodes.push_back(node);
            }
        }
        return true;
    }

    bool node(Qe::Config const& c, QeModel::Node& n)
    {
        if (const Qe::ConfigValue* t = find(c, "type")) {
            const std::string name = text(*t);
            double id;
            if (name == "Transformable")
                n.type = QeModel::Transformable;
            else if (name == "Transformable_Mesh")
                n.type = QeModel::Transformable_Mesh;
            else if (name == "Transformable_MaterialLib")
                n.type = QeModel::Transformable_MaterialLib;
            else if (number(*t, id)) {
                n.type = static_cast<uint32_t>(id);
                n.raw = true;
            } else
                return fail("unknown node type \"" + name + "\"");
        }
        if (const Qe::ConfigValue* v = find(c, "name")) {
            n.name = text(*v);
            n.hasName = n.name != "none";
        }
        unsigned hidden = 0;
        if (!get(c, "hidden", hidden) || !get(c, "nodeFlags", n.nodeFlags) || !get(c, "userFlags", n.userFlags) ||
            !get(c, "mesh", n.mesh) || !get(c, "collisionMaterial", n.collisionMaterial))
            return false;
        n.state = hidden ? 1 : 0;
        if (const Qe::ConfigValue* v = find(c, "matrix"); v && !floats(*v, n.matrix, 16, "matrix"))
            return false;
        if (const Qe::ConfigValue* v = find(c, "translation"); v && !floats(*v, n.matrix + 12, 3, "translation"))
            return false;
        if (const Qe::ConfigValue* v = find(c, "materials"); v && v->isList())
            for (int i = 0; i < v->count(); ++i) {
                double d;
                if (!number((*v)[i], d))
                    return fail("materials: not a number");
                n.materials.push_back(static_cast<uint32_t>(d));
            }
        if (const Qe::ConfigValue* v = find(c, "payload"); v && !hex(*v, n.payload))
            return false;
        if (const Qe::ConfigValue* v = find(c, "app"); v && !hex(*v, n.appBlock))
            return false;
        if (const Qe::ConfigValue* v = find(c, "children"); v && v->isList())
            for (int i = 0; i < v->count(); ++i) {
                Qe::Config* block = (*v)[i].getConfig();
                if (!block)
                    return fail("a child is not a block");
                n.children.emplace_back();
                if (!node(*block, n.children.back()))
                    return false;
            }
        return true;
    }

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
        for (const auto& e : materials)
            m.materials.push_back(QeModel::Material{e.type, e.payload});
        if (const Qe::ConfigValue* v = find(c, "materials"); v && v->isList())
            for (int i = 0; i < v->count(); ++i) {
                Qe::Config* block = (*v)[i].getConfig();
                const Qe::ConfigValue* effect = block ? find(*block, "effect") : nullptr;
                if (!effect)
                    continue;
                QeModel::EffectMaterialDesc d;
                d.name = text(*effect);
                if (!get(*block, "source", d.sourceBlock) || !get(*block, "priority", d.priority))
                    return false;
                for (const Qe::ConfigNode& node : block->nodes) {
                    const Qe::ConfigValue& value = node.value;
                    if (!value.isList() || value.count() != 4)
                        continue;
                    float f[4];
                    if (!floats(value, f, 4, "a parameter"))
                        return false;
                    const Qe::PureString key = node.name;
                    d.vectors.push_back({std::string(key.data(), static_cast<size_t>(key.length())),
                                         std::vector<float>(f, f + 4)});
                }
                m.materials[static_cast<size_t>(i)] = {QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(d)};
            }
        const auto texts = [&](const char* key, std::vector<std::string>& out) {
            if (const Qe::ConfigValue* v = find(c, key); v && v->isList())
                for (int i = 0; i < v->count(); ++i)
                    out.push_back(text((*v)[i]));
        };
        std::vector<std::string> programs, blocks;
        texts("programs", programs);
        texts("blocks", blocks);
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
        m.hasRoot = root && root->getConfig();
        if (m.hasRoot && !node(*root->getConfig(), m.root))
            return false;
        QeModel::Bytes app;
        if (const Qe::ConfigValue* v = find(c, "app"); v && !hex(*v, app))
            return false;
        m.root.appBlock = app;
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "qemodel: a description and an output file are needed\n(qemodel --help explains)\n");
        return 2;
    }
    QeModel::Bytes source;
    if (!QeModel::readFile(argv[1], source)) {
        std::fprintf(stderr, "qemodel: cannot read %s\n", argv[1]);
        return 1;
    }
    Qe::Config config;
    Qe::TextFileMessages messages{Qe::PureString(argv[1])};
    if (!config.load(Qe::ConstString(reinterpret_cast<char const*>(source.data()), static_cast<int>(source.size())),
                     messages)) {
        std::fprintf(stderr, "%.*s", static_cast<int>(messages.text.length()), messages.text.data());
        return 1;
    }
    QeModel::Model model;
    Reader reader;
    if (!reader.model(config, model)) {
        std::fprintf(stderr, "qemodel: %s: %s\n", argv[1], reader.error.c_str());
        return 1;
    }
    std::string why;
    if (!QeModel::QemWriter::addCollisionBlocks(model, &why)) {
        std::fprintf(stderr, "qemodel: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    if (!QeModel::writeFile(argv[2], QeModel::QemWriter::write(model))) {
        std::fprintf(stderr, "qemodel: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
