// The table's look: drawn surfaces (normals, art coordinates), the
// playfield's baked occlusion, the inserts, the backbox, the plates,
// the artist's underlay and the measures of a render.
#include "qcontent/TableLook.h"

#include "TableMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace QContent {

using namespace TableMeshes;

namespace {

// Projects p onto the line through a and b and clamps to the ends. When a equals b, t stays 0 and
// the result is the plain distance to that point, which bakeOcclusion relies on for posts,
// bumpers, targets and one-point walls.
f32 segmentDistance(Xz p, Xz a, Xz b)
{
    f32 const dx = b[0] - a[0], dz = b[1] - a[1];
    f32 const l2 = dx * dx + dz * dz;
    f32 t = l2 > 0.0f ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / l2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dz));
}

// Even-odd rule: counts the edges that a ray from p towards +x crosses, an odd count meaning
// inside. For an empty polygon j wraps around, but the loop doesn't run and the answer is false.
bool insidePolygon(Xz p, std::vector<Xz> const& polygon)
{
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        Xz const &a = polygon[i], &b = polygon[j];
        // The first test keeps edges whose ends lie on different sides of p's z, so horizontal
        // edges drop out before the division by b[1] - a[1] could be by zero.
        if ((a[1] > p[1]) != (b[1] > p[1]) && p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0])
            inside = !inside;
    }
    return inside;
}

// The distance from a polygon's edge, 0 inside it.
f32 polygonDistance(Xz p, std::vector<Xz> const& polygon)
{
    // Fewer than three points enclose nothing, so such a shape is measured by its edges alone.
    // With no points at all the result stays 1e9, far beyond the reach of shade.
    if (polygon.size() >= 3 && insidePolygon(p, polygon))
        return 0.0f;
    f32 d = 1e9f;
    for (size_t i = 0; i < polygon.size(); ++i)
        d = std::fmin(d, segmentDistance(p, polygon[i], polygon[(i + 1) % polygon.size()]));
    return d;
}

// How much an occluder `height` tall darkens a point `distance` from its
// face: most at its foot, nothing from 3 cm on.
f32 shade(f32 distance, f32 height)
{
    constexpr f32 reach = 0.03f;
    if (distance >= reach)
        return 1.0f;
    // A point inside the occluder has a negative distance and counts as at its foot. Example: for
    // a height of 3 cm or more the result is 0.5 at the foot and 1 - 0.5 * 0.25 = 0.875 at 1.5 cm;
    // an occluder 1.5 cm tall gives 0.75 at its foot.
    f32 const near = 1.0f - std::fmax(distance, 0.0f) / reach;
    return 1.0f - 0.5f * std::fmin(1.0f, height / 0.03f) * near * near;
}

// Starts inside out, so the first point added sets all four sides. Bounds without a point keep a
// negative extent, which is why the users that divide by it raise it to 1e-6 first.
struct Bounds {
    f32 x0 = 1e9f, z0 = 1e9f, x1 = -1e9f, z1 = -1e9f;
    void add(Xz p)
    {
        x0 = std::fmin(x0, p[0]);
        x1 = std::fmax(x1, p[0]);
        z0 = std::fmin(z0, p[1]);
        z1 = std::fmax(z1, p[1]);
    }
};

Bounds boundsOf(std::vector<Xz> const& points)
{
    Bounds b;
    for (Xz const& p : points)
        b.add(p);
    return b;
}

// A flat polygon (the plan's points at height y, facing up) with texture
// coordinates across `box`.
void addCap(DrawMesh& out, std::vector<Xz> const& polygon, f32 y, Bounds const& box, bool up = true)
{
    // Indices count from the vertices already in the mesh, so several caps and quads can go into
    // one DrawMesh.
    u32 const first = static_cast<u32>(out.vertices.size());
    f32 const w = std::fmax(box.x1 - box.x0, 1e-6f), l = std::fmax(box.z1 - box.z0, 1e-6f);
    for (Xz const& p : polygon) {
        DrawVertex v;
        v.p = {p[0], y, p[1]};
        v.n = {0.0f, up ? 1.0f : -1.0f, 0.0f};
        v.u = (p[0] - box.x0) / w;
        v.v = (p[1] - box.z0) / l;
        out.vertices.push_back(v);
    }
    // Wound counter-clockwise seen from the side it faces.
    f32 area = 0.0f;
    // Twice the signed area in the x-z plane. A positive sum means the points turn from +x towards
    // +z, an order that faces down by the right-hand rule, so an upward cap has to reverse it and
    // a downward one keeps it.
    for (size_t i = 0; i < polygon.size(); ++i) {
        Xz const &a = polygon[i], &b = polygon[(i + 1) % polygon.size()];
        area += a[0] * b[1] - b[0] * a[1];
    }
    bool const flip = (area > 0.0f) == up;
    // A fan from the first point: it fills the polygon properly as long as every part of it can be
    // seen from that point, as in a convex one. Fewer than three points add vertices but no
    // triangle.
    for (u32 i = 1; i + 1 < polygon.size(); ++i) {
        out.indices.push_back(first);
        out.indices.push_back(first + (flip ? i + 1 : i));
        out.indices.push_back(first + (flip ? i : i + 1));
    }
}

std::vector<Xz> polygonOf(LayoutLamp const& lamp, f32 grow)
{
    int const corners = lamp.shape == "circle" ? 24 : lamp.shape == "triangle" ? 3 : 4;
    f32 const a0 = radians(lamp.degrees) + (lamp.shape == "rect" ? 0.25f * kPi : 0.0f);
    // For a rect, `size` is the side, so the corners lie half a diagonal out and start an eighth
    // of a turn round. Example: size 0.02 at 0 degrees gives a reach of 0.01414 and a first corner
    // at (0.01, -0.01). `grow` lengthens the corners' reach, so a rect's sides move out by about
    // 0.7 of it.
    f32 const reach = (lamp.shape == "rect" ? lamp.size * 0.70710678f : 0.5f * lamp.size) + grow;
    std::vector<Xz> shape;
    for (int i = 0; i < corners; ++i) {
        f32 const a = a0 + 2.0f * kPi * static_cast<f32>(i) / static_cast<f32>(corners);
        shape.push_back({reach * std::sin(a), -reach * std::cos(a)});
    }
    return shape;
}

