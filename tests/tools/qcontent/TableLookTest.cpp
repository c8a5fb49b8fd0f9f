// The table's look as the generator makes it: occlusion baked where walls
// stand, the printed playfield's grid and art coordinates, the materials
// each surface kind and lamp gets, the checks that keep a table package
// whole (its icon, its display faces' corners), the underlay and the look's
// measures.
#include "ContentTestSupport.h"

#include "qcontent/Model.h"
#include "qcontent/TableLayout.h"
#include "qcontent/TableLook.h"
#include "qe/EffectMaterial.h"
#include "qe/Light.h"
#include "qe/MaterialRepository.h"
#include "qe/ModelMeta.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "table/TableModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace QContentTest;

std::string dataDir()
{
    char const* root = std::getenv("QE_TEST_DATA");
    return root ? root : "data";
}

std::string demoLayoutText()
{
    std::ifstream in(dataDir() + "/tables/demo/layout.cfg", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

QContent::TableLayout demoLayout()
{
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    EXPECT_TRUE(QContent::readLayout("layout.cfg", demoLayoutText(), layout, diagnostics)) << diagnostics.text();
    return layout;
}

TEST(TableLook, WallsDarkenThePlayfieldAtTheirFootAndNothingBeyondReach)
{
    // One wall across the middle, 1 cm thick: its face at z = 0.005.
    QContent::TableLayout layout;
    layout.outline = {{-0.25f, -0.5f}, {0.25f, -0.5f}, {0.25f, 0.5f}, {-0.25f, 0.5f}};
    layout.walls.push_back({"wall", {{-0.1f, 0.0f}, {0.1f, 0.0f}}, 0.03f, 0.01f, false});
    EXPECT_LE(QContent::bakeOcclusion(layout, 0.0f, 0.010f), 0.8f) << "5 mm from a 3 cm wall";
    EXPECT_EQ(QContent::bakeOcclusion(layout, 0.0f, 0.105f), 1.0f) << "10 cm from anything";
    EXPECT_EQ(QContent::bakeOcclusion(layout, 0.2f, -0.3f), 1.0f);
    // A lower wall darkens less; a plastic over the playfield shades it.
    QContent::TableLayout low = layout;
    low.walls[0].height = 0.01f;
    EXPECT_GT(QContent::bakeOcclusion(low, 0.0f, 0.010f), QContent::bakeOcclusion(layout, 0.0f, 0.010f));
    layout.plates.push_back({"plastic", {{0.1f, 0.2f}, {0.2f, 0.2f}, {0.2f, 0.3f}}, 0.05f, 0.003f, "plastics"});
    EXPECT_LT(QContent::bakeOcclusion(layout, 0.18f, 0.25f), 0.8f);
}

// The vertices (positions and colours) of the named node's first surface.
struct Surface {
    std::vector<std::array<f32, 3>> positions;
    std::vector<u32> indices;
    std::vector<u8> occlusion;
    std::vector<std::array<f32, 2>> uvs;  // none without texture coordinates
};

Surface surfaceOf(QeModel::Model const& model, std::string const& name)
{
    Surface out;
    std::function<void(QeModel::Node const&)> find = [&](QeModel::Node const& n) {
        if (n.name == name && n.type == QeModel::Transformable_Mesh) {
            QeModel::VertexStream const& s = model.meshes[n.mesh].surfaces[0].streams[0];
            out.indices = model.meshes[n.mesh].surfaces[0].indices;
            for (size_t at = 0; at + s.stride <= s.data.size(); at += s.stride) {
                std::array<f32, 3> p;
                std::memcpy(p.data(), &s.data[at], 12);
                out.positions.push_back(p);
                out.occlusion.push_back(s.stride >= 36 ? s.data[at + 35] : 255);
                if (s.stride >= 36) {
                    std::array<f32, 2> uv;
                    std::memcpy(uv.data(), &s.data[at + 24], 8);
                    out.uvs.push_back(uv);
                }
            }
        }
        for (QeModel::Node const& c : n.children)
            find(c);
    };
    find(model.root);
    return out;
}

TEST(TableLook, TheDemoPlayfieldIsAFineGridCarryingItsOcclusion)
{
    QContent::TableLayout const layout = demoLayout();
    QContent::GeneratedTable table;
    std::string error;
    ASSERT_TRUE(QContent::generateTable(layout, table, error, dataDir() + "/shaders")) << error;
    Surface const playfield = surfaceOf(table.model, "playfield");
    ASSERT_GT(playfield.positions.size(), 1000u);
    // Cells at most 1 cm: neighbouring grid lines no further apart.
    std::vector<f32> xs;
    for (auto const& p : playfield.positions)
        xs.push_back(p[0]);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    for (size_t i = 1; i < xs.size(); ++i)
        ASSERT_LE(xs[i] - xs[i - 1], 0.0100001f);
    u8 const darkest = *std::min_element(playfield.occlusion.begin(), playfield.occlusion.end());
    EXPECT_LE(darkest, 0.8 * 255) << "darkened by the walls";
    EXPECT_EQ(*std::max_element(playfield.occlusion.begin(), playfield.occlusion.end()), 255);
    // Every vertex agrees with the occlusion at its place.
    for (size_t i = 0; i < playfield.positions.size(); i += 97)
        EXPECT_NEAR(playfield.occlusion[i] / 255.0,
                    QContent::bakeOcclusion(layout, playfield.positions[i][0], playfield.positions[i][2]), 1.0 / 255);
}

// Where nothing shades it the playfield is drawn in squares of 4 x 4 cells
// (a software rasteriser pays per triangle and per partly covered block),
// and the surface stays the grid's: the same area, each triangle facing up,
// and every edge inside met by exactly one other triangle, so no edge ends
// against the middle of another (a pixel between them would show the
// background).
TEST(TableLook, TheOpenPlayfieldIsDrawnInSquaresWithoutCracks)
{
    QContent::TableLayout const layout = demoLayout();
    QContent::GeneratedTable table;
    std::string error;
    ASSERT_TRUE(QContent::generateTable(layout, table, error, dataDir() + "/shaders")) << error;
    Surface const playfield = surfaceOf(table.model, "playfield");
    ASSERT_EQ(playfield.indices.size() % 3, 0u);
    // The demo's outline is its bounding rectangle: every grid cell drawn.
    f32 const x0 = -0.257f, x1 = 0.257f, z0 = -0.5335f, z1 = 0.5335f;
    std::map<std::pair<u32, u32>, int> edges;
    double area = 0;
    size_t const triangles = playfield.indices.size() / 3;
    for (size_t t = 0; t < triangles; ++t) {
        u32 const* v = &playfield.indices[3 * t];
        auto const &p = playfield.positions[v[0]], &q = playfield.positions[v[1]], &r = playfield.positions[v[2]];
        // Turning as the grid's cells do (counter-clockwise seen from +y).
        double const turn = double(r[0] - p[0]) * double(q[2] - p[2]) - double(q[0] - p[0]) * double(r[2] - p[2]);
        ASSERT_GT(turn, 0) << "triangle " << t << " faces down or is empty";
        area += 0.5 * turn;
        for (int c = 0; c < 3; ++c)
            ++edges[{v[c], v[(c + 1) % 3]}];
    }
    EXPECT_NEAR(area, double(x1 - x0) * double(z1 - z0), 1e-4) << "the same surface as the grid's cells";
    auto onRim = [&](u32 a, u32 b) {
        auto const &p = playfield.positions[a], &q = playfield.positions[b];
        auto at = [](f32 a, f32 b) { return std::fabs(a - b) < 1e-6f; };
        return (p[0] == q[0] && (at(p[0], x0) || at(p[0], x1))) || (p[2] == q[2] && (at(p[2], z0) || at(p[2], z1)));
    };
    for (auto const& [edge, count] : edges) {
        EXPECT_EQ(count, 1) << "an edge drawn twice the same way";
        if (!onRim(edge.first, edge.second)) {
            EXPECT_TRUE(edges.count({edge.second, edge.first}))
                << "an inner edge no neighbour shares, at (" << playfield.positions[edge.first][0] << " "
                << playfield.positions[edge.first][2] << ")";
        }
    }
    size_t const gridTriangles = 2 * 52 * 107;
    // The demo's walls, posts and lanes shade a good part of it: a third
    // of the grid's triangles go.
    EXPECT_LT(triangles, gridTriangles * 2 / 3) << "the open squares drawn as one";
}

// A square drawn in place of its cells shows what they would: at every
// grid point inside a triangle, the occlusion the rasteriser interpolates
// from its corners is the one baked for that point (a block merged where
// the shade varies would flatten its shadow).
TEST(TableLook, EveryGridPointInsideADrawnTriangleShowsItsOcclusion)
{
    QContent::TableLayout const layout = demoLayout();
    QContent::GeneratedTable table;
    std::string error;
    ASSERT_TRUE(QContent::generateTable(layout, table, error, dataDir() + "/shaders")) << error;
    Surface const playfield = surfaceOf(table.model, "playfield");
    f32 const x0 = -0.257f, x1 = 0.257f, z0 = -0.5335f, z1 = 0.5335f;
    int const nx = 52, nz = 107;
    int inside = 0;
    for (size_t t = 0; t + 2 < playfield.indices.size(); t += 3) {
        u32 const* v = &playfield.indices[t];
        auto const &a = playfield.positions[v[0]], &b = playfield.positions[v[1]], &c = playfield.positions[v[2]];
        double const area = double(b[0] - a[0]) * double(c[2] - a[2]) - double(c[0] - a[0]) * double(b[2] - a[2]);
        auto cell = [](f32 p, f32 from, f32 to, int n, bool up) {
            double const at = double(p - from) / double(to - from) * n;
            return static_cast<int>(up ? std::ceil(at - 1e-3) : std::floor(at + 1e-3));
        };
        for (int k = cell(std::min({a[2], b[2], c[2]}), z0, z1, nz, true);
             k <= cell(std::max({a[2], b[2], c[2]}), z0, z1, nz, false); ++k)
            for (int i = cell(std::min({a[0], b[0], c[0]}), x0, x1, nx, true);
                 i <= cell(std::max({a[0], b[0], c[0]}), x0, x1, nx, false); ++i) {
                double const x = x0 + double(x1 - x0) * i / nx, z = z0 + double(z1 - z0) * k / nz;
                double const wa = ((double(b[0]) - x) * (double(c[2]) - z) - (double(c[0]) - x) * (double(b[2]) - z)) / area;
                double const wb = ((double(c[0]) - x) * (double(a[2]) - z) - (double(a[0]) - x) * (double(c[2]) - z)) / area;
                double const wc = 1.0 - wa - wb;
                if (wa < -1e-4 || wb < -1e-4 || wc < -1e-4)
                    continue;
                ++inside;
                double const shown = (wa * playfield.occlusion[v[0]] + wb * playfield.occlusion[v[1]] +
                                      wc * playfield.occlusion[v[2]]) / 255.0;
                ASSERT_NEAR(shown, QContent::bakeOcclusion(layout, f32(x), f32(z)), 1.0 / 255)
                    << "at (" << x << " " << z << "), triangle " << t / 3;
            }
    }
    EXPECT_GT(inside, (nx + 1) * (nz + 1)) << "every grid point lies in a triangle, most in several";
}

class DemoMaterials : public testing::Test {
protected:
    void TearDown() override { Qe::materialRepository.shutdown(); }
};

TEST_F(DemoMaterials, EachLampFollowsItsOwnLevelAndTheFacesShowTheirPartOfTheDisplay)
{
    QContent::GeneratedTable table;
    std::string error;
    ASSERT_TRUE(QContent::generateTable(demoLayout(), table, error, dataDir() + "/shaders")) << error;
    QeModel::Bytes const bytes = QeModel::QemWriter::write(table.model);
    Qe::TypeInfo::update();
    TableModel model;
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(model.loadableLoad("demo.qep|table.qem", stream, nullptr));
    auto effect = [&](char const* name) {
        return dynamic_cast<Qe::EffectMaterial*>(model.findMaterialByName(Qe::PureString(name)));
    };
    std::set<Qe::EffectMaterial*> lamps;
    for (char const* lamp : {"lamp_t1", "lamp_t2", "lamp_t3", "lamp_shoot", "lamp_ramp", "lamp_lock1", "lamp_lock2",
                             "lamp_lock3", "lamp_extra"}) {
        SCOPED_TRACE(lamp);
        Qe::EffectMaterial* m = effect(lamp);
        ASSERT_NE(m, nullptr);
        EXPECT_GE(m->findParameterIndexByName("additiveAmount"), 0);
        lamps.insert(m);
    }
    EXPECT_EQ(lamps.size(), 9u) << "one material per lamp";
    // The faces' corners: style n's dots and frame of the 512 x 128 texture.
    for (int style = 1; style <= 3; ++style) {
        std::string const name = "pf_dotmatrix_0" + std::to_string(style);
        SCOPED_TRACE(name);
        Qe::EffectMaterial* m = effect(name.c_str());
        ASSERT_NE(m, nullptr);
        int const corner = m->findParameterIndexByName("bottomRight");
        ASSERT_GE(corner, 0);
        EXPECT_GE(m->findParameterIndexByName("topLeft"), 0);
        EXPECT_GE(m->findParameterIndexByName("textureSampler"), 0);
        EXPECT_FLOAT_EQ(m->parameters[corner].floatValue(0), (128.0f * style + 6.0f) / 512.0f);
        EXPECT_FLOAT_EQ(m->parameters[corner].floatValue(1), (32.0f * style + 6.0f) / 128.0f);
        // The face's own coordinates span it, (0, 0) at its top left and
        // (1, 1) at its bottom right, for the effect to map onto them.
        Surface const face = surfaceOf(table.model, "dotmatrix_0" + std::to_string(style));
        ASSERT_EQ(face.uvs.size(), face.positions.size());
        ASSERT_EQ(face.positions.size(), 4u);
        f32 const top = std::max_element(face.positions.begin(), face.positions.end(),
                                         [](auto const& a, auto const& b) { return a[1] < b[1]; })->at(1);
        f32 const left = std::min_element(face.positions.begin(), face.positions.end(),
                                          [](auto const& a, auto const& b) { return a[0] < b[0]; })->at(0);
        for (size_t i = 0; i < face.positions.size(); ++i) {
            EXPECT_EQ(face.uvs[i][0], face.positions[i][0] == left ? 0.0f : 1.0f) << i;
            EXPECT_EQ(face.uvs[i][1], face.positions[i][1] == top ? 0.0f : 1.0f) << i;
        }
    }
    // The lit surfaces follow the key light; the fill lights everything.
    Qe::EffectMaterial* playfield = effect("playfield");
    ASSERT_NE(playfield, nullptr);
    int const light = playfield->findParameterIndexByName("lightColor");
    ASSERT_GE(light, 0);
    EXPECT_EQ(playfield->parameters[light].space, model.findSpaceByName("light_key"));
    EXPECT_NE(dynamic_cast<Qe::Fp::AmbientLight*>(model.findSpaceByName("light_fill")), nullptr);
    model.loadableDestroy();
}

TEST(TableLook, ATablePackageWithoutItsIconOrAFaceWithoutItsCornersFails)
{
    // The demo's layout without its look: the sample's plain effects.
    std::string layout = demoLayoutText();
    size_t const look = layout.find("# The look:"), shots = layout.find("# The shots replayed");
    ASSERT_TRUE(look != std::string::npos && shots != std::string::npos);
    layout.erase(look, shots - look);
    TempFolder data;
    data.write("t/layout.cfg", layout);
    data.write("content.cfg", manifestOf({"name = table.qem  source = t/layout.cfg  stage = table"}));
    RunResult const r = runTool({"check", data.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("p.qep: a table's package needs its icon, a member \"meta/icon.qet\""), std::string::npos)
        << r.err;

    // A display face's material must have both corners of its part.
    struct Case {
        char const* corners;
        char const* complaint;
    } const cases[] = {
        {"topLeft = [0 0]  bottomRight = [0.26 0.3]", nullptr},
        {"topLeft = [0 0]", "pf_dotmatrix_02 has no \"bottomRight\""},
        {"bottomRight = [0.26 0.3]", "pf_dotmatrix_02 has no \"topLeft\""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.corners);
        std::string const text = std::string("materials = [\n"
                                             "  { effect = pf_dotmatrix_02  sourceFile = shaders/dotmatrix.fx\n"
                                             "    textureSampler = texture  textureSize = [512 128]  tint = [1 1 1 1]\n    ") +
                                 c.corners + " }\n]\nmeshes = [ { primitive = quad  size = [2 1]  material = 0 } ]\n"
                                             "root = { name = face  type = Transformable_Mesh  mesh = 0 }\n";
        QContent::Diagnostics diagnostics;
        QContent::Bytes qem;
        bool const built = QContent::buildModel("face.cfg", QContent::Bytes(text.begin(), text.end()), dataDir(), qem,
                                                diagnostics);
        Qe::materialRepository.shutdown();
        EXPECT_EQ(built, c.complaint == nullptr) << diagnostics.text();
        if (c.complaint) {
            EXPECT_NE(diagnostics.text().find(c.complaint), std::string::npos) << diagnostics.text();
        }
    }
}

TEST(TableLook, TheUnderlayDrawsTheLayoutAtTheArtsScale)
{
    QContent::TableLayout const layout = demoLayout();
    std::string const svg = QContent::writeUnderlay(layout);
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" height=\"2048\"", 0), 0u);
    for (char const* name : {"playfield", "cabinet", "col_bumper_1", "col_sling_L", "col_target_2", "col_spinner",
                             "lamp_extra", "plastic_R", "col_flipper_R"})
        EXPECT_NE(svg.find(std::string("<title>") + name), std::string::npos) << name;
    // It renders as the art does.
    QContent::Picture picture;
    std::string why;
    EXPECT_TRUE(QContent::rasterizeSvg(QContent::Bytes(svg.begin(), svg.end()), 256, 512, picture, why)) << why;
    // Art coordinates run from the outline's far left corner.
    std::array<f32, 2> const corner = QContent::playfieldUv(layout, -0.257f, -0.5335f);
    std::array<f32, 2> const middle = QContent::playfieldUv(layout, 0.0f, 0.0f);
    EXPECT_NEAR(corner[0], 0.0f, 1e-6f);
    EXPECT_NEAR(corner[1], 0.0f, 1e-6f);
    EXPECT_NEAR(middle[0], 0.5f, 1e-6f);
    EXPECT_NEAR(middle[1], 0.5f, 1e-6f);
}

TEST(TableLook, MeasuresCountHuesInTheMiddleAndHighlightsEverywhere)
{
    // 10 x 10: the middle 6 x 6 is the central region. Its left half red,
    // its right half blue, one grey pixel; a white pixel in a corner.
    int const w = 10, h = 10;
    std::vector<u8> rgba(w * h * 4, 0);
    auto set = [&](int x, int y, u8 r, u8 g, u8 b) {
        u8* p = &rgba[4 * (y * w + x)];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
    };
    for (int y = 2; y < 8; ++y)
        for (int x = 2; x < 8; ++x)
            x < 5 ? set(x, y, 200, 20, 20) : set(x, y, 20, 20, 200);
    set(7, 7, 128, 128, 128);
    set(0, 0, 255, 255, 255);
    QContent::LookStats const s = QContent::measureLook(rgba, w, h);
    EXPECT_EQ(s.pixels, 36);
    EXPECT_EQ(s.hueBins[0], 18) << "red";
    EXPECT_EQ(s.hueBins[8], 17) << "blue, 240 degrees";
    EXPECT_EQ(s.saturated, 35) << "grey is not saturated";
    EXPECT_EQ(s.binsFilled(0.01), 2);
    EXPECT_EQ(s.highlights, 1);
    EXPECT_DOUBLE_EQ(s.brightest, 1.0);
    EXPECT_GT(s.luminanceSpread, 0.0);
}

} }  // namespace QE_TEST_FILE_SCOPE
