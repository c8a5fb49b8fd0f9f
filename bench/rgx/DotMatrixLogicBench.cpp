// A busy dot-matrix display step through the logic against the same drawing
// done directly, in one run: four channels, two live messages each (one of
// them too wide, so it swings), one playing animation; DotMatrix::Process
// (each channel's step, then the composition) beside clearPresentBuffer,
// drawImage and drawText with the same layouts and places. Goal: within
// 1.5x, and under 0.05 ms of the 2 ms frame.
#include "CTessel/RGX/DotMatrix/DMInterface.h"
#include "DotMatrixBench.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

std::string description() {
    std::string text = "dmd = DotMatrix()\nfont = Font()\nfont.font_file = \"font\"\n"
                       "anim = DotmatrixAnimation()\nanim.fps = 30.0\nanim.loop_count = -1\n"
                       "wide = Message()\nwide.msg = \"ABABABABABABABABABABABAB $\"\nwide.font = font\nwide.time = 0.0\n"
                       "still = Message()\nstill.msg = \"BA $\"\nstill.font = font\nstill.time = 0.0\n"
                       "still.horizontal = \"Center\"\nstill.vertical = \"Down\"\n"
                       "ew = Event()\new.msg = wide\new.OnlyShowIfAvailable = False\n"
                       "es = Event()\nes.msg = still\nes.OnlyShowIfAvailable = False\n"
                       "ea = Event()\nea.animation = anim\nea.OnlyShowIfAvailable = False\n";
    for (int i = 0; i < 4; ++i) {
        const std::string c = "c" + std::to_string(i);
        text += c + " = DMInterface()\n" + c + ".priorityDelta = " + std::to_string(10 + i) + "\n" + c +
                ".stopProcess = False\n";
    }
    return text;
}

struct Display : BenchDotMatrix {
    Display() : BenchDotMatrix(description()) {
        TSUcs2 data;
        data.SetWidened("42");
        for (int i = 0; i < 4; ++i) {
            auto* c = static_cast<DMInterface*>(engine.FindObjectByShortID(("c" + std::to_string(i)).c_str()));
            root->LinkInterface(c);
            c->CallEvent("ew", data);
            c->CallEvent("es", data);
            channels.push_back(c);
        }
        channels[3]->CallEvent("ea", data);
        Step();
    }

    // The same drawing made directly: the channels' animation frame and
    // their messages' layouts at the places the logic put them.
    void Direct() {
        device.clearPresentBuffer(0);
        for (DMInterface* c : channels) {
            for (DotmatrixAnimation* a : c->m_Anims)
                device.drawImage(&a->m_Movie->frame(a->FrameIndex()), 0, 0, 0, 0, 128, 32);
            for (const TSPtr<MsgBase>& m : c->m_Messages)
                device.drawText(*m->m_TextLayout.Get(), Round(m->m_PosX), Round(m->m_PosY), Round(m->m_ClipOffset), 0,
                                Round(m->m_ClipWidth), 32);
        }
    }

    std::vector<DMInterface*> channels;
};

void BM_BusyDisplayStepBesideDirectDrawing(benchmark::State& state) {
    Display display;
    int messages = 0;
    for (DMInterface* c : display.channels) messages += c->m_Messages.count;
    if (messages != 8 || display.channels[3]->m_Anims.count != 1) {
        state.SkipWithError("the display is not busy");
        return;
    }
    TimeStepBesideDirect(state, display);
    int still = 0;
    for (DMInterface* c : display.channels) still += c->m_Messages.count;
    if (still != 8) state.SkipWithError("the messages ended during the run");
}
BENCHMARK(BM_BusyDisplayStepBesideDirectDrawing)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
