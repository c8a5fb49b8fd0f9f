#pragma once
// A logic engine with the dot-matrix root bound to a device, a font made in
// code with glyphs of known sizes, and channels that record what the root
// asks of them.
#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "dotmatrix_device/DotMatrixMovie.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixFont.h"
#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "qe/Loadable.h"
#include "qe/Stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DmlTest {

// A font file: per code, a glyph of `advance` dots and an inner block of
// `width` x `height` full dots.
struct GlyphSpec {
    int code;
    int advance;
    int width;
    int height;
};

inline std::vector<u8> fontFile(const std::vector<GlyphSpec>& glyphs) {
    std::vector<u8> out;
    auto u16le = [&](int v) {
        out.push_back(u8(v & 0xFF));
        out.push_back(u8((v >> 8) & 0xFF));
    };
    u16le(int(glyphs.size()));
    for (const GlyphSpec& g : glyphs) {
        u16le(g.code);
        u16le(g.advance);
        u16le(g.width);
        u16le(g.height);
        const int bytes = (g.width * g.height + 3) / 4;
        for (int i = 0; i < bytes; ++i) out.push_back(0xAA);  // every dot level 2
    }
    return out;
}

// A movie file of `frames` images of w x h dots, frame i all at level i % 3.
inline std::vector<u8> movieFile(int frames, int w = 4, int h = 4) {
    std::vector<u8> out;
    auto u16le = [&](int v) {
        out.push_back(u8(v & 0xFF));
        out.push_back(u8((v >> 8) & 0xFF));
    };
    u16le(frames);
    static const u8 levels[3] = {0x00, 0x55, 0xAA};
    for (int i = 0; i < frames; ++i) {
        u16le(w);
        u16le(h);
        for (int k = 0; k < w * h / 4; ++k) out.push_back(levels[i % 3]);
    }
    return out;
}

inline TSUcs2 text(const char* s) {
    TSUcs2 t;
    t.SetWidened(Qe::PureString(s));
    return t;
}

struct LogicTest : ::testing::Test {
    LogicTest() {
        device->setLoadRepository(&repository);
        root = static_cast<DotMatrix*>(engine.AddObject("DotMatrix", "dmd", "dmd", true));
        root->SetDMD(device.get());
    }
    void TearDown() override {
        device.reset();
        dotMatrixImageRepository.destroy();
    }

    // A "Font" object whose device font holds `glyphs`.
    TSFont* makeFont(const std::vector<GlyphSpec>& glyphs, int spacing = 0, int space = 3) {
        auto* font = static_cast<TSFont*>(engine.AddObject("Font", "font", "font", true));
        font->m_Font = device->addFont(spacing, space, 0);
        const std::vector<u8> bytes = fontFile(glyphs);
        Qe::MemoryInputStream in(bytes.data(), int(bytes.size()));
        font->m_Font->loadableLoad("test font", in, nullptr);
        return font;
    }

    // A "DotmatrixAnimation" whose movie holds `frames` frames (made
    // through the device as the table makes it, then loaded from memory).
    DotmatrixAnimation* makeAnimation(const char* name, int frames, f32 fps,
                                      void (*setUp)(DotmatrixAnimation&) = nullptr) {
        auto* anim = static_cast<DotmatrixAnimation*>(engine.AddObject("DotmatrixAnimation", name, name, false));
        anim->m_Fps = fps;
        if (setUp) setUp(*anim);
        anim->AddToLoadRepository("", "");
        const std::vector<u8> bytes = movieFile(frames);
        Qe::MemoryInputStream in(bytes.data(), int(bytes.size()));
        if (anim->m_Movie) anim->m_Movie->loadableLoad("test movie", in, nullptr);
        anim->CheckPreInitialized();
        anim->CheckInitialized();
        anim->CheckPostInitialized();
        return anim;
    }

    int dot(int x, int y) const { return device->presentBuffer()[y * DotMatrixDevice::kWidth + x]; }

    Qe::LoadRepository repository;
    std::unique_ptr<DotMatrixDevice> device = std::make_unique<DotMatrixDevice>();
    TSEngine engine;
    DotMatrix* root = nullptr;
};

} // namespace DmlTest
