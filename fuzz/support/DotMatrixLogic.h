#pragma once
// A logic engine with the dot-matrix logic on a device for the dot-matrix
// logic targets: the root, a font and a movie from the writer, message
// templates, events and three channels; `Show` puts the channels to work
// (messages, an animation, a queue), `Frame` is one display step.
#include "FuzzTarget.h"
#include "support/DotMatrixFuzz.h"
#include "support/LogicHelpers.h"

#include "CTessel/Common/TSProcessable.h"
#include "CTessel/RGX/DotMatrix/DMInterface.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "dotmatrix_device/DotMatrixFont.h"
#include "dotmatrix_device/DotMatrixMovie.h"
#include "qe/Stream.h"
#include "qedmd/DmdWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace QeFuzz {

inline const char* dotMatrixLogicDescription() {
    return "dmd = DotMatrix()\n"
           "font = Font()\nfont.font_file = \"font\"\n"
           "anim = DotmatrixAnimation()\nanim.filename = \"movie\"\nanim.fps = 12.0\nanim.more_length = 0.5\n"
           "clip = DotmatrixMessageClip()\nclip.Offset = 10\nclip.Width = 40\n"
           "wide = Message()\nwide.msg = \"ABABABABABABABABABAB $\"\nwide.font = font\nwide.time = 4.0\n"
           "still = Message()\nstill.msg = \"A$\"\nstill.font = font\nstill.time = 0.0\nstill.horizontal = \"Center\"\n"
           "video = Message()\nvideo.msg = \"B\"\nvideo.font = font\n"
           "e1 = Event()\ne1.msg = wide\ne1.OnlyShowIfAvailable = False\n"
           "e2 = Event()\ne2.msg = still\ne2.messageClip = clip\ne2.OnlyShowIfAvailable = False\n"
           "e3 = Event()\ne3.msg = video\ne3.animation = anim\ne3.OnlyShowIfAvailable = False\n"
           "top = DMInterface()\ntop.priorityDelta = 40\n"
           "mid = DMInterface()\nmid.priorityDelta = 30\nmid.usingEventQueue = True\nmid.stopProcess = False\n"
           "low = DMInterface()\nlow.priorityDelta = 20\n";
}

struct DotMatrixLogic {
    // A description of its own names its font "font" and its movie "anim".
    explicit DotMatrixLogic(const char* description = dotMatrixLogicDescription()) : input(nullptr, 0) {
        Qe::MemoryInputStream in(description, int(std::char_traits<char>::length(description)));
        if (!engine.ParseTxt(in, true, nullptr)) fault("the dot-matrix fixture no longer reads");
        root = static_cast<DotMatrix*>(engine.FindObjectByShortID("dmd"));
        root->SetDMD(input.device.get());
        engine.AddToLoadRepository("", "");
        std::string error;
        QeDmd::Bytes font;
        QeDmd::writeFont({{'A', 6, {"####", "#..#", "####"}}, {'B', 5, {"###", "#-#"}}, {' ', 3, {"."}}}, font, error);
        auto* tsFont = static_cast<TSFont*>(engine.FindObjectByShortID("font"));
        Qe::MemoryInputStream fontIn(font.data(), int(font.size()));
        if (tsFont->m_Font) tsFont->m_Font->loadableLoad("font", fontIn, nullptr);
        QeDmd::Bytes movie;
        QeDmd::writeMovie(std::vector<QeDmd::Art>(6, QeDmd::Art(4, std::string(16, '#'))), movie, error);
        auto* anim = static_cast<DotmatrixAnimation*>(engine.FindObjectByShortID("anim"));
        Qe::MemoryInputStream movieIn(movie.data(), int(movie.size()));
        if (anim->m_Movie) anim->m_Movie->loadableLoad("movie", movieIn, nullptr);
        engine.PreInitialize();
        engine.InitializeGeometry();
        engine.Initialize();
        engine.PostInitialize();
        for (TSTypeManager::Iterator it = engine.GetIterator("DMInterfaceBase");;) {
            TSTarget* object = nullptr;
            if (!it.GetNext(object)) break;
            root->LinkInterface(static_cast<DMInterfaceBase*>(object));
        }
    }

    DMInterface* Channel(const char* id) { return static_cast<DMInterface*>(engine.FindObjectByShortID(id)); }

    // Busy channels: two messages on one (one swinging), an animation with
    // its message on another, a queued event on the third.
    void Show() {
        TSUcs2 data;
        data.SetWidened("7");
        Channel("low")->CallEvent("e1", data);
        Channel("low")->CallEvent("e2", data);
        Channel("top")->CallEvent("e3", data);
        Frame(0.25f);
        Channel("mid")->CallEvent("e2", data);
        Channel("mid")->m_Depth = 1;  // as inside a clear: the next event waits
        Channel("mid")->CallEvent("e1", data);
        Channel("mid")->m_Depth = 0;
    }

    // The movies advance, the logic time, the processing queue of the
    // dot-matrix objects (the initials console), the root's step.
    void Frame(float dt) {
        input.device->process(dt);
        engine.SetLogicTime(engine.GetLogicTime() + dt);
        engine.ProcessQueue(kProcessGeneral, dt);
        root->Process();
    }

    DotMatrixInput input;
    TSEngine engine{256};
    DotMatrix* root = nullptr;
};

// The state targets' run: the logic of `description` set going by `show`,
// a saved state loaded over it (the first byte: whether the instance hash
// is checked and the logic time taken), display steps; what loads must save
// and load again.
inline void runSavedState(const uint8_t* data, size_t size, const char* description,
                          void (*show)(DotMatrixLogic&)) {
    if (size < 1 || size > (1u << 16)) return;
    DotMatrixLogic logic(description);
    show(logic);
    std::vector<u8> exact(data + 1, data + size);
    DataBufferIOHandler handler(exact.data(), int(exact.size()));
    if (!logic.engine.Load(handler, data[0] & 1, data[0] & 2)) return;
    for (int frame = 0; frame < 40; ++frame) logic.Frame(0.1f);
    const std::vector<u8> saved = saveEngine(logic.engine);
    DotMatrixLogic again(description);
    std::vector<u8> copy(saved);
    DataBufferIOHandler in(copy.data(), int(copy.size()));
    if (!again.engine.Load(in, true, true)) fault("a loaded dot-matrix state does not load again");
    for (int frame = 0; frame < 10; ++frame) again.Frame(0.1f);
}

// Three saved states of that logic, 0.4 s apart, named `prefix` + step.
inline void seedSavedStates(Seeds& out, const char* description, void (*show)(DotMatrixLogic&),
                            const std::string& prefix) {
    DotMatrixLogic logic(description);
    show(logic);
    for (int step = 0; step < 3; ++step) {
        std::vector<u8> state = saveEngine(logic.engine);
        state.insert(state.begin(), u8(step == 2 ? 0 : 3));
        out.add(prefix + std::to_string(step) + ".bin", state);
        logic.Frame(0.4f);
    }
}

} // namespace QeFuzz
