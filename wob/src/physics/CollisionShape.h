#pragma once
// Collision shapes a scene node can carry: a sphere about the node's origin
// or a triangle mesh in node space with a static bounding-volume tree.
// Triangles are two-sided; the side a ball is on is taken from where it was
// at the start of the sub-step, so a ball that reaches the plane of a
// zero-thickness wall is still pushed back the way it came.
#include "physics/MathHelpers.h"
#include "qe/Array.h"

namespace Physics {

// The largest coordinate or radius a shape may have, in metres. Shapes come
// from downloaded files; beyond this, products in the contact tests would
// overflow and hand the balls infinities.
constexpr f32 kMaxShapeCoordinate = 1e6f;

inline bool isShapeCoordinate(const Qe::Tuple3_float& v) {
    return std::fabs(v.x) <= kMaxShapeCoordinate && std::fabs(v.y) <= kMaxShapeCoordinate &&
           std::fabs(v.z) <= kMaxShapeCoordinate;
}

// One sphere-against-triangle contact, in the mesh's own space.
struct MeshContact {
    Qe::Point3_float point;    // closest point on the triangle
    Qe::Vector3_float normal;  // unit, from the sphere's centre towards the triangle
    f32 depth = 0;   // radius minus distance along the normal (> 0 overlaps)
    f32 distanceSquared = 0;  // centre to contact point
    s32 triangle = -1;        // index into the mesh's triangle list
    bool onFace = false;      // inside the face, not on an edge or corner
};

class TriangleMesh {
public:
    TriangleMesh() = default;
    TriangleMesh(const TriangleMesh&) = delete;
    TriangleMesh& operator=(const TriangleMesh&) = delete;
    TriangleMesh(TriangleMesh&&) = default;
    TriangleMesh& operator=(TriangleMesh&&) = default;

    // Copies the vertices, triangles (index triples) and optional per-triangle
    // material slots (null or one per triangle) and builds the tree. False,
    // with the mesh left empty, for an index out of range or a coordinate
    // that is not finite or beyond kMaxShapeCoordinate.
    bool build(const Qe::Point3_float* vertices, int vertexCount, const u32* indices, int triangleCount,
               const u8* materials);

    int vertexCount() const { return m_Vertices.count; }
    int triangleCount() const { return m_Indices.count / 3; }
    const Qe::Point3_float& vertex(int i) const { return m_Vertices[i]; }
    const u32* triangle(int i) const { return m_Indices.items + 3 * i; }
    bool hasTriangleMaterials() const { return m_Materials.count > 0; }
    // Material slot of a triangle, or -1 when the mesh has none per triangle.
    s32 triangleMaterial(int i) const { return m_Materials.count ? m_Materials[i] : -1; }
    const Qe::Aabb_float& bounds() const { return m_Bounds; }

    // The deepest contacts of a sphere (at most `maxOut`, deepest first) with
    // distance below radius + slop. Contacts lying in the plane of a deeper
    // face contact are dropped: they are the inner edges of a flat surface,
    // not obstacles. `previousCentre` decides the side of each triangle.
    int sphereContacts(const Qe::Point3_float& centre, const Qe::Point3_float& previousCentre, f32 radius, f32 slop,
                       MeshContact* out, int maxOut) const;
    // The single deepest contact of a sphere at rest (no previous position).
    bool closestPointSphere(const Qe::Point3_float& centre, f32 radius, MeshContact& out) const;
    // True when some triangle is closer than `radius` to `centre`.
    bool touches(const Qe::Point3_float& centre, f32 radius) const;
    // Earliest fraction t in [0, 1] of the move p0 -> p1 at which a sphere
    // first touches a triangle it did not touch at p0, and the surface normal
    // there (pointing back towards p0's side). False when there is none.
    bool sweepSphere(const Qe::Point3_float& p0, const Qe::Point3_float& p1, f32 radius, f32& toi,
                     Qe::Vector3_float& normal) const;

private:
    // What a query touches per triangle (52 bytes): corner, two edges and the
    // unit normal, stored in tree order so a leaf is one contiguous run.
    struct Tri {
        Qe::Point3_float v0;
        Qe::Vector3_float e1, e2, n;
        s32 index;
    };
    // A leaf holds `count` > 0 triangles from `first`; an inner node has its
    // two children at `first` and `first + 1`.
    struct Node {
        Qe::Aabb_float box;
        s32 first;
        s32 count;
    };

    template <class Visit>
    void visit(const Qe::Aabb_float& query, Visit&& f) const;
    int buildNode(int nodeIndex, int first, int count, Qe::DynamicArray<Node>& nodes, Qe::Aabb_float* triBoxes);

    Qe::Array<Qe::Point3_float> m_Vertices;
    Qe::Array<u32> m_Indices;
    Qe::Array<u8> m_Materials;
    Qe::Array<Tri> m_Tris;
    Qe::Array<Node> m_Nodes;
    Qe::Aabb_float m_Bounds = Qe::Aabb_float::empty();
};

// The shape of a node or body: nothing, a sphere about the origin, or a mesh.
// Move-only: handing a shape over takes it away from its previous owner.
class CollisionShape {
public:
    enum class Kind : u8 { None, Sphere, Mesh };

    CollisionShape() = default;
    ~CollisionShape() { clear(); }
    CollisionShape(const CollisionShape&) = delete;
    CollisionShape& operator=(const CollisionShape&) = delete;
    CollisionShape(CollisionShape&& o) noexcept { take(o); }
    CollisionShape& operator=(CollisionShape&& o) noexcept {
        if (this != &o) {
            clear();
            take(o);
        }
        return *this;
    }

    Kind kind() const { return m_Kind; }
    bool isEmpty() const { return m_Kind == Kind::None; }
    f32 radius() const { return m_Radius; }
    const TriangleMesh* mesh() const { return m_Mesh; }

    void setSphere(f32 radius) {
        clear();
        m_Kind = Kind::Sphere;
        m_Radius = radius;
    }
    void setMesh(TriangleMesh&& mesh) {
        clear();
        m_Kind = Kind::Mesh;
        m_Mesh = new TriangleMesh(static_cast<TriangleMesh&&>(mesh));
    }
    void clear() {
        delete m_Mesh;
        m_Mesh = nullptr;
        m_Kind = Kind::None;
        m_Radius = 0.0f;
    }

private:
    void take(CollisionShape& o) {
        m_Kind = o.m_Kind;
        m_Radius = o.m_Radius;
        m_Mesh = o.m_Mesh;
        o.m_Kind = Kind::None;
        o.m_Radius = 0.0f;
        o.m_Mesh = nullptr;
    }

    Kind m_Kind = Kind::None;
    f32 m_Radius = 0.0f;
    TriangleMesh* m_Mesh = nullptr;
};

// Closest point of a triangle (corner a, edges ab and ac) to p; `onFace` is
// set when it lies inside the face rather than on an edge or corner.
Qe::Point3_float closestPointOnTriangle(const Qe::Point3_float& p, const Qe::Point3_float& a,
                                        const Qe::Vector3_float& ab, const Qe::Vector3_float& ac, bool& onFace);

} // namespace Physics
