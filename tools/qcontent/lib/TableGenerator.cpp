// The table's model from its layout: every element a mesh node at its place
// (collision blocks made by the converter from the col_ and sen_ meshes),
// the drawn-only inserts, views, lights and backbox, and the plunger's clip.
#include "qcontent/TableLayout.h"

#include "qcontent/LogLines.h"
#include "TableMesh.h"
#include "qcontent/Model.h"
#include "qcontent/TableLook.h"
#include "qcontent/Texture.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "table/TableModel.h"
#include "table_sample/SampleTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

using Qe::Point3_float;
using Qe::Vector3_float;

namespace QContent {

using namespace TableMeshes;

bool checkElementMesh(std::string const& name, std::vector<Point3_float> const& vertices,
                      std::vector<u32> const& indices, std::string& error)
{
    if (indices.empty() || indices.size() % 3 != 0) {
        error = name + ": no shape";
        return false;
    }
    for (u32 i : indices)
        if (i >= vertices.size()) {
            error = name + ": an index outside the vertices";
            return false;
        }
    for (Point3_float const& v : vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            error = name + ": a vertex is not finite";
            return false;
        }
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        Point3_float const &a = vertices[indices[t]], &b = vertices[indices[t + 1]], &c = vertices[indices[t + 2]];
        Vector3_float const n = cross(b - a, c - a);
        if (!(dot(n, n) > 1e-14f)) {
            error = name + ": triangle " + std::to_string(t / 3) + " has no area";
            return false;
        }
    }
    if (name.rfind("sen_", 0) != 0)
        return true;
    // A sensor's volume is closed: every edge is walked once each way.
    std::map<std::pair<u32, u32>, int> edges;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            ++edges[{indices[t + k], indices[t + (k + 1) % 3]}];
    for (auto const& [edge, count] : edges) {
        auto back = edges.find({edge.second, edge.first});
        if (count != 1 || back == edges.end() || back->second != 1) {
            error = name + ": the sensor's volume is not closed";
            return false;
        }
    }
    return true;
}

namespace {

bool thickEnough(std::string const& name, f32 thickness, f32 radius, std::string& error)
{
    if (thickness + 1e-6f >= radius)
        return true;
    error = name + ": " + std::to_string(thickness) + " m thick, less than the ball's radius; the ball could pass through";
    return false;
}

void setFrame(QeModel::Node& n, Vector3_float x, Vector3_float y, Vector3_float z, Point3_float at)
{
    float const m[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, at.x, at.y, at.z, 1};
    std::memcpy(n.matrix, m, sizeof m);
}

Vector3_float const kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

class Builder {
public:
    Builder(QeModel::Model& model, bool looks) : m_model(model), m_looks(looks) {}

    u32 material(std::string const& name)
    {
        auto [at, fresh] = m_materials.emplace(name, static_cast<u32>(m_materialNames.size()));
        if (fresh)
            m_materialNames.push_back(name);
        return at->second;
    }

    // A mesh node in the frame (x, y, z, at), checked. With the table's
    // look its surfaces carry normals and texture coordinates; without it
    // positions only (the sample's plain effects).
    bool node(std::string const& name, Mesh const& mesh, u32 slot, Vector3_float x, Vector3_float y, Vector3_float z,
              Point3_float at, char const* drawnWith, std::string& error)
    {
        return node(name, {{&mesh, drawnWith}}, slot, x, y, z, at, error);
    }
    bool node(std::string const& name, std::vector<std::pair<Mesh const*, std::string>> const& parts, u32 slot,
              Vector3_float x, Vector3_float y, Vector3_float z, Point3_float at, std::string& error)
    {
        QeModel::StaticMesh staticMesh;
        for (auto const& [mesh, drawnWith] : parts) {
            if (!checkElementMesh(name, mesh->vertices, mesh->indices, error))
                return false;
            staticMesh.surfaces.push_back(m_looks ? drawSurface(shaded(*mesh, 4.0f), material(drawnWith))
                                                  : positionSurface(*mesh, material(drawnWith)));
        }
        QeModel::Node n = meshNode(name, staticMesh, x, y, z, at);
        n.collisionMaterial = slot;
        m_nodes.push_back(n);
        return true;
    }
    bool node(std::string const& name, Mesh const& mesh, u32 slot, char const* drawnWith, std::string& error)
    {
        return node(name, mesh, slot, kX, kY, kZ, {}, drawnWith, error);
    }
    // A node of the mesh (its sphere fitted, added to the model) in the
    // frame.
    QeModel::Node meshNode(std::string const& name, QeModel::StaticMesh mesh, Vector3_float x, Vector3_float y,
                           Vector3_float z, Point3_float at)
    {
        fitSphere(mesh);
        m_model.meshes.push_back(std::move(mesh));
        QeModel::Node n;
        n.type = QeModel::Transformable_Mesh;
        n.name = name;
        n.mesh = static_cast<uint32_t>(m_model.meshes.size() - 1);
        setFrame(n, x, y, z, at);
        return n;
    }

    // The node made last stays out of the drawing (a collider drawn by a
    // surface of its own, a sensor).
    void hideLast() { m_nodes.back().state |= 1u; }

    // A drawn-only node of surfaces (mesh, material) in the frame, under
    // `parent` when given.
    void decor(std::string const& name, std::vector<std::pair<DrawMesh, std::string>> const& parts,
               std::string const& parent, Vector3_float x = {1, 0, 0}, Vector3_float y = {0, 1, 0},
               Vector3_float z = {0, 0, 1}, Point3_float at = {})
    {
        QeModel::StaticMesh staticMesh;
        for (auto const& [mesh, drawnWith] : parts)
            staticMesh.surfaces.push_back(drawSurface(mesh, material(drawnWith)));
        place(meshNode(name, staticMesh, x, y, z, at), parent);
    }

    void plain(std::string const& name, Point3_float at, std::string const& parent)
    {
        QeModel::Node n;
        n.name = name;
        setFrame(n, kX, kY, kZ, at);
        place(n, parent);
    }

    // Under its parent when one is named, else at the root.
    void place(QeModel::Node const& n, std::string const& parent)
    {
        if (!parent.empty())
            m_children[parent].push_back(n);
        else
            m_nodes.push_back(n);
    }

