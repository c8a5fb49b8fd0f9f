// The demo table's look, measured on headless renders of the package this
// build made (drawn from `camera` at the two sizes players see most): each
// element stands out from what lies behind it, the key light lights the
// playfield, chrome and caps catch highlights the print never reaches, the
// art is colourful, a lit lamp glows, and the same checks fail on the
// sample table's flat model. A player sees the whole playfield, the
// display and a ball to follow from the table's views. Art and layout agree
// where the lamps are, and the package's textures fit their budget.
#include "qcontent/Build.h"
#include "qcontent/Render.h"
#include "qcontent/TableLayout.h"
#include "qcontent/TableLook.h"
#include "qcontent/Texture.h"
#include "qe/BitmapLoader.h"
#include "qe/MaterialRepository.h"
#include "qe/Stream.h"
#include "qe/Texture.h"
#include "qe/TypeInfo.h"
#include "qemodel/QemWriter.h"
#include "support/TempFolder.h"
#include "table/TableModel.h"
#include "table_sample/SampleTable.h"

#include "LookRenders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace { namespace QE_TEST_FILE_SCOPE {

std::string builtPackage()
{
    // An unset QE_CONTENT_DIR falls back to the relative folder "data", which depends on the
    // working directory of the run. A variable that is set but empty still counts as set and gives
    // "/demo.qep".
    char const* built = std::getenv("QE_CONTENT_DIR");
    return std::string(built ? built : "data") + "/demo.qep";
}

using namespace LookRenders;

// Package file and member are joined with a colon here, the form the render requests in these
// tests use for a model.
std::string demoTable() { return builtPackage() + ":table.qem"; }

class DemoLook : public testing::Test {
protected:
    // Runs after a failed ASSERT as well, so the global material repository is shut down before
    // the next test starts.
    void TearDown() override { Qe::materialRepository.shutdown(); }
};

TEST_F(DemoLook, EachElementStandsOutFromWhatLiesBehindIt)
{
    // Elements far apart on the table are left out together, one render
    // per group: each window sees only its own element go. The ramp's middle
    // is its drawn centre, half-way up between its rails.
    std::vector<std::vector<std::string>> const groups = {
        {"col_bumper_1", "col_target_1", "lamp_t3", "col_sling_R_a", "col_flipper_L"},
        {"col_bumper_2", "col_target_3", "lamp_t1", "col_sling_L_a", "col_flipper_R"},
        {"col_bumper_3", "col_target_2", "col_ramp"},
        {"lamp_t2", "dotmatrix_01"},
    };
    expectEachStandsOut(demoTable(), groups);
}

TEST_F(DemoLook, APlayerSeesTheWholePlayfieldTheDisplayAndABallToFollow)
{
    expectAPlayersView(demoTable(), builtPackage() + ":ball.qem");
}

TEST_F(DemoLook, EveryDotOfTheDisplayShowsAndTheFollowCameraKeepsTheBackbox)
{
    expectEveryDotOfTheDisplayInView(demoTable());
}

// The look checks, each true when the render passes it.
struct LookChecks {
    bool light = false;       // the key light off darkens the playfield by 30 % or more
    bool art = false;         // five hue bins of 1 % or more
    bool highlights = false;  // 30 pixels at 0.95, the playfield alone never above 0.9
    // The measurements as one line of text, for failure messages and the console.
    std::string numbers;
};

// `ball`: MODEL@SPACE, the ball at the table's middle.
LookChecks checkLook(std::string const& model, std::string const& camera, std::string const& playfield,
                     std::string const& ball, Size size)
{
    // Three renders feed the checks: the playfield alone with its lights, the same view with the
    // key light at zero, and the whole table with the ball. Light comes from comparing the first
    // two, art from the third, highlights from the first and third together.
    LookChecks out;
    std::vector<std::string> others;
    // Leaves the playfield as the only root node drawn. The name has to match a root node exactly,
    // otherwise every root is hidden.
    for (std::string const& name : rootNodes(model))
        if (name != playfield)
            others.push_back(name);
    QContent::RenderRequest alone;
    alone.camera = camera;
    alone.hide = others;
    Frame const lit = render(model, size, alone);
    // Copied from the lit request, so camera and hidden nodes stay the same and the key light is
    // the one intended difference. This request goes straight to renderView, so model, data folder
    // and size are filled in by hand.
    QContent::RenderRequest dark = alone;
    dark.lights = {"light_key=0"};
    dark.model = model;
    dark.dataDir = dataDir();
    dark.width = size.width;
    dark.height = size.height;
    std::vector<u8> unlit;
    std::string why;
    double const litMean = lit.drawnLuminance();
    // Starts equal to the lit mean. If the dark render fails, the ratio stays at 1, the 0.7 limit
    // is missed and light comes out false, with the reason kept in why.
    double darkMean = litMean;
    if (QContent::renderView(dark, unlit, why)) {
        Frame d;
        d.width = size.width;
        d.height = size.height;
        d.rgba = unlit;
        darkMean = d.drawnLuminance(&lit.rgba);
    }
    QContent::LookStats const playfieldAlone = QContent::measureLook(lit.rgba, size.width, size.height);
    QContent::RenderRequest withBall;
    withBall.camera = camera;
    withBall.adds = {ball};
    Frame const whole = render(model, size, withBall);
    QContent::LookStats const look = QContent::measureLook(whole.rgba, size.width, size.height);
    // Without the first condition a black playfield would pass, since 0 <= 0.7 * 0. A lit mean of
    // 0.40 needs a dark mean of 0.28 or less.
    out.light = litMean > 0.0 && darkMean <= 0.7 * litMean;
    out.art = look.binsFilled(0.01) >= 5;
    out.highlights = look.highlights >= 30 && playfieldAlone.brightest <= 0.9;
    // snprintf cuts the text at 255 characters, so a long reason from a failed render can push out
    // the numbers that follow it.
    char text[256];
    std::snprintf(text, sizeof text,
                  "playfield %.3f lit, %.3f with the key light off (%s), brightest %.3f; %d hue bins of 1 %%; "
                  "%d highlights",
                  litMean, darkMean, why.empty() ? "drawn" : why.c_str(), playfieldAlone.brightest,
                  look.binsFilled(0.01), look.highlights);
    out.numbers = text;
    return out;
}

