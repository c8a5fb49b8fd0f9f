// One operator-menu step on a table (OperatorMenu::Process with a menu in
// focus whose selected child's name is too wide and swings) beside the same
// clearPresentBuffer and drawText calls with the same layouts at the same
// places. Each line is laid out anew every step, by design. Goal: within
// 2x, and under 0.05 ms of the 2 ms frame.
#include "BenchReport.h"
#include "BenchTable.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/TSTable.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixFont.h"
#include "qe/Stream.h"
#include "qedmd/DmdWriter.h"
#include "table/PlayTable.h"

#include <benchmark/benchmark.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace RGXBench;

// Times one step of an opened operator menu against the same drawing made by hand, on a table
// built from the script below. The script hangs one entry with a long name under the main menu
// through a replicator, so that the opened menu has a child line too wide for the display. The
// benchmark gives the table's font its glyphs, opens the menu, and then in each iteration adds the
// time of both ways to its own sum. The font has to be loaded before any text is laid out, because
// the direct calls take their places from the measured widths.
const char* const kMenu = "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\n"
                          "om = OperatorMenu()\nsh = SettingsHandler()\nboard = ScoreBoard()\n"
                          "phys = TablePyhicsDescriptor()\nfont = Font()\nom.font = font\n"
                          "main = GUIMenu()\nmain.EntryName = \"ABBA\"\nmain.tag = \"AB\"\n"
                          "connect(om.Childs, main.parent)\nrep = ReplicatorFocus()\n"
                          "connect(main.Childs, rep.input)\nwide = GUIEntry()\n"
                          "wide.EntryName = \"ABABABABABABABAB ABABABABABAB\"\nconnect(rep.Signal1, wide.parent)\n";

TSDotMatrixTextRef layout(TSFont* font, const char* text) {
    TSUcs2 t;
    t.SetWidened(Qe::PureString(text));
    return DotMatrix::Text(font, t);
}

void BM_MenuStepBesideDirectDrawing(benchmark::State& state) {
    Host host;
    Folder folder("rgxbench_menu", "skeleton_00.py", kMenu);
    TSTable table(&folder.info, 0, 1, 0);
    if (!table.IsLoaded()) {
        state.SkipWithError("the bench table does not load");
        return;
    }
    DotMatrixDevice& device = table.GetPlayTable()->dotMatrixDevice();
    // The table's dot matrix and the direct calls share this one device, so both ways draw into
    // the same buffer.
    table.m_DotMatrix->SetDMD(&device);
    auto* font = static_cast<TSFont*>(table.FindObjectByShortID("font"));
    std::string error;
    QeDmd::Bytes bytes;
    // Only the characters that occur in the drawn lines: A, B and space for the names and the tag,
    // and 0 for the child's tag "  00".
    QeDmd::writeFont({{'A', 7, {"#####", "#...#", "#####", "#...#", "#...#"}},
                      {'B', 7, {"####.", "#...#", "####.", "#...#", "####."}},
                      {'0', 7, {"#####", "#...#", "#...#", "#...#", "#####"}},
                      {' ', 3, {"."}}},
                     bytes, error);
    // The device font is created here and read from the bytes in memory, so the table folder needs
    // no font file. It is in place before the table starts and the menu opens.
    font->m_Font = device.addFont(1, 3, 0);
    Qe::MemoryInputStream in(bytes.data(), int(bytes.size()));
    font->m_Font->loadableLoad("font", in, nullptr);
    table.Initialize();
    table.OpenOperatorMenu();
    OperatorMenu& menu = *table.m_OperatorMenu;
    if (!menu.IsActive()) {
        state.SkipWithError("the menu does not open");
        return;
    }
    // The same four lines, laid out once, where the menu puts them.
    const TSDotMatrixTextRef name = layout(font, "ABBA"), tag = layout(font, "AB"), childTag = layout(font, "  00"),
                             child = layout(font, "ABABABABABABABAB ABABABABABAB");
    // Each column starts 3 past the end of the one before it: the child's tag follows the menu's
    // tag, and x3 leaves 4 more before the child's name.
    const int x1 = tag->m_Width + 3, x2 = x1 + childTag->m_Width + 3, x3 = x2 + 4;
    const int h = name->m_Height;
    constexpr float kStep = 1.0f / 60.0f;
    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        menu.Process(kStep);
        ours += LogicBench::seconds(start);
        start = std::chrono::steady_clock::now();
        device.clearPresentBuffer(0);
        device.drawText(*name.Get(), 0, 0, 0, 0, 128, h);
        device.drawText(*tag.Get(), 0, 10, 0, 10, 128, h);
        device.drawText(*childTag.Get(), x1, 10, x1, 10, 128 - x1, h);
        // The name starts 5 left of its clip at x3, as a swinging name does part-way, so its first
        // columns are cut off.
        device.drawText(*child.Get(), x3 - 5, 10, x3, 10, 128 - x3, h);
        plain += LogicBench::seconds(start);
        // Reading the buffer keeps the drawing from being optimized away; it stays outside both
        // timings.
        benchmark::DoNotOptimize(device.presentBuffer()[0]);
    }
    // Confirms that the wide case was measured: with x3 at 40, a name of up to 86 would still fit
    // the 128 columns and would not count.
    if (child->m_Width + 2 + x3 <= 128) state.SkipWithError("the child's name does not swing");
    LogicBench::report(state, ours, plain);
    table.Shutdown();
}
BENCHMARK(BM_MenuStepBesideDirectDrawing)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
