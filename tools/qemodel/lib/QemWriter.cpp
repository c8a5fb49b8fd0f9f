// The .qem writer.
#include "qemodel/QemWriter.h"

#include <cstdio>
#include <cstring>

namespace QeModel {

namespace {

void le32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void be32(Bytes& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void be16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
void append(Bytes& out, const Bytes& b)
{
    out.insert(out.end(), b.begin(), b.end());
}

int elementSize(uint32_t type)
{
    return static_cast<int>(((type & 3) + 1) << ((type >> 2) & 3));
}

void writeSurface(Bytes& out, const Surface& s)
{
    const bool bigEndian = s.platform == 0 || s.platform == 1 || s.platform == 2 || s.platform == 9;
    le32(out, 0);
    out.push_back(s.platform);
    out.insert(out.end(), 3, 0);
    for (int i = 0; i < 4; ++i)
        le32(out, 0);
    le32(out, s.material);
    out.push_back(s.indexFormat);
    be32(out, static_cast<uint32_t>(s.streams.size()));
    for (const VertexStream& st : s.streams) {
        be32(out, st.stride);
        be32(out, static_cast<uint32_t>(st.elements.size()));
        for (const Element& e : st.elements) {
            be16(out, e.offset);
            out.push_back(e.usage);
            if (e.usage != 0) {
                out.push_back(e.usageIndex);
                be32(out, e.type);
                be32(out, 0);
            } else {
                out.push_back(e.legacy);
                out.push_back(e.usageIndex);
            }
        }
        be32(out, static_cast<uint32_t>(st.data.size()));
    }
    be32(out, static_cast<uint32_t>(s.nodes.size()));
    for (const CullNode& n : s.nodes) {
        for (float f : n.sphere)
            be32(out, bits(f));
        be32(out, n.firstIndex);
        be32(out, n.indexCount);
        be32(out, n.secondChild);
    }
    if (s.indexFormat == 1 || s.indexFormat == 2) {
        be32(out, static_cast<uint32_t>(s.indices.size()));
        for (uint32_t i : s.indices) {
            if (s.indexFormat == 2) {
                if (bigEndian)
                    be32(out, i);
                else
                    le32(out, i);
            } else if (bigEndian) {
                out.push_back(static_cast<uint8_t>(i >> 8));
                out.push_back(static_cast<uint8_t>(i));
            } else {
                out.push_back(static_cast<uint8_t>(i));
                out.push_back(static_cast<uint8_t>(i >> 8));
            }
        }
    }
    for (const VertexStream& st : s.streams) {
        Bytes data = st.data;
        if (bigEndian && st.stride > 0) {
            for (size_t v = 0; v + st.stride <= data.size(); v += st.stride)
                for (const Element& e : st.elements) {
                    uint32_t type = e.type;
                    if (e.usage == 0) {
                        static const uint32_t legacyTypes[] = {Float3, Float3, Float2, Float3, Float4, UByte4N, 0};
                        type = e.legacy < 7 ? legacyTypes[e.legacy] : 0;
                    }
                    if (type != Float2 && type != Float3 && type != Float4)
                        continue;
                    for (int c = 0; c < elementSize(type) / 4; ++c) {
                        const size_t at = v + e.offset + 4 * static_cast<size_t>(c);
                        if (at + 4 > data.size())
                            continue;
                        std::swap(data[at], data[at + 3]);
                        std::swap(data[at + 1], data[at + 2]);
                    }
                }
        }
        append(out, data);
    }
}

void writeNode(Bytes& out, const Node& node)
{
    le32(out, node.type);
    if (node.raw) {
        append(out, node.payload);
    } else {
        le32(out, node.state);
        le32(out, 0);
        if (node.hasName) {
            out.push_back(static_cast<uint8_t>(node.name.size()));
            out.insert(out.end(), node.name.begin(), node.name.end());
        } else {
            out.push_back(255);
        }
        le32(out, node.nodeFlags);
        le32(out, node.userFlags);
        le32(out, 0xFFFFFFFFu);  // no user properties
        le32(out, 0);            // no user data
        for (float f : node.matrix)
            le32(out, bits(f));
        le32(out, 0);  // no constraints
        if (node.type == Transformable_Mesh) {
            le32(out, node.mesh);
        } else if (node.type == Transformable_MaterialLib) {
            le32(out, static_cast<uint32_t>(node.materials.size()));
            for (uint32_t m : node.materials)
                le32(out, m);
        }
        append(out, node.payload);
    }
    for (const Node& child : node.children) {
        writeNode(out, child);
        le32(out, static_cast<uint32_t>(child.appBlock.size()));
        append(out, child.appBlock);
    }
    le32(out, 0);
}

} // namespace

VertexStream& VertexStream::f32(float v)
{
    le32(data, bits(v));
    return *this;
}

VertexStream& VertexStream::u8(uint8_t v)
{
    data.push_back(v);
    return *this;
}

Bytes QemWriter::writeStaticMesh(const StaticMesh& mesh)
{
    Bytes out;
    for (float f : mesh.sphere)
        le32(out, bits(f));
    le32(out, static_cast<uint32_t>(mesh.surfaces.size()));
    for (const Surface& s : mesh.surfaces)
        writeSurface(out, s);
    return out;
}

Bytes QemWriter::write(const Model& model)
{
    Bytes out{'Q', 'E', 0x1A, 0xCD};
    le32(out, 32);
    for (int i = 0; i < 5; ++i)
        le32(out, 0);
    le32(out, model.skippedBlocks ? 1 : 0);
    if (model.skippedBlocks) {
        le32(out, 0);
        for (const Bytes& b : model.skipped) {
            le32(out, static_cast<uint32_t>(b.size()));
            append(out, b);
        }
    }
    le32(out, 0);
    le32(out, 0);
    for (float f : model.sphere)
        le32(out, bits(f));
    for (float f : model.box)
        le32(out, bits(f));

    le32(out, static_cast<uint32_t>(model.materials.size()));
    for (const Material& m : model.materials) {
        le32(out, m.type);
        if (m.type)
            append(out, m.payload);
    }

    const bool meshes = !model.meshes.empty();
    le32(out, static_cast<uint32_t>(model.components.size() + (meshes ? 1 : 0)));
    if (meshes) {
        le32(out, MeshCollection);
        le32(out, static_cast<uint32_t>(model.meshes.size()));
        for (const StaticMesh& mesh : model.meshes) {
            le32(out, StaticMeshId);
            append(out, writeStaticMesh(mesh));
        }
    }
    for (const Component& c : model.components) {
        le32(out, c.type);
        if (c.type)
            append(out, c.payload);
    }

    if (model.hasRoot)
        writeNode(out, model.root);
    else
        le32(out, 0);
    le32(out, static_cast<uint32_t>(model.root.appBlock.size()));
    append(out, model.root.appBlock);
    return out;
}

Surface QemWriter::quad(float x0, float y0, float x1, float y1, uint32_t material, uint8_t indexFormat)
{
    Surface s;
    s.material = material;
    s.indexFormat = indexFormat;
    VertexStream st;
    st.stride = 12;
    st.elements.push_back(Element{0, Position, 0, Float3, 0});
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const auto& c : corners)
        st.f32(c[0]).f32(c[1]).f32(0);
    s.streams.push_back(st);
    s.indices = {0, 1, 2, 0, 2, 3};
    CullNode root;
    root.sphere[0] = (x0 + x1) / 2;
    root.sphere[1] = (y0 + y1) / 2;
    root.sphere[3] = (x1 - x0 + y1 - y0);
    root.indexCount = 6;
    s.nodes.push_back(root);
    return s;
}

Bytes QemWriter::effectMaterial(const EffectMaterialDesc& m)
{
    Bytes out;
    le32(out, static_cast<uint32_t>(m.name.size()));
    out.insert(out.end(), m.name.begin(), m.name.end());
    le32(out, m.priority);
    out.push_back(0);             // flag byte
    out.push_back(7);             // format byte
    out.insert(out.end(), 19, 0); // reserved
    be32(out, 0);                 // samplers
    be32(out, 1);                 // one technique
    out.push_back(1);
    out.push_back('T');
    out.insert(out.end(), 16, 0); // selector table
    be32(out, 0);                 // technique flags
    be32(out, 1);                 // one pass
    out.push_back(2);
    out.push_back('P');
    out.push_back('0');
    be32(out, 0);                 // vertex program
    be32(out, 1);                 // fragment program
    be32(out, 0);                 // states
    le32(out, 0);                 // default technique
    le32(out, static_cast<uint32_t>(m.vectors.size()));
    for (const auto& [name, values] : m.vectors) {
        out.push_back(static_cast<uint8_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        le32(out, 2u | 0x80000000u);
        for (int i = 0; i < 4; ++i)
            le32(out, bits(i < static_cast<int>(values.size()) ? values[static_cast<size_t>(i)] : 0.0f));
    }
    be32(out, m.sourceBlock);
    return out;
}

Component QemWriter::shaderPrograms(const std::vector<std::string>& codes)
{
    Component c{ShaderProgramCollection, {}};
    le32(c.payload, static_cast<uint32_t>(codes.size()));
    for (const std::string& code : codes) {
        le32(c.payload, static_cast<uint32_t>(code.size()));
        c.payload.insert(c.payload.end(), code.begin(), code.end());
        le32(c.payload, 0);  // parameters
        le32(c.payload, 0);  // flags
    }
    return c;
}

Component QemWriter::rawBlocks(const std::vector<std::string>& blobs)
{
    Component c{RawCollection, {}};
    le32(c.payload, static_cast<uint32_t>(blobs.size()));
    for (const std::string& blob : blobs) {
        le32(c.payload, static_cast<uint32_t>(blob.size()));
        c.payload.insert(c.payload.end(), blob.begin(), blob.end());
    }
    return c;
}

bool readFile(const std::string& path, Bytes& out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool writeFile(const std::string& path, const Bytes& data)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace QeModel

// ---- collision converter --------------------------------------------------------

#include "physics/CollisionBlock.h"

namespace QeModel {

namespace {

float readFloat(const Bytes& data, size_t at)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(data[at + i]) << (8 * i);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Appends one surface's positions and triangles; false when it has no
// position stream of three or four floats.
bool gatherSurface(const Surface& surface, std::vector<Qe::Point3_float>& vertices, std::vector<uint32_t>& indices)
{
    for (const VertexStream& stream : surface.streams) {
        for (const Element& e : stream.elements) {
            if (e.usage != Position || (e.type != Float3 && e.type != Float4) || stream.stride < 12 ||
                e.offset + 12u > stream.stride)
                continue;
            const uint32_t base = static_cast<uint32_t>(vertices.size());
            const size_t count = stream.data.size() / stream.stride;
            for (size_t i = 0; i < count; ++i) {
                const size_t at = i * stream.stride + e.offset;
                vertices.push_back({readFloat(stream.data, at), readFloat(stream.data, at + 4),
                                    readFloat(stream.data, at + 8)});
            }
            if (surface.indexFormat == 1 || surface.indexFormat == 2) {
                for (size_t i = 0; i + 2 < surface.indices.size(); i += 3)
                    for (int k = 0; k < 3; ++k) indices.push_back(base + surface.indices[i + k]);
            } else {
                for (size_t i = 0; i + 2 < count; i += 3)
                    for (uint32_t k = 0; k < 3; ++k) indices.push_back(base + static_cast<uint32_t>(i) + k);
            }
            return true;
        }
    }
    return false;
}

bool convertNode(const Model& model, Node& node, std::string* error)
{
    const bool collision = node.name.rfind("col_", 0) == 0;
    const bool sensor = node.name.rfind("sen_", 0) == 0;
    if (node.type == Transformable_Mesh && (collision || sensor)) {
        const auto fail = [&](const char* why) {
            if (error) *error = "node " + node.name + ": " + why;
            return false;
        };
        if (node.mesh >= model.meshes.size()) return fail("its mesh index is outside the mesh list");
        std::vector<Qe::Point3_float> vertices;
        std::vector<uint32_t> indices;
        for (const Surface& surface : model.meshes[node.mesh].surfaces)
            if (!gatherSurface(surface, vertices, indices)) return fail("a surface has no position stream");
        Physics::TriangleMesh mesh;
        if (!mesh.build(vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                        static_cast<int>(indices.size() / 3), nullptr))
            return fail("its triangles are not a valid collision mesh");
        Physics::CollisionBlock block;
        block.flags = Physics::kBlockMesh | (sensor ? Physics::kBlockSensorOnly : 0u);
        block.material = static_cast<s32>(node.collisionMaterial);
        block.shape.setMesh(std::move(mesh));
        Qe::DynamicArray<u8> bytes;
        if (!Physics::writeCollisionBlock(block, bytes)) return fail("the collision block cannot be written");
        node.appBlock.assign(bytes.items, bytes.items + bytes.count);
    }
    for (Node& child : node.children)
        if (!convertNode(model, child, error)) return false;
    return true;
}

} // namespace

bool QemWriter::addCollisionBlocks(Model& model, std::string* error)
{
    return !model.hasRoot || convertNode(model, model.root, error);
}

} // namespace QeModel