    // The nodes under the root, children hung under their parents.
    bool finish(std::string& error)
    {
        std::function<void(QeModel::Node&)> hang = [&](QeModel::Node& n) {
            auto c = m_children.find(n.name);
            if (c != m_children.end()) {
                for (QeModel::Node& child : c->second)
                    n.children.push_back(child);
                m_children.erase(c);
            }
            for (QeModel::Node& child : n.children)
                hang(child);
        };
        for (QeModel::Node& n : m_nodes)
            hang(n);
        if (!m_children.empty()) {
            error = m_children.begin()->second.front().name + ": its parent '" + m_children.begin()->first +
                    "' is not in the table";
            return false;
        }
        m_model.root.children = std::move(m_nodes);
        return true;
    }

    std::vector<std::string> const& materialNames() const { return m_materialNames; }

private:
    QeModel::Model& m_model;
    bool m_looks = false;
    std::vector<QeModel::Node> m_nodes;
    std::map<std::string, std::vector<QeModel::Node>> m_children;
    std::map<std::string, u32> m_materials;
    std::vector<std::string> m_materialNames;
};

// Whether (x, z) lies in a triangle of the mesh seen from above.
bool coveredFromAbove(Mesh const& mesh, f32 x, f32 z)
{
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        Point3_float const &a = mesh.vertices[mesh.indices[t]], &b = mesh.vertices[mesh.indices[t + 1]],
                           &c = mesh.vertices[mesh.indices[t + 2]];
        auto side = [&](Point3_float const& p, Point3_float const& q) {
            return (q.x - p.x) * (z - p.z) - (q.z - p.z) * (x - p.x);
        };
        f32 const s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
        bool const negative = s0 < -1e-7f || s1 < -1e-7f || s2 < -1e-7f;
        bool const positive = s0 > 1e-7f || s1 > 1e-7f || s2 > 1e-7f;
        if (!(negative && positive) && std::fabs(cross(b - a, c - a).y) > 1e-10f)
            return true;
    }
    return false;
}

bool convex(std::vector<Xz> const& polygon)
{
    int sign = 0;
    size_t const n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        Xz const &a = polygon[i], &b = polygon[(i + 1) % n], &c = polygon[(i + 2) % n];
        f32 const turn = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
        if (std::fabs(turn) < 1e-9f)
            return false;
        int const s = turn > 0 ? 1 : -1;
        if (sign != 0 && s != sign)
            return false;
        sign = s;
    }
    return n >= 3;
}

Point3_float bezier(Xyz const& p0, Xyz const& p1, Xyz const& p2, Xyz const& p3, f32 t, Vector3_float& tangent)
{
    f32 const u = 1.0f - t;
    Point3_float out;
    f32* o = &out.x;
    f32* d = &tangent.x;
    for (int k = 0; k < 3; ++k) {
        o[k] = u * u * u * p0[k] + 3 * u * u * t * p1[k] + 3 * u * t * t * p2[k] + t * t * t * p3[k];
        d[k] = 3 * u * u * (p1[k] - p0[k]) + 6 * u * t * (p2[k] - p1[k]) + 3 * t * t * (p3[k] - p2[k]);
    }
    return out;
}


// A spring's clip "pull": its space drawn back `travel` over one second.
QeAnim::Animation springClip(LayoutPlunger const& p)
{
    QeAnim::Animation clip;
    clip.length = 30;
    clip.framesPerSecond = 30;
    clip.clips = {{"pull", 0, 30}};
    QeAnim::Node n;
    n.name = "";
    n.valueIndex = 2;
    n.channel.type = QeAnim::Linear_float;
    n.channel.rows = {{0, p.tip[1]}, {30, p.tip[1] + p.travel}};
    clip.nodes.push_back(n);
    return clip;
}

// A lift's clips: "up" from below the playfield to its place, then "down"
// back, a fifth of a second each; state 0 is up, state 1 down.
QeAnim::Animation liftClip(f32 depth)
{
    QeAnim::Animation clip;
    clip.length = 12;
    clip.framesPerSecond = 30;
    clip.clips = {{"up", 0, 6}, {"down", 6, 12}};
    QeAnim::Node n;
    n.valueIndex = 1;
    n.channel.type = QeAnim::Linear_float;
    n.channel.rows = {{0, -depth}, {6, 0.0f}, {12, -depth}};
    clip.nodes.push_back(n);
    return clip;
}

// The plunger, then the kickbacks.
std::vector<LayoutPlunger const*> springsOf(TableLayout const& layout)
{
    std::vector<LayoutPlunger const*> out{&layout.plunger};
    for (LayoutPlunger const& k : layout.kickbacks)
        out.push_back(&k);
    return out;
}

// A wall along a polyline standing on the playfield, a post of its
// thickness at every point rounding the joins and ends.
void extrudeWall(Mesh& into, std::vector<Xz> const& points, f32 thickness, f32 height)
{
    for (size_t i = 0; i + 1 < points.size(); ++i)
        into.slab(points[i], points[i + 1], thickness, 0.0f, height);
    for (Xz const& p : points)
        into.cylinder(p, 0.5f * thickness, 0.0f, height, 12);
}

// A flipper's bat about its pivot: the hull of the base and tip circles in
// the local XY plane, the tip along +X, as high as the hinge (local Z) on
// both sides of the playfield.
// `from`..`to`: the bat's extent along its hinge; by default as high as
// `height` on both sides.
Mesh flipperMesh(LayoutFlipper const& f, f32 from = 1.0f, f32 to = -1.0f)
{
    if (from > to) {
        from = -f.height;
        to = f.height;
    }
    f32 const phi = std::acos((f.baseRadius - f.tipRadius) / f.length);
    std::vector<Xz> hull;
    int const arc = 10;
    for (int i = 0; i <= arc; ++i) {
        f32 const a = phi + (2.0f * kPi - 2.0f * phi) * static_cast<f32>(i) / arc;
        hull.push_back({f.baseRadius * std::cos(a), f.baseRadius * std::sin(a)});
    }
    for (int i = 0; i <= arc / 2; ++i) {
        f32 const a = -phi + 2.0f * phi * static_cast<f32>(i) / (arc / 2);
        hull.push_back({f.length + f.tipRadius * std::cos(a), f.tipRadius * std::sin(a)});
    }
    Mesh bat;
    std::vector<Point3_float> low, high;
    for (Xz const& p : hull) {
        low.push_back({p[0], p[1], from});
        high.push_back({p[0], p[1], to});
    }
    bat.prism(low, high);
    return bat;
}

