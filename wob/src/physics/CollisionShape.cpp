#include "physics/CollisionShape.h"

#include <algorithm>

namespace Physics {

using Qe::Aabb_float;
using Qe::Point3_float;
using Qe::Vector3_float;

namespace {

constexpr int kLeafTriangles = 4;
constexpr int kMaxDepth = 64;
// Candidates gathered per query before the deepest are kept.
constexpr int kGatherLimit = 32;
// An edge or corner met this close to square with the plane a sphere rests
// on lies in that plane (about 8 degrees).
constexpr f32 kInPlaneCosine = 0.99f;

// Earliest t in [0, 1] at which p0 + t d comes within r of c; false when the
// move starts inside (the discrete test owns that) or never gets there.
bool raySphere(const Point3_float& p0, const Vector3_float& d, const Point3_float& c, f32 r, f32& t) {
    const Vector3_float m = p0 - c;
    const f32 a = dot(d, d);
    const f32 b = dot(m, d);
    const f32 cc = dot(m, m) - r * r;
    if (cc <= 0.0f || b >= 0.0f || a <= 0.0f) return false;
    const f32 disc = b * b - a * cc;
    if (disc < 0.0f) return false;
    t = (-b - std::sqrt(disc)) / a;
    return t >= 0.0f && t <= 1.0f;
}

// Earliest t at which p0 + t d comes within r of the segment a-b (its
// cylinder part; the end caps are the corners' spheres).
bool rayEdge(const Point3_float& p0, const Vector3_float& d, const Point3_float& a, const Point3_float& b, f32 r,
             f32& t) {
    const Vector3_float e = b - a;
    const f32 ee = dot(e, e);
    if (ee <= 1e-20f) return false;
    const Vector3_float m = p0 - a;
    const Vector3_float mp = m - e * (dot(m, e) / ee);
    const Vector3_float dp = d - e * (dot(d, e) / ee);
    const f32 qa = dot(dp, dp);
    const f32 qb = dot(mp, dp);
    const f32 qc = dot(mp, mp) - r * r;
    if (qa <= 1e-20f || qc <= 0.0f || qb >= 0.0f) return false;
    const f32 disc = qb * qb - qa * qc;
    if (disc < 0.0f) return false;
    const f32 tt = (-qb - std::sqrt(disc)) / qa;
    if (tt < 0.0f || tt > 1.0f) return false;
    const f32 s = dot(p0 + d * tt - a, e) / ee;
    if (s < 0.0f || s > 1.0f) return false;
    t = tt;
    return true;
}

} // namespace

Point3_float closestPointOnTriangle(const Point3_float& p, const Point3_float& a, const Vector3_float& ab,
                                    const Vector3_float& ac, bool& onFace) {
    onFace = false;
    const Vector3_float ap = p - a;
    const f32 d1 = dot(ab, ap);
    const f32 d2 = dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    const Vector3_float bp = ap - ab;
    const f32 d3 = dot(ab, bp);
    const f32 d4 = dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) return a + ab;
    const f32 vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
    const Vector3_float cp = ap - ac;
    const f32 d5 = dot(ab, cp);
    const f32 d6 = dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) return a + ac;
    const f32 vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
    const f32 va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return a + ab + (ac - ab) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    onFace = true;
    const f32 denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

bool TriangleMesh::build(const Point3_float* vertices, int vertexCount, const u32* indices, int triangleCount,
                         const u8* materials) {
    *this = TriangleMesh();
    if (vertexCount < 0 || triangleCount < 0) return false;
    for (int i = 0; i < vertexCount; ++i)
        if (!isShapeCoordinate(vertices[i])) return false;  // also refuses not-a-number
    for (int i = 0; i < 3 * triangleCount; ++i)
        if (indices[i] >= static_cast<u32>(vertexCount)) return false;

    m_Vertices.copyFrom(vertices, vertexCount);
    m_Indices.copyFrom(indices, 3 * triangleCount);
    if (materials) m_Materials.copyFrom(materials, triangleCount);

    // Triangles without area have no normal and can hold nothing back: they
    // stay in the lists but not in the tree.
    Qe::DynamicArray<Tri> tris;
    tris.reserve(triangleCount);
    for (int i = 0; i < triangleCount; ++i) {
        const Point3_float& a = vertices[indices[3 * i]];
        const Point3_float& b = vertices[indices[3 * i + 1]];
        const Point3_float& c = vertices[indices[3 * i + 2]];
        const Vector3_float n = cross(b - a, c - a);
        const f32 len = n.length();
        if (!(len > 1e-12f)) continue;
        Tri& t = tris.add();
        t.v0 = a;
        t.e1 = b - a;
        t.e2 = c - a;
        t.n = n * (1.0f / len);
        t.index = i;
        m_Bounds.add(a);
        m_Bounds.add(b);
        m_Bounds.add(c);
    }
    m_Tris.copyFrom(tris.items, tris.count);
    if (m_Tris.count == 0) return true;

    Qe::Array<Aabb_float> boxes(m_Tris.count);
    for (int i = 0; i < m_Tris.count; ++i) {
        const Tri& t = m_Tris[i];
        boxes[i] = Aabb_float::empty();
        boxes[i].add(t.v0);
        boxes[i].add(t.v0 + t.e1);
        boxes[i].add(t.v0 + t.e2);
    }
    Qe::DynamicArray<Node> nodes;
    nodes.reserve(2 * m_Tris.count);
    nodes.add();
    buildNode(0, 0, m_Tris.count, nodes, boxes.items);
    m_Nodes.copyFrom(nodes.items, nodes.count);
    return true;
}

