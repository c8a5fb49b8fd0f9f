// The recording material of the scene tests and the model loading helper.
#include "ModelFixtures.h"

#include "qe/Fatal.h"

namespace ModelTest {

// Holds the material calls in the order they were made, one line each. Nothing in this file
// empties it, so a test that compares the log has to clear it first.
std::vector<std::string> calls;

namespace {

class ScriptedMaterial_creator : public Qe::Material_creator {
public:
    Qe::Material* create(Qe::InputStream& stream, Qe::ModelMeta& meta) const override
    {
        auto* m = new ScriptedMaterial(stream, meta);
        // The constructor can only report a short stream through this flag, so the half-read
        // material is deleted here and the caller gets null.
        if (m->readFailed) {
            delete m;
            return nullptr;
        }
        return m;
    }
};
// Defined ahead of the type information at the end of the file, which refers to it, so it is
// initialised first.
const ScriptedMaterial_creator scriptedCreator;

void note(const char* what, int value, unsigned extra = 0, bool withExtra = false)
{
    // Text beyond 63 characters would be cut, not overrun the buffer.
    char text[64];
    if (withExtra)
        std::snprintf(text, sizeof text, "%s %d 0x%x", what, value, extra);
    else
        std::snprintf(text, sizeof text, "%s %d", what, value);
    calls.emplace_back(text);
}

void le32(QeModel::Bytes& out, u32 v)
{
    // Lowest byte first: 0xCAFE is written as FE CA 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<u8>(v >> (8 * i)));
}

} // namespace

ScriptedMaterial::ScriptedMaterial(Qe::InputStream& stream, Qe::ModelMeta& meta) : Base(stream, meta)
{
    u32 n = 0;
    // The pass count follows the base class's data, so it is read only if that succeeded. On
    // failure n is still 0 and the material has no passes.
    if (!readFailed && !stream.read_u32(n))
        readFailed = true;
    passes = static_cast<s32>(n);
    for (auto& a : parameters.attributes)
        a = -1;
    parameters.attributes[Qe::PassParameters_::Attribute_Pos] = 0;
}

Qe::Material* ScriptedMaterial::clone() const
{
    // copyTo_ handles the base part only. A field added to this class must be copied here as well,
    // or clones lose it.
    auto* copy = new ScriptedMaterial;
    copyTo_(*copy);
    copy->passes = passes;
    copy->parameters = parameters;
    return copy;
}

int ScriptedMaterial::begin(Qe::GraphicsContext&, int flags) const
{
    note("begin", flags);
    return passes;
}

Qe::PassParameters_* ScriptedMaterial::beginPass(Qe::GraphicsContext&, int pass) const
{
    note("pass", pass);
    return &parameters;
}

void ScriptedMaterial::setPass(Qe::Graphics&, Qe::PassParameters_*, float const*, unsigned int flags) const
{
    // Logs the low sixteen bits in decimal and the whole value in hex, so 0x10005 gives "render 5
    // 0x10005".
    note("render", static_cast<int>(flags & 0xFFFF), flags, true);
}

void ScriptedMaterial::endPass(Qe::GraphicsContext&, int pass) const
{
    note("endPass", pass);
}

void ScriptedMaterial::end(Qe::GraphicsContext&, int flags) const
{
    note("end", flags);
}

QeModel::Material scripted(const std::string& name, u32 priority, u32 passes)
{
    // The payload must match the reading order: name length, name, priority and a zero byte for
    // the base class, then the pass count for ScriptedMaterial.
    QeModel::Material m;
    m.type = ScriptedMaterial::TypeId;
    le32(m.payload, static_cast<u32>(name.size()));
    m.payload.insert(m.payload.end(), name.begin(), name.end());
    le32(m.payload, priority);
    m.payload.push_back(0);
    le32(m.payload, passes);
    return m;
}

bool load(const QeModel::Bytes& bytes, Qe::Fp::Model& model, const char* path, Qe::Fp::ModelAppLoader* loader)
{
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    // Malformed input is an ordinary case for these tests, so failure is told by the return value.
    // The handler lives until the load has returned.
    Qe::NullInputStreamErrorHandler quiet;
    stream.setErrorHandler(&quiet);
    return model.loadWithHeader(Qe::PureString(path), stream, loader, nullptr);
}

QeModel::Model oneMesh(const QeModel::StaticMesh& mesh)
{
    QeModel::Model m;
    m.materials.push_back(scripted("m"));
    m.meshes.push_back(mesh);
    // The root itself is the mesh node, so there are no children to search.
    m.root.type = QeModel::Transformable_Mesh;
    m.root.name = "mesh";
    return m;
}

QeModel::Bone translatedBone(float x, float y, float z, int32_t parent)
{
    QeModel::Bone b;
    // Elements 12 to 14 hold the translation; the rest of the local matrix keeps its default.
    b.local[12] = x;
    b.local[13] = y;
    b.local[14] = z;
    b.parent = parent;
    return b;
}

} // namespace ModelTest

// Ties the type id that scripted() writes to the creator above, which is how a loaded model ends
// up with a ScriptedMaterial.
template <>
const Qe::MaterialDerivedInfo
    Qe::TypeInfoableDerived<ModelTest::ScriptedMaterial, Qe::MaterialDerivedInfo, Qe::Material>::m_stypeInfo{
        ModelTest::ScriptedMaterial::TypeId, "ScriptedMaterial", const_cast<Qe::MaterialInfo&>(Qe::Material::m_stypeInfo),
        ModelTest::scriptedCreator};
