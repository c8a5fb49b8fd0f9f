// The table's look as the generator makes it: occlusion baked where walls
// stand, the printed playfield and its occlusion map, the materials
// each surface kind and lamp gets, the checks that keep a table package
// whole (its icon, its display faces' corners), the underlay and the look's
// measures.
#include "ContentTestSupport.h"

#include "qcontent/Model.h"
#include "qcontent/TableLayout.h"
#include "qcontent/TableLook.h"
#include "qe/BitmapLoader.h"
#include "qe/EffectMaterial.h"
#include "qe/Light.h"
#include "qe/MaterialRepository.h"
#include "qe/ModelMeta.h"
#include "qe/Stream.h"
#include "qe/Texture.h"
#include "qe/TypeInfo.h"
#include "table/TableModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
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

// The vertices (positions and texture coordinates) of the named node's first surface.
struct Surface {
    std::vector<std::array<f32, 3>> positions;
    std::vector<u32> indices;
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

class DemoMaterials : public testing::Test {
protected:
    void TearDown() override { Qe::materialRepository.shutdown(); }
};

// The playfield is its outline's polygon, a few large triangles (a
// software rasteriser pays per triangle and per partly covered block),
// each facing up, over the outline's whole area, with the art's
// coordinates at every corner.
TEST(TableLook, ThePlayfieldIsItsOutlineFacingUpWithTheArtsCoordinates)
{
    QContent::TableLayout const layout = demoLayout();
    QContent::GeneratedTable table;
    std::string error;
    ASSERT_TRUE(QContent::generateTable(layout, table, error, dataDir() + "/shaders")) << error;
    Surface const playfield = surfaceOf(table.model, "playfield");
    ASSERT_EQ(playfield.indices.size(), 3 * (layout.outline.size() - 2));
    ASSERT_EQ(playfield.uvs.size(), playfield.positions.size());
    double area = 0;
    for (size_t t = 0; t + 2 < playfield.indices.size(); t += 3) {
        auto const &p = playfield.positions[playfield.indices[t]], &q = playfield.positions[playfield.indices[t + 1]],
                   &r = playfield.positions[playfield.indices[t + 2]];
        // Counter-clockwise seen from +y (x right, z towards the viewer).
        double const turn = double(r[0] - p[0]) * double(q[2] - p[2]) - double(q[0] - p[0]) * double(r[2] - p[2]);
        ASSERT_GT(turn, 0) << "triangle " << t / 3 << " faces down or is empty";
        area += 0.5 * turn;
    }
    EXPECT_NEAR(area, 0.514 * 1.067, 1e-5) << "the demo's outline, its bounding rectangle";
    for (size_t i = 0; i < playfield.positions.size(); ++i) {
        EXPECT_EQ(playfield.positions[i][1], 0.0f);
        std::array<f32, 2> const uv = QContent::playfieldUv(layout, playfield.positions[i][0], playfield.positions[i][2]);
        EXPECT_NEAR(playfield.uvs[i][0], uv[0], 1e-6f) << i;
        EXPECT_NEAR(playfield.uvs[i][1], uv[1], 1e-6f) << i;
    }
}

// The occlusion map the table stage builds, read as the playfield's effect
// reads it (the art's coordinates through the material's occlusionFrame,
// bilinear, the device's repeat at the map's sides), shows the baked shade
// at every point of a 1 cm grid over the playfield, its edges too: the map
// sits where the material looks for it, rows and columns the right way
// round and no half-texel off, and its rim keeps the opposite side out.
TEST_F(DemoMaterials, ThePlayfieldReadsTheBakedShadeFromItsOcclusionMap)
{
    QContent::TableLayout const layout = demoLayout();
    std::string const text = demoLayoutText();
    std::vector<u8> const source(text.begin(), text.end());
    std::vector<u8> qem, qet;
    QContent::Diagnostics diagnostics;
    QContent::TableStage stage;
    ASSERT_TRUE(stage.build("layout.cfg", "table.qem", source, qem, diagnostics, dataDir())) << diagnostics.text();
    ASSERT_TRUE(stage.build("layout.cfg", "tex/occlusion.qet", source, qet, diagnostics, dataDir()))
        << diagnostics.text();
    Qe::TypeInfo::update();
    TableModel model;
    Qe::MemoryInputStream stream(qem.data(), static_cast<int>(qem.size()));
    ASSERT_TRUE(model.loadableLoad("demo.qep|table.qem", stream, nullptr));
    auto* material = dynamic_cast<Qe::EffectMaterial*>(model.findMaterialByName(Qe::PureString("playfield")));
    ASSERT_NE(material, nullptr);
    EXPECT_GE(material->findParameterIndexByName("occlusionTexture"), 0);
    int const frameAt = material->findParameterIndexByName("occlusionFrame");
    ASSERT_GE(frameAt, 0);
    f32 frame[4];
    for (int i = 0; i < 4; ++i)
        frame[i] = material->parameters[frameAt].floatValue(i);
    model.loadableDestroy();

    // A texture member the playfield's material does not name is refused.
    std::vector<u8> other;
    QContent::Diagnostics refused;
    EXPECT_FALSE(stage.build("layout.cfg", "tex/shade.qet", source, other, refused, dataDir()));
    EXPECT_NE(refused.text().find("names no 'occlusion' of this name"), std::string::npos) << refused.text();
    Qe::MemoryInputStream in(qet.data(), static_cast<int>(qet.size()));
    std::unique_ptr<Qe::Texture> texture(Qe::BitmapLoader::sloadTexture(in, nullptr, nullptr));
    auto const* map = dynamic_cast<Qe::PlaneTexture const*>(texture.get());
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->format, Qe::RGBA8888);
    EXPECT_GT(map->mipmapCount, 1) << "mips, as every table texture has";
    int const w = map->width, h = map->height;
    auto texel = [&](int i, int k) {
        i = ((i % w) + w) % w;
        k = ((k % h) + h) % h;
        return map->pixels[(static_cast<size_t>(k) * w + i) * 4] / 255.0;
    };
    auto read = [&](double u, double v) {
        double const x = u * w - 0.5, y = v * h - 0.5;
        int const i = static_cast<int>(std::floor(x)), k = static_cast<int>(std::floor(y));
        double const fx = x - i, fy = y - k;
        return (texel(i, k) * (1 - fx) + texel(i + 1, k) * fx) * (1 - fy) +
               (texel(i, k + 1) * (1 - fx) + texel(i + 1, k + 1) * fx) * fy;
    };
    std::vector<double> errors;  // where something shades the playfield
    double worst = 0, darkest = 1;
    for (int k = 0; k <= 107; ++k)
        for (int i = 0; i <= 52; ++i) {
            f32 const x = -0.257f + 0.514f * f32(i) / 52, z = -0.5335f + 1.067f * f32(k) / 107;
            std::array<f32, 2> const uv = QContent::playfieldUv(layout, x, z);
            double const baked = QContent::bakeOcclusion(layout, x, z);
            double const shown = read(uv[0] * frame[0] + frame[2], uv[1] * frame[1] + frame[3]);
            worst = std::max(worst, std::fabs(shown - baked));
            darkest = std::min(darkest, shown);
            if (baked < 1.0)
                errors.push_back(std::fabs(shown - baked));
        }
    EXPECT_LE(darkest, 0.8) << "darkened by the walls";
    // A texel is 4 mm: where the shade bends sharply (a face's foot, the
    // 0.3 floor) bilinear reading rounds it off by a few hundredths. Half a
    // texel off either way doubles the worst and triples the median.
    EXPECT_LT(worst, 0.05);
    ASSERT_GT(errors.size(), 1000u);
    std::sort(errors.begin(), errors.end());
    EXPECT_LT(errors[errors.size() / 2], 0.005) << "most of the shade as baked";
}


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

// A texture a material of the layout names must be a member of the table's
// package: without it the surface would draw as the missing texture.
TEST(TableLook, ATablePackageLackingATextureItsLayoutNamesFails)
{
    TempFolder data;
    std::filesystem::copy(dataDir() + "/shaders", data.file("shaders"), std::filesystem::copy_options::recursive);
    data.write("t/layout.cfg", demoLayoutText());
    std::string const layout = "t/layout.cfg";
    for (bool withMap : {false, true}) {
        SCOPED_TRACE(withMap);
        std::string const map = "name = tex/occlusion.qet  source = " + layout + "  stage = table";
        data.write("content.cfg", withMap ? manifestOf({"name = table.qem  source = " + layout + "  stage = table", map})
                                          : manifestOf({"name = table.qem  source = " + layout + "  stage = table"}));
        RunResult const r = runTool({"check", data.path()});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("p.qep: the table's layout names the texture \"tex/playfield.qet\", which is no "
                             "member of the package"),
                  std::string::npos)
            << r.err;
        bool const mapMissed = r.err.find("\"tex/occlusion.qet\", which is no member") != std::string::npos;
        EXPECT_EQ(mapMissed, !withMap) << r.err;
    }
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