int TriangleMesh::buildNode(int nodeIndex, int first, int count, Qe::DynamicArray<Node>& nodes,
                            Aabb_float* triBoxes) {
    Aabb_float box = Aabb_float::empty();
    Aabb_float centres = Aabb_float::empty();
    for (int i = first; i < first + count; ++i) {
        box.add(triBoxes[i]);
        centres.add(triBoxes[i].getCenter());
    }
    nodes[nodeIndex].box = box;
    if (count <= kLeafTriangles) {
        nodes[nodeIndex].first = first;
        nodes[nodeIndex].count = count;
        return nodeIndex;
    }
    // Median split along the widest spread of triangle centres: a balanced
    // tree bounds the traversal depth whatever the mesh looks like.
    const Vector3_float spread = centres.getSize();
    const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : (spread.y >= spread.z ? 1 : 2);
    const int half = count / 2;
    Qe::Array<int> order(count);
    for (int i = 0; i < count; ++i) order[i] = first + i;
    std::nth_element(order.begin(), order.begin() + half, order.end(), [&](int a, int b) {
        const f32 ca = triBoxes[a].min[axis] + triBoxes[a].max[axis];
        const f32 cb = triBoxes[b].min[axis] + triBoxes[b].max[axis];
        return ca < cb || (ca == cb && a < b);
    });
    Qe::Array<Tri> sortedTris(count);
    Qe::Array<Aabb_float> sortedBoxes(count);
    for (int i = 0; i < count; ++i) {
        sortedTris[i] = m_Tris[order[i]];
        sortedBoxes[i] = triBoxes[order[i]];
    }
    for (int i = 0; i < count; ++i) {
        m_Tris[first + i] = sortedTris[i];
        triBoxes[first + i] = sortedBoxes[i];
    }
    const int left = nodes.count;
    nodes.add();
    nodes.add();
    nodes[nodeIndex].first = left;
    nodes[nodeIndex].count = 0;
    buildNode(left, first, half, nodes, triBoxes);
    buildNode(left + 1, first + half, count - half, nodes, triBoxes);
    return nodeIndex;
}

template <class Visit>
void TriangleMesh::visit(const Aabb_float& query, Visit&& f) const {
    if (m_Nodes.count == 0) return;
    int stack[kMaxDepth];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = m_Nodes[stack[--top]];
        if (!node.box.overlaps(query)) continue;
        if (node.count > 0) {
            for (int i = node.first; i < node.first + node.count; ++i) f(m_Tris[i]);
        } else if (top + 2 <= kMaxDepth) {
            stack[top++] = node.first + 1;
            stack[top++] = node.first;
        }
    }
}

int TriangleMesh::sphereContacts(const Point3_float& centre, const Point3_float& previousCentre, f32 radius, f32 slop,
                                 MeshContact* out, int maxOut) const {
    MeshContact found[kGatherLimit];
    int n = 0;
    const f32 reach = radius + slop;
    visit(sphereBounds(centre, reach), [&](const Tri& t) {
        const f32 s = dot(centre - t.v0, t.n);
        if (s > reach || s < -reach) return;
        bool onFace;
        const Point3_float q = closestPointOnTriangle(centre, t.v0, t.e1, t.e2, onFace);
        const Vector3_float d = q - centre;
        const f32 dist2 = d.lengthSquared();
        if (dist2 >= reach * reach) return;
        // The side the centre came from; on the plane itself, the side it is on.
        const f32 sPrev = dot(previousCentre - t.v0, t.n);
        const f32 side = sPrev > 0.0f || (sPrev == 0.0f && s >= 0.0f) ? 1.0f : -1.0f;
        MeshContact c;
        c.point = q;
        c.distanceSquared = dist2;
        c.triangle = t.index;
        c.onFace = onFace;
        const f32 dist = std::sqrt(dist2);
        if (onFace || dist <= 1e-9f) {
            c.normal = t.n * -side;
            c.depth = radius - side * s;
        } else {
            c.normal = d * (1.0f / dist);
            c.depth = radius - dist;
        }
        if (n < kGatherLimit) {
            found[n++] = c;
        } else {
            // Full: replace the shallowest if this one is deeper.
            int shallow = 0;
            for (int i = 1; i < n; ++i)
                if (found[i].depth < found[shallow].depth) shallow = i;
            if (found[shallow].depth < c.depth) found[shallow] = c;
        }
    });
    // Deepest first; ties by triangle index so results never depend on
    // traversal details.
    std::sort(found, found + n, [](const MeshContact& a, const MeshContact& b) {
        return a.depth > b.depth || (a.depth == b.depth && a.triangle < b.triangle);
    });
    int kept = 0;
    for (int i = 0; i < n && kept < maxOut; ++i) {
        bool shadowed = false;
        for (int k = 0; k < kept && !shadowed; ++k) {
            // Distance of the accepted contact's surface from the centre
            // along its normal; a point at least that far lies in or behind it.
            const f32 planeDistance = radius - out[k].depth;
            shadowed = dot(found[i].point - centre, out[k].normal) >= planeDistance - 1e-3f * radius;
        }
        if (!shadowed) out[kept++] = found[i];
    }
    return kept;
}

