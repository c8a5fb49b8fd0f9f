// Headless renders of the effects test scene (data/models/effects_test.cfg):
// the lit sphere is lit on the light's side with its highlight where the
// light reflects to the camera, and the plastic quad blends half-way over
// the red plane. Small frames keep the software rasteriser quick.
#include "ContentTestSupport.h"
#include "qcontent/Render.h"
#include "qcontent/Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int W = 240;
constexpr int H = 400;

struct Frame {
    std::vector<u8> rgba;  // rows bottom up
    double luminance(int x, int y) const
    {
        u8 const* p = &rgba[static_cast<size_t>(4 * (y * W + x))];
        return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0;
    }
    double channel(int x, int y, int c) const { return rgba[static_cast<size_t>(4 * (y * W + x) + c)] / 255.0; }
};

std::string dataDir()
{
    char const* root = std::getenv("QE_TEST_DATA");
    return root ? root : "data";
}

// `model`: the effects test scene unless given.
Frame render(std::vector<std::string> sets = {}, std::string const& model = {})
{
    QContent::RenderRequest request;
    request.dataDir = dataDir();
    request.model = model.empty() ? request.dataDir + "/models/effects_test.cfg" : model;
    request.width = W;
    request.height = H;
    request.sets = std::move(sets);
    Frame frame;
    std::string why;
    EXPECT_TRUE(QContent::renderView(request, frame.rgba, why)) << why;
    EXPECT_EQ(frame.rgba.size(), static_cast<size_t>(W * H * 4));
    return frame;
}

// The scene's camera: at (0, 0, 10) looking down -Z, horizontal field of
// view 0.8, the frame's aspect. Pixel coordinates, y from the bottom.
void project(double const p[3], double& x, double& y)
{
    double const xScale = 1.0 / std::tan(0.4);
    double const depth = 10.0 - p[2];
    x = (xScale * p[0] / depth + 1.0) / 2.0 * W;
    y = (xScale * (double(W) / H) * p[1] / depth + 1.0) / 2.0 * H;
}

void normalise(double v[3])
{
    double const n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] /= n;
}

TEST(Render, TheLitSphereIsBrightOnTheLightsSideWithItsHighlightAtTheReflection)
{
    Frame const frame = render();
    double const centre[3] = {-2, 4, 0}, radius = 1.2;
    double light[3] = {-1, 1, 1};
    normalise(light);
    // The point whose normal halves light and eye directions (the eye
    // direction taken from the point found, twice over).
    double point[3] = {centre[0], centre[1], centre[2] + radius};
    for (int pass = 0; pass < 3; ++pass) {
        double half[3];
        double eye[3] = {-point[0], -point[1], 10.0 - point[2]};
        normalise(eye);
        for (int i = 0; i < 3; ++i)
            half[i] = light[i] + eye[i];
        normalise(half);
        for (int i = 0; i < 3; ++i)
            point[i] = centre[i] + radius * half[i];
    }
    double hx, hy, cx, cy, ex, ey;
    project(point, hx, hy);
    project(centre, cx, cy);
    double const edge[3] = {centre[0] + radius, centre[1], centre[2]};
    project(edge, ex, ey);
    double const r = (ex - cx) * 0.9;  // inside the outline

    double lit = 0, dark = 0, brightest = -1;
    int litCount = 0, darkCount = 0, bx = 0, by = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double const dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy > r * r)
                continue;
            double const l = frame.luminance(x, y);
            // The light's side: towards (-1, 1) on the screen.
            if (-dx + dy > 0) {
                lit += l;
                ++litCount;
            } else {
                dark += l;
                ++darkCount;
            }
            if (l > brightest) {
                brightest = l;
                bx = x;
                by = y;
            }
        }
    ASSERT_GT(litCount, 100);
    ASSERT_GT(darkCount, 100);
    EXPECT_GE(lit / litCount, 3.0 * (dark / darkCount));
    EXPECT_GE(brightest, 0.9);
    // The highlight saturates a few pixels: its centre is the middle of the
    // pixels within 2 % of the brightest.
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double const dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r && frame.luminance(x, y) >= 0.98 * brightest) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    ASSERT_GT(n, 0);
    EXPECT_LE(std::hypot(sx / n - hx, sy / n - hy), 3.0) << "the highlight at " << sx / n << ", " << sy / n << " ("
                                                         << bx << ", " << by << "); the reflection at " << hx << ", "
                                                         << hy;
}

