// A dot-matrix display frame: the present buffer cleared, two text lines
// and a 128 x 32 movie frame drawn, and the three displays refreshed and
// uploaded on llvmpipe; beside it, the floor of any display frame: three
// ready 512 x 128 images copied with memcpy and uploaded the same way.
// Counters: milliseconds of each, their ratio (aim: within 1.5), and the
// composing and conversion alone (aim: under 0.1 ms, 5% of a 2 ms frame).
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "qe/Display.h"
#include "qe/Gl.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "../support/Llvmpipe.h"
#include "qe/Loadable.h"
#include "qe/Stream.h"
#include "qe/Texture.h"
#include "qedmd/DmdWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Times three closures that share one device, its three displays and one GL context: a full
// display frame, a plain copy and upload of ready images, and the frame's work without a context.
// Content supplies a generated font and movie, written to bytes and read back through the normal
// loading calls. Each iteration runs the closures in turn through secondsOf, which uses a steady
// clock. Only the full frame counts as the benchmark's own time; the other two appear as counters.
template <class F>
double secondsOf(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class T>
void loadFrom(T& loadable, const QeDmd::Bytes& bytes) {
    Qe::MemoryInputStream in(bytes.data(), static_cast<int>(bytes.size()));
    loadable.loadableLoad("bench", in, nullptr);
}

// 96 glyphs of 5 x 7 and a two-frame movie of random full-size frames.
struct Content {
    explicit Content(DotMatrixDevice& device) {
        std::mt19937 random(3);
        std::vector<QeDmd::Glyph> glyphs;
        // Codes 32 to 127 cover the capitals, digits, commas and spaces in the two lines that
        // compose draws.
        for (int code = 32; code < 128; ++code) {
            QeDmd::Glyph g{code, 6, QeDmd::Art(7, std::string(5, ' '))};
            // Two dots in three are lit on average. The fixed seed of the generator keeps glyphs
            // and frames the same from run to run.
            for (auto& row : g.inner)
                for (char& c : row) c = random() % 3 ? '#' : ' ';
            glyphs.push_back(g);
        }
        QeDmd::Bytes bytes;
        std::string error;
        QeDmd::writeFont(glyphs, bytes, error);
        font = device.addFont(1, 3, 0);
        loadFrom(*font, bytes);
        std::vector<QeDmd::Art> frames(2, QeDmd::Art(32, std::string(128, ' ')));
        for (auto& frame : frames)
            for (auto& row : frame)
                for (char& c : row) c = " .-#"[random() % 4];
        // The buffer is used again for the movie, which is why the font is loaded before this
        // point.
        bytes.clear();
        QeDmd::writeMovie(frames, bytes, error);
        movie = device.createMovie("bench", 30.0f);
        loadFrom(*movie, bytes);
        movie->playForward(0);
    }
    DotMatrixFont* font;
    DotMatrixMovie* movie;
    DotMatrixText lines[2];
};

void BM_DotMatrixFrame_Llvmpipe(benchmark::State& state) {
    Qe::Display display(Qe::DisplayConfig{64, 64});
    std::unique_ptr<Qe::GraphicsContext> context = QeBench::llvmpipeContext(display);
    if (!context) {
        state.SkipWithError("no GL context on llvmpipe");
        return;
    }
    {
        // The inner scope destroys the device, the content and the graphics object while the
        // context and display still exist, and before the image repository is destroyed below.
        Qe::Graphics graphics(*context);
        graphics.lock();
        // Declared before the device that is given its address, so it is destroyed after it.
        Qe::LoadRepository repository;
        DotMatrixDevice device;
        device.setLoadRepository(&repository);
        Content content(device);
        DotMatrixPalette* palette = device.createPalette();
        palette->setPreset(2);
        device.setCurrentPalette(palette);
        for (int style = 1; style <= 3; ++style) device.createDisplay()->initialize(style);

        // The reference: three ready images, copied and uploaded.
        std::vector<u16> ready[3], copies[3];
        for (int i = 0; i < 3; ++i) {
            // 512 x 128 pixels of two bytes are 131072 bytes an image, or 393216 bytes copied for
            // three.
            ready[i].assign(DotMatrixDisplay::kTextureWidth * DotMatrixDisplay::kTextureHeight, 0x1234);
            copies[i].resize(ready[i].size());
        }
        for (int i = 0; i < 3; ++i) device.display(i).refresh(device.presentBuffer(), palette, context.get());

        auto compose = [&] {
            device.process(1.0f / 60.0f);
            device.clearPresentBuffer(0);
            content.font->getText(content.lines[0], u"SCORE 1,234,567");
            content.font->getText(content.lines[1], u"BALL 3  CREDITS 9");
            device.drawImage(content.movie->currentImage(), 0, 0, 0, 0, 128, 32);
            device.drawText(content.lines[0], 10, 4, 0, 0, 128, 32);
            device.drawText(content.lines[1], 4, 20, 0, 0, 128, 32);
        };
        auto frame = [&] {
            compose();
            for (int i = 0; i < 3; ++i) device.display(i).refresh(device.presentBuffer(), palette, context.get());
            // GL may queue work, so finish keeps the upload inside the measured time. The
            // reference ends the same way.
            Qe::gl.finish();
        };
        auto composeOnly = [&] {
            compose();
            // The null context is the difference from frame: the buffer is still composed and
            // passed to each display, but there is no upload and no finish to wait for.
            for (int i = 0; i < 3; ++i) device.display(i).refresh(device.presentBuffer(), palette, nullptr);
        };
        auto reference = [&] {
            for (int i = 0; i < 3; ++i) {
                std::memcpy(copies[i].data(), ready[i].data(), ready[i].size() * sizeof(u16));
                // Writes straight into the displays' own textures: index 0 for the first and third
                // display, index 1 for the second.
                device.display(i).texture(i % 2).setMipmap(*context, 0, reinterpret_cast<unsigned char*>(copies[i].data()));
            }
            Qe::gl.finish();
        };
        // One untimed run of each keeps first-use costs out of the averages.
        frame();
        reference();

        double frameSeconds = 0, referenceSeconds = 0, composeSeconds = 0;
        for (auto _ : state) {
            const double f = secondsOf(frame);
            referenceSeconds += secondsOf(reference);
            composeSeconds += secondsOf(composeOnly);
            frameSeconds += f;
            // Passes on the frame time alone; the reference and compose runs in the same iteration
            // are left out of it.
            state.SetIterationTime(f);
        }
        const double n = static_cast<double>(state.iterations());
        // Mean milliseconds per iteration: 0.2 s over 100 iterations gives 0.2 * 1000 / 100 = 2
        // ms.
        state.counters["frame_ms"] = frameSeconds * 1e3 / n;
        state.counters["reference_ms"] = referenceSeconds * 1e3 / n;
        state.counters["frame_per_reference"] = referenceSeconds > 0 ? frameSeconds / referenceSeconds : 0.0;
        state.counters["compose_ms"] = composeSeconds * 1e3 / n;
        // The displays are released while the device and the GL context are still alive.
        for (int i = 0; i < 3; ++i) device.display(i).removeFrom();
    }
    dotMatrixImageRepository.destroy();
}
// Manual time makes the library use the value given to SetIterationTime; otherwise it would time
// the whole loop body.
BENCHMARK(BM_DotMatrixFrame_Llvmpipe)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