// A pop bumper's body about its centre.
Mesh bumperMesh(LayoutBumper const& p)
{
    Mesh mesh;
    mesh.cylinder({0.0f, 0.0f}, p.radius, 0.0f, p.height, 20);
    return mesh;
}

// One half of a slingshot's kicking side: `length` along local X from its
// corner, its face at local z = 0, its body behind it.
Mesh slingMesh(f32 length, f32 height, f32 thickness)
{
    Mesh face;
    face.box({0.0f, -height, -thickness}, {length, height, 0.0f});
    return face;
}

// The ramp's floor and two rails swept along its spline: per step a floor
// piece and on each side a rail standing from the playfield to above the
// floor, so no ball gets under the ramp.
void sweepRamp(LayoutRamp const& ramp, Mesh& floor, Mesh& rails)
{
    std::vector<Xyz> const& p = ramp.points;
    struct Section {
        Point3_float centre;
        Vector3_float side, up;
    };
    std::vector<Section> sections;
    f32 const bank = radians(ramp.bankingDegrees);
    for (size_t seg = 0; seg + 3 < p.size(); seg += 3)
        for (int i = seg == 0 ? 0 : 1; i <= ramp.steps; ++i) {
            Vector3_float tangent;
            Point3_float const c = bezier(p[seg], p[seg + 1], p[seg + 2], p[seg + 3],
                                          static_cast<f32>(i) / static_cast<f32>(ramp.steps), tangent);
            Vector3_float const flat = unit({tangent.z, 0.0f, -tangent.x});
            Vector3_float const side = flat * std::cos(bank) + kY * std::sin(bank);
            Vector3_float up = unit(cross(side, unit(tangent)));
            if (up.y < 0.0f)
                up = up * -1.0f;
            sections.push_back({c, side, up});
        }
    f32 const w = 0.5f * ramp.width, t = ramp.railThickness;
    for (size_t i = 0; i + 1 < sections.size(); ++i) {
        Section const &a = sections[i], &c = sections[i + 1];
        auto corner = [](Section const& s, f32 across, f32 down) { return s.centre + s.side * across - s.up * down; };
        floor.prism({corner(a, -w, 0), corner(a, w, 0), corner(c, w, 0), corner(c, -w, 0)},
                    {corner(a, -w, ramp.floorThickness), corner(a, w, ramp.floorThickness),
                     corner(c, w, ramp.floorThickness), corner(c, -w, ramp.floorThickness)});
        for (f32 sign : {-1.0f, 1.0f}) {
            auto at = [&](Section const& s, f32 offset, bool high) {
                Point3_float q = s.centre + s.side * (sign * offset);
                q.y = high ? q.y + ramp.railHeight : std::fmin(0.0f, q.y - ramp.floorThickness);
                return q;
            };
            rails.prism({at(a, w, false), at(a, w + t, false), at(c, w + t, false), at(c, w, false)},
                        {at(a, w, true), at(a, w + t, true), at(c, w + t, true), at(c, w, true)});
        }
    }
}

// A camera's or point's frame in the table: its place and axes in its
// parent's frame (a camera's pitched by its pitch, a point's level), up the
// chain of parents.
struct Frame {
    Point3_float at{};
    Vector3_float x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
};

bool frameOf(TableLayout const& layout, std::string const& name, Frame& out, int depth = 0)
{
    if (depth > 16)
        return false;
    Frame local;
    std::string parent;
    bool found = false;
    for (LayoutCamera const& c : layout.cameras)
        if (!found && c.name == name) {
            f32 const a = radians(c.pitchDegrees);
            local.at = {c.at[0], c.at[1], c.at[2]};
            local.y = {0.0f, std::cos(a), -std::sin(a)};
            local.z = {0.0f, std::sin(a), std::cos(a)};
            parent = c.parent;
            found = true;
        }
    for (LayoutPoint const& p : layout.points)
        if (!found && p.name == name) {
            local.at = {p.at[0], p.at[1], p.at[2]};
            parent = p.parent;
            found = true;
        }
    if (!found)
        return false;
    if (parent.empty()) {
        out = local;
        return true;
    }
    Frame up;
    if (!frameOf(layout, parent, up, depth + 1))
        return false;
    auto turn = [&up](Vector3_float v) { return up.x * v.x + up.y * v.y + up.z * v.z; };
    out.at = up.at + turn({local.at.x, local.at.y, local.at.z});
    out.x = turn(local.x);
    out.y = turn(local.y);
    out.z = turn(local.z);
    return true;
}

// A quad in its node's XY plane facing +Z, from its four corners (x, y,
// u, v) counter-clockwise.
DrawMesh planeQuad(f32 const (&corners)[4][4])
{
    DrawMesh quad;
    for (auto const& c : corners) {
        DrawVertex v;
        v.p = {c[0], c[1], 0.0f};
        v.n = {0.0f, 0.0f, 1.0f};
        v.u = c[2];
        v.v = c[3];
        quad.vertices.push_back(v);
    }
    quad.indices = {0, 1, 2, 0, 2, 3};
    return quad;
}

// A square quad of side `side`, its texture's top (v = 0) along +Y.
DrawMesh keyQuad(f32 side)
{
    f32 const h = 0.5f * side;
    f32 const corners[4][4] = {{-h, -h, 0.0f, 1.0f}, {h, -h, 1.0f, 1.0f}, {h, h, 1.0f, 0.0f}, {-h, h, 0.0f, 0.0f}};
    return planeQuad(corners);
}

