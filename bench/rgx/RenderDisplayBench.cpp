// A display step composed by the rules against the same drawing done
// directly, in one run: one render channel, a replicator, eight text
// renderers (two of them too wide for their clips, so they swing) and the
// initials console half-way through an entry, through DotMatrix::Process,
// beside clearPresentBuffer, drawText and drawImage with ready layouts at
// the same places. Each render lays its text out anew by design. Goal:
// within 2x, and under 0.05 ms of the 2 ms frame.
#include "CTessel/RGX/DotMatrix/DMING.h"
#include "CTessel/RGX/DotMatrix/InitialsConsole.h"
#include "DotMatrixBench.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

std::string description() {
    std::string text = "dmd = DotMatrix()\nfont = Font()\nfont.font_file = \"font\"\n"
                       "anim = DotmatrixAnimation()\nanim.fps = 30.0\nanim.loop_count = -1\n"
                       "chars = String()\nchars.Value = \"AB#\"\n"
                       "ch = DMING()\nr = ReplicatorDMING_Interface()\nconnect(ch.render, r.input)\n"
                       "con = InitialsConsole()\ncon.Chars = chars\ncon.selectableFont = font\ncon.selector = anim\n"
                       "connect(r.Signal9, con.render)\n";
    for (int i = 0; i < 8; ++i) {
        const std::string t = "t" + std::to_string(i);
        const bool swings = i < 2;
        text += t + " = DMING_Text()\n" + t + ".font = font\n" + t + ".msg = \"" +
                (swings ? "ABABABABABABABABABAB" : "AB BA") + "\"\n" + t + ".x = \"" + std::to_string(i * 14) +
                "\"\n" + t + ".y = \"" + std::to_string((i % 4) * 6) + "\"\n" + t + ".clipWidth = " +
                (swings ? "60" : "40") + "\nconnect(r.Signal" + std::to_string(i + 1) + ", " + t + ".render)\n";
    }
    return text;
}

struct Display : BenchDotMatrix {
    Display() : BenchDotMatrix(description()) {
        static_cast<DMING*>(engine.FindObjectByShortID("ch"))->OnsetOn();
        auto* console = static_cast<InitialsConsole*>(engine.FindObjectByShortID("con"));
        console->OngetInitial();
        TSUcs2 name;
        name.SetWidened("A");
        console->OnsetName(name);
        auto* font = static_cast<TSFont*>(engine.FindObjectByShortID("font"));
        long_ = DotMatrix::Text(font, text("ABABABABABABABABABAB"));
        short_ = DotMatrix::Text(font, text("AB BA"));
        for (const char* c : {"A", "B", "\xab"}) glyphs.push_back(DotMatrix::Text(font, text(c)));
        selector = static_cast<DotmatrixAnimation*>(engine.FindObjectByShortID("anim"));
        Step();
    }

    static TSUcs2 text(const char* s) {
        TSUcs2 t;
        t.SetWidened(Qe::PureString(s));
        return t;
    }

    // The same drawing made directly: the eight texts at their places, the
    // wheel's twelve characters and the selector's frame.
    void Direct() {
        device.clearPresentBuffer(0);
        for (int i = 0; i < 8; ++i) {
            const bool swings = i < 2;
            const int x = i * 14;
            const int y = (i % 4) * 6;
            device.drawText(*(swings ? long_ : short_).Get(), x, y, x, y, swings ? 60 : 40, 32);
        }
        for (int k = -6; k <= 5; ++k)
            device.drawText(*glyphs[size_t((k + 6) % 3)].Get(), 8 * (k + 4), 18, 0, 0, 72, 32);
        device.drawImage(&selector->m_Movie->frame(selector->FrameIndex()), 28, 18, 0, 0, 128, 32);
    }

    TSDotMatrixTextRef long_, short_;
    std::vector<TSDotMatrixTextRef> glyphs;
    DotmatrixAnimation* selector = nullptr;
};

void BM_RenderDisplayStepBesideDirectDrawing(benchmark::State& state) {
    Display display;
    if (display.root->GetList().GetCount() != 1) {
        state.SkipWithError("the render channel is not on");
        return;
    }
    TimeStepBesideDirect(state, display);
}
BENCHMARK(BM_RenderDisplayStepBesideDirectDrawing)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
