#pragma once
// The table generator's meshes: triangles in one node's frame made of closed
// convex pieces, and the small vector helpers they are built with. Shared by
// the generator and the table's look (surfaces, inserts, backbox).
#include "qcontent/TableLayout.h"
#include "qe/Vector.h"
#include "qemodel/QemWriter.h"

#include <cmath>
#include <vector>

namespace QContent {
namespace TableMeshes {

using Qe::Point3_float;
using Qe::Vector3_float;

inline constexpr f32 kPi = 3.14159265f;
inline f32 radians(f32 degrees) { return degrees * kPi / 180.0f; }

inline Vector3_float cross(Vector3_float const& a, Vector3_float const& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline f32 dot(Vector3_float const& a, Vector3_float const& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3_float unit(Vector3_float v)
{
    f32 const l = std::sqrt(dot(v, v));
    return l > 0.0f ? Vector3_float{v.x / l, v.y / l, v.z / l} : v;
}

// Triangles in one node's frame, made of closed convex pieces.
struct Mesh {
    std::vector<Point3_float> vertices;
    std::vector<u32> indices;

    // A convex piece: its triangles turned to face away from its centre, so
    // every piece is wound outwards whatever order its corners came in.
    void piece(std::vector<Point3_float> const& corners, std::vector<u32> const& triangles)
    {
        Vector3_float centre{};
        for (Point3_float const& c : corners)
            centre = centre + Vector3_float{c.x, c.y, c.z};
        centre = centre * (1.0f / static_cast<f32>(corners.size()));
        u32 const first = static_cast<u32>(vertices.size());
        vertices.insert(vertices.end(), corners.begin(), corners.end());
        for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
            Point3_float const &a = corners[triangles[t]], &b = corners[triangles[t + 1]], &c = corners[triangles[t + 2]];
            Vector3_float const n = cross(b - a, c - a);
            Vector3_float const out = Vector3_float{a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z} * (1.0f / 3.0f) - centre;
            bool const flip = dot(n, out) < 0.0f;
            indices.push_back(first + triangles[t]);
            indices.push_back(first + triangles[flip ? t + 2 : t + 1]);
            indices.push_back(first + triangles[flip ? t + 1 : t + 2]);
        }
    }

    // A prism: the ring `low` and the ring `high` (same count, matching
    // order) joined, both ends closed.
    void prism(std::vector<Point3_float> const& low, std::vector<Point3_float> const& high)
    {
        u32 const n = static_cast<u32>(low.size());
        std::vector<Point3_float> corners = low;
        corners.insert(corners.end(), high.begin(), high.end());
        std::vector<u32> t;
        for (u32 i = 1; i + 1 < n; ++i)
            t.insert(t.end(), {0, i, i + 1, n, n + i, n + i + 1});
        for (u32 i = 0; i < n; ++i) {
            u32 const j = (i + 1) % n;
            t.insert(t.end(), {i, j, n + j, i, n + j, n + i});
        }
        piece(corners, t);
    }

    // A prism standing over a convex polygon in the xz plane.
    void column(std::vector<Xz> const& polygon, f32 bottom, f32 top)
    {
        std::vector<Point3_float> low, high;
        for (Xz const& p : polygon) {
            low.push_back({p[0], bottom, p[1]});
            high.push_back({p[0], top, p[1]});
        }
        prism(low, high);
    }

    void cylinder(Xz at, f32 radius, f32 bottom, f32 top, int sides = 16)
    {
        std::vector<Xz> ring;
        for (int i = 0; i < sides; ++i) {
            f32 const a = 2.0f * kPi * static_cast<f32>(i) / static_cast<f32>(sides);
            ring.push_back({at[0] + radius * std::cos(a), at[1] + radius * std::sin(a)});
        }
        column(ring, bottom, top);
    }

    // A box from a to b, `thickness` wide, ends square.
    void slab(Xz a, Xz b, f32 thickness, f32 bottom, f32 top)
    {
        f32 const dx = b[0] - a[0], dz = b[1] - a[1];
        f32 const l = std::sqrt(dx * dx + dz * dz);
        if (!(l > 0.0f))
            return;
        f32 const h = 0.5f * thickness;
        Xz const across{-dz / l * h, dx / l * h};
        column({{a[0] + across[0], a[1] + across[1]},
                {b[0] + across[0], b[1] + across[1]},
                {b[0] - across[0], b[1] - across[1]},
                {a[0] - across[0], a[1] - across[1]}},
               bottom, top);
    }

    void box(Point3_float lo, Point3_float hi)
    {
        prism({{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}},
              {{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}});
    }
};


// A surface as it is drawn: every vertex with its normal and texture
// coordinate.
struct DrawVertex {
    Point3_float p;
    Vector3_float n;
    f32 u = 0.0f, v = 0.0f;
};
struct DrawMesh {
    std::vector<DrawVertex> vertices;
    std::vector<u32> indices;
    void append(DrawMesh const& other);
};

// The mesh's triangles with normals: faces meeting at less than 60 degrees
// share a smooth normal (round posts and bumpers), sharper edges stay
// creased (the corners of walls). Texture coordinates are the plan (x, z)
// times `uvScale`.
DrawMesh shaded(Mesh const& mesh, f32 uvScale = 1.0f);
// The engine's surface of it: position, normal, texture coordinate and a
// white colour (the lit effects read its alpha as vertex occlusion, none
// here), 32-bit indices.
QeModel::Surface drawSurface(DrawMesh const& mesh, u32 material);
// Positions only, as the collision converter and unlit sample effects read.
QeModel::Surface positionSurface(Mesh const& mesh, u32 material);

// A lamp's insert: its shape (circle, triangle, rect) in the node's frame,
// its face 0.4 mm above the playfield with a bevel falling to it 1 mm
// outside; texture coordinates span the shape's circle.
DrawMesh lampInsertMesh(LayoutLamp const& lamp);

// The cabinet's head behind the playfield's top: the box (`box`), the
// translite on its front (`translite`, texture coordinates over the whole
// picture) and where the display's faces go (`faces`: the front's z, the
// faces' half width).
struct Backbox {
    DrawMesh box;
    DrawMesh translite;
    f32 front = 0.0f;
    f32 faceHalfWidth = 0.0f;
};
Backbox backboxMesh(TableLayout const& layout);

// The playfield's drawn surface: the outline's polygon facing up, texture
// coordinates by playfieldUv; its shade comes from the occlusion map.
DrawMesh playfieldMesh(TableLayout const& layout);

// A plate (plastic, apron): its polygon at its height, top textured across
// the polygon's bounding box, with its edge.
DrawMesh plateMesh(LayoutPlate const& plate);

// The effect materials of the table's look, one per name of `names` in
// that order: a lamp's (a name of the layout's lamps) from the "inserts"
// material in the lamp's colour, a display face's ("pf_dotmatrix_0N") the
// dot-matrix effect over its style's part of the display's texture (the
// "display" material's texture until the device draws its own), every
// other from the layout's material of that name. Effect sources are read
// from `effectsDir` (their paths go to `effectFiles`) into the model's raw
// blocks. False, naming it, for a surface kind without a material or an
// effect source that cannot be read.
bool addLookMaterials(TableLayout const& layout, std::vector<std::string> const& names, std::string const& effectsDir,
                      QeModel::Model& model, std::vector<std::string>& effectFiles, std::string& error);

// Sets the mesh's bounding sphere (and its surfaces' culling spheres) round
// the middle of its positions' box, so the renderer culls it where it is
// and a render can find its drawn centre.
void fitSphere(QeModel::StaticMesh& mesh);

} // namespace TableMeshes
} // namespace QContent