TEST(Render, HiddenNodesAddedModelsAndDimmedLightsChangeTheFrame)
{
    // The lit sphere left out shows the floor behind it; the key light at 0
    // leaves the lit sphere its ambient light; a second scene added at the
    // red plane puts its lit sphere there.
    double const sphere[3] = {-2, 4, 0}, plane[3] = {-2, -4, 0};
    double sx, sy, px, py;
    project(sphere, sx, sy);
    project(plane, px, py);
    QContent::RenderRequest request;
    request.dataDir = dataDir();
    request.model = request.dataDir + "/models/effects_test.cfg";
    request.width = W;
    request.height = H;
    request.probes = {"litSphere"};
    auto draw = [&](QContent::RenderRequest const& r) {
        Frame frame;
        std::vector<QContent::ProbePoint> probes;
        std::string why;
        EXPECT_TRUE(QContent::renderView(r, frame.rgba, why, &probes)) << why;
        EXPECT_EQ(probes.size(), 1u);
        if (!probes.empty()) {
            EXPECT_TRUE(probes[0].seen);
            EXPECT_NEAR(probes[0].x, sx, 1.0);
            EXPECT_NEAR(probes[0].y, sy, 1.0);
        }
        return frame;
    };
    Frame const all = draw(request);
    QContent::RenderRequest hidden = request;
    hidden.hide = {"litSphere"};
    QContent::RenderRequest dark = request;
    dark.lights = {"key=0"};
    QContent::RenderRequest added = request;
    added.adds = {request.model + "@redPlane"};
    Frame const without = draw(hidden), unlit = draw(dark), twice = draw(added);
    int const x = static_cast<int>(sx), y = static_cast<int>(sy);
    EXPECT_GT(all.luminance(x, y), 0.15);
    EXPECT_NEAR(without.luminance(x, y), 0.5 * (0.1 + 0.57735), 0.05) << "the grey floor";
    EXPECT_LT(unlit.luminance(x, y), 0.1) << "ambient light only: 0.8 x 0.1";
    // The added scene's lit sphere sits at (-2, 4) from the red plane's place.
    double const moved[3] = {plane[0] - 2, plane[1] + 4, 0};
    double mx, my;
    project(moved, mx, my);
    EXPECT_GT(std::fabs(twice.luminance(int(mx), int(my)) - all.luminance(int(mx), int(my))), 0.1);
}

TEST(Render, PlasticOfHalfAlphaBlendsHalfWayOverTheRedPlane)
{
    // The plastic quad (1.5 wide at (2, -4, 0.5)) over the red plane (2 wide
    // at (2, -4, 0)): a pixel inside both, and one of the plane alone.
    double const inside[3] = {2, -4, 0.5}, planeOnly[3] = {1.1, -3.2, 0};
    double ix, iy, px, py;
    project(inside, ix, iy);
    project(planeOnly, px, py);
    Frame const blended = render();
    Frame const opaque = render({"plastic.diffuseColor=0.2,0.4,1,1"});
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        double const red = blended.channel(int(px), int(py), c);
        double const plastic = opaque.channel(int(ix), int(iy), c);
        EXPECT_NEAR(blended.channel(int(ix), int(iy), c), (red + plastic) / 2, 0.05);
    }
    EXPECT_GT(blended.channel(int(px), int(py), 0), 0.5) << "the plane is red";
}

TEST(Render, BadRequestsSayWhy)
{
    struct Case {
        std::string camera;
        std::vector<std::string> sets;
        char const* complaint;
        std::vector<std::string> hide = {}, adds = {}, lights = {};
    } const cases[] = {
        {"nowhere", {}, "no camera space 'nowhere'"},
        {"camera", {"glass.tint=1"}, "no effect material 'glass'"},
        {"camera", {"plastic.sparkle=1"}, "no parameter 'sparkle'"},
        {"camera", {"plastic.lightColor=1"}, "not a number parameter"},
        {"camera", {"plastic"}, "MATERIAL.PARAMETER=VALUES"},
        {"camera", {}, "no space 'lid' in the model to hide", {"lid"}},
        {"camera", {}, "--add takes MODEL@SPACE", {}, {"ball.qem"}},
        {"camera", {}, "no space 'nowhere' in the model to add", {}, {dataDir() + "/models/effects_test.cfg@nowhere"}},
        {"camera", {}, "cannot read", {}, {dataDir() + "/models/missing.qem@floor"}},
        {"camera", {}, "no light 'sun'", {}, {}, {"sun=0"}},
        {"camera", {}, "no material follows the light 'fill'", {}, {}, {"fill=0"}},
        {"camera", {}, "--light takes LIGHT=INTENSITY", {}, {}, {"key=dim"}},
    };
    for (Case const& c : cases) {
        QContent::RenderRequest request;
        request.dataDir = dataDir();
        request.model = request.dataDir + "/models/effects_test.cfg";
        request.width = 8;
        request.height = 8;
        request.camera = c.camera;
        request.sets = c.sets;
        request.hide = c.hide;
        request.adds = c.adds;
        request.lights = c.lights;
        std::vector<u8> rgba;
        std::string why;
        EXPECT_FALSE(QContent::renderView(request, rgba, why));
        EXPECT_NE(why.find(c.complaint), std::string::npos) << why;
    }
}

} // namespace

