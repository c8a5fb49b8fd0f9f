// The program as a player runs it: headless with a screenshot of the
// demo table, scripted keys playing it and its pause menu, bad command
// lines, missing game data, no GL, the window's title, a window under
// xvfb-run, and a program that carries no writer.
#include "qcontent/TableLook.h"

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // rows top down
    // (x, y) in fractions of the picture, y from the bottom.
    const unsigned char* at(float x, float y) const {
        const int px = static_cast<int>(x * width);
        const int py = height - 1 - static_cast<int>(y * height);
        return &rgba[(static_cast<size_t>(py) * width + px) * 4];
    }
};

bool readPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A sound server's socket, an ALSA playback device or an OSS one: where the
// program may find an output of its own.
bool aSoundOutputMayAnswer() {
    if (std::getenv("PULSE_SERVER")) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        if (std::filesystem::exists(std::string(runtime) + "/pulse/native") ||
            std::filesystem::exists(std::string(runtime) + "/pipewire-0"))
            return true;
    std::error_code ignored;
    if (std::filesystem::exists("/dev/dsp", ignored)) return true;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') return true;
    }
    return false;
}

class PinballProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // What the program inherits: llvmpipe, no sound card, and the
        // libraries' known leaks on the SDL path suppressed.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS, 1);
        std::string pattern = (std::filesystem::temp_directory_path() / "pinball_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // Runs the program with `args` (and an environment prefix); the exit
    // status, standard output and error kept.
    int run(const std::string& args, const std::string& environment = "", const std::string& wrapper = "") {
        const std::string command = "env " + environment + " XDG_DATA_HOME=" + dir + "/data XDG_CACHE_HOME=" + dir +
                                    "/cache " + wrapper + " " + PINBALL_PROGRAM + " " + args + " > " + dir +
                                    "/out.txt 2> " + dir + "/err.txt";
        const int status = std::system(command.c_str());
        out = slurp(dir + "/out.txt");
        err = slurp(dir + "/err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string write(const std::string& name, const std::string& content) {
        std::ofstream(dir + "/" + name) << content;
        return dir + "/" + name;
    }
    static bool manyColours(const Image& image) {
        for (size_t i = 4; i < image.rgba.size(); i += 4)
            if (std::equal(image.rgba.begin(), image.rgba.begin() + 4, image.rgba.begin() + i) == false) return true;
        return false;
    }

    std::string dir;
    std::string out;
    std::string err;
};

TEST_F(PinballProgram, HeadlessRunWritesADrawnScreenshotOfTheSurface) {
    const struct {
        const char* device;
        int width;
        int height;
    } cases[] = {{"--phone", 480, 800}, {"--tablet", 768, 1024}};
    for (const auto& c : cases) {
        const std::string shot = dir + "/shot.png";
        ASSERT_EQ(run(std::string("--headless --table demo --frames 30 ") + c.device + " --screenshot " + shot), 0) << err;
        EXPECT_NE(out.find("screenshot: " + shot), std::string::npos) << out;
        EXPECT_NE(err.find("boot done"), std::string::npos) << err;
        Image image;
        ASSERT_TRUE(readPng(shot, image));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_TRUE(manyColours(image));
        // Seen from above the bottom of the table and looking up it: the
        // playfield's deep blue art fills the middle; on the phone's narrow
        // frame the dark background shows in the lower corners.
        const unsigned char* middle = image.at(0.5f, 0.3f);
        EXPECT_GT(middle[2], middle[0] + 40) << c.device << " playfield";
        if (c.width == 480) {
            for (const float x : {0.02f, 0.98f}) EXPECT_LT(image.at(x, 0.02f)[1], 40) << c.device << " background";
        }
    }
}

// In attract the demo's lamps take turns: two pictures a quarter of a
// second apart differ on the playfield, while nothing moves there. The
// backbox's display shows its attract text in the dots' own colour (preset
// 0, yellow): its faces once drew black with the dots lit.
TEST_F(PinballProgram, TheDemosAttractLampsLightInTurnAndItsDisplayShows) {
    Image images[2];
    for (int shot = 0; shot < 2; ++shot) {
        const std::string path = dir + "/lamps.png";
        ASSERT_EQ(run(std::string("--headless --table demo --seed 1 --frames ") + (shot == 0 ? "60" : "75") +
                      " --screenshot " + path),
                  0)
            << err;
        ASSERT_TRUE(readPng(path, images[shot]));
    }
    int changed = 0;
    for (size_t i = 0; i < images[0].rgba.size(); i += 4)
        changed += std::abs(images[0].rgba[i] - images[1].rgba[i]) + std::abs(images[0].rgba[i + 1] - images[1].rgba[i + 1]) > 60;
    EXPECT_GT(changed, 50) << "pixels of lamps that changed";
    // The backbox fills the picture's top quarter on the phone; a lit dot's
    // centre, edges and corners are yellow, the unlit ones dark olive
    // (all blended a little with the box behind).
    int lit = 0;
    const Image& last = images[1];
    for (int y = 0; y < last.height / 4; ++y)
        for (int x = 0; x < last.width; ++x) {
            const unsigned char* p = &last.rgba[(static_cast<size_t>(y) * last.width + x) * 4];
            lit += p[0] >= 100 && p[1] >= 100 && p[2] < 40 && std::abs(p[0] - p[1]) < 24;
        }
    EXPECT_GE(lit, 100) << "pixels of lit dots on the backbox's face";
}

// The demo is played from scripted keys: the launch press begins a game
// of three balls; left alone the table stays in attract.
TEST_F(PinballProgram, ScriptedKeysPlayTheDemoTable) {
    const std::string keys = write("keys.txt",
                                   "# flippers up and down, then the plunger pulled for a second\n"
                                   "20 down lshift\n25 down rctrl\n40 up lshift\n40 up rctrl\n"
                                   "60 down enter\n120 up enter\n");
    ASSERT_EQ(run("--headless --table demo --frames 150 --keys " + keys), 0) << err;
    const size_t begin = err.find("game begin");
    EXPECT_NE(begin, std::string::npos) << err;
    EXPECT_NE(err.find("balls left 3", begin), std::string::npos) << err;
    // The telemetry ran and its service's own stop at the end saved the
    // queue (the sanitized program ends with none of its threads left).
    EXPECT_TRUE(std::filesystem::exists(dir + "/data/wob/GameStateCache.dat"));

    ASSERT_EQ(run("--headless --table demo --frames 90"), 0) << err;
    EXPECT_EQ(err.find("game begin"), std::string::npos) << err;
}

// The table collection's icons: the default picture's yellow (red well
// above blue) inside the grid's area, the middle band of the picture.
// Pixels inside the rectangle [x0, x1] x [y0, y1] (fractions, y from the
// bottom) that `is` takes.
template <class Test>
int pixelsIn(const Image& image, float x0, float x1, float y0, float y1, Test is) {
    int n = 0;
    for (int py = static_cast<int>((1 - y1) * image.height); py < static_cast<int>((1 - y0) * image.height); ++py)
        for (int px = static_cast<int>(x0 * image.width); px < static_cast<int>(x1 * image.width); ++px)
            n += is(&image.rgba[(static_cast<size_t>(py) * image.width + px) * 4]);
    return n;
}
// The menus' button art: its red plate and its gold rim.
bool plateRed(const unsigned char* p) { return p[0] > p[1] + 60 && p[0] > p[2] + 60; }
bool rimGold(const unsigned char* p) { return p[0] > 200 && p[1] > 150 && p[2] < 80; }

// The collection's bottom row below the grid is drawn with the menus'
// shortcut art: its middle shortcut ("Scores") a red disc in a gold ring.
void expectExitPlate(const Image& image) {
    EXPECT_GT(pixelsIn(image, 0.40f, 0.60f, 0.37f, 0.41f, plateRed), 400) << "the bottom row's middle shortcut";
    EXPECT_GT(pixelsIn(image, 0.40f, 0.60f, 0.37f, 0.41f, rimGold), 8) << "its ring";
}

int iconPixels(const Image& image) {
    int n = 0;
    for (float y = 0.35f; y < 0.65f; y += 0.01f)
        for (float x = 0.1f; x < 0.9f; x += 0.01f) {
            const unsigned char* p = image.at(x, y);
            n += p[0] > 150 && p[1] > 100 && p[2] < 100;
        }
    return n;
}

// Escape opens the pause menu over the demo table, whose pause screen the
// second Escape (the back key) closes again; opened once more, down to its
// last button and Enter on it ("Main menu") leave the table for the main
// menu, whose collection the last frame shows.
TEST_F(PinballProgram, EscapeOpensThePauseMenuWhichResumesOrLeavesForTheMainMenu) {
    std::string keys = "20 down escape\n21 up escape\n60 down escape\n61 up escape\n100 down escape\n101 up escape\n";
    for (int frame = 140; frame <= 180; frame += 10)
        keys += std::to_string(frame) + " down down\n" + std::to_string(frame + 1) + " up down\n";
    keys += "200 down enter\n201 up enter\n";
    const std::string shot = dir + "/left.png";
    ASSERT_EQ(run("--headless --table demo --frames 340 --keys " + write("keys.txt", keys) + " --screenshot " + shot),
              0)
        << err;
    const size_t opened = err.find("the pause menu opens PauseScreen");
    ASSERT_NE(opened, std::string::npos) << err;
    const size_t closed = err.find("the pause menu closes", opened);
    ASSERT_NE(closed, std::string::npos) << err;
    const size_t again = err.find("the pause menu opens PauseScreen", closed);
    ASSERT_NE(again, std::string::npos) << err;
    const size_t home = err.find("pause screen button 5", again);
    ASSERT_NE(home, std::string::npos) << "the last button is the way home: " << err;
    EXPECT_NE(err.find("the main menu opens CollectionScreen", home), std::string::npos) << err;
    EXPECT_EQ(err.find("pause screen button 0"), std::string::npos) << "resumed by the back key, not a button";
    // The pause menu's movies and the main menu's have every node their
    // screens read (the hot-seat result's plates among them): no fault.
    EXPECT_EQ(err.find("ERROR "), std::string::npos) << err;
    Image image;
    ASSERT_TRUE(readPng(shot, image));
    EXPECT_GT(iconPixels(image), 200) << "the collection's icons";
    // The pause menu took the GUI's models off the context when it went and
    // the main menu put them back: the button model the pause screen shares
    // with the collection comes back whole, and the background its art.
    expectExitPlate(image);
    const unsigned char* background = image.at(0.5f, 0.1f);
    EXPECT_GT(background[2], 60) << "the background's art, not black";
}

// The pause screen's rule sheet opens the table guide over the demo: the
// guide finds the nine pages of the demo's rule sheet and starts the table's demonstration;
// back (Escape) closes it, and the demo, which had no game in progress,
// restarts; the pause screen is there again, and its rule sheet opens the
// guide once more, whose first page and window, with the running table
// drawn inside it, the last frame shows.
TEST_F(PinballProgram, ThePauseScreensRuleSheetOpensTheTableGuideAndBackRestartsTheDemo) {
    const std::string keys = "20 down escape\n21 up escape\n60 down down\n61 up down\n70 down down\n71 up down\n"
                             "100 down enter\n101 up enter\n200 down escape\n201 up escape\n"
                             "260 down enter\n261 up enter\n";
    const std::string shot = dir + "/guide.png";
    ASSERT_EQ(run("--headless --table demo --frames 360 --keys " + write("keys.txt", keys) + " --screenshot " + shot),
              0)
        << err;
    // The log names the table entered and, at the program's end, left.
    EXPECT_NE(err.find("table: entered \"Demo\""), std::string::npos) << err;
    EXPECT_NE(err.find("table: left \"Demo\""), std::string::npos) << err;
    const size_t rules = err.find("pause screen button 2");
    ASSERT_NE(rules, std::string::npos) << err;
    const size_t guide = err.find("table guide of 9 pages; the table's demonstration starts", rules);
    ASSERT_NE(guide, std::string::npos) << err;
    const size_t closed = err.find("table guide closes; no game was saved, the table restarts", guide);
    ASSERT_NE(closed, std::string::npos) << err;
    const size_t again = err.find("pause screen button 2", closed);
    ASSERT_NE(again, std::string::npos) << "back on the pause screen: " << err;
    EXPECT_NE(err.find("table guide of 9 pages", again), std::string::npos) << err;
    Image image;
    ASSERT_TRUE(readPng(shot, image));
    // Upright: the window's gold frame under the title bar (its top bar 13.5
    // units up, 22.5 pixels a unit), the rule sheet's first page below it
    // (light text on its panel, about 7 units down).
    EXPECT_GT(pixelsIn(image, 0.3f, 0.7f, 0.87f, 0.89f, rimGold), 200) << "the guide window's frame";
    EXPECT_GT(pixelsIn(image, 0.2f, 0.8f, 0.22f, 0.38f,
                       [](const unsigned char* p) { return p[0] > 110 && p[1] > 110 && p[2] > 110; }),
              5)
        << "the page's text";
    // Inside the frame the running table shows, not the menu's flat panel:
    // most of the window differs from the panel's blue beside it, and the
    // table's warm wood and lamps are there (the panel has none).
    const unsigned char* panel = image.at(0.1f, 0.7f);
    int samples = 0, notPanel = 0, warm = 0;
    for (float y = 0.6f; y < 0.85f; y += 0.005f)
        for (float x = 0.3f; x < 0.7f; x += 0.005f) {
            const unsigned char* p = image.at(x, y);
            ++samples;
            notPanel += std::abs(p[0] - panel[0]) + std::abs(p[1] - panel[1]) + std::abs(p[2] - panel[2]) > 30;
            warm += p[0] > p[2] + 40;
        }
    EXPECT_GT(notPanel, samples * 3 / 5) << "the table in the guide's window";
    EXPECT_GT(warm, 20) << "the table's wood and lamps in the window";
}

// Without --table the boot passes the splash and reaches the main menu: the
// log names its first screen and the picture shows the collection's icons
// (the demo's, Harbour Night's and the empty cells') on the menu's dark
// blue background, not the table, in the portrait forms of the phone's
// upright display. The splash plays its two-second clip, then the
// collection lists the two tables the data folder holds, the demo first,
// and its title is the demo's name. Escape
// on the menu's entry screen (the back key) changes nothing and the run ends
// normally.
//
// The default log is short: what a player or operator follows, no line per
// package member or texture.
TEST_F(PinballProgram, WithoutATableTheBootReachesTheMainMenu) {
    const std::string keys = write("keys.txt", "180 down escape\n181 up escape\n");
    const std::string shot = dir + "/menu.png";
    ASSERT_EQ(run("--headless --frames 300 --seed 1 --keys " + keys + " --screenshot " + shot, "-u PINBALL_LOG_LEVEL"),
              0)
        << err;
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 20) << err;
    EXPECT_EQ(err.find("qep: open"), std::string::npos) << err;
    EXPECT_EQ(err.find("Texture loaded"), std::string::npos) << err;
    EXPECT_NE(err.find("online updates are off until CatalogueURL and PushDataURL are set"), std::string::npos)
        << err;
    EXPECT_NE(err.find("the main menu opens CollectionScreen"), std::string::npos) << err;
    EXPECT_NE(err.find("ended after 300 frames"), std::string::npos) << err;
    EXPECT_EQ(err.find("game begin"), std::string::npos) << err;
    // The frame a log line names after `text`, or -1.
    auto frameOf = [this](const std::string& text) {
        const size_t at = err.find(text);
        return at == std::string::npos ? -1 : std::atoi(err.c_str() + at + text.size());
    };
    const int splash = frameOf("splash: clip 0 starts at frame ");
    const int splashEnd = frameOf("splash: clip 0 ends at frame ");
    const int collection = frameOf("screen: CollectionScreen at frame ");
    ASSERT_GT(splash, 0) << err;
    EXPECT_NEAR(splashEnd - splash, 120, 1) << "two seconds of 1/60 s frames";
    EXPECT_GE(collection, splashEnd) << err;
    const size_t listed = err.find("the collection's entries: 2\n");
    ASSERT_NE(listed, std::string::npos) << err;
    // The start-up end navigates to the collection already shown: it comes
    // up once.
    EXPECT_EQ(err.find("the collection's entries: ", listed + 1), std::string::npos) << err;
    const size_t demo = err.find("collection entry: context id 0, \"Demo\", state 6\n", listed);
    EXPECT_NE(demo, std::string::npos) << "the demo, installed: " << err;
    EXPECT_NE(err.find("collection entry: context id 1, \"Harbour Night\", state 6\n", listed), std::string::npos)
        << "the second table, installed: " << err;

    Image image;
    ASSERT_TRUE(readPng(shot, image));
    ASSERT_LT(image.width, image.height) << "the phone's upright display";
    const unsigned char* background = image.at(0.5f, 0.1f);
    EXPECT_GT(background[2], background[0] + 40) << "blue background below the grid";
    EXPECT_GT(background[2], background[1] + 20);
    EXPECT_LT(background[0], 60);
    EXPECT_GT(iconPixels(image), 200) << "the collection's icons";
    // A cell's pixels of the demo icon's violet night (red over green,
    // unlike the menu's blue) and of gold, over the icons' rows.
    auto cellColours = [&](float x0, float x1) {
        std::pair<int, int> counts{0, 0};
        for (float y = 0.74f; y < 0.85f; y += 0.0025f)
            for (float x = x0; x < x1; x += 0.0025f) {
                const unsigned char* p = image.at(x, y);
                counts.first += p[0] < 90 && p[0] > p[1] + 5 && p[2] > p[0] + 30;
                counts.second += p[0] > 200 && p[1] > 120 && p[2] < 90;
            }
        return counts;
    };
    // The first cell (the upper left of the upright grid) shows the demo's
    // own icon: its night and the gold of its name.
    const auto [night, gold] = cellColours(0.19f, 0.37f);
    EXPECT_GT(night, 50) << "the demo icon's background in the first cell";
    EXPECT_GT(gold, 40) << "the demo icon's name in the first cell";
    // The cell beside it shows Harbour Night's own icon: the gold of its
    // name on a navy harbour, none of the demo's violet.
    const auto [harbourNight, harbourGold] = cellColours(0.63f, 0.81f);
    EXPECT_LT(harbourNight, 20) << "Harbour Night's icon beside the demo's, not a copy of it";
    EXPECT_GT(harbourGold, 40) << "Harbour Night's name in its icon";
    // The title bar at the top holds the demo's name in the caption's
    // white, inside the caption's rectangle (8 x 1 at the top of the
    // upright background), and the middle holds no landscape title bar.
    int caption = 0;
    for (int py = image.height * 7 / 100; py < image.height * 10 / 100; ++py)
        for (int px = image.width * 30 / 100; px < image.width * 70 / 100; ++px) {
            const unsigned char* p = &image.rgba[(static_cast<size_t>(py) * image.width + px) * 4];
            caption += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    EXPECT_GE(caption, 50) << "the caption's text";
    // The menus' art: the title bar's navy band, darker than the background,
    // on its gold rule across the whole width; the background's blue, not
    // darker, across the middle beside the grid, where no landscape title
    // bar and no rule lie; the bottom row's plates.
    EXPECT_GT(pixelsIn(image, 0.02f, 0.98f, 0.885f, 0.905f, rimGold), image.width) << "the title bar's gold rule";
    const unsigned char* band = image.at(0.05f, 0.91f);
    EXPECT_LT(band[0] + band[1] + band[2] + 60, background[0] + background[1] + background[2]) << "the title bar";
    const unsigned char* middle = image.at(0.1f, 0.64f);
    EXPECT_GE(middle[2] + 8, background[2]) << "the panel's blue across the middle";
    EXPECT_EQ(pixelsIn(image, 0.02f, 0.15f, 0.45f, 0.8f, rimGold), 0) << "no rule across the middle";
    expectExitPlate(image);
}

// Enter on the focused icon (the demo table, the one installed) opens
// the table screen; down three times leaves the upright grid (three rows on
// the phone's display) for the bottom row's second button ("Trophies"),
// right three times reaches "Exit", whose question "YES" (the focused
// answer) quits before the frames run out.
TEST_F(PinballProgram, TheCollectionOpensTheTableScreenAndItsExitButtonQuits) {
    const std::string enter = write("enter.txt", "180 down enter\n181 up enter\n");
    const std::string shot = dir + "/table.png";
    ASSERT_EQ(run("--headless --frames 260 --keys " + enter + " --screenshot " + shot), 0) << err;
    Image image;
    ASSERT_TRUE(readPng(shot, image));
    // No icon's gold: only the four buttons' rims, three of them in the
    // sampled band (the collection's icons give above 200).
    EXPECT_LT(iconPixels(image), 150) << "the table screen shows no collection";
    // The screen shows the menu its script gives an installed table: the
    // "Play", "Hot seat", "Two tables" and "Back" buttons about the middle,
    // one below the other (the upright places, three times the menus'
    // button, 8, 4.4, 0.8 and -2.8 units up, far enough apart for the
    // lifted focus), the menus' red plates in their gold rims (each sample
    // takes a plate's lower rim) with the captions centred on them.
    EXPECT_NE(err.find("the table screen shows table 0 with menu 0"), std::string::npos) << err;
    EXPECT_NE(err.find("screen: TableScreen", err.find("screen: CollectionScreen")), std::string::npos) << err;
    for (float y : {0.692f, 0.588f, 0.485f, 0.382f}) {
        EXPECT_GT(pixelsIn(image, 0.40f, 0.60f, y, y + 0.035f, plateRed), 400) << "a menu button at " << y;
        EXPECT_GT(pixelsIn(image, 0.40f, 0.60f, y, y + 0.035f, rimGold), 8) << "its rim at " << y;
    }
    const unsigned char* between = image.at(0.5f, 0.678f);
    EXPECT_LT(between[0], between[2]) << "the panel between the first two buttons";

    const std::string quit = write("quit.txt", "180 down down\n181 up down\n200 down down\n201 up down\n"
                                               "220 down down\n221 up down\n240 down right\n241 up right\n"
                                               "260 down right\n261 up right\n280 down right\n281 up right\n"
                                               "300 down enter\n301 up enter\n360 down enter\n361 up enter\n");
    ASSERT_EQ(run("--headless --frames 460 --keys " + quit), 0) << err;
    EXPECT_NE(err.find("ended after 360 frames"), std::string::npos) << err;
}

// From the menus into a game: Enter on the demo's icon opens its table
// screen, Enter on "Play" hands the table to the loading screen, in the
// table's attract Enter begins a game, and the table is drawn as it is
// entered with --table.
TEST_F(PinballProgram, PlayOnTheTableScreenStartsTheDemoTable) {
    const std::string keys = write("play.txt", "180 down enter\n181 up enter\n260 down enter\n261 up enter\n"
                                               "390 down enter\n400 up enter\n");
    const std::string shot = dir + "/played.png";
    // At DEBUG the log names every package member read: the loading
    // screen's picture among them.
    ASSERT_EQ(run("--headless --frames 480 --log-level debug --keys " + keys + " --screenshot " + shot), 0) << err;
    EXPECT_NE(err.find("qep: open"), std::string::npos) << err;
    Image table;
    ASSERT_TRUE(readPng(shot, table));
    const QContent::LookStats look = QContent::measureLook(table.rgba, table.width, table.height);
    EXPECT_GE(look.binsFilled(0.01), 5) << "hue bins of 1 %";
    EXPECT_GE(look.highlights, 30);
    EXPECT_GT(look.meanLuminance, 0.1);
    const size_t screen = err.find("the table screen shows table 0 with menu 0");
    ASSERT_NE(screen, std::string::npos) << err;
    const size_t loading = err.find("demo.qep|meta/loading.qet", screen);
    EXPECT_NE(loading, std::string::npos) << "the loading screen shows the demo's picture: " << err;
    EXPECT_NE(err.find("game begin", screen), std::string::npos) << err;
    EXPECT_NE(err.find("balls left 3", screen), std::string::npos) << err;
}

TEST_F(PinballProgram, BadCommandLinesExit2AndWriteNothing) {
    const std::string shot = dir + "/shot.png";
    const std::string badKeys = write("bad.txt", "5 down f1\n");
    const char* cases[] = {"--frames 0", "--frames 1000001", "--frames many", "--data /nonexistent/folder",
                           "--table nothing", "--push /nonexistent.json", "--bogus", "--screenshot /nonexistent/x.png"};
    for (const char* c : cases) {
        EXPECT_EQ(run(std::string("--headless ") + c + " --screenshot " + shot), 2) << c;
        EXPECT_NE(err.find("usage: pinball"), std::string::npos) << c << ": " << err;
        EXPECT_FALSE(std::filesystem::exists(shot)) << c;
    }
    // An option that needs a value takes no other option as its value: the
    // option is named, and no file named after the next option appears.
    const struct {
        const char* args;
        const char* option;
    } missing[] = {{"--headless --screenshot", "--screenshot"}, {"--screenshot --headless", "--screenshot"},
                   {"--frames --headless", "--frames"},         {"--keys --headless", "--keys"},
                   {"--table --headless", "--table"},           {"--phone --tablet", "--phone and --tablet"},
                   {"--frames 5 --frames 6", "given twice: --frames"}};
    for (const auto& c : missing) {
        const std::string inDir = "cd " + dir + " && ";
        EXPECT_EQ(run(c.args, "", "sh -c '" + inDir + "exec \"$0\" \"$@\"'"), 2) << c.args;
        EXPECT_NE(err.find(c.option), std::string::npos) << c.args << ": " << err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/--headless")) << c.args;
    }
    // The sample table is for tests: the program names the tables it has.
    EXPECT_EQ(run("--headless --table sample"), 2);
    EXPECT_NE(err.find("unknown table (known: demo, harbour)"), std::string::npos) << err;
    EXPECT_EQ(run("--headless --keys " + badKeys), 2);
    EXPECT_NE(err.find("line 1: unknown key"), std::string::npos) << err;
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(out.find("--screenshot PATH"), std::string::npos);
}

// The game configuration's package missing, not a package, or a folder in
// its place: the boot stops naming the path and saying which it is.
TEST_F(PinballProgram, MissingGameDataStopsTheBootNamingThePathAndTheProblem) {
    const std::string shot = dir + "/shot.png";
    std::filesystem::create_directories(dir + "/empty");
    std::filesystem::create_directories(dir + "/broken");
    std::ofstream(dir + "/broken/game_cfg.qep") << "not a package";
    std::filesystem::create_directories(dir + "/folder/game_cfg.qep");
    const struct {
        const char* folder;
        const char* problem;
    } cases[] = {{"empty", "the package game_cfg.qep is missing"},
                 {"broken", "the package game_cfg.qep is not a package"},
                 {"folder", "the package game_cfg.qep is not a file"}};
    for (const auto& c : cases) {
        const std::string data = dir + "/" + c.folder;
        EXPECT_EQ(run("--headless --frames 30 --data " + data + " --screenshot " + shot), 1) << c.folder;
        EXPECT_NE(err.find("game_cfg.qep|Config.cfg"), std::string::npos) << err;
        EXPECT_NE(err.find(c.problem), std::string::npos) << c.folder << ": " << err;
        EXPECT_NE(err.find(data), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(shot));
    }
}

TEST_F(PinballProgram, NoGlContextExits1WithTheReason) {
    // A display that does not exist: the window cannot be opened, whether
    // the video driver is chosen or left to SDL (which must not fall back to
    // one that shows nothing).
    for (const char* environment : {"DISPLAY=:987 WAYLAND_DISPLAY= SDL_VIDEODRIVER=x11",
                                    "-u SDL_VIDEODRIVER DISPLAY=:987 WAYLAND_DISPLAY="}) {
        EXPECT_EQ(run("--frames 5", environment, "timeout 120"), 1) << environment;
        EXPECT_NE(err.find("no OpenGL ES 2 context"), std::string::npos) << err;
        EXPECT_NE(err.find("cannot start SDL video"), std::string::npos) << err;
        EXPECT_NE(err.find("cannot open a window (DISPLAY=:987"), std::string::npos) << err;
        EXPECT_EQ(err.find("launched in a window"), std::string::npos) << err;
    }
}

// The window carries the game's title, as the window system shows it. A
// display named asks for a window; SDL's offscreen driver, which the caller
// chose and the program keeps, gives it without a display server.
TEST_F(PinballProgram, TheWindowIsTitledPinball) {
    ASSERT_EQ(run("--frames 5", "SDL_VIDEODRIVER=offscreen DISPLAY=:987 WAYLAND_DISPLAY="), 0) << err;
    EXPECT_NE(err.find("launched in a window \"Pinball\", 480x800"), std::string::npos) << err;
}

// In a window on a screen 600 lines tall the phone's 480 x 800 surface is
// shrunk to fit, its shape kept.
TEST_F(PinballProgram, WindowedUnderXvfb) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string shot = dir + "/shot.png";
    // On a machine without a sound card (CI's) the program is left to find
    // that out itself: one warning, and none of the audio libraries'
    // probing errors.
    const bool soundCard = aSoundOutputMayAnswer();
    ASSERT_EQ(run("--table demo --frames 30 --screenshot " + shot,
                  std::string(soundCard ? "" : "-u ALSOFT_DRIVERS ") + "-u SDL_VIDEODRIVER WAYLAND_DISPLAY=",
                  "xvfb-run -a -s '-screen 0 1024x600x24'"),
              0)
        << err;
    EXPECT_NE(err.find("launched in a window"), std::string::npos) << err;
    if (!soundCard) {
        const size_t off = err.find("sounds are off");
        EXPECT_NE(off, std::string::npos) << err;
        EXPECT_EQ(err.find("sounds are off", off + 1), std::string::npos) << err;
        EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
        EXPECT_EQ(err.find("AL lib"), std::string::npos) << err;
    }
    Image image;
    ASSERT_TRUE(readPng(shot, image));
    EXPECT_LE(image.height, 600);
    EXPECT_GE(image.height, 500);
    EXPECT_NEAR(static_cast<double>(image.width) / image.height, 480.0 / 800.0, 0.01);
    EXPECT_TRUE(manyColours(image));
}