// A surface of one vertex stream (positions first) and 32-bit indices, one
// culling node over it all (fitSphere sets its sphere).
QeModel::Surface surfaceOf(QeModel::VertexStream stream, std::vector<u32> const& indices, u32 material)
{
    QeModel::Surface s;
    s.material = material;
    s.indexFormat = 2;
    s.streams.push_back(std::move(stream));
    s.indices = indices;
    QeModel::CullNode node;
    // A provisional radius: it stands until fitSphere runs over the finished mesh.
    node.sphere[3] = 1.0f;
    node.indexCount = static_cast<uint32_t>(s.indices.size());
    s.nodes.push_back(node);
    return s;
}

// Two triangles over the four vertices from `first`, wound so the side
// their order turns counter-clockwise on faces the normal's way.
void appendQuad(TableMeshes::DrawMesh& out, u32 first, bool asGiven)
{
    // Both orders split the quad along the corners 0 and 2 and differ just in their winding. The
    // four corners must follow each other round the quad's edge.
    static u32 const given[6] = {0, 1, 2, 0, 2, 3}, reversed[6] = {0, 2, 1, 0, 3, 2};
    for (u32 k : asGiven ? given : reversed)
        out.indices.push_back(first + k);
}

} // namespace

namespace TableMeshes {

void DrawMesh::append(DrawMesh const& other)
{
    // Taken before the insert, since the other mesh's indices have to be moved by the count of
    // vertices that were here first. `other` must be a different mesh, as both of its lists are
    // read while these grow.
    u32 const first = static_cast<u32>(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (u32 i : other.indices)
        indices.push_back(first + i);
}

// Turns an indexed mesh into one with normals, smooth over gentle bends and creased at sharp ones.
// Each triangle corner gets the sum of the neighbouring face normals that are close enough to its
// own face's, and equal corners are then merged.
DrawMesh shaded(Mesh const& mesh, f32 uvScale)
{
    size_t const triangles = mesh.indices.size() / 3;
    std::vector<Vector3_float> faces(triangles);
    // For each vertex, the triangles that use its index. Faces are blended through shared indices,
    // so two vertices at the same place but with different indices don't smooth into each other.
    std::vector<std::vector<size_t>> touching(mesh.vertices.size());
    for (size_t t = 0; t < triangles; ++t) {
        Point3_float const &a = mesh.vertices[mesh.indices[3 * t]], &b = mesh.vertices[mesh.indices[3 * t + 1]],
                           &c = mesh.vertices[mesh.indices[3 * t + 2]];
        faces[t] = cross(b - a, c - a);  // its length is twice the area: larger faces weigh more
        for (int k = 0; k < 3; ++k)
            touching[mesh.indices[3 * t + k]].push_back(t);
    }
    DrawMesh out;
    std::map<std::array<u32, 6>, u32> seen;
    for (size_t t = 0; t < triangles; ++t) {
        Vector3_float const own = unit(faces[t]);
        for (int k = 0; k < 3; ++k) {
            u32 const index = mesh.indices[3 * t + k];
            Vector3_float sum{};
            // A dot product above 0.5 means less than 60 degrees between the faces. The
            // right-angled edges of a box (dot 0) stay sharp, while a bend of 30 degrees (dot
            // 0.87) is smoothed.
            for (size_t other : touching[index])
                if (dot(unit(faces[other]), own) > 0.5f)
                    sum = sum + faces[other];
            DrawVertex v;
            v.p = mesh.vertices[index];
            v.n = unit(sum);
            // The coordinates are laid on from above, so on an upright face they vary just along
            // its horizontal direction. As they follow from the position, the merge key below can
            // leave them out.
            v.u = v.p.x * uvScale;
            v.v = v.p.z * uvScale;
            // Corners alike in place and normal are one vertex: smooth
            // pieces share theirs, creased ones keep one per face.
            std::array<u32, 6> key;
            // The key compares the exact bits of the floats, so there is no tolerance: normals
            // that differ in the last digit remain two vertices.
            f32 const fields[6] = {v.p.x, v.p.y, v.p.z, v.n.x, v.n.y, v.n.z};
            std::memcpy(key.data(), fields, sizeof fields);
            // The number offered is that of the vertex about to be pushed. If the key is known,
            // emplace keeps the old entry, and at->second is the earlier vertex in that case and
            // the new one otherwise.
            auto [at, fresh] = seen.emplace(key, static_cast<u32>(out.vertices.size()));
            if (fresh)
                out.vertices.push_back(v);
            out.indices.push_back(at->second);
        }
    }
    return out;
}

QeModel::Surface drawSurface(DrawMesh const& mesh, u32 material)
{
    QeModel::VertexStream stream;
    // Eight floats of 4 bytes and four colour bytes make 36. The stride, the offsets 0, 12, 24 and
    // 32 and the order of the writes below must change together.
    stream.stride = 36;
    stream.elements = {{0, QeModel::Position, 0, QeModel::Float3, 0},
                       {12, QeModel::Normal, 0, QeModel::Float3, 0},
                       {24, QeModel::TexCoord, 0, QeModel::Float2, 0},
                       {32, QeModel::Color, 0, QeModel::UByte4N, 0}};
    for (DrawVertex const& v : mesh.vertices) {
        stream.f32(v.p.x).f32(v.p.y).f32(v.p.z).f32(v.n.x).f32(v.n.y).f32(v.n.z).f32(v.u).f32(v.v);
        stream.u8(255).u8(255).u8(255).u8(255);
    }
    return surfaceOf(std::move(stream), mesh.indices, material);
}

// The position-only counterpart of drawSurface. Three floats a vertex make the stride of 12, and
// the position comes first, as fitSphere needs it.
QeModel::Surface positionSurface(Mesh const& mesh, u32 material)
{
    QeModel::VertexStream stream;
    stream.stride = 12;
    stream.elements.push_back(QeModel::Element{});
    for (Point3_float const& v : mesh.vertices)
        stream.f32(v.x).f32(v.y).f32(v.z);
    return surfaceOf(std::move(stream), mesh.indices, material);
}

// Sets one sphere for the mesh and for all the culling nodes in it, so call it after the last
// surface is added. It expects each surface to have a first stream with a non-zero stride and the
// position in the first 12 bytes of each vertex.
void fitSphere(QeModel::StaticMesh& mesh)
{
    auto positions = [](QeModel::Surface const& surface, auto&& visit) {
        QeModel::VertexStream const& stream = surface.streams.front();
        for (size_t at = 0; at + 12 <= stream.data.size(); at += stream.stride) {
            f32 xyz[3];
            std::memcpy(xyz, &stream.data[at], sizeof xyz);
            visit(Point3_float{xyz[0], xyz[1], xyz[2]});
        }
    };
    Point3_float lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (QeModel::Surface const& surface : mesh.surfaces)
        positions(surface, [&](Point3_float p) {
            lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
            hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
        });
    // Without a vertex lo is still above hi. The spheres are then left as they were instead of
    // being computed from the 1e9 start values.
    if (!(lo.x <= hi.x))
        return;
    // The centre is that of the bounding box, and the second pass takes the farthest vertex from
    // it. The sphere therefore holds every vertex, though it need not be the smallest that does.
    Point3_float const centre{0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y), 0.5f * (lo.z + hi.z)};
    f32 radius = 0.0f;
    for (QeModel::Surface const& surface : mesh.surfaces)
        positions(surface, [&](Point3_float p) {
            radius = std::fmax(radius, std::sqrt(dot(p - centre, p - centre)));
        });
    f32 const sphere[4] = {centre.x, centre.y, centre.z, radius};
    std::memcpy(mesh.sphere, sphere, sizeof sphere);
    for (QeModel::Surface& surface : mesh.surfaces)
        for (QeModel::CullNode& node : surface.nodes)
            std::memcpy(node.sphere, sphere, sizeof sphere);
}

// Builds the insert around its own origin: a flat face 0.4 mm up and a bevel that drops outwards
// from it. The lamp's place isn't applied here.
DrawMesh lampInsertMesh(LayoutLamp const& lamp)
{
    // The rim ends 0.05 mm up rather than at 0, the height playfieldMesh draws at, so the two
    // surfaces don't share a plane.
    constexpr f32 top = 0.0004f, foot = 0.00005f, bevel = 0.001f;
    std::vector<Xz> const face = polygonOf(lamp, 0.0f), rim = polygonOf(lamp, bevel);
    Bounds box;
    // Face and bevel use the same square of side 2r for their texture coordinates, so the picture
    // runs on across the edge. Example: a size of 0.02 gives r = 0.011; the centre maps to 0.5 and
    // x = 0.01 to 0.021 / 0.022, about 0.95. The formula in the loop below must stay equal to
    // addCap's.
    f32 const r = 0.5f * lamp.size + bevel;
    box.add({-r, -r});
    box.add({r, r});
    DrawMesh out;
    addCap(out, face, top, box);
    // The bevel: a band from the face's edge down to the rim, each side its
    // own flat quad.
    for (size_t i = 0; i < face.size(); ++i) {
        size_t const j = (i + 1) % face.size();
        Point3_float const a{face[i][0], top, face[i][1]}, b{face[j][0], top, face[j][1]};
        Point3_float const c{rim[j][0], foot, rim[j][1]}, d{rim[i][0], foot, rim[i][1]};
        Vector3_float n = unit(cross(c - a, b - a));
        // The band slopes down and outwards, so its outer normal points up; the sign of y settles
        // it whichever way round the corners run.
        if (n.y < 0.0f)
            n = n * -1.0f;
        u32 const first = static_cast<u32>(out.vertices.size());
        for (Point3_float const& p : {a, b, c, d}) {
            DrawVertex v;
            v.p = p;
            v.n = n;
            v.u = (p.x + r) / (2.0f * r);
            v.v = (p.z + r) / (2.0f * r);
            out.vertices.push_back(v);
        }
        // Counter-clockwise seen from above the bevel.
        bool const upward = cross(b - a, c - a).y > 0.0f;
        appendQuad(out, first, upward);
    }
    return out;
}

Backbox backboxMesh(TableLayout const& layout)
{
    // Finds the outline's far end, its smallest z, and the box stands 2 cm behind it. The search
    // starts at 0, so an outline wholly at positive z gives 0. Example: a smallest z of -0.50 puts
    // the front at -0.52 and the back at -0.60.
    f32 zTop = 0.0f;
    for (Xz const& q : layout.outline)
        zTop = std::fmin(zTop, q[1]);
    Backbox out;
    f32 const half = 0.5f * layout.backboxWidth;
    out.front = zTop - 0.02f;
    // The faces as wide as the translite's sides allow: from the start's
    // view on the phone (480 pixels across) each of the display's texels,
    // the frame's and the dots', then covers more than a pixel even along
    // the face's far, bottom edge, so no dot row or column falls between
    // pixels (at four fifths the bottom rows lost some).
    out.faceHalfWidth = 0.88f * half;
    Mesh box;
    box.box({-half, 0.0f, out.front - 0.08f}, {half, 0.40f, out.front});
    out.box = shaded(box);
    // The translite on the box's front, 5 mm in from its sides.
    f32 const inset = 0.005f;
    // Set 1 mm before the box's front so that the two don't fight for the same depth. The order is
    // top left, top right, bottom right, bottom left as seen from the front, and the uv table
    // below follows it with v = 0 at the top.
    std::vector<Point3_float> const corners = {{-half + inset, 0.40f - inset, out.front + 0.001f},
                                               {half - inset, 0.40f - inset, out.front + 0.001f},
                                               {half - inset, inset, out.front + 0.001f},
                                               {-half + inset, inset, out.front + 0.001f}};
    f32 const uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        DrawVertex v;
        v.p = corners[static_cast<size_t>(i)];
        v.n = {0.0f, 0.0f, 1.0f};
        v.u = uv[i][0];
        v.v = uv[i][1];
        out.translite.vertices.push_back(v);
    }
    // Counter-clockwise seen from +z, the side the normal points to.
    out.translite.indices = {0, 3, 2, 0, 2, 1};
    return out;
}