bool TriangleMesh::closestPointSphere(const Point3_float& centre, f32 radius, MeshContact& out) const {
    return sphereContacts(centre, centre, radius, 0.0f, &out, 1) == 1;
}

bool TriangleMesh::touches(const Point3_float& centre, f32 radius) const {
    bool hit = false;
    visit(sphereBounds(centre, radius), [&](const Tri& t) {
        if (hit) return;
        bool onFace;
        const Point3_float q = closestPointOnTriangle(centre, t.v0, t.e1, t.e2, onFace);
        hit = (q - centre).lengthSquared() < radius * radius;
    });
    return hit;
}

bool TriangleMesh::sweepSphere(const Point3_float& p0, const Point3_float& p1, f32 radius, f32& toi,
                               Vector3_float& normal) const {
    Aabb_float query = sphereBounds(p0, radius);
    query.add(sphereBounds(p1, radius));
    const Vector3_float d = p1 - p0;
    f32 best = 2.0f;
    Vector3_float bestNormal;
    visit(query, [&](const Tri& t) {
        const f32 s0 = dot(p0 - t.v0, t.n);
        const f32 s1 = dot(p1 - t.v0, t.n);
        const f32 side = s0 >= 0.0f ? 1.0f : -1.0f;
        const f32 a0 = side * s0;
        const f32 a1 = side * s1;
        // Lying against the triangle's plane at the start, the sphere slides
        // along it: an edge or corner it meets square to that plane lies in
        // the surface it rests on (a seam of a flat floor or wall), not
        // across its way.
        const bool resting = a0 <= radius;
        auto across = [&](const Vector3_float& n) { return !resting || std::fabs(dot(n, t.n)) < kInPlaneCosine; };
        // Resting on the plane, the sphere cannot sink into it (the face
        // holds it, as the touching contacts find): its edges are met along
        // the plane, at the height the sphere starts from.
        Vector3_float path = d;
        if (resting && side * dot(d, t.n) < 0.0f) path = d - t.n * dot(d, t.n);
        if (a0 <= radius) {
            // Touching the plane at the start: only a triangle the sphere is
            // not already against can stop it, which the edge and corner
            // tests below find.
        } else if (a1 < radius) {
            const f32 tf = (a0 - radius) / (a0 - a1);
            if (tf < best) {
                const Point3_float hit = p0 + d * tf - t.n * (side * radius);
                bool onFace;
                closestPointOnTriangle(hit, t.v0, t.e1, t.e2, onFace);
                if (onFace) {
                    best = tf;
                    bestNormal = t.n * side;
                }
                if (onFace) return;
            }
        } else {
            return;  // stays beyond the plane's reach on its side
        }
        const Point3_float corners[3] = {t.v0, t.v0 + t.e1, t.v0 + t.e2};
        for (int k = 0; k < 3; ++k) {
            f32 tt;
            const Point3_float& a = corners[k];
            const Point3_float& b = corners[(k + 1) % 3];
            if (rayEdge(p0, path, a, b, radius, tt) && tt < best) {
                const Point3_float at = p0 + path * tt;
                const Vector3_float e = b - a;
                const Point3_float foot = a + e * (dot(at - a, e) / dot(e, e));
                const Vector3_float n = normalizedOrZero(at - foot);
                if (across(n)) {
                    best = tt;
                    bestNormal = n;
                }
            }
            if (raySphere(p0, path, a, radius, tt) && tt < best) {
                const Vector3_float n = normalizedOrZero(p0 + path * tt - a);
                if (across(n)) {
                    best = tt;
                    bestNormal = n;
                }
            }
        }
    });
    if (best > 1.0f) return false;
    toi = best;
    normal = bestNormal;
    return true;
}

} // namespace Physics
