#pragma once
// A logic engine with the dot-matrix root on a device of its own, read from
// a description whose font is "font" (glyphs A, B and a space from the
// writer) and whose animation, when it has one, is "anim" (30 frames of
// 128 x 32), initialised and with its channels linked.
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
        for (TSTypeManager::Iterator it = engine.GetIterator("DMInterfaceBase");;) {
            TSTarget* object = nullptr;
            if (!it.GetNext(object)) break;
            root->LinkInterface(static_cast<DMInterfaceBase*>(object));
        }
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