// The cap's texture coordinates span the outline's bounds. playfieldUv computes the same mapping
// for single points, so a change to one must go into the other or the underlay and the occlusion
// map slip against the art.
DrawMesh playfieldMesh(TableLayout const& layout)
{
    DrawMesh out;
    addCap(out, layout.outline, 0.0f, boundsOf(layout.outline));
    return out;
}

// plate.height is the height of the top face, and the thickness goes down from there. Top and
// underside share the same texture box, so the art is seen in the same place from both sides.
DrawMesh plateMesh(LayoutPlate const& plate)
{
    Bounds const box = boundsOf(plate.points);
    DrawMesh out;
    addCap(out, plate.points, plate.height, box);
    addCap(out, plate.points, plate.height - plate.thickness, box, false);
    // The edge: each side a quad facing out.
    for (size_t i = 0; i < plate.points.size(); ++i) {
        Xz const &p = plate.points[i], &q = plate.points[(i + 1) % plate.points.size()];
        Point3_float const a{p[0], plate.height, p[1]}, b{q[0], plate.height, q[1]};
        Point3_float const c{q[0], plate.height - plate.thickness, q[1]}, d{p[0], plate.height - plate.thickness, p[1]};
        // The side's direction turned by a right angle in the plan, which gives either the outward
        // or the inward normal. The sign is chosen to point away from the middle of the bounds, so
        // that middle has to lie on the inner side of each edge.
        Vector3_float n = unit({q[1] - p[1], 0.0f, p[0] - q[0]});
        Xz const centre{0.5f * (box.x0 + box.x1), 0.5f * (box.z0 + box.z1)};
        if (n.x * (p[0] - centre[0]) + n.z * (p[1] - centre[1]) < 0.0f)
            n = n * -1.0f;
        u32 const first = static_cast<u32>(out.vertices.size());
        for (Point3_float const& c4 : {a, b, c, d}) {
            DrawVertex v;
            v.p = c4;
            v.n = n;
            // Taken from x and z alone, so an upper corner and the one below it get the same
            // coordinates and the art's border colour runs straight down the edge.
            v.u = (c4.x - box.x0) / std::fmax(box.x1 - box.x0, 1e-6f);
            v.v = (c4.z - box.z0) / std::fmax(box.z1 - box.z0, 1e-6f);
            out.vertices.push_back(v);
        }
        // The winding is tested against the normal, so the quads face out whichever way the
        // plate's points run.
        appendQuad(out, first, dot(cross(b - a, c - a), n) > 0.0f);
    }
    return out;
}

} // namespace TableMeshes

