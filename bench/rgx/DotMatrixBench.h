#pragma once
// A logic engine with the dot-matrix root on a device of its own, read from
// a description whose font is "font" (glyphs A, B and a space from the
// writer) and whose animation, when it has one, is "anim" (30 frames of
// 128 x 32), initialised; and the timing of its step beside the same
// drawing made directly.
#include "BenchReport.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixFont.h"
#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "dotmatrix_device/DotMatrixMovie.h"
#include "qe/Loadable.h"
#include "qe/Stream.h"
#include "qedmd/DmdWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

struct BenchDotMatrix {
    explicit BenchDotMatrix(const std::string& text) {
        device.setLoadRepository(&repository);
        Qe::MemoryInputStream in(text.data(), int(text.size()));
        engine.ParseTxt(in, true, nullptr);
        root = static_cast<DotMatrix*>(engine.FindObjectByShortID("dmd"));
        root->SetDMD(&device);
        engine.AddToLoadRepository("", "");
        std::string error;
        QeDmd::Bytes font, movie;
        QeDmd::writeFont({{'A', 7, {"#####", "#...#", "#####", "#...#", "#...#"}},
                          {'B', 7, {"####.", "#...#", "####.", "#...#", "####."}},
                          {' ', 3, {"."}}},
                         font, error);
        QeDmd::writeMovie(std::vector<QeDmd::Art>(30, QeDmd::Art(32, std::string(128, '-'))), movie, error);
        auto* f = static_cast<TSFont*>(engine.FindObjectByShortID("font"));
        Qe::MemoryInputStream fontIn(font.data(), int(font.size()));
        f->m_Font->loadableLoad("font", fontIn, nullptr);
        if (auto* a = static_cast<DotmatrixAnimation*>(engine.FindObjectByShortID("anim"))) {
            Qe::MemoryInputStream movieIn(movie.data(), int(movie.size()));
            a->m_Movie->loadableLoad("movie", movieIn, nullptr);
        }
        engine.PreInitialize();
        engine.InitializeGeometry();
        engine.Initialize();
        engine.PostInitialize();
    }
    ~BenchDotMatrix() { dotMatrixImageRepository.destroy(); }

    void Step() {
        device.process(kStep);
        engine.SetLogicTime(engine.GetLogicTime() + kStep);
        root->Process();
    }

    static constexpr float kStep = 1.0f / 60.0f;
    Qe::LoadRepository repository;
    DotMatrixDevice device;
    TSEngine engine{256};
    DotMatrix* root = nullptr;
};

// Each iteration one display step of `display` (its Step) and the same
// drawing made directly (its Direct), timed apart and reported side by side.
template <class Display>
void TimeStepBesideDirect(benchmark::State& state, Display& display) {
    double ours = 0.0, plain = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        display.Step();
        ours += LogicBench::seconds(start);
        start = std::chrono::steady_clock::now();
        display.Direct();
        plain += LogicBench::seconds(start);
    }
    LogicBench::report(state, ours, plain);
}
