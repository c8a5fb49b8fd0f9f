// What every clean build pays for content. Each iteration runs ours and the
// floor in turns (alternating which goes first) and the counters give the
// median seconds of each and their ratio (ours over the floor):
// - the whole data/ tree built with qcontent_lib (manifest, every stage,
//   the checks, packages read back) beside QePack::writePackage of the same
//   finished members: the packing floor;
// - a 1024 x 2048 PNG to DXT1 with mips beside libpng's decode of it plus
//   saveQet of the RGBA8 picture: the format floor;
// - one 480 x 800 frame of the effects test scene rendered headless on
//   llvmpipe (qcontent render: load, upload, draw, read back) with its lit
//   effects beside the same meshes drawn with a flat colour effect (the
//   sample table's: position times worldViewProjection, the tint);
// - the demo table started as the game starts a table: its table.qem loaded
//   as a TableModel (nodes, materials, collision blocks), its plunger clip,
//   and every element bound with Table::add, beside reading the members'
//   bytes out of demo.qep into memory: the read floor. The player waits on
//   it at every table start: the goal is under 100 ms and within 20 x;
// - one 480 x 800 frame of the demo table with its look (lit and textured
//   materials, inserts, plastics, chrome) from its camera beside one frame
//   of the sample table's flat model from its camera, headless on llvmpipe
//   (load, upload, draw, read back): the goal is within 3 x, since headless
//   runs and the program's tests draw every frame on the CPU;
// - the demo table started from the built demo.qep as the program starts it
//   (qcontent's TableRun: the engine without drawing, the table flow, the
//   TSTable from game/TS/skeleton.bts with Initialize, the table and ball
//   models, the plunger clip) up to its first processed frame, beside
//   reading the same members' bytes out of the package: the wait between
//   choosing the table and playing it, goal under 200 ms;
// - one 60 Hz frame of the demo in two-ball play (both balls moving, lamps
//   blinking, every scoring interface on) through TSTable::PreProcess, the
//   play table's process and PostProcess, beside the physics step alone of
//   the same kind of frame: the whole step's microseconds (goal under 250,
//   an eighth of the 2 ms frame budget) and the logic's share of it (goal
//   under a third);
// - one 60 Hz frame of Harbour Night in a game (logic and physics, without
//   drawing) beside the demo's, the same ball put on each: goal within 1.5 x;
// - one 60 Hz frame of the demo mid-game (flippers.keys, seed 1) with the
//   whole show: the display composed with a message too wide for it
//   swinging on the message channel, the sound groups, beside the same frame
//   with the display's channels and the samples' waves left out: the
//   microseconds of each and their shares of the 2 ms frame budget (goal:
//   the whole step under 0.5 ms);
// - the main menu's GUI loaded from the built packages as the menus load it
//   (the configuration files through the menus' cache, "main_menu.cfg" and
//   "layers.cfg" built by the configuration builder with every menu class,
//   and every font, model, clip and texture those files and the movies they
//   name open, read by the game's readers) beside reading the same members'
//   bytes out of the packages: the wait after the splash and after every
//   table, goal under 300 ms.
#include "../support/InTurns.h"
#include "../support/Smoke.h"
#include "../support/TempFolder.h"
#include "qcontent/Build.h"
#include "qcontent/Render.h"
#include "qcontent/TableLayout.h"
#include "qcontent/TableRun.h"
#include "qcontent/Texture.h"
#include "qemodel/QemWriter.h"
#include "qepack/PackageWriter.h"
#include "table_sample/SampleTable.h"
#include "CTessel/RGX/TSTable.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/RGX/DotMatrix/DMInterface.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/DotMatrix/MessageBase.h"
#include "CTessel/RGX/Sound/SampleBase.h"
#include "table/PlayTable.h"

#include "GUI/Font/GUIQEFont.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"
#include "WOB_GUI/WOBGUIConfigLoader.h"
#include "qe/Animation.h"
#include "qe/BitmapLoader.h"
#include "qe/FileSystem.h"
#include "qe/Model.h"
#include "qe/Qep.h"
#include "qe/TypeInfo.h"