std::array<f32, 2> playfieldUv(TableLayout const& layout, f32 x, f32 z)
{
    Bounds const b = boundsOf(layout.outline);
    f32 const w = std::fmax(b.x1 - b.x0, 1e-6f), l = std::fmax(b.z1 - b.z0, 1e-6f);
    return {(x - b.x0) / w, (z - b.z0) / l};
}

// How open a point of the playfield is to the light: the product of the factors of all pieces near
// it. As the factors multiply, the order of the loops doesn't matter, and a piece out of reach
// contributes 1.
f32 bakeOcclusion(TableLayout const& layout, f32 x, f32 z)
{
    Xz const p{x, z};
    f32 open = 1.0f;
    for (LayoutWall const& w : layout.walls) {
        f32 d = 1e9f;
        for (size_t i = 0; i + 1 < w.points.size(); ++i)
            d = std::fmin(d, segmentDistance(p, w.points[i], w.points[i + 1]));
        // A wall of one point has no segment, so the loop above left d at 1e9. A wall without
        // points keeps that value and darkens nothing.
        if (w.points.size() == 1)
            d = segmentDistance(p, w.points[0], w.points[0]);
        // The points run along the wall's middle; taking off half the thickness gives the distance
        // from its face, which is what shade expects.
        open *= shade(d - 0.5f * w.thickness, w.height);
    }
    for (LayoutPost const& q : layout.posts)
        open *= shade(segmentDistance(p, q.at, q.at) - q.radius, q.height);
    for (LayoutBumper const& q : layout.bumpers)
        open *= shade(segmentDistance(p, q.at, q.at) - q.radius, q.height);
    for (LayoutSling const& s : layout.slings)
        open *= shade(polygonDistance(p, {s.corners[0], s.corners[1], s.corners[2]}) - 0.5f * s.thickness, s.height);
    // A target counts as a disc as wide as itself; the direction it faces plays no part here.
    for (LayoutTarget const& t : layout.targets)
        open *= shade(segmentDistance(p, t.at, t.at) - 0.5f * t.width, t.height);
    // Under a plate the light from above is held back; its shadow softens
    // over 1 cm beyond its edge.
    for (LayoutPlate const& plate : layout.plates) {
        f32 const d = polygonDistance(p, plate.points);
        // 0.75 under the plate, 0.875 at 5 mm from its edge and 1 at 1 cm, so the shadow ends
        // without a step.
        if (d < 0.01f)
            open *= 0.75f + 0.25f * d / 0.01f;
    }
    // Several pieces together can darken a point a lot: at the foot of two tall ones 0.5 * 0.5 =
    // 0.25, which is raised to 0.3.
    return std::clamp(open, 0.3f, 1.0f);
}

