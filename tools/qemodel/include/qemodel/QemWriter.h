#pragma once
// Writer of .qem model files (version 32): the header, the material and
// component tables, static meshes (in the mesh component), and the node
// tree with an application block per node. Tests and content tools build
// their model fixtures with it; the qemodel program reads descriptions.
//
// Vertex data is given in the device's order (little-endian floats); a
// surface written with platform 0 stores its Float2/3/4 components and its
// indices byte-reversed (big-endian), as such files do.
#include <array>
#include "qepack/PackageWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace QeModel {

using Bytes = std::vector<uint8_t>;

// Type ids of the node classes the writer knows the payload of.
enum : uint32_t {
    Transformable = 0x1001,
    Transformable_Mesh = 0x1002,
    RectangleShape = 0x1009,  // Transformable_MaxRectangle
    Transformable_MaterialLib = 0x1005,
    Transformable_MaxRectangle = 0x1009,
    DirectionalLight = 0x1101,
    AmbientLight = 0x1102,
    PerspectiveCamera = 0x1202,
    EffectMaterial = 0x5048,
    MeshCollection = 0xb001,
    RawCollection = 0xb0ff,
    ShaderProgramCollection = 0xb200,
    StaticMeshId = 0xc041,
};

enum : uint32_t {
    Float2 = 0x00B08049,
    Float3 = 0x00A8804A,
    Float4 = 0x0068804B,
    Half3 = 0x00A88046,
    UByte4N = 0x00688033,
};

enum : uint8_t {
    Position = 1,
    Normal = 4,
    TexCoord = 6,
    Color = 10,
};

struct Element {
    uint16_t offset = 0;
    uint8_t usage = Position;   // 0 writes the legacy form below
    uint8_t usageIndex = 0;
    uint32_t type = Float3;
    uint8_t legacy = 0;         // legacy format code (usage 0)
};

struct VertexStream {
    uint32_t stride = 12;
    std::vector<Element> elements;
    Bytes data;  // device order

    // Appends floats (little-endian) and bytes to `data`.
    VertexStream& f32(float v);
    VertexStream& u8(uint8_t v);
};

struct CullNode {
    float sphere[4] = {0, 0, 0, 0};
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint32_t secondChild = 0;  // 0: a leaf
};

struct Surface {
    uint8_t platform = 3;       // 0: big-endian data blocks
    uint32_t material = 0;      // index into the model's material table
    uint8_t indexFormat = 1;    // 1: 16-bit, 2: 32-bit, other: no index list
    std::vector<VertexStream> streams;
    std::vector<CullNode> nodes;
    std::vector<uint32_t> indices;
};

struct StaticMesh {
    float sphere[4] = {0, 0, 0, 1};
    std::vector<Surface> surfaces;
};

struct Material {
    uint32_t type = 0;  // 0: an empty entry
    Bytes payload;      // the material's ready payload
};

struct Component {
    uint32_t type = 0;  // 0: an empty entry
    Bytes payload;
};

struct Node {
    uint32_t type = Transformable;
    bool hasName = true;
    std::string name;
    uint32_t state = 0;  // bit 0: hidden
    uint32_t nodeFlags = 0;
    uint32_t userFlags = 0;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t mesh = 0;                  // Transformable_Mesh: mesh index
    std::vector<uint32_t> materials;    // Transformable_MaterialLib
    // Classes other than the three above: the whole payload after the type
    // id, ready made. With `raw` set it replaces the writer's own payload.
    bool raw = false;
    Bytes payload;
    std::vector<Node> children;
    Bytes appBlock;  // written after the node (the root's after the tree)
    // The physics material slot of the collision block the converter writes.
    uint32_t collisionMaterial = 0;
};

// ---- skinning, general meshes and splines ----------------------------------

enum : uint32_t {
    Transformable_Spline3 = 0x1021,
    Joint = 0x1030,
    SkeletonCollection = 0xb100,
    GeneralMeshId = 0xc001,
    SkeletalMeshId = 0xc052,
    MorphModifier = 0x9001,
    SkinModifier = 0x9002,
    BezierSpline = 0x10001,
    UByte4 = 0x00688023,
    UByte4Reversed = 0x00053023,
};
enum : uint8_t {
    JointWeights = 2,
    JointIndices = 3,
};

