// Headless renders of the effects test scene (data/models/effects_test.cfg):
// the lit sphere is lit on the light's side with its highlight where the
// light reflects to the camera, and the plastic quad blends half-way over
// the red plane. Small frames keep the software rasteriser quick.
#include "ContentTestSupport.h"
#include "qcontent/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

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

Frame render(std::vector<std::string> sets = {})
{
    char const* root = std::getenv("QE_TEST_DATA");
    QContent::RenderRequest request;
    request.dataDir = root ? root : "data";
    request.model = request.dataDir + "/models/effects_test.cfg";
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
    } const cases[] = {
        {"nowhere", {}, "no camera space 'nowhere'"},
        {"camera", {"glass.tint=1"}, "no effect material 'glass'"},
        {"camera", {"plastic.sparkle=1"}, "no parameter 'sparkle'"},
        {"camera", {"plastic.lightColor=1"}, "not a number parameter"},
        {"camera", {"plastic"}, "MATERIAL.PARAMETER=VALUES"},
    };
    char const* root = std::getenv("QE_TEST_DATA");
    for (Case const& c : cases) {
        QContent::RenderRequest request;
        request.dataDir = root ? root : "data";
        request.model = request.dataDir + "/models/effects_test.cfg";
        request.width = 8;
        request.height = 8;
        request.camera = c.camera;
        request.sets = c.sets;
        std::vector<u8> rgba;
        std::string why;
        EXPECT_FALSE(QContent::renderView(request, rgba, why));
        EXPECT_NE(why.find(c.complaint), std::string::npos) << why;
    }
}

} // namespace