// Chooses the size of the occlusion map and the frame that places the art in it, leaving a rim of
// spare texels on each side.
OcclusionMapping occlusionMapping(TableLayout const& layout, f32 texelsPerMetre)
{
    Bounds const b = boundsOf(layout.outline);
    auto side = [&](f32 metres) {
        // Rounded up to a power of two. Example: 0.5 m at 400 texels per metre with a rim of 2
        // asks for 204 and gets 256. Doubling stops once MaxPictureSide is reached, so a very
        // large table gets fewer texels per metre.
        int const wanted = static_cast<int>(std::ceil(std::fmax(metres, 0.0f) * texelsPerMetre)) + 2 * kOcclusionRim;
        int texels = 1;
        while (texels < wanted && texels < MaxPictureSide)
            texels *= 2;
        return texels;
    };
    OcclusionMapping m;
    m.width = side(b.x1 - b.x0);
    m.height = side(b.z1 - b.z0);
    f32 const w = static_cast<f32>(m.width), h = static_cast<f32>(m.height), rim = static_cast<f32>(kOcclusionRim);
    // Scale in the first two values, offset in the last two: map = art * scale + offset. Art 0
    // thus lands at rim / w and art 1 at (w - rim) / w.
    m.frame = {(w - 2.0f * rim) / w, (h - 2.0f * rim) / h, rim / w, rim / h};
    return m;
}

// `m` must be the mapping of this same layout, because the frame is undone here with the layout's
// own bounds. Each texel is tested against all the pieces, so the time grows with the texels times
// the pieces.
Picture bakeOcclusionPicture(TableLayout const& layout, OcclusionMapping const& m)
{
    Bounds const b = boundsOf(layout.outline);
    Picture out;
    out.width = m.width;
    out.height = m.height;
    out.rgba.resize(static_cast<size_t>(m.width) * static_cast<size_t>(m.height) * 4);
    // Texel (i, k)'s centre, ((i + 0.5) / width, (k + 0.5) / height) in the
    // map, back through the frame to the art's coordinates and the plan.
    auto at = [](int i, int texels, f32 scale, f32 offset, f32 from, f32 to) {
        // The inverse of the frame. Example: with 256 texels and a rim of 2, texel 2 gives (2.5 -
        // 2) / 252, half a texel inside the art's edge. Rim texels come out a little below 0 or
        // above 1 and are baked at those places outside the bounds, so filtering at the edge
        // blends with real values.
        f32 const uv = ((static_cast<f32>(i) + 0.5f) / static_cast<f32>(texels) - offset) / scale;
        return from + (to - from) * uv;
    };
    for (int k = 0; k < m.height; ++k) {
        f32 const z = at(k, m.height, m.frame[1], m.frame[3], b.z0, b.z1);
        for (int i = 0; i < m.width; ++i) {
            f32 const x = at(i, m.width, m.frame[0], m.frame[2], b.x0, b.x1);
            // bakeOcclusion returns 0.3 to 1, so the byte lies between 77 and 255 and can't
            // overflow.
            u8 const open = static_cast<u8>(std::lround(bakeOcclusion(layout, x, z) * 255.0f));
            u8* p = &out.rgba[(static_cast<size_t>(k) * static_cast<size_t>(m.width) + static_cast<size_t>(i)) * 4];
            p[0] = p[1] = p[2] = open;
            p[3] = 255;
        }
    }
    return out;
}