TEST_F(DemoLook, TheTableIsLitColourfulAndCatchesHighlightsWhereTheSampleFails)
{
    for (Size const size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        LookChecks const demo = checkLook(demoTable(), "camera", "playfield", builtPackage() + ":ball.qem@cam_center", size);
        EXPECT_TRUE(demo.light) << demo.numbers;
        EXPECT_TRUE(demo.art) << demo.numbers;
        EXPECT_TRUE(demo.highlights) << demo.numbers;
        std::cout << "demo at " << size.width << " x " << size.height << ": " << demo.numbers << "\n";
    }
    // The sample table drawn the same way: flat colours without light.
    QeTest::TempFolder const scratch("demo_look_sample");
    std::string const& folder = scratch.path();
    // checkLook takes models by path, so the sample is packed in memory and then written to the
    // scratch folder before it can be drawn.
    std::vector<QePack::MemberSpec> members(2);
    members[0].name = "table.qem";
    members[0].data = QeModel::QemWriter::write(SampleTable::tableModel());
    members[1].name = "ball.qem";
    members[1].data = QeModel::QemWriter::write(SampleTable::ballModel());
    QePack::Bytes package;
    ASSERT_TRUE(QePack::writePackage(members, QePack::PackageOptions{}, package));
    ASSERT_TRUE(QePack::writeFile(folder + "/sample.qep", package));
    // The sample has its own names for camera, playfield and middle space, which is why checkLook
    // takes them as arguments.
    LookChecks const sample = checkLook(folder + "/sample.qep:table.qem", "camera_main", "col_playfield",
                                        folder + "/sample.qep:ball.qem@centre", kSizes[0]);
    EXPECT_FALSE(sample.light) << sample.numbers;
    EXPECT_FALSE(sample.art) << sample.numbers;
    EXPECT_FALSE(sample.highlights) << sample.numbers;
    std::cout << "the sample at " << kSizes[0].width << " x " << kSizes[0].height << ": " << sample.numbers << "\n";
}