namespace {

// A lamp insert on a white texture and a dot-matrix face on a 4 x 2
// texture of eight colours, with their textures as files beside the model.
struct TexturedScene {
    QContentTest::TempFolder folder;
    std::string model;

    TexturedScene()
    {
        QContent::TextureRecipe recipe;
        QContent::Picture dots{4, 2, {}};
        u8 const colours[8][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0},
                                  {0, 255, 255}, {255, 0, 255}, {128, 128, 128}, {255, 255, 255}};
        for (auto const& c : colours)
            dots.rgba.insert(dots.rgba.end(), {c[0], c[1], c[2], 255});
        QContent::Picture white{4, 4, std::vector<u8>(64, 255)};
        for (auto const& [name, picture] : {std::pair<char const*, QContent::Picture const*>{"dots.qet", &dots},
                                            {"white.qet", &white}}) {
            QContent::Bytes qet;
            std::string why;
            EXPECT_TRUE(QContent::buildTexture(*picture, recipe, qet, why)) << why;
            folder.write(std::string("models/") + name, std::string(qet.begin(), qet.end()));
        }
        model = folder.write(
            "models/textured.cfg",
            "materials = [\n"
            "  { effect = lamp  sourceFile = shaders/lamp.fx  diffuseTexture = { texture = white.qet }\n"
            "    tint = [1 0.8 0.2 1]  haloColor = [1 0.6 0.1 1]  additiveAmount = 0 }\n"
            "  { effect = dots  sourceFile = shaders/dotmatrix.fx  textureSampler = { texture = dots.qet }\n"
            "    topLeft = [0 0]  bottomRight = [0.25 0.5]  textureSize = [4 2]\n"
            "    tint = [1 1 1 1] }\n"
            "]\n"
            "meshes = [\n"
            "  { primitive = disc  size = [1]  segments = 32  material = 0 }\n"
            "  { primitive = quad  size = [2 1]  material = 1 }\n"
            "]\n"
            "root = { name = scene  children = [\n"
            "  { type = PerspectiveCamera  name = camera  fov = 0.8  aspect = 0.6  near = 1  far = 30"
            "    translation = [0 0 10] }\n"
            "  { type = Transformable_Mesh  name = lampDisc  mesh = 0  translation = [-2 0 0] }\n"
            "  { type = Transformable_Mesh  name = dotFace  mesh = 1  translation = [2 0 0] } ] }\n");
    }

    Frame render(std::vector<std::string> sets = {}) const { return QE_TEST_FILE_SCOPE::render(std::move(sets), model); }
};

double meanLuminance(Frame const& frame, double const centre[3], double radius)
{
    double cx, cy, ex, ey;
    project(centre, cx, cy);
    double const edge[3] = {centre[0] + radius, centre[1], centre[2]};
    project(edge, ex, ey);
    double const r = (ex - cx) * 0.9;
    double sum = 0;
    int n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r) {
                sum += frame.luminance(x, y);
                ++n;
            }
    return n ? sum / n : 0;
}

TEST(Render, ALitLampOutshinesItsUnlitSelfAndTheFaceShowsOneTexel)
{
    TexturedScene const scene;
    double const disc[3] = {-2, 0, 0};
    Frame const off = scene.render();
    Frame const on = scene.render({"lamp.additiveAmount=1"});
    double const dark = meanLuminance(off, disc, 1.0), lit = meanLuminance(on, disc, 1.0);
    EXPECT_GT(dark, 0.05);
    EXPECT_GE(lit, 2.5 * dark);

    // The face (2 x 1 at (2, 0)) shows one texel, the texture's top-left
    // (red), wherever it is seen, unblended with its neighbours: uploads ask
    // for 2x anisotropy, which llvmpipe applies to magnified texels too,
    // unless the effect's sampler says one probe.
    double const topLeft[3] = {1.05, 0.45, 0}, bottomRight[3] = {2.95, -0.45, 0};
    double x0, y0, x1, y1;
    project(topLeft, x0, y1);
    project(bottomRight, x1, y0);
    double const red[3] = {1, 0, 0};
    int seen = 0;
    for (int y = int(y0) + 1; y < int(y1); ++y)
        for (int x = int(x0) + 1; x < int(x1); ++x) {
            ++seen;
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(off.channel(x, y, c), red[c], 2.5 / 255) << x << ", " << y << " channel " << c;
        }
    EXPECT_GT(seen, 500);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