// Writes the plan as SVG text, `width` by `height` pixels, through the same mapping as the
// playfield's texture. SVG paints in document order, so the pieces written later lie over the
// earlier ones.
std::string writeUnderlay(TableLayout const& layout, int width, int height)
{
    std::string out;
    // One buffer serves all the helpers below, so each result has to be copied out before the next
    // snprintf overwrites it.
    char buffer[256];
    auto px = [&](Xz q) {
        std::array<f32, 2> const uv = playfieldUv(layout, q[0], q[1]);
        return std::array<double, 2>{uv[0] * width, uv[1] * height};
    };
    auto point = [&](Xz q) {
        std::array<double, 2> const p = px(q);
        std::snprintf(buffer, sizeof buffer, "%.1f,%.1f ", p[0], p[1]);
        return std::string(buffer);
    };
    auto polyline = [&](std::vector<Xz> const& points, char const* stroke, double strokeWidth, bool closed,
                        std::string const& label) {
        out += std::string("  <") + (closed ? "polygon" : "polyline") + " points=\"";
        for (Xz const& q : points)
            out += point(q);
        // Takes off the space that point() leaves after the last pair. `points` must therefore
        // hold at least one; the ramp is tested for that before its call.
        out.pop_back();
        std::snprintf(buffer, sizeof buffer, "\" fill=\"none\" stroke=\"%s\" stroke-width=\"%.1f\"", stroke, strokeWidth);
        out += buffer;
        out += label.empty() ? "/>\n" : "><title>" + label + "</title></" + (closed ? "polygon" : "polyline") + ">\n";
    };
    auto circle = [&](Xz at, f32 radius, char const* stroke, std::string const& label) {
        std::array<double, 2> const c = px(at);
        // Radii and line widths are scaled by the x extent alone, so width and height should keep
        // the outline's proportions for circles to fit the art in both directions.
        double const r = radius / (boundsOf(layout.outline).x1 - boundsOf(layout.outline).x0) * width;
        std::snprintf(buffer, sizeof buffer,
                      "  <circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\">",
                      c[0], c[1], r, stroke);
        out += buffer;
        out += "<title>" + label + "</title></circle>\n";
    };
    std::snprintf(buffer, sizeof buffer,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n", width,
                  height, width, height);
    out += buffer;
    out += "  <!-- The layout's outlines at the playfield art's scale: draw the art over them. -->\n";
    polyline(layout.outline, "#000000", 2, true, "playfield");
    for (LayoutWall const& w : layout.walls) {
        // The line is as wide as the wall is thick. Example: 6 mm on an outline 0.5 m wide at 1024
        // pixels gives 12.3.
        double const stroke = w.thickness / (boundsOf(layout.outline).x1 - boundsOf(layout.outline).x0) * width;
        polyline(w.points, w.rubber ? "#c03030" : "#8a5a2a", stroke, false, w.name);
    }
    for (LayoutPost const& q : layout.posts)
        circle(q.at, q.radius, "#c03030", q.name);
    for (LayoutSling const& s : layout.slings)
        polyline({s.corners[0], s.corners[1], s.corners[2]}, "#c03030", 2, true, "col_sling_" + s.name);
    for (LayoutFlipper const& f : layout.flippers) {
        f32 const rest = radians(f.restDegrees);
        // The flipper at rest: a left one reaches from its pivot towards +x, a right one towards
        // -x, and a positive rest angle lowers the tip towards +z, which is down in the picture.
        Xz const tip{f.pivot[0] + (f.left() ? 1.0f : -1.0f) * f.length * std::cos(rest),
                     f.pivot[1] + f.length * std::sin(rest)};
        polyline({f.pivot, tip}, "#404040", 2 * f.tipRadius / (boundsOf(layout.outline).x1 - boundsOf(layout.outline).x0) * width,
                 false, f.name);
    }
    for (LayoutBumper const& q : layout.bumpers)
        circle(q.at, q.radius, "#2040c0", q.name);
    for (LayoutTarget const& t : layout.targets) {
        f32 const a = radians(t.degrees);
        // Half the target's width along its face: along x at 0 degrees and towards -z at 90. The
        // line then runs the same length to both sides of t.at.
        Xz const along{0.5f * t.width * std::cos(a), -0.5f * t.width * std::sin(a)};
        polyline({{t.at[0] - along[0], t.at[1] - along[1]}, {t.at[0] + along[0], t.at[1] + along[1]}}, "#c0a000", 3,
                 false, t.name);
    }
    {
        LayoutSpinner const& s = layout.spinner;
        f32 const a = radians(s.degrees);
        Xz const along{0.5f * s.width * std::cos(a), -0.5f * s.width * std::sin(a)};
        polyline({{s.at[0] - along[0], s.at[1] - along[1]}, {s.at[0] + along[0], s.at[1] + along[1]}}, "#606060", 3,
                 false, s.name);
    }
    // The ramp's height is dropped for the plan, and straight lines join its control points.
    if (!layout.ramp.points.empty()) {
        std::vector<Xz> spine;
        for (Xyz const& q : layout.ramp.points)
            spine.push_back({q[0], q[2]});
        polyline(spine, "#3070ff", 2, false, layout.ramp.name + " (control points)");
    }
    for (LayoutLamp const& l : layout.lamps) {
        // Without growth this is the outline of the insert's flat face, as lampInsertMesh caps it,
        // so the bevel lies outside the drawn line.
        std::vector<Xz> shape = polygonOf(l, 0.0f);
        for (Xz& q : shape)
            q = {q[0] + l.at[0], q[1] + l.at[1]};
        char colour[16];
        // The colours are expected between 0 and 1, which gives two hex digits each: 0.5 becomes
        // 128, written as 80.
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", static_cast<int>(std::lround(l.colour[0] * 255)),
                      static_cast<int>(std::lround(l.colour[1] * 255)), static_cast<int>(std::lround(l.colour[2] * 255)));
        polyline(shape, colour, 2, true, l.name);
    }
    for (LayoutPlate const& plate : layout.plates)
        polyline(plate.points, "#808080", 1, true, plate.name);
    out += "</svg>\n";
    return out;
}

// The weights add up to 1, so white gives 1.0. They are applied to the bytes as stored, without
// undoing any gamma.
double luminanceOf(u8 const* rgb) { return (0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]) / 255.0; }

int LookStats::binsFilled(double share) const
{
    int n = 0;
    // The share is of all sampled pixels, not just the saturated ones: with 1000 pixels and a
    // share of 0.05 a bin needs 50. Without the test on pixels, an empty measurement would count
    // every bin as filled.
    for (int count : hueBins)
        n += pixels > 0 && count >= share * pixels ? 1 : 0;
    return n;
}