// The operator menu's keys: per key its icon, its selected overlay 2 mm in
// front of it and its touch rectangle, in one frame facing the camera
// (Z towards it, X level and to the right as the camera sees it), all at
// the root; the two drawn ones hidden (the op-menu layer shows them).
bool addOpMenuKeys(TableLayout const& layout, Builder& b, std::string& error)
{
    LayoutOpMenuKeys const& keys = layout.opMenuKeys;
    Frame view;
    if (!frameOf(layout, keys.towards, view)) {
        error = "opMenuKeys: 'towards' names no camera of the layout (" + keys.towards + ")";
        return false;
    }
    Point3_float const centre{keys.at[0], keys.at[1], keys.at[2]};
    Vector3_float const z = unit(view.at - centre);
    if (!(dot(z, z) > 0.5f)) {
        error = "opMenuKeys: 'at' lies on the camera " + keys.towards;
        return false;
    }
    Vector3_float x = unit(cross(kY, z));
    if (!(dot(x, x) > 0.5f))
        x = kX;
    Vector3_float const y = cross(z, x);
    f32 const step = keys.size + keys.gap;
    for (size_t k = 0; k < opMenuKeyNames().size(); ++k) {
        std::string const key = opMenuKeyNames()[k];
        Point3_float const at = centre + x * ((static_cast<f32>(k) - 1.5f) * step);
        b.decor("icon_" + key, {{keyQuad(keys.size), "opmenu_" + key}}, "", x, y, z, at);
        b.hideLast();
        b.decor("icon_" + key + "_select", {{keyQuad(1.25f * keys.size), "opmenu_select"}}, "", x, y, z,
                at + z * 0.002f);
        b.hideLast();
        f32 const reach = keys.size + 2.0f * keys.margin;
        QeModel::Node touch = QeModel::QemWriter::rectangle("rectangle_icon_" + key, reach, reach);
        setFrame(touch, x, y, z, at);
        b.place(touch, "");
    }
    return true;
}

} // namespace