TEST_F(DemoLook, ALitLampGlowsOverItsUnlitInsert)
{
    for (Size const size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        QContent::RenderRequest request;
        request.probes = {"lamp_t1"};
        Frame const off = render(demoTable(), size, request);
        // The same request is used again, so the two frames differ only in the lamp's
        // additiveAmount.
        request.sets = {"lamp_t1.additiveAmount=1"};
        Frame const on = render(demoTable(), size, request);
        ASSERT_EQ(off.probes.size(), 1u);
        // Rec. 709 weights, which sum to 1, applied to channels of 0 to 255: white gives 1.0 and
        // pure green 0.7152.
        auto luminance = [](std::array<double, 3> const& c) {
            return (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255.0;
        };
        double const dark = luminance(off.window(off.probes[0])), lit = luminance(on.window(on.probes[0]));
        // A floor for the unlit insert. With both windows black, the ratio test below would hold
        // as 0 >= 0.
        EXPECT_GT(dark, 0.02);
        EXPECT_GE(lit, 2.0 * dark) << "off " << dark << ", on " << lit;
        std::cout << "lamp_t1 at " << size.width << " x " << size.height << ": " << dark << " off, " << lit << " on\n";
    }
}

double hueOf(double r, double g, double b)
{
    // Hue in degrees from 0 up to 360. Only ratios of channel differences count, so colours on
    // different scales can be compared.
    double const max = std::max({r, g, b}), min = std::min({r, g, b});
    // Grey has no hue and would divide by zero; it returns 0, the same value as pure red.
    if (max - min <= 0.0)
        return 0.0;
    // The largest channel picks the sector. (255, 128, 0) gives 128 / 255 = 0.502, about 30
    // degrees; (255, 0, 128) gives -30, which the return wraps to about 330.
    double h = max == r ? (g - b) / (max - min) : max == g ? 2.0 + (b - r) / (max - min) : 4.0 + (r - g) / (max - min);
    h *= 60.0;
    return h < 0.0 ? h + 360.0 : h;
}

TEST_F(DemoLook, ThePrintedArtHasEachLampsHaloUnderItsInsert)
{
    std::string const layoutPath = dataDir() + "/tables/demo/layout.cfg";
    std::ifstream layoutIn(layoutPath, std::ios::binary);
    std::string const layoutText((std::istreambuf_iterator<char>(layoutIn)), std::istreambuf_iterator<char>());
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    ASSERT_TRUE(QContent::readLayout(layoutPath, layoutText, layout, diagnostics)) << diagnostics.text();
    std::ifstream artIn(dataDir() + "/tables/demo/art/playfield.svg", std::ios::binary);
    std::string const art((std::istreambuf_iterator<char>(artIn)), std::istreambuf_iterator<char>());
    QContent::Picture picture;
    std::string why;
    ASSERT_TRUE(QContent::rasterizeSvg(QContent::Bytes(art.begin(), art.end()), 1024, 2048, picture, why)) << why;
    // With no lamps the loop below would check nothing and the test would pass.
    ASSERT_FALSE(layout.lamps.empty());
    for (QContent::LayoutLamp const& lamp : layout.lamps) {
        SCOPED_TRACE(lamp.name);
        std::array<f32, 2> const uv = QContent::playfieldUv(layout, lamp.at[0], lamp.at[1]);
        // Scaling by the picture's own size turns uv (0.5, 0.25) on 1024 x 2048 into pixel (512,
        // 512). A uv of exactly 1 lands one past the edge, which the next assertion stops before
        // the pixel is read.
        int const x = static_cast<int>(uv[0] * picture.width), y = static_cast<int>(uv[1] * picture.height);
        ASSERT_TRUE(x >= 0 && y >= 0 && x < picture.width && y < picture.height);
        // Four bytes per pixel, row after row; the one pixel at the lamp's centre stands for its
        // halo.
        u8 const* p = &picture.rgba[4 * (size_t(y) * picture.width + x)];
        double const printed = hueOf(p[0], p[1], p[2]);
        double const wanted = hueOf(lamp.colour[0], lamp.colour[1], lamp.colour[2]);
        // Hue is a circle, so the shorter way round counts: 350 against 10 is 340 apart one way
        // and 20 the other, which passes.
        double const apart = std::fabs(printed - wanted);
        EXPECT_LE(std::min(apart, 360.0 - apart), 30.0) << "printed " << printed << ", the lamp's " << wanted;
    }
}

TEST_F(DemoLook, ThePackagesTexturesFitTheirBudgetAndTheIconLoadsAsTheTableListLoadsIt)
{
    std::ifstream in(builtPackage(), std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<QContent::PackageMember> members;
    ASSERT_TRUE(QContent::readPackage(QContent::Bytes(bytes.begin(), bytes.end()), members));
    s64 uploaded = 0;
    bool sawIcon = false;
    for (QContent::PackageMember const& m : members) {
        // The length test comes first because size() - 4 is unsigned and would wrap for a shorter
        // name, making compare throw.
        if (m.name.size() < 4 || m.name.compare(m.name.size() - 4, 4, ".qet") != 0)
            continue;
        SCOPED_TRACE(m.name);
        Qe::MemoryInputStream stream(m.data.data(), static_cast<int>(m.data.size()));
        std::unique_ptr<Qe::Texture> texture(Qe::BitmapLoader::sloadTexture(stream, nullptr, nullptr));
        // The cast gives null both for a texture that did not load and for one of another kind, so
        // one assertion covers both.
        auto const* plane = dynamic_cast<Qe::PlaneTexture const*>(texture.get());
        ASSERT_NE(plane, nullptr);
        uploaded += plane->pixelsSizeInBytes64();
        if (m.name == "meta/icon.qet") {
            sawIcon = true;
            EXPECT_EQ(plane->width, 256);
            EXPECT_EQ(plane->height, 256);
        }
    }
    // The size checks run only if the icon turns up in the loop, so its absence has to be caught
    // here.
    EXPECT_TRUE(sawIcon);
    // The budget is 8 * 1,048,576 = 8,388,608 bytes for all .qet members together, the icon
    // included.
    EXPECT_LE(uploaded, s64(8) << 20);
    std::cout << "textures uploaded: " << uploaded << " bytes\n";
}

} }  // namespace QE_TEST_FILE_SCOPE