// Measures an RGBA picture. The brightest value and the highlights come from the whole of it; the
// mean, the spread and the hues come from its middle three fifths each way.
LookStats measureLook(std::vector<u8> const& rgba, int width, int height)
{
    LookStats s;
    // A size or buffer that doesn't fit gives back the untouched statistics, with no pixels
    // counted.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return s;
    // Example: 480 pixels across sample x from 96 up to, but not including, 384. Below 5 pixels
    // the margin is 0 and the whole side counts.
    int const x0 = width / 5, x1 = width - width / 5, y0 = height / 5, y1 = height - height / 5;
    double sum = 0.0, squares = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            u8 const* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            double const l = luminanceOf(p);
            s.brightest = std::max(s.brightest, l);
            if (l >= 0.95)
                ++s.highlights;
            if (x < x0 || x >= x1 || y < y0 || y >= y1)
                continue;
            ++s.pixels;
            sum += l;
            squares += l * l;
            double const r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
            double const max = std::max({r, g, b}), min = std::min({r, g, b});
            double const saturation = max > 0.0 ? (max - min) / max : 0.0;
            // Greys and dark pixels have no hue worth counting. The test also ensures that max is
            // above min, so the divisions by their difference below are sound.
            if (saturation < 0.3 || max < 0.2)
                continue;
            // The hue in sixths of a circle, with red at 0, green at 2 and blue at 4. Reds that
            // lean to blue come out negative: (1, 0, 0.5) gives -0.5, then -30, then 330 degrees,
            // which is bin 11.
            double hue = max == r ? (g - b) / (max - min) : max == g ? 2.0 + (b - r) / (max - min) : 4.0 + (r - g) / (max - min);
            hue *= 60.0;
            if (hue < 0.0)
                hue += 360.0;
            // Adding 360 to a tiny negative hue can round to exactly 360, which would be bin 12;
            // the minimum keeps it in the last one.
            ++s.hueBins[static_cast<size_t>(std::min(11, static_cast<int>(hue / 30.0)))];
            ++s.saturated;
        }
    if (s.pixels > 0) {
        s.meanLuminance = sum / s.pixels;
        // The standard deviation, from the mean of the squares less the square of the mean.
        // Rounding can make that slightly negative for an even picture, and the square root would
        // then be NaN.
        s.luminanceSpread = std::sqrt(std::max(0.0, squares / s.pixels - s.meanLuminance * s.meanLuminance));
    }
    return s;
}

} // namespace QContent