bool generateTable(TableLayout const& layout, GeneratedTable& out, std::string& error, std::string const& effectsDir)
{
    out = GeneratedTable{};
    QeModel::Model& m = out.model;
    m.sphere[3] = 1.0f;
    m.root.name = "table";
    bool const looks = !layout.materials.empty();
    Builder b(m, looks);
    b.material("playfield");
    f32 const r = layout.ballRadius;

    // The playfield: a slab over the outline, its top the surface.
    if (!convex(layout.outline)) {
        error = "col_playfield: the outline is not a convex polygon";
        return false;
    }
    Mesh playfield;
    playfield.column(layout.outline, -0.02f, 0.0f);
    if (!b.node("col_playfield", playfield, kPlayfieldSlot, "playfield", error))
        return false;
    if (looks) {
        // Drawn by its printed surface instead: the art over the top alone,
        // its shade read from the occlusion map.
        b.hideLast();
        b.decor("playfield", {{playfieldMesh(layout), "playfield"}}, "");
    }

    // Walls and rubbers; the slingshots' backs are walls too.
    Mesh walls, rubbers;
    for (LayoutWall const& w : layout.walls) {
        if (!thickEnough("wall " + w.name, w.thickness, r, error))
            return false;
        extrudeWall(w.rubber ? rubbers : walls, w.points, w.thickness, w.height);
    }
    for (LayoutPost const& p : layout.posts) {
        if (!thickEnough("post " + p.name, 2.0f * p.radius, r, error))
            return false;
        rubbers.cylinder(p.at, p.radius, 0.0f, p.height);
    }
    for (LayoutSling const& s : layout.slings) {
        if (!thickEnough("col_sling_" + s.name, s.thickness, r, error))
            return false;
        extrudeWall(walls, {s.corners[1], s.corners[2], s.corners[0]}, s.thickness, s.height);
    }
    if (!b.node("col_walls", walls, kWoodSlot, "walls", error) ||
        !b.node("col_rubbers", rubbers, kRubberSlot, "rubbers", error))
        return false;

    // Flippers hinge on their local Z; the right one's frame is mirrored
    // (Z down) so a positive angle raises both.
    for (LayoutFlipper const& f : layout.flippers) {
        if (!(f.length > f.baseRadius && f.baseRadius >= f.tipRadius && f.tipRadius > 0.0f)) {
            error = f.name + ": the length must exceed the base radius, which must not be below the tip's";
            return false;
        }
        f32 const rest = radians(f.restDegrees), cs = std::cos(rest), sn = std::sin(rest);
        bool const left = f.left();
        Vector3_float const x{left ? cs : -cs, 0.0f, sn};
        Vector3_float const z = left ? kY : Vector3_float{0, -1, 0};
        if (!b.node(f.name, flipperMesh(f), kArmsSlot, x, cross(z, x), z, {f.pivot[0], 0.0f, f.pivot[1]}, "flippers",
                    error))
            return false;
        if (looks) {
            // The rubber ring round the bat, 1 mm proud of it, in the bat's
            // frame (whose Z is down on the right one).
            LayoutFlipper ring = f;
            ring.baseRadius += 0.001f;
            ring.tipRadius += 0.001f;
            Mesh band = flipperMesh(ring, left ? 0.006f : -0.018f, left ? 0.018f : -0.006f);
            b.decor(f.name.substr(4) + "_rubber", {{shaded(band), "flipperRubbers"}}, f.name);
        }
    }

    for (LayoutBumper const& p : layout.bumpers) {
        if (!b.node(p.name, bumperMesh(p), kMetalSlot, kX, kY, kZ, {p.at[0], 0.0f, p.at[1]}, "bumpers", error))
            return false;
        if (looks) {
            // The cap on top, a little wider than the body, its art across
            // its top.
            LayoutPlate cap;
            for (int i = 0; i < 24; ++i) {
                f32 const a = 2.0f * kPi * static_cast<f32>(i) / 24.0f;
                cap.points.push_back({1.15f * p.radius * std::cos(a), 1.15f * p.radius * std::sin(a)});
            }
            cap.height = p.height + 0.008f;
            cap.thickness = 0.008f;
            b.decor(p.name.substr(4) + "_cap", {{plateMesh(cap), "caps"}}, p.name);
        }
    }

    // Each half of a slingshot's kicking side: local X from its corner to
    // the side's middle (harder towards the middle), Z its face's normal,
    // away from the outer corner; the face lies at local z = 0.
    for (LayoutSling const& s : layout.slings) {
        Xz const& top = s.corners[0];
        Xz const& bottom = s.corners[1];
        Xz const& outer = s.corners[2];
        Xz const middle{0.5f * (top[0] + bottom[0]), 0.5f * (top[1] + bottom[1])};
        Vector3_float along = unit({bottom[0] - top[0], 0.0f, bottom[1] - top[1]});
        Vector3_float normal{-along.z, 0.0f, along.x};
        if (dot(normal, Vector3_float{outer[0] - top[0], 0.0f, outer[1] - top[1]}) > 0.0f)
            normal = normal * -1.0f;
        for (int half = 0; half < 2; ++half) {
            Xz const& from = half == 0 ? top : bottom;
            Vector3_float const x = unit({middle[0] - from[0], 0.0f, middle[1] - from[1]});
            f32 const length = std::hypot(middle[0] - from[0], middle[1] - from[1]);
            std::string const name = "col_sling_" + s.name + (half == 0 ? "_a" : "_b");
            if (!b.node(name, slingMesh(length, s.height, s.thickness), kRubberSlot, x, cross(normal, x), normal, {from[0], 0.0f, from[1]}, "rubbers",
                        error))
                return false;
        }
    }

    {
        LayoutSpinner const& s = layout.spinner;
        f32 const a = radians(s.degrees);
        Vector3_float const x{std::cos(a), 0.0f, -std::sin(a)};
        Mesh plate;
        plate.box({-0.5f * s.width, -s.plate, -0.001f}, {0.5f * s.width, 0.0f, 0.001f});
        if (!b.node(s.name, plate, kMetalSlot, x, kY, cross(x, kY), {s.at[0], s.axleHeight, s.at[1]}, "metal", error))
            return false;
    }

    for (LayoutTarget const& t : layout.targets) {
        if (!thickEnough(t.name, t.thickness, r, error))
            return false;
        f32 const a = radians(t.degrees);
        Vector3_float const z{std::sin(a), 0.0f, std::cos(a)};
        Vector3_float const x{std::cos(a), 0.0f, -std::sin(a)};
        Mesh face;
        face.box({-0.5f * t.width, 0.0f, -t.thickness}, {0.5f * t.width, t.height, 0.0f});
        if (!b.node(t.name, face, kMetalSlot, x, kY, z, {t.at[0], 0.0f, t.at[1]}, "targets", error))
            return false;
    }

    // Vari-targets slide in along their local X, away from their face.
    for (LayoutTarget const& t : layout.variTargets) {
        if (!thickEnough(t.name, t.thickness, r, error))
            return false;
        f32 const a = radians(t.degrees);
        Vector3_float const in{-std::sin(a), 0.0f, -std::cos(a)};
        Mesh face;
        face.box({0.0f, 0.0f, -0.5f * t.width}, {t.thickness, t.height, 0.5f * t.width});
        if (!b.node(t.name, face, kMetalSlot, in, kY, cross(in, kY), {t.at[0], 0.0f, t.at[1]}, "targets", error))
            return false;
    }
    // A bank's targets side by side along their faces.
    for (LayoutBank const& bank : layout.banks) {
        if (!thickEnough(bank.name, bank.thickness, r, error))
            return false;
        f32 const a = radians(bank.degrees);
        Vector3_float const z{std::sin(a), 0.0f, std::cos(a)};
        Vector3_float const x{std::cos(a), 0.0f, -std::sin(a)};
        for (int k = 0; k < bank.count; ++k) {
            f32 const along = static_cast<f32>(k) * (bank.width + bank.gap);
            Mesh face;
            face.box({-0.5f * bank.width, 0.0f, -bank.thickness}, {0.5f * bank.width, bank.height, 0.0f});
            if (!b.node(bank.targetName(k), face, kMetalSlot, x, kY, z,
                        {bank.at[0] + x.x * along, 0.0f, bank.at[1] + x.z * along}, "targets", error))
                return false;
        }
    }
    for (LayoutLiftPost const& p : layout.liftPosts) {
        if (!thickEnough(p.name, 2.0f * p.radius, r, error))
            return false;
        Mesh post;
        post.cylinder({0.0f, 0.0f}, p.radius, 0.0f, p.height);
        if (!b.node(p.name, post, kMetalSlot, kX, kY, kZ, {p.at[0], 0.0f, p.at[1]}, "targets", error))
            return false;
    }
    // A magnet is its space at the surface; the look draws its disc.
    for (LayoutMagnet const& p : layout.magnets) {
        b.plain(p.name, {p.at[0], 0.0f, p.at[1]}, "");
        if (looks) {
            LayoutPlate disc;
            for (int i = 0; i < 24; ++i) {
                f32 const a = 2.0f * kPi * static_cast<f32>(i) / 24.0f;
                disc.points.push_back({p.radius * std::cos(a), p.radius * std::sin(a)});
            }
            disc.height = 0.0008f;
            disc.thickness = 0.0008f;
            b.decor(p.name + "_disc", {{plateMesh(disc), "metal"}}, p.name);
        }
    }
    // A diverter's flap hangs from its axle (local X), as the spinner's.
    for (LayoutDiverter const& d : layout.diverters) {
        f32 const a = radians(d.degrees);
        Vector3_float const x{std::cos(a), 0.0f, -std::sin(a)};
        Mesh flap;
        flap.box({-0.5f * d.width, 0.003f - d.height, -0.001f}, {0.5f * d.width, 0.0f, 0.001f});
        if (!b.node(d.name, flap, kMetalSlot, x, kY, cross(x, kY), {d.at[0], d.height, d.at[1]}, "metal", error))
            return false;
    }
    // A wire ramp: its spline node, and with the look two wires under the
    // ball's path.
    for (LayoutWireRamp const& w : layout.wireRamps) {
        QeModel::SplineDesc spline;
        std::vector<Xyz> const& p = w.points;
        for (size_t k = 0; k + 3 < p.size(); k += 3) {
            std::array<float, 12> c{};
            for (int axis = 0; axis < 3; ++axis) {
                f32 const p0 = p[k][axis], p1 = p[k + 1][axis], p2 = p[k + 2][axis], p3 = p[k + 3][axis];
                c[4 * axis] = p0;
                c[4 * axis + 1] = 3.0f * (p1 - p0);
                c[4 * axis + 2] = 3.0f * (p0 - 2.0f * p1 + p2);
                c[4 * axis + 3] = p3 - p0 + 3.0f * (p1 - p2);
            }
            spline.segments.push_back(c);
        }
        b.place(QeModel::QemSkinWriter::splineNode(w.name, {spline}), "");
        if (looks) {
            Mesh wires;
            Point3_float last{};
            for (size_t k = 0; k + 3 < p.size(); k += 3)
                for (int i = 0; i <= 12; ++i) {
                    Vector3_float tangent;
                    Point3_float const q = bezier(p[k], p[k + 1], p[k + 2], p[k + 3], static_cast<f32>(i) / 12.0f, tangent);
                    if (i > 0) {
                        Vector3_float const across = unit(cross(tangent, kY)) * 0.009f;
                        for (f32 side : {-1.0f, 1.0f}) {
                            Xz const a{last.x + across.x * side, last.z + across.z * side};
                            Xz const e{q.x + across.x * side, q.z + across.z * side};
                            wires.slab(a, e, 0.003f, std::fmin(last.y, q.y) - 0.016f, std::fmin(last.y, q.y) - 0.012f);
                        }
                    }
                    last = q;
                }
            b.decor(w.name + "_wires", {{shaded(wires), "rails"}}, "");
        }
    }

    // The plunger and the kickbacks: each face looks up the table (local X
    // towards -z), at its tip.
    for (LayoutPlunger const* p : springsOf(layout)) {
        Mesh rod;
        rod.box({-0.03f, 0.0f, -0.5f * p->width}, {0.0f, 0.03f, 0.5f * p->width});
        if (!b.node(p->name, rod, kMetalSlot, {0, 0, -1}, kY, kX, {p->tip[0], 0.0f, p->tip[1]}, "metal", error))
            return false;
    }

    if (!layout.ramp.points.empty()) {
        LayoutRamp const& ramp = layout.ramp;
        if (!thickEnough(ramp.name + " rails", ramp.railThickness, r, error))
            return false;
        std::vector<Xyz> const& p = ramp.points;
        if (p.size() < 4 || std::fabs(p[0][1]) > 1e-6f || std::fabs(p[1][1]) > 1e-6f) {
            error = ramp.name + ": the floor starts on the playfield, tangent to it (the first two points at height 0)";
            return false;
        }
        Mesh floor, rails;
        sweepRamp(ramp, floor, rails);
        if (!b.node(ramp.name, {{&floor, "ramp"}, {&rails, "rails"}}, kRampPlasticSlot, kX, kY, kZ, {}, error))
            return false;
    }

    for (LayoutSensor const& s : layout.sensors) {
        if (!convex(s.points) || !(s.top > s.bottom)) {
            error = s.name + ": a sensor is a convex polygon with its top above its bottom";
            return false;
        }
        Mesh volume;
        volume.column(s.points, s.bottom, s.top);
        if (!s.over.empty()) {
            if (s.over != layout.ramp.name) {
                error = s.name + ": 'over' names no ramp of the layout (" + s.over + ")";
                return false;
            }
            // Sensors count the balls touching their faces: the ramp's floor
            // raised by `top` is the face a ball on the ramp touches.
            Mesh floor, rails;
            sweepRamp(layout.ramp, floor, rails);
            u32 const first = static_cast<u32>(volume.vertices.size());
            for (Point3_float p : floor.vertices) {
                p.y += s.top;
                volume.vertices.push_back(p);
            }
            for (u32 i : floor.indices)
                volume.indices.push_back(first + i);
        }
        if (!b.node(s.name, volume, 0, looks ? "playfield" : "sensors", error))
            return false;
        if (looks)
            b.hideLast();
    }
    // No point of the aura's floor may be left uncovered by the playfield:
    // a ball there would fall under the table.
    for (LayoutSensor const& s : layout.sensors) {
        if (s.name != "sen_aura")
            continue;
        std::vector<Xz> probes = s.points;
        f32 lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        for (Xz const& q : s.points)
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::fmin(lo[k], q[k]);
                hi[k] = std::fmax(hi[k], q[k]);
            }
        Mesh aura;
        aura.column(s.points, 0.0f, 1.0f);
        for (f32 x = lo[0]; x <= hi[0]; x += 0.005f)
            for (f32 z = lo[1]; z <= hi[1]; z += 0.005f)
                if (coveredFromAbove(aura, x, z))
                    probes.push_back({x, z});
        for (Xz const& q : probes)
            if (!coveredFromAbove(playfield, q[0], q[1])) {
                error = "sen_aura: its floor at (" + std::to_string(q[0]) + ", " + std::to_string(q[1]) +
                        ") is not covered by col_playfield";
                return false;
            }
    }

    // Lamp inserts, 1 mm proud of the playfield, each its own material.
    for (LayoutLamp const& l : layout.lamps) {
        std::vector<Xz> shape;
        int const corners = l.shape == "circle" ? 20 : l.shape == "triangle" ? 3 : 4;
        f32 const a0 = radians(l.degrees) + (l.shape == "rect" ? 0.25f * kPi : 0.0f);
        f32 const reach = l.shape == "rect" ? l.size * 0.70710678f : 0.5f * l.size;
        for (int i = 0; i < corners; ++i) {
            f32 const a = a0 + 2.0f * kPi * static_cast<f32>(i) / static_cast<f32>(corners);
            shape.push_back({reach * std::sin(a), -reach * std::cos(a)});
        }
        if (looks) {
            b.decor(l.name, {{lampInsertMesh(l), l.name}}, "", kX, kY, kZ, {l.at[0], 0.0f, l.at[1]});
            continue;
        }
        Mesh insert;
        insert.column(shape, 0.0f, 0.001f);
        if (!b.node(l.name, insert, 0, kX, kY, kZ, {l.at[0], 0.0f, l.at[1]}, l.name.c_str(), error))
            return false;
    }

    for (LayoutPoint const& p : layout.points)
        b.plain(p.name, {p.at[0], p.at[1], p.at[2]}, p.parent);
    for (LayoutCamera const& c : layout.cameras) {
        QeModel::Node n = c.name == "3d_camera" ? QeModel::QemWriter::perspectiveCamera(c.name, 0.9f, 0.6f, 0.05f, 10.0f)
                                                 : QeModel::Node{};
        n.name = c.name;
        f32 const a = radians(c.pitchDegrees);
        setFrame(n, kX, {0.0f, std::cos(a), -std::sin(a)}, {0.0f, std::sin(a), std::cos(a)}, {c.at[0], c.at[1], c.at[2]});
        b.place(n, c.parent);
    }
    if (!addOpMenuKeys(layout, b, error))
        return false;
    for (LayoutPlate const& plate : layout.plates) {
        if (!looks) {
            error = plate.name + ": a plate is drawn with the table's materials; the layout gives none";
            return false;
        }
        b.decor(plate.name, {{plateMesh(plate), plate.material}}, "");
    }
    for (LayoutLight const& l : layout.lights) {
        if (l.ambient) {
            b.place(QeModel::QemWriter::ambientLight(l.name, {l.colour[0], l.colour[1], l.colour[2], 1.0f}, l.intensity),
                    "");
            continue;
        }
        QeModel::Node n = QeModel::QemWriter::directionalLight(l.name, {l.colour[0], l.colour[1], l.colour[2], 1.0f},
                                                               l.intensity);
        Vector3_float const z = unit({l.towards[0], l.towards[1], l.towards[2]});
        Vector3_float x = unit(cross(kY, z));
        if (!(dot(x, x) > 0.5f))
            x = kX;
        setFrame(n, x, cross(z, x), z, {});
        b.place(n, "");
    }

    // Gravity along -Y of its space: the slope towards the player.
    {
        QeModel::Node g;
        g.name = "gravity";
        f32 const a = radians(layout.slopeDegrees);
        setFrame(g, kX, {0.0f, std::cos(a), -std::sin(a)}, {0.0f, std::sin(a), std::cos(a)}, {});
        b.place(g, "");
    }

    // The backbox behind the top, and on its front the display, above the
    // cabinet's rim as the table's views see it: one face per dot style in
    // the same place, style 1's shown (the table shows the face of the
    // style its settings choose).
    {
        Backbox const head = backboxMesh(layout);
        if (looks) {
            b.decor("backbox", {{head.box, "backbox"}, {head.translite, "translite"}}, "");
        } else {
            f32 const half = 0.5f * layout.backboxWidth;
            Mesh box;
            box.box({-half, 0.0f, head.front - 0.08f}, {half, 0.40f, head.front});
            if (!b.node("backbox", box, 0, "backbox", error))
                return false;
        }
        f32 const displayBottom = 0.15f;
        for (int style = 1; style <= 3; ++style) {
            std::string const name = "dotmatrix_0" + std::to_string(style);
            f32 const columns = 128.0f * static_cast<f32>(style) + 6.0f, rows = 32.0f * static_cast<f32>(style) + 6.0f;
            f32 const faceHalf = head.faceHalfWidth, height = 2.0f * faceHalf * rows / columns;
            // The face's texture coordinates span it, (0, 0) at its top
            // left: the display's effect maps them onto its own corners of
            // the dot texture. Without them every fragment read the
            // texture's top-left texel, the frame's opaque black.
            f32 const corners[4][4] = {{-faceHalf, 0.0f, 0.0f, 1.0f},
                                       {faceHalf, 0.0f, 1.0f, 1.0f},
                                       {faceHalf, height, 1.0f, 0.0f},
                                       {-faceHalf, height, 0.0f, 0.0f}};
            DrawMesh const quad = planeQuad(corners);
            QeModel::StaticMesh face;
            face.surfaces.push_back(drawSurface(quad, b.material("pf_" + name)));
            fitSphere(face);
            m.meshes.push_back(face);
            QeModel::Node n;
            n.type = QeModel::Transformable_Mesh;
            n.name = name;
            n.mesh = static_cast<uint32_t>(m.meshes.size() - 1);
            setFrame(n, kX, kY, kZ, {0.0f, displayBottom, head.front + 0.004f});
            if (style != 1)
                n.state |= 1u;
            b.place(n, "");
        }
    }
    if (!b.finish(error))
        return false;
    if (looks) {
        if (!addLookMaterials(layout, b.materialNames(), effectsDir, m, out.effectFiles, error))
            return false;
    } else {
        // The sample's effects: lamps in their colour at the level the lamp
        // writes into "amount", the display's faces showing its texture,
        // every other surface the plain effect.
        std::map<std::string, LayoutLamp const*> lamps;
        for (LayoutLamp const& l : layout.lamps)
            lamps[l.name] = &l;
        for (std::string const& name : b.materialNames()) {
            QeModel::EffectMaterialDesc effect;
            effect.name = name;
            effect.sourceBlock = SampleTable::kPlainEffectBlock;
            if (auto lamp = lamps.find(name); lamp != lamps.end()) {
                std::array<f32, 3> const& c = lamp->second->colour;
                effect.sourceBlock = SampleTable::kLampEffectBlock;
                effect.vectors = {{"tint", {c[0], c[1], c[2], 1.0f}}, {"amount", {0.0f, 0.0f, 0.0f, 0.0f}}};
            } else if (name.rfind("pf_dotmatrix_", 0) == 0 || name.rfind("opmenu_", 0) == 0) {
                effect.sourceBlock = SampleTable::kDisplayEffectBlock;
                effect.textures = {"textureSampler"};
            }
            m.materials.push_back({QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(effect)});
        }
        SampleTable::addEffectSources(m);
    }
    if (!QeModel::QemWriter::addCollisionBlocks(m, &error))
        return false;

    out.plungerClip = springClip(layout.plunger);
    return true;
}