// --table demo plays the demo from a key script: two headless
// runs of 150 frames of one script and seed start a game at the first
// launch press (frame 120), log it, and draw the same last frame, byte for
// byte: a frame number means the same picture in every run. The frame
// shows the table as the content tests' look check wants it. The first run
// also writes listed frames beside their list (--shots), the last of them
// the very frame the screenshot is; writing them changes no frame. Asked
// for before anything is drawn, the screenshot waits for the first drawn
// frame, while a listed frame is written as it is.
TEST_F(PinballProgram, HeadlessFramesAreTheSameInEveryRun) {
    const char* data = std::getenv("QE_TEST_DATA");
    const std::string keys = std::string(data ? data : "data") + "/tables/demo/tests/idle.keys";
    const std::string shots = write("shots.txt", "100 before\n150 last\n");
    std::string pictures[2];
    for (int i = 0; i < 2; ++i) {
        const std::string shot = dir + "/run" + std::to_string(i) + ".png";
        ASSERT_EQ(run("--headless --table demo --frames 150 --seed 1 --keys " + keys + " --screenshot " + shot +
                      (i == 0 ? " --shots " + shots : std::string())),
                  0)
            << err;
        pictures[i] = slurp(shot);
        const size_t begin = err.find("game begin");
        EXPECT_NE(begin, std::string::npos) << err;
        EXPECT_NE(err.find("balls left 3", begin), std::string::npos) << err;
    }
    EXPECT_FALSE(pictures[0].empty());
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the two runs' pictures differ";
    EXPECT_TRUE(slurp(dir + "/last.png") == pictures[0]) << "the shot of frame 150 is the last frame";
    const std::string before = slurp(dir + "/before.png");
    EXPECT_FALSE(before.empty()) << "the shot of frame 100";
    EXPECT_FALSE(before == pictures[0]) << "frame 100 is not frame 150";
    // The table is drawn in every frame, not only the first, with the look
    // its renders are checked for: colourful art and highlights on chrome.
    Image table;
    ASSERT_TRUE(readPng(dir + "/run0.png", table));
    const QContent::LookStats look = QContent::measureLook(table.rgba, table.width, table.height);
    EXPECT_GE(look.binsFilled(0.01), 5) << "hue bins of 1 %";
    EXPECT_GE(look.highlights, 30);
    EXPECT_GT(look.meanLuminance, 0.1);

    const std::string early = dir + "/early.png";
    ASSERT_EQ(run("--headless --table demo --frames 1 --screenshot " + early + " --shots " +
                  write("first.txt", "1 first\n")),
              0)
        << err;
    EXPECT_NE(err.find("the screenshot waits for the first drawn frame"), std::string::npos) << err;
    EXPECT_FALSE(slurp(dir + "/first.png").empty()) << "a listed frame is written even when nothing is drawn in it";
    Image image;
    ASSERT_TRUE(readPng(early, image));
    EXPECT_TRUE(manyColours(image));
    EXPECT_EQ(image.at(0.5f, 0.5f)[3], 255) << "drawn, not transparent";
}

// The game reads content and never writes it: no symbol of the package,
// model, animation, dot-matrix or GUI font writers, nor of the sample
// table made in code, is in the built program.
TEST_F(PinballProgram, TheProgramCarriesNoWriter) {
    if (std::system("command -v nm > /dev/null 2>&1") != 0) GTEST_SKIP() << "no nm";
    const std::string symbols = dir + "/symbols.txt";
    ASSERT_EQ(std::system(("nm -C " + std::string(PINBALL_PROGRAM) + " > " + symbols).c_str()), 0);
    const std::string text = slurp(symbols);
    ASSERT_NE(text.find("main"), std::string::npos) << "the program's symbols were read";
    for (const char* writer : {"QePack::", "QeModel::", "QeAnim::", "QeDmd::", "GuiFontWriter", "SampleTable"})
        EXPECT_EQ(text.find(writer), std::string::npos) << writer;
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