struct Bone {
    float inverseBind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float local[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t parent = -1;
};
using SkeletonDesc = std::vector<Bone>;

// A skinned surface: the static surface's fields (its culling nodes are not
// written) and the skeleton's position in the skeleton collection.
struct SkeletalSurface {
    Surface surface;
    uint32_t skeleton = 0;
};
struct SkeletalMesh {
    uint32_t referenceJoint = 0;
    float sphere[4] = {0, 0, 0, 1};
    std::vector<SkeletalSurface> surfaces;
};

struct MorphTarget {
    float weight = 0;
    std::vector<std::array<float, 3>> positionDeltas;
    std::vector<std::array<float, 3>> normalDeltas;
};
struct SkinDesc {
    int32_t skeleton = 0;
    std::vector<std::pair<float, int32_t>> weights;  // weight, bone
    int32_t vertexCount = 0;
    std::vector<int32_t> starts;  // of vertices 1 to v - 1 (written only with weights)
};
struct Modifier {
    uint32_t type = 0;  // 0: an empty entry
    Bytes payload;
};

struct TexCoordSet {
    uint8_t kind = 0;
    std::vector<float> values;  // 2, 3 or 4 per coordinate by kind
};
struct GeneralSurface {
    uint32_t material = 0;
    bool indexed = true;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;
    std::vector<TexCoordSet> texCoords;
    std::vector<std::array<float, 4>> colors;
    std::vector<std::array<uint32_t, 3>> triangles;
    std::vector<Modifier> modifiers;
};
struct GeneralMesh {
    float sphere[4] = {0, 0, 0, 1};
    std::vector<GeneralSurface> surfaces;
};

// One Bezier spline: 12 floats per segment (c0..c3 of x, of y, of z).
struct SplineDesc {
    uint32_t type = BezierSpline;  // 0: an empty entry
    std::vector<std::array<float, 12>> segments;
};

// A mesh of another class in the mesh collection, after the static ones.
struct MeshRecord {
    uint32_t type = 0;
    Bytes payload;
};

struct Model;

class QemSkinWriter {
public:
    // The skeleton collection (0xB100): matrices big-endian, counts and
    // parent indices little-endian.
    static Component skeletons(const std::vector<SkeletonDesc>& skeletons);
    // A joint node (raw record) claiming `bone` of skeleton `skeleton`.
    static Node joint(const std::string& name, int32_t skeleton, int32_t bone);
    static MeshRecord skeletalMesh(const SkeletalMesh& mesh);
    static MeshRecord generalMesh(const GeneralMesh& mesh);
    static Modifier morph(const std::vector<MorphTarget>& targets);
    static Modifier skin(const SkinDesc& skin);
    // A spline node (Transformable_Spline3) holding the splines.
    static Node splineNode(const std::string& name, const std::vector<SplineDesc>& splines);
    // Adds one of each record above to a model whose material table holds
    // `material`: a skeleton of three bones with its joints, a skinned mesh,
    // a general mesh with morph and skin modifiers, a spline node. The
    // mutation test and the fuzz target seed from it.
    static void addSample(Model& model, uint32_t material);
};

struct Model {
    bool skippedBlocks = false;  // flags bit 0 with two blocks
    Bytes skipped[2];
    float sphere[4] = {0, 0, 0, -1};
    float box[6] = {0, 0, 0, -1, 0, 0};
    std::vector<Material> materials;
    // Written first in the component table, as a mesh collection.
    std::vector<StaticMesh> meshes;
    // Skeletal and general meshes, in the same collection after `meshes`.
    std::vector<MeshRecord> otherMeshes;
    std::vector<Component> components;
    bool hasRoot = true;
    Node root;
};

// An effect material with one technique "T" of `passes` passes (each of
// vertex program 0, fragment program 1 of the shader-program component) compiled from the
// effect source in block `sourceBlock` of the raw component; `vectors`
// are float4 parameters (kind 2) by name, `textures` texture parameters
// (kind 8) by name, after the vectors, naming no file: the program sets
// their textures.
//
// `values` are float parameters of one, two or three numbers (kinds 1, 13
// and 14), written after the vectors; `spaces` are parameters that follow a
// node of the model (kinds 9 to 12), written last: they name the node, and
// only the overload of `effectMaterial` that is given the model can write
// them. `sourceFile` is for description readers: the effect source is that
// file's text, put in a raw block (the reader sets `sourceBlock`).
struct EffectSpaceParameter {
    enum : uint32_t { SpaceAxis = 9, Light = 10, SpacePosition = 11, LightScaled = 12 };
    std::string name;
    uint32_t kind = SpaceAxis;
    std::string node;   // the node's name in the model
    std::string scale;  // LightScaled: the parameter whose first three values scale the light
};

struct EffectMaterialDesc {
    std::string name = "m";
    uint32_t priority = 0;
    uint32_t sourceBlock = 0xFFFFFFFFu;
    uint32_t passes = 1;  // of the one technique; the effect source's must match
    std::string sourceFile;
    std::vector<std::pair<std::string, std::vector<float>>> vectors;
    std::vector<std::pair<std::string, std::vector<float>>> values;
    std::vector<std::string> textures;
    // Texture parameters naming their file (relative to the model's folder),
    // after `textures`.
    std::vector<std::pair<std::string, std::string>> textureFiles;
    std::vector<EffectSpaceParameter> spaces;
};

// Meshes of simple shapes, centred on the origin, with normals and texture
// coordinates (one stream: Float3 position, Float3 normal, Float2 texture
// coordinate), 16-bit indices, faces turning counter-clockwise seen from
// outside. Sizes: box x, y, z; cylinder radius and height (along z, closed);
// sphere radius; disc radius (in z = 0, facing +z); quad x and y sizes (in
// z = 0, facing +z, texture coordinate (0, 0) at its top-left corner, -x +y).
struct PrimitiveDesc {
    enum Shape { Box, Cylinder, Sphere, Disc, Quad } shape = Box;
    float size[3] = {1, 1, 1};
    uint32_t segments = 24;  // around (cylinder, sphere, disc), 3 to 128
    uint32_t rings = 12;     // pole to pole (sphere), 2 to 64
    uint32_t material = 0;
};

// Particle systems: the node types of effect elements and force fields,
// whose payloads (Node::payload) the writer makes below.
enum : uint32_t {
    ParticleElement = 0x4001,
    SpriteElement = 0x4002,
    ConstantField = 0xa001,
    QuadraticField = 0xa002,
    ExponentialField = 0xa003,
};

// A particle curve: keys (time, value), or the line from start to end.
struct Curve {
    std::vector<std::pair<float, float>> keys;
    float start = 0, end = 0;
};

struct EmitterDesc {
    bool hasName = true;
    std::string name = "e";
    float warmUpTime = 0, warmUpStep = 0;
    uint32_t seed = 1;
    int32_t material = 0;
    float duration = 1;
    uint32_t flags = 0;
    int32_t maxParticles = 16;
    uint32_t shapeType = 0x2001;        // 0x2001..0x2005
    std::vector<float> shape = {0, 0};  // the shape's floats
    Curve curves[24];                   // by slot; all zero lines by default
    float range[2] = {0, 0};            // rotation range, or stretch (kind 1)
    std::vector<int32_t> meshes;        // kinds 2 and 3
    int32_t atlasColumns = 1, atlasRows = 1, frameCount = 1;
    float frameRate = 0;
    int32_t loopStartFrame = 0, cyclesPerLife = 1;
    std::vector<int32_t> forceFields;   // space indices
};

class QemWriter {
public:
    // Payloads after the transformable record: a particle element's emitter,
    // a sprite element's sprite, a force field's floats.
    static Bytes emitter(const EmitterDesc& emitter);
    static Bytes sprite(int32_t material, uint32_t width, uint32_t height);
    static Bytes floats(const std::vector<float>& values);
    // A rectangle helper shape (what GUI text and touch areas are laid out
    // in): its length along y and width along x after the record.
    static Node rectangle(const std::string& name, float width, float length);