bool TableStage::generate(std::string const& path, std::vector<u8> const& source, Diagnostics& diagnostics,
                          std::string const& dataDir)
{
    m_Made = true;
    m_Ok = false;
    m_Path = path;
    m_DataDir = dataDir;
    m_Source = source;
    m_Layout = TableLayout();
    m_Qem.clear();
    m_Animatables.clear();
    m_EffectFiles.clear();
    if (!readLayout(path, std::string(source.begin(), source.end()), m_Layout, diagnostics))
        return false;
    GeneratedTable table;
    std::string error;
    bool const generated = generateTable(m_Layout, table, error, dataDir.empty() ? std::string() : dataDir + "/shaders");
    m_EffectFiles = table.effectFiles;
    if (!generated) {
        diagnostics.error(path, error);
        return false;
    }
    m_Qem = QeModel::QemWriter::write(table.model);
    LogLines log;
    Qe::TypeInfo::update();
    TableModel model;
    Qe::MemoryInputStream stream(m_Qem.data(), static_cast<int>(m_Qem.size()));
    if (!model.loadableLoad(Qe::PureString(path.c_str()), stream, nullptr) || !log.text.empty()) {
        diagnostics.error(path, "the engine's loader refuses the table written" + (log.text.empty() ? "" : ": " + log.text));
        return false;
    }
    bool const faces = checkDisplayFaces(model, error);
    for (int i = 0; i < model.animatables.count; ++i) {
        Qe::PureString const name = model.animatables[i]->animatableName();
        m_Animatables.emplace_back(name.data(), static_cast<size_t>(name.length()));
    }
    if (!faces) {
        diagnostics.error(path, error);
        return false;
    }
    m_Ok = true;
    return true;
}