#include "qe/ArrayOutputStream.h"
#include "qe/MaterialRepository.h"
#include "qe/PngWriter.h"
#include "qe/Stream.h"
#include "qe/Texture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QContent::Bytes;

using QeBench::median;

// Ours and the floor in turns; false from either skips the run.
void paired(benchmark::State& state, std::function<bool()> const& ours, std::function<bool()> const& floor)
{
    std::vector<double> oursS, floorS, ratios;
    QeBench::timeInTurns(state, ours, floor, oursS, floorS, "a run failed");
    for (size_t i = 0; i < oursS.size(); ++i)
        ratios.push_back(floorS[i] > 0 ? oursS[i] / floorS[i] : 0);
    state.counters["ours_s"] = median(oursS);
    state.counters["floor_s"] = median(floorS);
    state.counters["ratio"] = median(ratios);
}

// ---- the data/ tree --------------------------------------------------------

bool buildTree(std::vector<QContent::BuiltPackage>& out)
{
    QContent::Diagnostics diagnostics;
    QContent::Manifest manifest;
    QContent::RequiredKeys required;
    if (!manifest.load(QE_BENCH_DATA_DIR, diagnostics) || !required.load(QE_BENCH_DATA_DIR, diagnostics))
        return false;
    QContent::checkRequiredTablesExist(manifest, required, diagnostics);
    QContent::checkUnnamedFiles(manifest, QE_BENCH_DATA_DIR, nullptr, diagnostics);
    out.clear();
    for (QContent::PackageRecipe const& p : manifest.packages) {
        QContent::BuiltPackage built;
        if (QContent::buildPackage(manifest, p, required, QE_BENCH_DATA_DIR, built, diagnostics))
            out.push_back(std::move(built));
    }
    return diagnostics.empty();
}

struct Finished {
    std::vector<QePack::MemberSpec> members;
    QePack::PackageOptions options;
};

// The members of a built package, unpacked, with the package's mode.
Finished finished(QContent::BuiltPackage const& built)
{
    Finished f;
    std::vector<QContent::PackageMember> members;
    QContent::readPackage(built.bytes, members);
    u32 variant = 0;
    std::memcpy(&variant, built.bytes.data() + 8, 4);
    f.options.variant = static_cast<int>(variant);
    for (QContent::PackageMember& m : members) {
        QePack::MemberSpec spec;
        spec.name = m.name;
        spec.mode = m.flags & 7;
        spec.options.mode = spec.mode ? spec.mode : 1;
        spec.data = std::move(m.data);
        f.members.push_back(std::move(spec));
    }
    return f;
}

void BM_DataTreeVsPackingFloor(benchmark::State& state)
{
    std::vector<QContent::BuiltPackage> built;
    if (!buildTree(built)) {
        state.SkipWithError("data/ does not build");
        return;
    }
    std::vector<Finished> members;
    for (QContent::BuiltPackage const& b : built)
        members.push_back(finished(b));
    paired(
        state, [&] { return buildTree(built); },
        [&] {
            for (Finished const& f : members) {
                Bytes out;
                if (!QePack::writePackage(f.members, f.options, out))
                    return false;
                benchmark::DoNotOptimize(out.data());
            }
            return true;
        });
    state.counters["packages"] = static_cast<double>(built.size());
}

// ---- the demo table's start -------------------------------------------------

