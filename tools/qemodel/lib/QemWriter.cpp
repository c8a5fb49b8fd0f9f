// The .qem writer.
#include "qemodel/QemWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace QeModel {

namespace {

// Appends v with its lowest byte first, whatever the host's byte order: 0x01020304 goes out as 04
// 03 02 01. The file's outer structure uses this order.
void le32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Appends v with its highest byte first, so 0x01020304 goes out as 01 02 03 04. Surface
// descriptors, skeleton matrices and the pass section of effect materials need this order, so the
// two helpers cannot be swapped for one another.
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
// Copies the float's bit pattern into an integer instead of converting its value, so that the
// byte-order helpers can write it: 1.0f becomes 0x3F800000, not 1. memcpy does this without
// breaking the aliasing rules.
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

// Byte size of a vertex element, taken from its type code: the low two bits hold the component
// count minus one, the next two the power of two of the component size. Type 10 (binary 1010)
// gives (2 + 1) << 2 = 12 bytes.
int elementSize(uint32_t type)
{
    return static_cast<int>(((type & 3) + 1) << ((type >> 2) & 3));
}

// Writes one surface: header words, stream descriptors, cull nodes, indices, then the vertex
// bytes. Static meshes pass no skeleton. Skeletal meshes pass a pointer, which adds the skeleton
// index after the material and drops the cull nodes together with their count.
void writeSurface(Bytes& out, const Surface& s, const uint32_t* skeleton = nullptr)
{
    // Decides the byte order of the index and vertex data alone. The stream descriptors and cull
    // nodes below are big-endian on every platform, and the header words little-endian.
    const bool bigEndian = s.platform == 0 || s.platform == 1 || s.platform == 2 || s.platform == 9;
    le32(out, 0);
    out.push_back(s.platform);
    out.insert(out.end(), 3, 0);
    for (int i = 0; i < 4; ++i)
        le32(out, 0);
    le32(out, s.material);
    if (skeleton)
        le32(out, *skeleton);
    out.push_back(s.indexFormat);
    be32(out, static_cast<uint32_t>(s.streams.size()));
    for (const VertexStream& st : s.streams) {
        be32(out, st.stride);
        be32(out, static_cast<uint32_t>(st.elements.size()));
        for (const Element& e : st.elements) {
            be16(out, e.offset);
            out.push_back(e.usage);
            // The two descriptor layouts differ in length as well as order: usage 0 takes two more
            // bytes and has no type word, other usages take a byte and two words.
            if (e.usage != 0) {
                out.push_back(e.usageIndex);
                be32(out, e.type);
                be32(out, 0);
            } else {
                out.push_back(e.legacy);
                out.push_back(e.usageIndex);
            }
        }
        // The byte length is stored here, with the descriptor, because the vertex bytes follow
        // much later and carry no length of their own.
        be32(out, static_cast<uint32_t>(st.data.size()));
    }
    if (!skeleton)
        be32(out, static_cast<uint32_t>(s.nodes.size()));
    // A skeletal surface loops over an empty list, in step with the count left out above. Both
    // conditions must change together, or the records would no longer match the count.
    for (const CullNode& n : skeleton ? std::vector<CullNode>{} : s.nodes) {
        for (float f : n.sphere)
            be32(out, bits(f));
        be32(out, n.firstIndex);
        be32(out, n.indexCount);
        be32(out, n.secondChild);
    }
    // Format 1 stores 16-bit indices and format 2 stores 32-bit ones; with another format neither
    // a count nor indices are written. Format 1 keeps just the low 16 bits, so its indices must
    // stay below 65536.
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
        // The bytes are swapped in a copy, which leaves the caller's surface as it was and lets it
        // be written again.
        Bytes data = st.data;
        // The source data is little-endian, as VertexStream::f32 stores it, so floats need
        // swapping for big-endian platforms. The stride test also keeps the loop below from
        // standing still at stride 0.
        if (bigEndian && st.stride > 0) {
            // Steps over whole vertices. With stride 12 and 30 bytes, vertices at 0 and 12 are
            // swapped and the last 6 bytes are copied unchanged.
            for (size_t v = 0; v + st.stride <= data.size(); v += st.stride)
                for (const Element& e : st.elements) {
                    uint32_t type = e.type;
                    if (e.usage == 0) {
                        // Elements of usage 0 have no type in the file, so their layout is looked
                        // up by the legacy code. Code 6 and codes from 10 up give 0, and their
                        // bytes are left alone.
                        static const uint32_t legacyTypes[] = {Float3, Float3, Float2,  Float3, Float4,
                                                               UByte4N, 0,      Float4, UByte4, UByte4Reversed};
                        type = e.legacy < 10 ? legacyTypes[e.legacy] : 0;
                    }
                    // Elements of other types are copied as they are, so data with wider
                    // components of another kind must already be in the target's order.
                    if (type != Float2 && type != Float3 && type != Float4)
                        continue;
                    // Reverses each float in place, four bytes at a time. A 12-byte element has 12
                    // / 4 = 3 floats, at offsets 0, 4 and 8 from the element's start.
                    for (int c = 0; c < elementSize(type) / 4; ++c) {
                        const size_t at = v + e.offset + 4 * static_cast<size_t>(c);
                        // An element that reaches past the end of the data is left unswapped
                        // there, since the swap would touch bytes outside the buffer.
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

// Writes a node and then its subtree, depth first. The node's own appBlock is not written here:
// the caller adds it after the subtree, which write() does for the root and the child loop below
// for the others.
void writeNode(Bytes& out, const Node& node)
{
    le32(out, node.type);
    // A raw node's payload already holds everything after the type, header included, so name,
    // flags, matrix and mesh set on the struct do not reach the file. QemSkinWriter::joint builds
    // such nodes.
    if (node.raw) {
        append(out, node.payload);
    } else {
        le32(out, node.state);
        le32(out, 0);
        if (node.hasName) {
            // The length takes one byte and 255 stands for "no name", so a name may have at most
            // 254 bytes.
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
        // Mesh nodes and material-library nodes have fields of their own between the common header
        // and the payload. Other types rely on the payload for what follows the header.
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
        // The block comes after the child's whole subtree, and its length is written even when it
        // is empty, as 0.
        le32(out, static_cast<uint32_t>(child.appBlock.size()));
        append(out, child.appBlock);
    }
    // A zero where the next child's type would stand ends the list. A leaf therefore writes it
    // directly after its record, and a real child must not have type 0.
    le32(out, 0);
}

} // namespace

// Appends a float in little-endian order and returns the stream, so that a vertex can be written
// as one chain of calls. Nothing is checked against stride or elements: the caller has to append
// exactly stride bytes per vertex.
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

// Returns the mesh record without its type id, which write() puts in front.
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

// Writes the whole model in a fixed order: header, skipped blocks, bounds, materials, components,
// node tree. Nodes refer to meshes by position in the written list, so the order within the lists
// matters as much as the order of the sections.
Bytes QemWriter::write(const Model& model)
{
    Bytes out{'Q', 'E', 0x1A, 0xCD};
    le32(out, 32);
    for (int i = 0; i < 5; ++i)
        le32(out, 0);
    // The flag is written in both cases; the zero word and the length-prefixed blocks follow only
    // when it is 1.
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
        // A material of type 0 is an empty slot: its type is written without a payload, and the
        // materials after it keep their index.
        if (m.type)
            append(out, m.payload);
    }

    // The meshes travel as one extra component in front of model.components. Two components and
    // some meshes give a count of 3; without meshes of either sort the collection is left out and
    // not counted.
    const bool meshes = !model.meshes.empty() || !model.otherMeshes.empty();
    le32(out, static_cast<uint32_t>(model.components.size() + (meshes ? 1 : 0)));
    if (meshes) {
        le32(out, MeshCollection);
        le32(out, static_cast<uint32_t>(model.meshes.size() + model.otherMeshes.size()));
        // Static meshes come first, so otherMeshes[i] has the file index meshes.size() + i. Adding
        // a static mesh later shifts the index of each record in otherMeshes, and nodes that refer
        // to one must follow.
        for (const StaticMesh& mesh : model.meshes) {
            le32(out, StaticMeshId);
            append(out, writeStaticMesh(mesh));
        }
        for (const MeshRecord& mesh : model.otherMeshes) {
            le32(out, mesh.type);
            if (mesh.type)
                append(out, mesh.payload);
        }
    }
    for (const Component& c : model.components) {
        le32(out, c.type);
        if (c.type)
            append(out, c.payload);
    }

    // Without a root, a zero stands in place of the node type. The length of the root's appBlock
    // follows in either case.
    if (model.hasRoot)
        writeNode(out, model.root);
    else
        le32(out, 0);
    le32(out, static_cast<uint32_t>(model.root.appBlock.size()));
    append(out, model.root.appBlock);
    return out;
}

// Builds a rectangle in the plane z = 0 with positions only, as two triangles sharing the diagonal
// from the first to the third corner. They run counterclockwise seen from +z as long as x0 < x1
// and y0 < y1.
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
    // Width plus height is more than the half diagonal the sphere needs, so the corners lie well
    // inside. A unit square gets centre (0.5, 0.5) and radius 2, where about 0.71 would do. The
    // sum needs x1 >= x0 and y1 >= y0 to stay positive.
    root.sphere[3] = (x1 - x0 + y1 - y0);
    root.indexCount = 6;
    s.nodes.push_back(root);
    return s;
}

namespace {

// The length takes one byte, so a name may have at most 255 bytes; a longer one would put the
// stored length out of step with the bytes after it. File names of textures are written the same
// way.
void writeParameterName(Bytes& out, const std::string& name)
{
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

// Kind code for a plain value of one, two or three floats. The caller limits count to 1 to 3, so
// the last case stands for three.
uint32_t valueKind(size_t count) { return count == 1 ? 1u : count == 2 ? 13u : 14u; }

// The record; `spaceIndices` (one per space parameter, or empty: unset) and
// `scaleIndices` the resolved references.
Bytes writeEffectMaterial(const EffectMaterialDesc& m, const std::vector<int32_t>& spaceIndices,
                          const std::vector<uint32_t>& scaleIndices)
{
    // Byte order changes within the record: name, priority and the parameter list are
    // little-endian, while the sampler, technique and pass words and the closing source block are
    // big-endian.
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
    be32(out, m.passes);
    // Passes are named by position: two passes give "P0" and "P1". Each has the same three words
    // after its name.
    for (uint32_t p = 0; p < m.passes; ++p) {
        const std::string name = "P" + std::to_string(p);
        out.push_back(static_cast<uint8_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        be32(out, 0);             // vertex program
        be32(out, 1);             // fragment program
        be32(out, 0);             // states
    }
    le32(out, 0);                 // default technique
    // The count has to cover the five loops below. Their order is part of the format too: vectors
    // come first, so a vector's place in m.vectors is also its parameter index, which the scale
    // references rely on.
    le32(out, static_cast<uint32_t>(m.vectors.size() + m.values.size() + m.textures.size() + m.textureFiles.size() +
                                    m.spaces.size()));
    for (const auto& [name, values] : m.vectors) {
        writeParameterName(out, name);
        // The top bit of the kind word says that a value follows. Parameters written without it
        // end after this word.
        le32(out, 2u | 0x80000000u);
        // A vector takes four floats whatever its input length: {1, 2} is written as 1, 2, 0, 0,
        // and a fifth value is dropped.
        for (int i = 0; i < 4; ++i)
            le32(out, bits(i < static_cast<int>(values.size()) ? values[static_cast<size_t>(i)] : 0.0f));
    }
    for (const auto& [name, values] : m.values) {
        writeParameterName(out, name);
        // Brings the count into the range valueKind() knows. An empty list becomes a single 0.0,
        // and {0.5, 0.25} becomes kind 13 with two floats; values after the third are dropped.
        const size_t count = std::min<size_t>(std::max<size_t>(values.size(), 1), 3);
        le32(out, valueKind(count) | 0x80000000u);
        for (size_t i = 0; i < count; ++i)
            le32(out, bits(i < values.size() ? values[i] : 0.0f));
    }
    for (const std::string& name : m.textures) {
        writeParameterName(out, name);
        le32(out, 8u);  // no value: no file to load
    }
    for (const auto& [name, file] : m.textureFiles) {
        writeParameterName(out, name);
        le32(out, 8u | 0x80000000u);
        writeParameterName(out, file);
    }
    for (size_t i = 0; i < m.spaces.size(); ++i) {
        const EffectSpaceParameter& p = m.spaces[i];
        writeParameterName(out, p.name);
        // With no resolved indices the parameter is written unset: the top bit stays clear and no
        // node index follows.
        const bool bound = i < spaceIndices.size();
        le32(out, p.kind | (bound ? 0x80000000u : 0u));
        if (bound)
            le32(out, static_cast<uint32_t>(spaceIndices[i]));
        // This word belongs to the kind, not to the binding, so it is written for an unset
        // parameter as well.
        if (p.kind == EffectSpaceParameter::LightScaled)
            le32(out, i < scaleIndices.size() ? scaleIndices[i] : 0u);
    }
    be32(out, m.sourceBlock);
    return out;
}

// Searches depth first, parent before children, and counts nodes in the order writeNode() writes
// them. For a root with children A and C, where A has a child B, the indices are root 0, A 1, B 2,
// C 3. Among equal names the first in this order wins. After a false result, index is just the
// number of nodes passed.
bool findNode(const Node& node, const std::string& name, int32_t& index)
{
    if (node.hasName && node.name == name)
        return true;
    for (const Node& child : node.children) {
        ++index;
        if (findNode(child, name, index))
            return true;
    }
    return false;
}

} // namespace

// Writes the material without a model: its space parameters stay unset and scale indices are 0.
// The overload that takes a model resolves both.
Bytes QemWriter::effectMaterial(const EffectMaterialDesc& m)
{
    return writeEffectMaterial(m, {}, std::vector<uint32_t>(m.spaces.size(), 0u));
}

// Gives a node's position in file order, the root being 0, or -1 when the model has no root or no
// node has that name. Inserting or moving nodes afterwards can make the result stale.
int32_t QemWriter::nodeIndex(const Model& model, const std::string& name)
{
    int32_t index = 0;
    return model.hasRoot && findNode(model.root, name, index) ? index : -1;
}

// Resolves the names in the space parameters against the model and the material's vectors, then
// writes the record. out is assigned only after everything has resolved, so a failure leaves it
// unchanged; error may be null.
bool QemWriter::effectMaterial(const EffectMaterialDesc& m, const Model& model, Bytes& out, std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = "material " + m.name + ": " + why;
        return false;
    };
    std::vector<int32_t> indices;
    std::vector<uint32_t> scales;
    for (const EffectSpaceParameter& p : m.spaces) {
        // The range test relies on the enumerators from SpaceAxis to LightScaled being
        // consecutive.
        if (p.kind < EffectSpaceParameter::SpaceAxis || p.kind > EffectSpaceParameter::LightScaled)
            return fail("parameter " + p.name + ": kind " + std::to_string(p.kind) + " does not follow a node (9 to 12)");
        const int32_t index = nodeIndex(model, p.node);
        if (index < 0)
            return fail("parameter " + p.name + ": no node '" + p.node + "' in the model");
        indices.push_back(index);
        uint32_t scale = 0;
        if (p.kind == EffectSpaceParameter::LightScaled) {
            // Parameters are written vectors, values, textures, spaces.
            bool found = false;
            uint32_t at = 0;
            for (const auto& v : m.vectors) {
                found = found || v.first == p.scale;
                // Counts the vectors in front of the match and stops once it is found. For vectors
                // a, b, c and scale b, at goes 1, 1, 1, so the index is 1.
                at += found ? 0 : 1;
            }
            if (!found)
                return fail("parameter " + p.name + ": its scale '" + p.scale + "' is no vector parameter of the material");
            scale = at;
        }
        // Pushed for other kinds too, as 0, so that scales[i] stays in line with m.spaces[i].
        scales.push_back(scale);
    }
    out = writeEffectMaterial(m, indices, scales);
    return true;
}

namespace {

// Sets type and name and leaves the rest at the defaults of Node; the common header is added by
// writeNode(), so callers fill the payload with type-specific data alone.
Node namedNode(uint32_t type, const std::string& name)
{
    Node n;
    n.type = type;
    n.name = name;
    return n;
}

} // namespace

Node QemWriter::perspectiveCamera(const std::string& name, float fov, float aspect, float nearPlane, float farPlane)
{
    Node n = namedNode(PerspectiveCamera, name);
    n.payload = floats({fov, aspect, nearPlane, farPlane});
    return n;
}

// The colour goes out twice in full, after three zeros with its fourth component. Intensity is a
// float of its own at the end and is not multiplied in, unlike in ambientLight().
Node QemWriter::directionalLight(const std::string& name, const std::array<float, 4>& c, float intensity)
{
    Node n = namedNode(DirectionalLight, name);
    n.payload = floats({0, 0, 0, c[3], c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3], intensity});
    return n;
}

// Packs the colour into one word, with c[0] in the lowest byte. There is no separate intensity
// field, so it is multiplied into the first three components; the fourth is kept as given.
Node QemWriter::ambientLight(const std::string& name, const std::array<float, 4>& c, float intensity)
{
    Node n = namedNode(AmbientLight, name);
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // Adding 0.5 makes the cast below round to nearest: 0.5 at intensity 1 gives 127.5 + 0.5 =
        // 128. A component of 1 gives 255.5, which the clamp brings back to 255. The clamp has to
        // come before the cast, because a negative or too large float has no defined unsigned
        // value.
        const float scaled = (i < 3 ? c[static_cast<size_t>(i)] * intensity : c[3]) * 255.0f + 0.5f;
        value |= static_cast<uint32_t>(std::clamp(scaled, 0.0f, 255.0f)) << (8 * i);
    }
    le32(n.payload, value);
    return n;
}

// The payload holds length before width, the reverse of the parameters. rectangle() writes the
// same two floats under another node type.
Node QemWriter::rectangleShape(const std::string& name, float width, float length)
{
    Node n = namedNode(Transformable_MaxRectangle, name);
    n.payload = floats({length, width});
    return n;
}

namespace {

// Collects vertices and triangles for primitiveMesh(). Vertices must be added through vertex(),
// which keeps count and radius in step with the stream. Triangles run counterclockwise seen from
// the side their normals point to.
struct PrimitiveBuilder {
    VertexStream stream;
    std::vector<uint32_t> indices;
    uint32_t count = 0;
    float radius = 0;

    PrimitiveBuilder()
    {
        // Position (12 bytes), normal (12) and texture coordinate (8) make the 32 bytes that
        // vertex() appends.
        stream.stride = 32;
        stream.elements = {Element{0, Position, 0, Float3, 0}, Element{12, Normal, 0, Float3, 0},
                           Element{24, TexCoord, 0, Float2, 0}};
    }
    uint32_t vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v)
    {
        stream.f32(x).f32(y).f32(z).f32(nx).f32(ny).f32(nz).f32(u).f32(v);
        // Keeps the greatest distance from the origin, which serves as the radius of a bounding
        // sphere centred there.
        radius = std::max(radius, std::sqrt(x * x + y * y + z * z));
        return count++;
    }
    void triangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
    // A flat fan around (0, 0, z) facing +z (up) or -z.
    void disc(float r, float z, uint32_t segments, bool up)
    {
        const float nz = up ? 1.0f : -1.0f;
        const uint32_t centre = vertex(0, 0, z, 0, 0, nz, 0.5f, 0.5f);
        const uint32_t first = count;
        // The rim has segments + 1 vertices, the last at the position of the first, so the
        // triangles can use first + s + 1 without wrapping. Three segments give 1 + 4 vertices and
        // 3 triangles.
        for (uint32_t s = 0; s <= segments; ++s) {
            const float a = 6.2831853f * static_cast<float>(s) / static_cast<float>(segments);
            vertex(r * std::cos(a), r * std::sin(a), z, 0, 0, nz, 0.5f + 0.5f * std::cos(a), 0.5f - 0.5f * std::sin(a));
        }
        for (uint32_t s = 0; s < segments; ++s)
            up ? triangle(centre, first + s, first + s + 1) : triangle(centre, first + s + 1, first + s);
    }
    // A rectangle centred at c with normal n, spanning u and v (u x v = n).
    void face(const float c[3], const float n[3], const float u[3], const float v[3])
    {
        static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        const uint32_t first = count;
        for (const auto& k : corners)
            vertex(c[0] + k[0] * u[0] + k[1] * v[0], c[1] + k[0] * u[1] + k[1] * v[1], c[2] + k[0] * u[2] + k[1] * v[2],
                   n[0], n[1], n[2], 0.5f + 0.5f * k[0], 0.5f - 0.5f * k[1]);
        triangle(first, first + 1, first + 2);
        triangle(first, first + 2, first + 3);
    }
};

} // namespace

// Builds a shape centred on the origin as a mesh with one surface. The meaning of size depends on
// the shape: full edge lengths for Box and Quad, radius and full height for Cylinder, radius for
// Sphere and Disc.
StaticMesh QemWriter::primitiveMesh(const PrimitiveDesc& p)
{
    // The lower limits keep a closed outline and a row between the poles; a request for 0 segments
    // gives 3. The upper limits bound the vertex count: the largest sphere has 65 * 129 = 8385
    // vertices, well within the 16-bit indices used below.
    const uint32_t segments = std::clamp<uint32_t>(p.segments, 3, 128);
    const uint32_t rings = std::clamp<uint32_t>(p.rings, 2, 64);
    const float pi = 3.14159265358979f;
    PrimitiveBuilder b;
    switch (p.shape) {
    case PrimitiveDesc::Box: {
        const float h[3] = {p.size[0] / 2, p.size[1] / 2, p.size[2] / 2};
        // Per face: the normal's axis and sign, then the axes of u and v.
        static const int faces[6][4] = {{0, 1, 1, 2}, {0, -1, 2, 1}, {1, 1, 2, 0}, {1, -1, 0, 2}, {2, 1, 0, 1}, {2, -1, 1, 0}};
        for (const auto& f : faces) {
            float c[3] = {0, 0, 0}, n[3] = {0, 0, 0}, u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
            // For the entry {0, -1, 2, 1} this gives n = (-1, 0, 0), the centre at x = -h[0], u
            // along z and v along y. Since z cross y is -x, the face points outward; a new or
            // changed entry must keep u x v = n.
            n[f[0]] = static_cast<float>(f[1]);
            c[f[0]] = static_cast<float>(f[1]) * h[f[0]];
            u[f[2]] = h[f[2]];
            v[f[3]] = h[f[3]];
            b.face(c, n, u, v);
        }
        break;
    }
    case PrimitiveDesc::Cylinder: {
        const float r = p.size[0], h = p.size[1] / 2;
        const uint32_t first = b.count;
        // The side is a strip of vertex pairs, lower then upper, with the first pair repeated at
        // the end. The repeat has the same position but u = 1, so the texture runs once around
        // instead of jumping back in the last segment.
        for (uint32_t s = 0; s <= segments; ++s) {
            const float a = 2 * pi * static_cast<float>(s) / static_cast<float>(segments);
            const float x = std::cos(a), y = std::sin(a), u = static_cast<float>(s) / static_cast<float>(segments);
            b.vertex(r * x, r * y, -h, x, y, 0, u, 1);
            b.vertex(r * x, r * y, h, x, y, 0, u, 0);
        }
        for (uint32_t s = 0; s < segments; ++s) {
            // Pair s starts at first + 2 * s, and the next pair at low + 2. With first = 0 and s =
            // 1 the triangles are (2, 4, 5) and (2, 5, 3).
            const uint32_t low = first + 2 * s;
            b.triangle(low, low + 2, low + 3);
            b.triangle(low, low + 3, low + 1);
        }
        // The caps bring their own rim vertices, because their normals point along z while those
        // of the side point outward.
        b.disc(r, h, segments, true);
        b.disc(r, -h, segments, false);
        break;
    }
    case PrimitiveDesc::Sphere: {
        const float r = p.size[0];
        // Rows run from the +z pole (i = 0) to the -z pole (i = rings), each with segments + 1
        // vertices. The extra column closes the texture seam, and a pole is a full row of vertices
        // at one position.
        for (uint32_t i = 0; i <= rings; ++i) {
            const float t = pi * static_cast<float>(i) / static_cast<float>(rings);
            for (uint32_t s = 0; s <= segments; ++s) {
                const float a = 2 * pi * static_cast<float>(s) / static_cast<float>(segments);
                const float x = std::sin(t) * std::cos(a), y = std::sin(t) * std::sin(a), z = std::cos(t);
                b.vertex(r * x, r * y, r * z, x, y, z, static_cast<float>(s) / static_cast<float>(segments),
                         static_cast<float>(i) / static_cast<float>(rings));
            }
        }
        for (uint32_t i = 0; i < rings; ++i)
            for (uint32_t s = 0; s < segments; ++s) {
                // Finds a vertex in the grid by row and column, which holds because the sphere's
                // vertices are the first in the builder. With 4 segments a row has 5 vertices, so
                // i = 1, s = 2 gives a = 7 and below = 12, and the triangles (7, 12, 8) and (8,
                // 12, 13).
                const uint32_t a = i * (segments + 1) + s, below = a + segments + 1;
                b.triangle(a, below, a + 1);
                b.triangle(a + 1, below, below + 1);
            }
        break;
    }
    case PrimitiveDesc::Disc:
        b.disc(p.size[0], 0, segments, true);
        break;
    case PrimitiveDesc::Quad: {
        const float c[3] = {0, 0, 0}, n[3] = {0, 0, 1}, u[3] = {p.size[0] / 2, 0, 0}, v[3] = {0, p.size[1] / 2, 0};
        b.face(c, n, u, v);
        break;
    }
    }
    Surface s;
    s.material = p.material;
    s.indexFormat = 1;
    s.streams.push_back(std::move(b.stream));
    s.indices = std::move(b.indices);
    CullNode root;
    root.sphere[3] = b.radius;
    // Read from s.indices, since b.indices has been moved from by now. The single cull node covers
    // the whole index list.
    root.indexCount = static_cast<uint32_t>(s.indices.size());
    s.nodes.push_back(root);
    StaticMesh mesh;
    mesh.sphere[3] = b.radius;
    mesh.surfaces.push_back(std::move(s));
    return mesh;
}

// Packs the programs behind a count, each with its byte length in front, so code may contain zero
// bytes. Position in the list is preserved.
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

// Writes an emitter record field by field. Several parts have a length that is not stored, so the
// order and the conditions below are the only thing that tells where a field starts.
Bytes QemWriter::emitter(const EmitterDesc& e)
{
    Bytes out;
    if (e.hasName) {
        out.push_back(static_cast<uint8_t>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
    } else {
        // 255 marks a missing name, as in writeNode(), so a name may have at most 254 bytes.
        out.push_back(255);
    }
    out.insert(out.end(), {0, 0, 0});
    le32(out, 0);
    le32(out, 0);
    le32(out, bits(e.warmUpTime));
    le32(out, bits(e.warmUpStep));
    le32(out, e.seed);
    le32(out, static_cast<uint32_t>(e.material));
    le32(out, bits(e.duration));
    le32(out, e.flags);
    le32(out, static_cast<uint32_t>(e.maxParticles));
    le32(out, e.shapeType);
    // The shape floats go out without a count; their number has to fit shapeType, written just
    // before.
    append(out, floats(e.shape));
    // The number of curves is not written, just the key count of each. A curve without keys is a 0
    // followed by its start and end values, while one with two keys is a 2 followed by four
    // floats.
    for (const Curve& c : e.curves) {
        le32(out, static_cast<uint32_t>(c.keys.size()));
        for (const auto& k : c.keys) {
            le32(out, bits(k.first));
            le32(out, bits(k.second));
        }
        if (c.keys.empty()) {
            le32(out, bits(c.start));
            le32(out, bits(c.end));
        }
    }
    le32(out, bits(e.range[0]));
    le32(out, bits(e.range[1]));
    // The mesh list, with its count, exists only if the two-bit field at bits 25 and 26 of flags
    // is 2 or 3. Flags 0x04000000 give 2 and write it; 0x02000000 give 1 and leave it out, even if
    // e.meshes has entries.
    if (((e.flags >> 25) & 3) >= 2) {
        le32(out, static_cast<uint32_t>(e.meshes.size()));
        for (int32_t m : e.meshes)
            le32(out, static_cast<uint32_t>(m));
    }
    for (int32_t v : {e.atlasColumns, e.atlasRows, e.frameCount})
        le32(out, static_cast<uint32_t>(v));
    le32(out, bits(e.frameRate));
    le32(out, static_cast<uint32_t>(e.loopStartFrame));
    le32(out, static_cast<uint32_t>(e.cyclesPerLife));
    le32(out, static_cast<uint32_t>(e.forceFields.size()));
    for (int32_t f : e.forceFields)
        le32(out, static_cast<uint32_t>(f));
    return out;
}

// The signed material index keeps its bit pattern: -1 goes out as 0xFFFFFFFF.
Bytes QemWriter::sprite(int32_t material, uint32_t width, uint32_t height)
{
    Bytes out;
    le32(out, static_cast<uint32_t>(material));
    le32(out, width);
    le32(out, height);
    return out;
}

// Packs the floats with no count in front, which suits payloads of fixed length. The template of
// the same name further down does write a count.
Bytes QemWriter::floats(const std::vector<float>& values)
{
    Bytes out;
    for (float f : values)
        le32(out, bits(f));
    return out;
}

Node QemWriter::rectangle(const std::string& name, float width, float length)
{
    Node node;
    node.type = RectangleShape;
    node.name = name;
    node.payload = floats({length, width});
    return node;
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

// ---- skinning, general meshes and splines ----------------------------------

namespace {

// Writes the 16 floats in array order, big-endian, unlike the little-endian words around them in
// the skeleton payload.
void beMatrix(Bytes& out, const float* m)
{
    for (int i = 0; i < 16; ++i)
        be32(out, bits(m[i]));
}

// The leading count is the number of vectors, not of floats: two three-component vectors give a 2
// and then six floats.
template <size_t N>
void floats(Bytes& out, const std::vector<std::array<float, N>>& values)
{
    le32(out, static_cast<uint32_t>(values.size()));
    for (const auto& v : values)
        for (float f : v)
            le32(out, bits(f));
}

// The node record of a plain space: state, name, flags, no texts or data.
void spaceRecord(Bytes& out, const std::string& name)
{
    // Follows the header of writeNode() field by field, up to the word after 0xFFFFFFFF, and stops
    // before the matrix. The name is always written, so it may have at most 254 bytes; a change to
    // that header has to be made here as well.
    le32(out, 0);
    le32(out, 0);
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    le32(out, 0);
    le32(out, 0);
    le32(out, 0xFFFFFFFFu);
    le32(out, 0);
}

} // namespace

Component QemSkinWriter::skeletons(const std::vector<SkeletonDesc>& skeletons)
{
    Component c{SkeletonCollection, {}};
    le32(c.payload, static_cast<uint32_t>(skeletons.size()));
    for (const SkeletonDesc& bones : skeletons) {
        le32(c.payload, static_cast<uint32_t>(bones.size()));
        // The inverse bind matrices of the whole skeleton come first as one block; the local
        // matrices follow in a second pass, each with its bone's parent. The two loops cannot be
        // merged without changing the layout.
        for (const Bone& b : bones)
            beMatrix(c.payload, b.inverseBind);
        for (const Bone& b : bones) {
            beMatrix(c.payload, b.local);
            le32(c.payload, static_cast<uint32_t>(b.parent));
        }
    }
    return c;
}

// Makes a raw node, because a joint's record has no matrix or constraint word and so does not fit
// what writeNode() writes for others. The name is stored twice: on the node, where findNode()
// looks, and in the payload, which is what reaches the file. Renaming the node afterwards changes
// only the first.
Node QemSkinWriter::joint(const std::string& name, int32_t skeleton, int32_t bone)
{
    Node n;
    n.type = Joint;
    n.name = name;
    n.raw = true;
    spaceRecord(n.payload, name);
    le32(n.payload, static_cast<uint32_t>(skeleton));
    le32(n.payload, static_cast<uint32_t>(bone));
    return n;
}

MeshRecord QemSkinWriter::skeletalMesh(const SkeletalMesh& mesh)
{
    MeshRecord r{SkeletalMeshId, {}};
    for (int i = 0; i < 3; ++i)
        le32(r.payload, 0);
    le32(r.payload, mesh.referenceJoint);
    for (float f : mesh.sphere)
        le32(r.payload, bits(f));
    le32(r.payload, static_cast<uint32_t>(mesh.surfaces.size()));
    // Passing the skeleton's address selects the skeletal layout in writeSurface(), so cull nodes
    // in s.surface are not written.
    for (const SkeletalSurface& s : mesh.surfaces)
        writeSurface(r.payload, s.surface, &s.skeleton);
    return r;
}

MeshRecord QemSkinWriter::generalMesh(const GeneralMesh& mesh)
{
    MeshRecord r{GeneralMeshId, {}};
    Bytes& out = r.payload;
    for (float f : mesh.sphere)
        le32(out, bits(f));
    le32(out, static_cast<uint32_t>(mesh.surfaces.size()));
    for (const GeneralSurface& s : mesh.surfaces) {
        le32(out, s.material);
        out.push_back(s.indexed ? 1 : 0);
        floats(out, s.positions);
        floats(out, s.normals);
        le32(out, static_cast<uint32_t>(s.texCoords.size()));
        for (const TexCoordSet& set : s.texCoords) {
            out.push_back(set.kind);
            // Number of floats per coordinate: 2 for kind 0, 3 for kinds 1 to 3, 4 for kinds 4 and
            // 5. For a higher kind just the kind byte is written, with no count after it.
            const size_t components = set.kind == 0 ? 2 : set.kind <= 3 ? 3 : set.kind <= 5 ? 4 : 0;
            if (components == 0)
                continue;
            le32(out, static_cast<uint32_t>(set.values.size() / components));
            // Dividing and multiplying again drops an incomplete last coordinate, in line with the
            // count above. Seven values of kind 0 give a count of 3 and six floats.
            for (size_t i = 0; i < set.values.size() / components * components; ++i)
                le32(out, bits(set.values[i]));
        }
        floats(out, s.colors);
        le32(out, static_cast<uint32_t>(s.triangles.size()));
        for (const auto& t : s.triangles)
            for (uint32_t i : t)
                le32(out, i);
        le32(out, static_cast<uint32_t>(s.modifiers.size()));
        for (const Modifier& m : s.modifiers) {
            le32(out, m.type);
            if (m.type)
                append(out, m.payload);
        }
    }
    return r;
}

// Writes the targets behind a count, each with its weight and two lists of deltas. There is one
// count per target, taken from positionDeltas, so normalDeltas must have the same number of
// entries.
Modifier QemSkinWriter::morph(const std::vector<MorphTarget>& targets)
{
    Modifier m{MorphModifier, {}};
    le32(m.payload, static_cast<uint32_t>(targets.size()));
    for (const MorphTarget& t : targets) {
        le32(m.payload, bits(t.weight));
        le32(m.payload, static_cast<uint32_t>(t.positionDeltas.size()));
        for (const auto& v : t.positionDeltas)
            for (float f : v)
                le32(m.payload, bits(f));
        for (const auto& v : t.normalDeltas)
            for (float f : v)
                le32(m.payload, bits(f));
    }
    return m;
}

// Writes the weight and bone pairs, the vertex count and then the starts. The starts have no count
// of their own, and without weights they are left out altogether.
Modifier QemSkinWriter::skin(const SkinDesc& skin)
{
    Modifier m{SkinModifier, {}};
    le32(m.payload, static_cast<uint32_t>(skin.skeleton));
    le32(m.payload, static_cast<uint32_t>(skin.weights.size()));
    for (const auto& [weight, bone] : skin.weights) {
        le32(m.payload, bits(weight));
        le32(m.payload, static_cast<uint32_t>(bone));
    }
    le32(m.payload, static_cast<uint32_t>(skin.vertexCount));
    if (!skin.weights.empty())
        for (int32_t start : skin.starts)
            le32(m.payload, static_cast<uint32_t>(start));
    return m;
}

// Writes the splines as the payload of a node. A spline of type 0 is a bare type word; the others
// add a segment count and the floats of their segments.
Node QemSkinWriter::splineNode(const std::string& name, const std::vector<SplineDesc>& splines)
{
    Node n;
    n.type = Transformable_Spline3;
    n.name = name;
    le32(n.payload, static_cast<uint32_t>(splines.size()));
    for (const SplineDesc& s : splines) {
        le32(n.payload, s.type);
        if (!s.type)
            continue;
        le32(n.payload, static_cast<uint32_t>(s.segments.size()));
        for (const auto& segment : s.segments)
            for (float f : segment)
                le32(n.payload, bits(f));
    }
    return n;
}

// Adds a small skinned setup to a model: a three-bone skeleton, a skeletal and a general mesh,
// joints, mesh nodes and a spline. The nodes become children of model.root, which write() puts out
// only if hasRoot is set. The joints name skeleton 0.
void QemSkinWriter::addSample(Model& model, uint32_t material)
{
    Bone root, arm, hand;
    arm.parent = 0;
    arm.local[12] = 1;
    hand.parent = 1;
    hand.local[13] = 1;
    hand.inverseBind[12] = -1;
    model.components.push_back(skeletons({{root, arm, hand}}));

    SkeletalSurface skinnedSurface;
    skinnedSurface.surface = QemWriter::quad(0, 0, 1, 1, material, 1);
    VertexStream joints;
    joints.stride = 20;
    joints.elements = {{0, JointIndices, 0, UByte4, 0}, {4, JointWeights, 0, Float4, 0}};
    // One 20-byte entry per corner of the quad: four index bytes and four float weights. v % 3
    // gives the corners the bones 0, 1, 2, 0, each with full weight.
    for (int v = 0; v < 4; ++v)
        joints.u8(static_cast<uint8_t>(v % 3)).u8(0).u8(0).u8(0).f32(1).f32(0).f32(0).f32(0);
    skinnedSurface.surface.streams.push_back(joints);
    SkeletalMesh skinnedMesh;
    skinnedMesh.surfaces = {skinnedSurface};

    GeneralSurface g;
    g.material = material;
    g.positions = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
    g.normals = {{{0, 0, 1}}, {{0, 0, 1}}, {{0, 0, 1}}};
    g.texCoords = {{0, {0, 0, 1, 0, 0, 1}}};
    g.triangles = {{{0, 1, 2}}};
    SkinDesc skinDesc;
    skinDesc.weights = {{1.0f, 2}, {0.5f, 0}, {0.5f, 1}};
    skinDesc.vertexCount = 3;
    skinDesc.starts = {1, 3};
    // Both delta lists have three entries, one per position of g, as morph() needs equal lengths.
    // The single target has weight 0.5 and changes just the first vertex.
    g.modifiers = {morph({{0.5f, {{{1, 0, 0}}, {{0, 0, 0}}, {{0, 0, 0}}}, {{{0, 1, 0}}, {{0, 0, 0}}, {{0, 0, 0}}}}}),
                   skin(skinDesc)};
    GeneralMesh general;
    general.surfaces = {g};

    // Has to be taken before the two records are added. With two static meshes and one other
    // record, first is 3, and the new meshes get 3 and 4. Static meshes added to the model after
    // this call would shift these indices, because write() puts them in front.
    const uint32_t first = static_cast<uint32_t>(model.meshes.size() + model.otherMeshes.size());
    model.otherMeshes.push_back(skeletalMesh(skinnedMesh));
    model.otherMeshes.push_back(generalMesh(general));

    Node j0 = joint("bone0", 0, 0);
    Node j1 = joint("bone1", 0, 1);
    // push_back stores copies, so the chain is built from the far end: bone2 must be in j1 before
    // j1 goes into j0, and j0 into the root last.
    j1.children.push_back(joint("bone2", 0, 2));
    j0.children.push_back(j1);
    model.root.children.push_back(j0);
    for (uint32_t i = 0; i < 2; ++i) {
        Node meshNode;
        meshNode.type = Transformable_Mesh;
        meshNode.name = i == 0 ? "skinned" : "general";
        meshNode.mesh = first + i;
        model.root.children.push_back(meshNode);
    }
    SplineDesc path;
    path.segments = {{0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}};
    model.root.children.push_back(splineNode("path", {path}));
}

} // namespace QeModel

// ---- collision converter --------------------------------------------------------

#include "physics/CollisionBlock.h"

namespace QeModel {

namespace {

// Reads back what VertexStream::f32 stored, assembling the bytes lowest first on any host. The
// caller must make sure that at + 4 does not pass the end of the data.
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
            // Requiring twelve bytes of position within the stride keeps the reads below inside
            // the data, since only whole vertices are visited. It also rules out stride 0 before
            // the division. Of a Float4 position the fourth component is ignored.
            if (e.usage != Position || (e.type != Float3 && e.type != Float4) || stream.stride < 12 ||
                e.offset + 12u > stream.stride)
                continue;
            // Surfaces count their indices from 0 but share one vertex list here. If an earlier
            // surface brought 4 vertices, index 0 of this one becomes 4.
            const uint32_t base = static_cast<uint32_t>(vertices.size());
            const size_t count = stream.data.size() / stream.stride;
            for (size_t i = 0; i < count; ++i) {
                const size_t at = i * stream.stride + e.offset;
                vertices.push_back({readFloat(stream.data, at), readFloat(stream.data, at + 4),
                                    readFloat(stream.data, at + 8)});
            }
            if (surface.indexFormat == 1 || surface.indexFormat == 2) {
                // Takes indices in threes and drops an incomplete rest: 7 indices give 2
                // triangles. The branch below does the same with the vertices themselves.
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

// Gives mesh nodes whose name starts with "col_" or "sen_" a collision block, then goes through
// the children of every node, marked or not. The first failure stops the walk, and blocks set on
// nodes before it remain. Vertices are used as the mesh stores them, without applying node.matrix.
bool convertNode(const Model& model, Node& node, std::string* error)
{
    const bool collision = node.name.rfind("col_", 0) == 0;
    const bool sensor = node.name.rfind("sen_", 0) == 0;
    if (node.type == Transformable_Mesh && (collision || sensor)) {
        const auto fail = [&](const char* why) {
            if (error) *error = "node " + node.name + ": " + why;
            return false;
        };
        // Checked before the list is accessed. Just static meshes count, so a node that refers to
        // a record in otherMeshes is refused here.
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
        // "sen_" nodes get the sensor flag on top of the mesh flag; otherwise both prefixes are
        // treated alike.
        block.flags = Physics::kBlockMesh | (sensor ? Physics::kBlockSensorOnly : 0u);
        block.material = static_cast<s32>(node.collisionMaterial);
        block.shape.setMesh(std::move(mesh));
        Qe::DynamicArray<u8> bytes;
        if (!Physics::writeCollisionBlock(block, bytes)) return fail("the collision block cannot be written");
        // Replaces an appBlock the node may already have had. write() stores the new one behind
        // the node's subtree.
        node.appBlock.assign(bytes.items, bytes.items + bytes.count);
    }
    for (Node& child : node.children)
        if (!convertNode(model, child, error)) return false;
    return true;
}

} // namespace

// Has to run before write(), which copies the blocks into the file. A model without a root has
// nothing to convert and counts as success.
bool QemWriter::addCollisionBlocks(Model& model, std::string* error)
{
    return !model.hasRoot || convertNode(model, model.root, error);
}

} // namespace QeModel