int TableStage::animatableIndex(std::string const& name) const
{
    for (size_t i = 0; i < m_Animatables.size(); ++i)
        if (m_Animatables[i] == name)
            return static_cast<int>(i);
    return -1;
}

bool buildTableMember(std::string const& path, std::string const& member, std::vector<u8> const& source,
                      std::vector<u8>& output, Diagnostics& diagnostics, std::string const& dataDir,
                      std::vector<std::string>* effectFiles)
{
    return TableStage().build(path, member, source, output, diagnostics, dataDir, effectFiles);
}

std::vector<std::string> TableStage::textureMembers() const
{
    std::vector<std::string> names;
    if (!m_Ok)
        return names;
    for (LayoutMaterial const& m : m_Layout.materials)
        for (std::string const* name : {&m.texture, &m.occlusion})
            if (!name->empty() && std::find(names.begin(), names.end(), *name) == names.end())
                names.push_back(*name);
    return names;
}

bool TableStage::build(std::string const& path, std::string const& member, std::vector<u8> const& source,
                       std::vector<u8>& output, Diagnostics& diagnostics, std::string const& dataDir,
                       std::vector<std::string>* effectFiles)
{
    if (!m_Made || m_Path != path || m_Source != source || m_DataDir != dataDir)
        generate(path, source, diagnostics, dataDir);
    if (effectFiles)
        effectFiles->insert(effectFiles->end(), m_EffectFiles.begin(), m_EffectFiles.end());
    if (!m_Ok)
        return false;
    TableLayout const& layout = m_Layout;
    auto endsWith = [&](char const* suffix) {
        size_t const n = std::strlen(suffix);
        return member.size() > n && member.compare(member.size() - n, n, suffix) == 0;
    };
    if (endsWith(".qet")) {
        // The playfield's occlusion map, the member its material names.
        auto playfield = std::find_if(layout.materials.begin(), layout.materials.end(),
                                      [](LayoutMaterial const& m) { return m.name == "playfield"; });
        if (playfield == layout.materials.end() || playfield->occlusion != member) {
            diagnostics.error(path, member + ": a table's texture is the playfield's occlusion map, and the "
                                             "playfield's material names no 'occlusion' of this name");
            return false;
        }
        TextureRecipe recipe;
        recipe.mips = true;
        std::string why;
        if (!buildTexture(bakeOcclusionPicture(layout, occlusionMapping(layout)), recipe, output, why)) {
            diagnostics.error(path, member + ": " + why);
            return false;
        }
        return true;
    }
    if (!endsWith(".qea")) {
        output = m_Qem;
        return true;
    }
    // The clip of the element named "col_" + the member's stem: a spring's
    // pull, a lift's rise and fall, or (the plunger's is "plunger") a
    // bumper's kick.
    std::string const stem = member.substr(0, member.size() - 4);
    std::string const element = "col_" + stem;
    QeAnim::Animation clip;
    int key = -1;
    for (LayoutPlunger const* p : springsOf(layout))
        if (p->name == element || (stem == "plunger" && p == &layout.plunger)) {
            clip = springClip(*p);
            key = animatableIndex(p->name);
        }
    for (LayoutBank const& bank : layout.banks)
        for (int k = 0; k < bank.count; ++k)
            if (bank.targetName(k) == element) {
                clip = liftClip(bank.height + 0.002f);
                key = animatableIndex(element);
            }
    for (LayoutLiftPost const& p : layout.liftPosts)
        if (p.name == element) {
            clip = liftClip(p.height + 0.002f);
            key = animatableIndex(element);
        }
    if (clip.clips.empty()) {
        // A bumper's clip "kick": its cap pushed down 6 mm and back in 0.1
        // s, the bumper's animation player busy while it plays.
        std::string const cap = stem + "_cap";
        clip.length = 3;
        clip.framesPerSecond = 30;
        clip.clips = {{"kick", 0, 3}};
        QeAnim::Node n;
        n.valueIndex = 1;
        n.channel.type = QeAnim::Linear_float;
        n.channel.rows = {{0, 0.0f}, {1, -0.006f}, {3, 0.0f}};
        clip.nodes.push_back(n);
        key = animatableIndex(cap);
        if (key < 0) {
            diagnostics.error(path, member + ": no element " + element + " with a clip, nor a bumper cap " + cap +
                                        ", in the table written");
            return false;
        }
    }
    if (key < 0) {
        diagnostics.error(path, element + " is not animatable in the table written");
        return false;
    }
    clip.nodes[0].key = key;
    std::string error;
    if (!QeAnim::QeaWriter::write(clip, output, &error)) {
        diagnostics.error(path, error);
        return false;
    }
    return true;
}

} // namespace QContent