void BM_DemoTableBindVsMemberRead(benchmark::State& state)
{
    std::vector<QContent::BuiltPackage> built;
    if (!buildTree(built)) {
        state.SkipWithError("data/ does not build");
        return;
    }
    Bytes package;
    for (QContent::BuiltPackage const& b : built)
        if (b.file == "demo.qep")
            package = b.bytes;
    std::ifstream in(std::string(QE_BENCH_DATA_DIR) + "/tables/demo/layout.cfg", std::ios::binary);
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    if (package.empty() || !QContent::readLayout("layout.cfg", text, layout, diagnostics)) {
        state.SkipWithError("no demo table");
        return;
    }
    size_t bytes = 0;
    paired(
        state,
        [&] {
            std::string error;
            bool ok = false;
            {
                QContent::LayoutBinding bound;
                ok = QContent::bindLayoutElements(layout, package, bound, error);
                benchmark::DoNotOptimize(bound.table.get());
            }
            Qe::materialRepository.shutdown();
            return ok;
        },
        [&] {
            std::vector<QContent::PackageMember> members;
            if (!QContent::readPackage(package, members))
                return false;
            bytes = 0;
            for (QContent::PackageMember const& m : members)
                bytes += m.data.size();
            benchmark::DoNotOptimize(members.data());
            return true;
        });
    state.counters["ours_ms"] = state.counters["ours_s"].value * 1000.0;
    state.counters["floor_ms"] = state.counters["floor_s"].value * 1000.0;
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_DemoTableStartVsMemberRead(benchmark::State& state)
{
    std::string const folder = QE_BENCH_CONTENT_DIR;
    Bytes package;
    if (!QePack::readFile(folder + "/demo.qep", package)) {
        state.SkipWithError("no built demo.qep");
        return;
    }
    char const* const read[] = {"game/TS/skeleton.bts", "table.qem", "ball.qem", "plunger.qea"};
    int frames = 0;
    paired(
        state,
        [&] {
            QContent::TableRun run(folder, "demo.qep");
            std::string why;
            if (!run.start(std::string(), 1, true, why))
                return false;
            // The boot's frames, then the table's until its logic has run.
            while (run.frame() < 600) {
                run.step();
                TSTable* table = run.table();
                if (table && table->IsLoaded() && table->GetLogicTime() > 0.0f)
                    break;
            }
            frames = run.frame();
            return frames < 600;
        },
        [&] {
            std::vector<QContent::PackageMember> members;
            if (!QContent::readPackage(package, members))
                return false;
            size_t found = 0;
            for (QContent::PackageMember const& m : members)
                for (char const* name : read)
                    if (m.name == name) {
                        benchmark::DoNotOptimize(m.data.data());
                        ++found;
                    }
            return found == std::size(read);
        });
    state.counters["ours_ms"] = state.counters["ours_s"].value * 1000.0;
    state.counters["floor_ms"] = state.counters["floor_s"].value * 1000.0;
    state.counters["frames"] = frames;
}

void BM_DemoMultiballFrameVsPhysicsStep(benchmark::State& state)
{
    std::string const folder = QE_BENCH_CONTENT_DIR;
    QContent::TableRun run(folder, "demo.qep");
    std::string why;
    if (!run.start("120 down enter\n180 up enter\n", 1, true, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    while (run.frame() < 400)
        run.step();
    // Three ramp runs by hand release the parked ball.
    for (int i = 0; i < 3; ++i) {
        run.placeBallAt(0, -0.074f, 0.0f, 0.0625f, 0.0f, 0.0f, -1.0f);
        run.step();
        run.step();
        run.placeBallAt(0, -0.074f, 0.06f, -0.4475f, 0.0f, 0.0f, 0.5f);
        for (int f = 0; f < 30; ++f)
            run.step();
    }
    TSTable* table = run.table();
    if (!table || std::popcount(table->m_BallsInPlay) != 2) {
        state.SkipWithError("the demo did not reach two-ball play");
        return;
    }
    PlayTable& play = *table->GetPlayTable();
    float const dt = QContent::TableRun::kFrameTime;
    int frames = 0;
    // Both balls kept rolling over the upper playfield, put back (untimed)
    // every second.
    auto keepInPlay = [&] {
        if (++frames % 60 != 0)
            return;
        run.placeBallAt(0, 0.05f, 0.0f, -0.15f, 0.3f, 0.0f, -0.4f);
        run.placeBallAt(1, -0.10f, 0.0f, -0.20f, -0.2f, 0.0f, 0.3f);
    };
    paired(
        state,
        [&] {
            keepInPlay();
            table->PreProcess(dt);
            bool const ran = play.process(dt, table->m_SpeedFactor);
            table->PostProcess(dt, ran);
            return ran;
        },
        [&] {
            keepInPlay();
            play.physics().step(dt);
            return true;
        });
    double const whole = state.counters["ours_s"].value * 1e6;
    double const physics = state.counters["floor_s"].value * 1e6;
    state.counters["frame_us"] = whole;
    state.counters["physics_us"] = physics;
    state.counters["logic_share"] = whole > 0.0 ? (whole - physics) / whole : 0.0;
    state.counters["balls_in_play"] = std::popcount(table->m_BallsInPlay);
}

// ---- the second table's frame beside the demo's ------------------------------

// The median seconds of one 60 Hz frame of logic and physics (no drawing)
// of the package in a game, its ball served, shot and then put back rolling
// over the upper playfield every second (untimed); 0 when it does not start.
double tableFrameSeconds(char const* package, int frames)
{
    QContent::TableRun run(QE_BENCH_CONTENT_DIR, package);
    std::string why;
    if (!run.start("120 down enter\n180 up enter\n", 1, true, why))
        return 0.0;
    while (run.frame() < 400)
        run.step();
    TSTable* table = run.table();
    if (!table || !table->IsLoaded())
        return 0.0;
    PlayTable& play = *table->GetPlayTable();
    float const dt = QContent::TableRun::kFrameTime;
    std::vector<double> seconds;
    for (int i = 0; i < frames; ++i) {
        if (i % 60 == 0)
            run.placeBallAt(0, 0.05f, 0.0f, -0.15f, 0.3f, 0.0f, -0.4f);
        auto const start = std::chrono::steady_clock::now();
        table->PreProcess(dt);
        bool const ran = play.process(dt, table->m_SpeedFactor);
        table->PostProcess(dt, ran);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return median(seconds);
}

// Harbour Night's table frame beside the demo's, the same ball on each: the
// goal is within 1.5 x. The tables run in turns, which goes first
// alternating, so a busy stretch of a shared machine falls on both; the
// figures are the medians over the iterations, the ratio that of the pairs.
// Load only ever adds time: "best_ratio" is that of each table's least
// median, the figure nearest an idle machine.
void BM_HarbourFrameVsDemoFrame(benchmark::State& state)
{
    std::vector<double> demo, harbour, ratios;
    bool harbourFirst = false;
    for (auto _ : state) {
        double pair[2] = {};  // demo, harbour
        for (int k = 0; k < 2; ++k) {
            bool const runHarbour = (k == 0) == harbourFirst;
            pair[runHarbour] = tableFrameSeconds(runHarbour ? "harbour.qep" : "demo.qep", 1200);
        }
        harbourFirst = !harbourFirst;
        if (!(pair[0] > 0.0) || !(pair[1] > 0.0)) {
            state.SkipWithError("a table did not start");
            return;
        }
        demo.push_back(pair[0]);
        harbour.push_back(pair[1]);
        ratios.push_back(pair[1] / pair[0]);
    }
    state.counters["demo_us"] = median(demo) * 1e6;
    state.counters["harbour_us"] = median(harbour) * 1e6;
    state.counters["ratio"] = median(ratios);
    state.counters["best_ratio"] = *std::min_element(harbour.begin(), harbour.end()) /
                                   *std::min_element(demo.begin(), demo.end());
}

// ---- the demo's show ----------------------------------------------------------

void BM_DemoFrameVsWithoutShow(benchmark::State& state)
{
    std::ifstream in(std::string(QE_BENCH_DATA_DIR) + "/tables/demo/tests/flippers.keys");
    std::string const keys((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QContent::TableRun run(QE_BENCH_CONTENT_DIR, "demo.qep");
    std::string why;
    if (keys.empty() || !run.start(keys, 1, true, why)) {
        state.SkipWithError("the demo does not start");
        return;
    }
    while (run.frame() < 600)
        run.step();
    TSTable* table = run.table();
    if (!table || !table->IsLoaded()) {
        state.SkipWithError("the demo did not load");
        return;
    }
    std::vector<Sample*> samples;
    std::vector<Sfx> waves;
    for (int i = 0; i < table->GetObjectCount(); ++i)
        if (auto* sample = dynamic_cast<Sample*>(table->GetObject(unsigned(i)))) {
            samples.push_back(sample);
            waves.push_back(sample->m_SoundID);
        }
    // The ramp's message made wider than the display, so it swings from
    // edge to edge over its 5 s, shown again whenever the channel is free.
    auto* ramp = dynamic_cast<Message*>(table->FindObjectByShortID(TSStr("txtRamp")));
    auto* messages = dynamic_cast<DMInterface*>(table->FindObjectByShortID(TSStr("msgCh")));
    TSTarget* show = table->FindObjectByShortID(TSStr("showRamp"));
    unsigned const emit = show ? show->FindSlot(TSStr("emit")) : TSTarget::kNotFound;
    if (!ramp || !messages || emit == TSTarget::kNotFound) {
        state.SkipWithError("the demo has no ramp message to swing");
        return;
    }
    ramp->m_ActiveText.SetWidened(Qe::PureString("SHOOT THE RAMP THREE TIMES FOR MULTIBALL"));
    ramp->m_Time = 5.0f;
    s64 swinging = 0, shown = 0;
    paired(
        state,
        [&] {
            if (messages->GetMessageCount() == 0) {
                s64 const zero = 0;
                TSConnector(show, int(emit))._Call(nullptr, &zero);
            }
            run.step();
            ++shown;
            swinging += messages->GetMessageCount() > 0;
            return true;
        },
        [&] {
            // The channels leave the display's list and the samples their
            // waves for this frame only.
            std::vector<DMInterfaceBase*> const channels(table->m_DMIs.begin(), table->m_DMIs.end());
            table->m_DMIs.Clear();
            for (Sample* sample : samples)
                sample->m_SoundID = -1;
            run.step();
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i]->m_SoundID = waves[i];
            for (DMInterfaceBase* channel : channels)
                table->m_DMIs.Insert(channel);
            return true;
        });
    state.counters["ours_us"] = state.counters["ours_s"].value * 1e6;
    state.counters["floor_us"] = state.counters["floor_s"].value * 1e6;
    state.counters["ours_budget_share"] = state.counters["ours_s"].value / 0.002;
    state.counters["floor_budget_share"] = state.counters["floor_s"].value / 0.002;
    state.counters["message_share"] = shown > 0 ? double(swinging) / double(shown) : 0.0;
}

// ---- a large picture -------------------------------------------------------

constexpr int Width = 1024;
constexpr int Height = 2048;

Bytes const& largePng()
{
    static Bytes const file = [] {
        std::vector<u8> rgba(static_cast<size_t>(Width) * Height * 4);
        u32 x = 0x13579BDFu;
        for (int y = 0; y < Height; ++y)
            for (int i = 0; i < Width; ++i) {
                x = x * 1664525u + 1013904223u;
                u8* t = &rgba[(static_cast<size_t>(y) * Width + i) * 4];
                t[0] = static_cast<u8>(i * 255 / Width + (x >> 29));
                t[1] = static_cast<u8>(y * 255 / Height);
                t[2] = static_cast<u8>(127 + 120 * std::sin(i * 0.02 + y * 0.013));
                t[3] = 255;
            }
        std::string const path = (std::filesystem::path(QeBench::processFolder("bench_content")) / "large.png").string();
        Bytes bytes;
        if (Qe::writePngBottomUp(Qe::PureString(path.c_str()), rgba.data(), Width, Height))
            QePack::readFile(path, bytes);
        std::filesystem::remove(path);
        return bytes;
    }();
    return file;
}

void BM_PngToDxt1MipsVsFormatFloor(benchmark::State& state)
{
    Bytes const& png = largePng();
    QContent::TextureRecipe recipe;
    recipe.format = QContent::TextureFormat::Dxt1;
    recipe.mips = true;
    paired(
        state,
        [&] {
            QContent::Picture picture;
            Bytes qet;
            std::string why;
            return QContent::readPng(png, picture, why) && QContent::buildTexture(picture, recipe, qet, why);
        },
        [&] {
            QContent::Picture picture;
            std::string why;
            if (!QContent::readPng(png, picture, why))
                return false;
            Qe::PlaneTexture texture;
            std::memcpy(texture.createPixels(picture.width, picture.height, Qe::RGBA8888, 1), picture.rgba.data(),
                        picture.rgba.size());
            Qe::DynamicArray<char> array;
            Qe::ArrayOutputStream<Qe::StaticArrayBase<char>, char> target(array);
            Qe::BufferedOutputStream stream(&target, 65536);
            texture.saveQet(stream);
            stream.flush();
            bool const ok = array.count > 0;
            array.destroy();
            return ok;
        });
}

} // namespace

// ---- the effects test scene -------------------------------------------------

char const kFlatEffect[] =
    "precision mediump float;\nuniform highp mat4 worldViewProjection;\nuniform vec4 tint;\n"
    "// QEBEGIN vs\nattribute vec3 pos;\nvoid main() { gl_Position = vec4(pos, 1.0) * worldViewProjection; }\n"
    "// QEEND\n// QEBEGIN ps\nvoid main() { gl_FragColor = tint; }\n// QEEND\n"
    "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }\n";

void BM_EffectsSceneVsFlatEffect(benchmark::State& state)
{
    std::string const data = QE_BENCH_DATA_DIR;
    std::ifstream in(data + "/models/effects_test.cfg", std::ios::binary);
    std::string scene((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The flat scene: every material's effect source replaced.
    std::filesystem::path const flatDir = std::filesystem::path(QeBench::processFolder("bench_content")) / "flat";
    std::filesystem::create_directories(flatDir / "models");
    std::filesystem::create_directories(flatDir / "shaders");
    std::string flat = scene;
    for (size_t at = flat.find("sourceFile = shaders/"); at != std::string::npos;
         at = flat.find("sourceFile = shaders/", at + 1)) {
        size_t const end = flat.find(".fx", at);
        flat.replace(at, end - at, "sourceFile = shaders/flat");
    }
    std::ofstream(flatDir / "models" / "effects_test.cfg", std::ios::binary) << flat;
    std::ofstream(flatDir / "shaders" / "flat.fx", std::ios::binary) << kFlatEffect;
    auto const frame = [](std::string const& dataDir) {
        QContent::RenderRequest request;
        request.dataDir = dataDir;
        request.model = dataDir + "/models/effects_test.cfg";
        std::vector<u8> rgba;
        std::string why;
        bool const ok = QContent::renderView(request, rgba, why);
        benchmark::DoNotOptimize(rgba.data());
        return ok;
    };
    paired(state, [&] { return frame(data); }, [&] { return frame(flatDir.string()); });
    std::error_code ignored;
    std::filesystem::remove_all(flatDir, ignored);
}

// ---- the demo table's look ---------------------------------------------------

void BM_DemoFrameVsSampleFrame(benchmark::State& state)
{
    std::filesystem::path const folder = std::filesystem::path(QeBench::processFolder("bench_content")) / "frames";
    std::filesystem::create_directories(folder);
    // The demo's package as the build makes it, the sample's beside it.
    QContent::Diagnostics diagnostics;
    QContent::Manifest manifest;
    QContent::RequiredKeys required;
    QContent::BuiltPackage demo;
    bool built = manifest.load(QE_BENCH_DATA_DIR, diagnostics) && required.load(QE_BENCH_DATA_DIR, diagnostics);
    for (QContent::PackageRecipe const& p : manifest.packages)
        if (built && p.file == "demo.qep")
            built = QContent::buildPackage(manifest, p, required, QE_BENCH_DATA_DIR, demo, diagnostics) &&
                    QePack::writeFile((folder / "demo.qep").string(), demo.bytes);
    std::vector<QePack::MemberSpec> sample(1);
    sample[0].name = "table.qem";
    sample[0].data = QeModel::QemWriter::write(SampleTable::tableModel());
    QePack::Bytes samplePackage;
    built = built && QePack::writePackage(sample, QePack::PackageOptions{}, samplePackage) &&
            QePack::writeFile((folder / "sample.qep").string(), samplePackage);
    if (!built) {
        state.SkipWithError(("the packages are not built: " + diagnostics.text()).c_str());
        return;
    }
    auto const frame = [](std::string const& model, char const* camera) {
        QContent::RenderRequest request;
        request.model = model;
        request.camera = camera;
        std::vector<u8> rgba;
        std::string why;
        bool const ok = QContent::renderView(request, rgba, why);
        benchmark::DoNotOptimize(rgba.data());
        return ok;
    };
    std::string const demoModel = (folder / "demo.qep").string() + ":table.qem";
    std::string const sampleModel = (folder / "sample.qep").string() + ":table.qem";
    paired(state, [&] { return frame(demoModel, "camera"); }, [&] { return frame(sampleModel, "camera_main"); });
    state.counters["ours_ms"] = state.counters["ours_s"].value * 1000.0;
    state.counters["floor_ms"] = state.counters["floor_s"].value * 1000.0;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// ---- the main menu's GUI ---------------------------------------------------

// The names ending in a content extension a configuration text holds.
std::vector<std::string> namedFiles(std::string const& text)
{
    std::vector<std::string> names;
    static char const* const extensions[] = {".cfg", ".qem", ".qea", ".qet", ".guifont"};
    size_t at = 0;
    while (at < text.size()) {
        size_t const end = text.find_first_of(" \t\r\n{}[]=\"", at);
        std::string const word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        for (char const* e : extensions) {
            std::string const ext = e;
            if (word.size() > ext.size() && word.compare(word.size() - ext.size(), ext.size(), ext) == 0)
                names.push_back(word);
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return names;
}

// "gui_cfg.qep|NAME" for a configuration file, "gui.qep|NAME" for the rest.
std::string guiPath(std::string const& name)
{
    return (name.size() > 4 && name.compare(name.size() - 4, 4, ".cfg") == 0 ? "gui_cfg.qep|" : "gui.qep|") + name;
}

bool readMember(Qe::FileSystem& fs, std::string const& path, Bytes& out)
{
    Qe::FileSystem::FileContent content;
    if (!fs.readFileContent(Qe::PureString(path.c_str()), content))
        return false;
    out.assign(static_cast<u8 const*>(content.data), static_cast<u8 const*>(content.data) + content.byteCount);
    return true;
}

// What the main menu opens: the GUI's start, the shared layers and the
// main menu, and everything they name, the movies' own names too.
std::vector<std::string> mainMenuMembers(Qe::FileSystem& fs)
{
    std::vector<std::string> members = {"gui_cfg.qep|preinit.cfg", "gui_cfg.qep|layers.cfg",
                                        "gui_cfg.qep|main_menu.cfg"};
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].compare(members[i].size() - 4, 4, ".cfg") != 0)
            continue;
        Bytes text;
        if (!readMember(fs, members[i], text))
            continue;
        for (std::string const& name : namedFiles(std::string(text.begin(), text.end()))) {
            std::string const path = guiPath(name);
            if (std::find(members.begin(), members.end(), path) == members.end() && fs.eexists(Qe::PureString(path.c_str())) == 0)
                members.push_back(path);
        }
    }
    return members;
}

// One member read by the reader the menus use for its kind.
bool loadAsTheMenusDo(Qe::FileSystem& fs, std::string const& path, cWOBGUIConfigLoader& cache)
{
    auto ends = [&](char const* ext) {
        size_t const n = std::strlen(ext);
        return path.size() > n && path.compare(path.size() - n, n, ext) == 0;
    };
    if (ends(".cfg")) {
        Qe::Config* tree = cache.LoadConfig(Qe::PureString(path.c_str()), &fs);
        if (!tree)
            return false;
        cache.ReleaseConfig(*tree);
        return true;
    }
    if (ends(".guifont")) {
        Bytes bytes;
        GUI::cGUIQEFont font;
        return readMember(fs, path, bytes) &&
               font.Load(bytes.data(), static_cast<s64>(bytes.size()), Qe::PureString(path.c_str()));
    }
    Qe::InputStream* stream = fs.eopen(Qe::PureString(path.c_str()));
    if (!stream)
        return false;
    bool ok = false;
    if (ends(".qem")) {
        Qe::Fp::Model model;
        ok = model.loadWithHeader(Qe::PureString(path.c_str()), *stream, nullptr, nullptr);
    } else if (ends(".qea")) {
        Qe::Fp::Animation clip;
        ok = clip.loadableLoad(Qe::PureString(path.c_str()), *stream, nullptr);
    } else {
        std::unique_ptr<Qe::Texture> texture(Qe::BitmapLoader::sloadTexture(*stream, nullptr, nullptr));
        ok = texture != nullptr;
    }
    fs.close(*stream);
    return ok;
}

void BM_MainMenuGuiLoadVsMemberRead(benchmark::State& state)
{
    Qe::TypeInfo::update();
    installResultScreens();
    cClassRTIRegistry::GetInstance().Initialize();
    Qe::qepManager.setSize(16);
    Qe::FileSystem_General fs;
    fs.setNMaxOpenedFiles(8);
    fs.m_baseFolder = QE_BENCH_CONTENT_DIR;
    fs.m_baseFolder += "/";
    Qe::FileSystem* const previous = Qe::fileSystem;
    Qe::fileSystem = &fs;
    std::vector<std::string> const members = mainMenuMembers(fs);
    if (members.size() < 4) {
        state.SkipWithError("the built GUI packages are not there");
        Qe::fileSystem = previous;
        return;
    }
    size_t bytes = 0;
    paired(
        state,
        [&] {
            cWOBGUIConfigLoader cache;
            cGUIDefaultConfigLoader* const outer = gGUIConfigLoader;
            gGUIConfigLoader = &cache;
            bool ok = true;
            for (std::string const& path : members)
                ok = loadAsTheMenusDo(fs, path, cache) && ok;
            // The layers and the main menu built, every object made.
            for (char const* file : {"gui_cfg.qep|layers.cfg", "gui_cfg.qep|main_menu.cfg"}) {
                cConfigSerializer serializer;
                ok = serializer.Create(Qe::PureString(file)) && ok;
                Qe::DynamicArray<cObjectPtr> const& objects = serializer.GetObjects();
                for (s32 i = 0; i < objects.count; ++i) {
                    cObjectPtr object = objects[i];
                    object.Delete();
                }
                sGUIMovieBuild::DestroyRejected(&serializer);
            }
            cache.CloseCached(true);
            gGUIConfigLoader = outer;
            return ok;
        },
        [&] {
            bytes = 0;
            for (std::string const& path : members) {
                Bytes data;
                if (!readMember(fs, path, data))
                    return false;
                bytes += data.size();
                benchmark::DoNotOptimize(data.data());
            }
            return true;
        });
    state.counters["ours_ms"] = state.counters["ours_s"].value * 1000.0;
    state.counters["floor_ms"] = state.counters["floor_s"].value * 1000.0;
    state.counters["members"] = static_cast<double>(members.size());
    state.counters["bytes"] = static_cast<double>(bytes);
    Qe::fileSystem = previous;
    fs.destroy();
}

BENCHMARK(BM_DataTreeVsPackingFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoFrameVsSampleFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoFrameVsWithoutShow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DemoMultiballFrameVsPhysicsStep)->Unit(benchmark::kMicrosecond);
// Five pairs for the figure; the smoke run checks one.
BENCHMARK(BM_HarbourFrameVsDemoFrame)->Unit(benchmark::kMillisecond)->Iterations(QeBench::smokeRun() ? 1 : 5);
BENCHMARK(BM_DemoTableBindVsMemberRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoTableStartVsMemberRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainMenuGuiLoadVsMemberRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectsSceneVsFlatEffect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngToDxt1MipsVsFormatFloor)->Unit(benchmark::kMillisecond);

} }  // namespace QE_TEST_FILE_SCOPE