namespace QContent {
namespace TableMeshes {

namespace {

// The number of passes of the effect source's first technique.
u32 passesOf(std::string const& source)
{
    // The newline in the pattern makes the keyword count just at the start of a line. Without a
    // match the source is taken to have one pass.
    size_t const technique = source.find("\ntechnique");
    if (technique == std::string::npos)
        return 1;
    u32 passes = 0;
    // With a single technique this is npos, so the search below runs to the end of the text. The
    // search is textual: "pass " inside a comment of the technique counts as well.
    size_t const end = source.find("\ntechnique", technique + 1);
    for (size_t at = source.find("pass ", technique); at != std::string::npos && at < end;
         at = source.find("pass ", at + 1))
        ++passes;
    return std::max(passes, 1u);
}

} // namespace

// Appends one effect material for each name, in the order of `names`, then the components with the
// shader programs and the effect sources. On failure it returns false with `error` set, and by
// then the model and effectFiles may already hold the entries made so far.
bool addLookMaterials(TableLayout const& layout, std::vector<std::string> const& names, std::string const& effectsDir,
                      QeModel::Model& model, std::vector<std::string>& effectFiles, std::string& error)
{
    // The render priority of the keys' icons: after every surface of the
    // table (whose materials keep 0).
    constexpr u32 kKeyPriority = 100;
    if (effectsDir.empty()) {
        error = "the table's materials need the folder of the effect sources";
        return false;
    }
    std::string key;
    std::array<f32, 4> ambient{0.2f, 0.2f, 0.2f, 1.0f};
    bool sawAmbient = false;
    for (LayoutLight const& l : layout.lights) {
        // The first ambient light replaces the default grey, and further ambient ones are ignored.
        // The first other light with a name becomes the key light that the lit materials refer to.
        if (l.ambient && !sawAmbient) {
            sawAmbient = true;
            ambient = {l.colour[0] * l.intensity, l.colour[1] * l.intensity, l.colour[2] * l.intensity, 1.0f};
        } else if (!l.ambient && key.empty()) {
            key = l.name;
        }
    }
    if (key.empty()) {
        error = "the table's lit materials need a directional light";
        return false;
    }
    std::map<std::string, LayoutMaterial const*> given;
    // If two materials share a name, the later one wins; the same goes for the lamps below.
    for (LayoutMaterial const& mat : layout.materials)
        given[mat.name] = &mat;
    std::map<std::string, LayoutLamp const*> lamps;
    for (LayoutLamp const& l : layout.lamps)
        lamps[l.name] = &l;
    // The operator menu's keys: each icon its own material (the op-menu
    // layer swaps the ok and cancel textures on it), the overlays one.
    std::map<std::string, std::string> keyTextures;
    for (size_t k = 0; k < opMenuKeyNames().size() && k < layout.opMenuKeys.icons.size(); ++k)
        keyTextures[std::string("opmenu_") + opMenuKeyNames()[k]] = layout.opMenuKeys.icons[k];
    keyTextures["opmenu_select"] = layout.opMenuKeys.select;

    std::vector<std::string> blocks = {""};  // block 0: the empty state block
    std::map<std::string, std::pair<u32, u32>> sources;  // file: block, passes
    // Points the material at its effect source, reading the file the first time it is asked for.
    // Later materials reuse the same block, so each file appears once in `blocks` and once in
    // effectFiles.
    auto source = [&](char const* file, QeModel::EffectMaterialDesc& d) {
        auto known = sources.find(file);
        if (known == sources.end()) {
            std::string const path = effectsDir + "/" + file;
            QeModel::Bytes bytes;
            if (!QeModel::readFile(path, bytes)) {
                error = "cannot read the effect source " + path;
                return false;
            }
            std::string text(bytes.begin(), bytes.end());
            effectFiles.push_back(path);
            // The block's number is the size of the list before the push, and the passes are
            // counted before the text is moved away; both would be wrong if the push came first.
            known = sources.emplace(file, std::make_pair(static_cast<u32>(blocks.size()), passesOf(text))).first;
            blocks.push_back(std::move(text));
        }
        d.sourceBlock = known->second.first;
        d.passes = known->second.second;
        return true;
    };
    // Appends to the lists, so call it after d.vectors has been assigned; an assignment afterwards
    // would throw the specular entry away.
    auto lit = [&](QeModel::EffectMaterialDesc& d, LayoutMaterial const& mat) {
        d.vectors.push_back({"specular", {mat.specular, mat.specular, mat.specular, 1.0f}});
        d.values.push_back({"shininess", {mat.shininess}});
        d.spaces.push_back({"lightDirection", QeModel::EffectSpaceParameter::SpaceAxis, key, ""});
        d.spaces.push_back({"lightColor", QeModel::EffectSpaceParameter::Light, key, ""});
    };
    std::vector<f32> const one{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<f32> const ambientValue(ambient.begin(), ambient.end());
    for (std::string const& name : names) {
        QeModel::EffectMaterialDesc d;
        d.name = name;
        bool ok = true;
        // The order of these tests decides: a name that belongs to a lamp is built as a lamp even
        // if the layout also gives a material of that name. Then come the keys' icons, the
        // display's faces, and last the layout's own materials.
        if (auto lamp = lamps.find(name); lamp != lamps.end()) {
            auto inserts = given.find("inserts");
            if (inserts == given.end() || inserts->second->preset != "lamp") {
                error = "the lamps need the material 'inserts' of preset lamp";
                return false;
            }
            std::array<f32, 3> const& c = lamp->second->colour;
            ok = source("lamp.fx", d);
            d.vectors = {{"tint", {c[0], c[1], c[2], 1.0f}}, {"haloColor", {c[0], c[1], c[2], 1.0f}}};
            d.values = {{"additiveAmount", {0.0f}}};
            d.textureFiles = {{"diffuseTexture", inserts->second->texture}};
        } else if (auto icon = keyTextures.find(name); icon != keyTextures.end()) {
            // Over everything the table draws, the overlay over its icon.
            ok = source("icon.fx", d);
            d.priority = name == "opmenu_select" ? kKeyPriority + 1 : kKeyPriority;
            d.vectors = {{"tint", one}};
            d.textureFiles = {{"textureSampler", icon->second}};
        } else if (name.rfind("pf_dotmatrix_0", 0) == 0 && name.size() == 15) {
            // The face's part of the display's 512 x 128 texture: its
            // style's dots and their frame. The display sets both corners
            // again when it draws.
            f32 const style = static_cast<f32>(name.back() - '0');
            ok = source("dotmatrix.fx", d);
            d.vectors = {{"tint", one}};
            d.values = {{"topLeft", {0.0f, 0.0f}},
                        {"bottomRight", {(128.0f * style + 6.0f) / 512.0f, (32.0f * style + 6.0f) / 128.0f}},
                        {"textureSize", {512.0f, 128.0f}}};
            // With a texture in the layout the sampler gets that file; otherwise just the
            // sampler's name is listed, without a file.
            if (auto display = given.find("display"); display != given.end() && !display->second->texture.empty())
                d.textureFiles = {{"textureSampler", display->second->texture}};
            else
                d.textures = {"textureSampler"};
        } else {
            auto found = given.find(name);
            if (found == given.end()) {
                error = "the table has " + name + " surfaces but the layout gives no material '" + name + "'";
                return false;
            }
            LayoutMaterial const& mat = *found->second;
            std::vector<f32> const colour(mat.colour.begin(), mat.colour.end());
            // An occlusion map is tested before the preset, so such a material gets the occluded
            // effect whatever its preset says.
            if (!mat.occlusion.empty()) {
                // The playfield, shaded by its occlusion map.
                OcclusionMapping const mapping = occlusionMapping(layout);
                ok = source("lit_textured_occluded.fx", d);
                d.vectors = {{"tint", colour},
                             {"ambient", ambientValue},
                             {"occlusionFrame", std::vector<f32>(mapping.frame.begin(), mapping.frame.end())}};
                d.textureFiles = {{"diffuseTexture", mat.texture}, {"occlusionTexture", mat.occlusion}};
                lit(d, mat);
            } else if (mat.preset == "textured" || mat.preset == "plasticArt") {
                ok = source(mat.preset == "textured" ? "lit_textured.fx" : "plastic_textured.fx", d);
                d.vectors = {{"tint", colour}, {"ambient", ambientValue}};
                d.textureFiles = {{"diffuseTexture", mat.texture}};
                lit(d, mat);
            } else if (mat.preset == "colour" || mat.preset == "plastic") {
                ok = source(mat.preset == "colour" ? "lit_color.fx" : "plastic.fx", d);
                // The layout's colour goes into diffuseColor here and the tint stays white,
                // whereas the textured presets put the colour into the tint.
                d.vectors = {{"diffuseColor", colour}, {"tint", one}, {"ambient", ambientValue}};
                lit(d, mat);
            } else if (mat.preset == "chrome") {
                ok = source("chrome.fx", d);
                d.vectors = {{"tint", colour}};
                d.textureFiles = {{"environmentTexture", mat.texture}};
                lit(d, mat);
            } else if (mat.preset == "unlit") {
                ok = source("unlit_textured.fx", d);
                d.vectors = {{"tint", colour}};
                d.textureFiles = {{"diffuseTexture", mat.texture}};
            } else {
                error = "the material '" + name + "' of preset " + mat.preset + " is for the lamps' inserts only";
                return false;
            }
        }
        // source() has set `error` already. The branches go on filling `d` after a failed read,
        // which does no harm because it is dropped here.
        if (!ok)
            return false;
        QeModel::Bytes payload;
        if (!QeModel::QemWriter::effectMaterial(d, model, payload, &error))
            return false;
        model.materials.push_back({QeModel::EffectMaterial, payload});
    }
    // Written after the loop, since source() goes on adding blocks until the last material is
    // built. The materials refer to the blocks by number, so their order must stay as it was
    // collected.
    model.components.push_back(QeModel::QemWriter::shaderPrograms({"", ""}));
    model.components.push_back(QeModel::QemWriter::rawBlocks(blocks));
    return true;
}

} // namespace TableMeshes
} // namespace QContent