    // The file's bytes.
    static Bytes write(const Model& model);
    // One static-mesh payload (after its type id).
    static Bytes writeStaticMesh(const StaticMesh& mesh);
    // A quad in the z = 0 plane from (x0, y0) to (x1, y1): positions
    // (Float3) in one stream, two triangles, one culling node.
    static Surface quad(float x0, float y0, float x1, float y1, uint32_t material, uint8_t indexFormat);
    // The payload of an effect material record (type EffectMaterial). Its
    // space parameters are written without a node (they stay unset).
    static Bytes effectMaterial(const EffectMaterialDesc& material);
    // The same with the space parameters pointing at the model's nodes by
    // name. False, with `error` naming material, parameter and node, when a
    // node is not in the model (the loader would fail that material and the
    // surface would draw nothing), or a light-scaled parameter's scale names
    // no parameter of the material.
    static bool effectMaterial(const EffectMaterialDesc& material, const Model& model, Bytes& out,
                               std::string* error = nullptr);
    // The index the loader gives the node named `name` (the tree in
    // pre-order, the root 0), or -1.
    static int32_t nodeIndex(const Model& model, const std::string& name);

    // Nodes of the scene's classes, at the origin: a perspective camera
    // (horizontal field of view in radians, aspect, near, far), a directional
    // light (shining down its -Z axis; diffuse and specular colour, no
    // ambient) and an ambient light (its value: the colour x intensity as
    // bytes R, G, B, A) with their colour and intensity, a rectangle helper
    // (width along x, length along y).
    static Node perspectiveCamera(const std::string& name, float fov, float aspect, float nearPlane,
                                  float farPlane);
    static Node directionalLight(const std::string& name, const std::array<float, 4>& color, float intensity);
    static Node ambientLight(const std::string& name, const std::array<float, 4>& color, float intensity);
    static Node rectangleShape(const std::string& name, float width, float length);
    // A static mesh of one surface in the shape.
    static StaticMesh primitiveMesh(const PrimitiveDesc& primitive);
    // A shader-program component (0xB200) with one entry per code text and
    // no parameters; a raw-blob component (0xB0FF) with one blob per text.
    static Component shaderPrograms(const std::vector<std::string>& codes);
    static Component rawBlocks(const std::vector<std::string>& blobs);

    // The collision converter: every mesh node named "col_*" (collision) or
    // "sen_*" (sensor only) gets a collision block ("PHY1") made from its
    // mesh's triangles (node space) as its application block. False, with
    // `error` set, for a node whose mesh has no usable positions or whose
    // block the writer refuses; the nodes converted so far keep theirs.
    static bool addCollisionBlocks(Model& model, std::string* error = nullptr);
};

// Whole-file reading and writing is the package writer's.
using QePack::readFile;
using QePack::writeFile;

} // namespace QeModel
