/*
 * Turns the present buffer into a texture and puts it on a material. initialize draws the fixed
 * frame into the staging image; each refresh then rewrites only the dot area there and uploads the
 * whole image into the texture not used last time. The constructor only describes and registers
 * the textures, and the GL work waits until refresh is given a context. setOnMaterial reads the
 * index that refresh flipped, so it belongs after the refresh of the same frame.
 */
#include "dotmatrix_device/DotMatrixDisplay.h"

#include "dotmatrix_device/DotMatrixLog.h"
#include "dotmatrix_device/DotMatrixPalette.h"
#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/Gl.h"
#include "qe/GraphicsContext.h"
#include "qe/Texture.h"

#include <cstring>

namespace {
constexpr int kStagingTexels = 2 * DotMatrixDisplay::kTextureWidth * DotMatrixDisplay::kTextureHeight;
// Bytes per row: 512 texels of two bytes make 1024.
constexpr int kPitch = DotMatrixDisplay::kTextureWidth * 2;
} // namespace

DotMatrixDisplay::DotMatrixDisplay() : m_Staging(new u16[kStagingTexels]()) {
    for (Qe::PlaneTexture*& t : m_Textures) {
        t = new Qe::PlaneTexture;
        t->width = kTextureWidth;
        t->height = kTextureHeight;
        t->mipmapCount = 1;
        t->format = Qe::RGBA4444;
        t->addReference();
        Qe::bitmapRepository.add(*t, false);
    }
}

DotMatrixDisplay::~DotMatrixDisplay() {
    for (Qe::PlaneTexture* t : m_Textures) {
        Qe::bitmapRepository.remove(*t);
        // The display's own reference is given back here; the texture is deleted only when the
        // release answers 1.
        if (t->releaseReference() == 1) delete t;
    }
    delete[] m_Staging;
}

u16 DotMatrixDisplay::convert(const u8 rgba[4]) {
    // Keeps the upper four bits of each channel, red topmost and alpha lowest: (255, 128, 0, 255)
    // becomes 0xF80F.
    return static_cast<u16>((rgba[0] >> 4) << 12 | (rgba[1] >> 4) << 8 | (rgba[2] >> 4) << 4 | (rgba[3] >> 4));
}

void DotMatrixDisplay::renderStatic(int dotStyle, u8* image, int pitch) {
    const int W = 128 * dotStyle;
    const int H = 32 * dotStyle;
    for (int y = 0; y < kTextureHeight; ++y) {
        u16* row = reinterpret_cast<u16*>(image + static_cast<long>(y) * pitch);
        for (int x = 0; x < kTextureWidth; ++x) {
            u16 v = kClear;
            if (y < H + 6 && x < W + 6) {
                // The frame is six texels larger than the dots each way: two of opaque border and
                // one of shaded margin on every side. In style 1 it is 134 x 38, with the border
                // at columns 0, 1, 132 and 133 and the dots from 3 to 130. The largest, style 3,
                // takes 390 x 102 and still fits the texture.
                const bool border = y < 2 || y >= H + 4 || x < 2 || x >= W + 4;
                v = border ? kOpaqueBlack : kShadedBlack;
            }
            row[x] = v;
        }
    }
}

void DotMatrixDisplay::initialize(int dotStyle) {
    m_DotStyle = dotStyle >= 1 && dotStyle <= 3 ? dotStyle : 1;
    renderStatic(m_DotStyle, reinterpret_cast<u8*>(m_Staging), kPitch);
    m_Current = 0;
}

void DotMatrixDisplay::createTextures_(Qe::GraphicsContext& context) {
    // The textures were listed from the loader thread without growing the
    // contexts' tables; this is the main thread.
    if (context.bitmapManager->nodes.count < Qe::bitmapRepository.nTextures())
        Qe::bitmapRepository.updateBitmapManagers();
    for (Qe::PlaneTexture* t : m_Textures) {
        t->createOn(context);
        // These calls act on the texture currently bound, so they rely on createOn leaving it
        // bound. Nearest filtering keeps neighbouring dots from blending.
        Qe::gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        Qe::gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        Qe::gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        Qe::gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    m_Context = &context;
}

void DotMatrixDisplay::refresh(const u8* presentBuffer, const DotMatrixPalette* palette,
                               Qe::GraphicsContext* context) {
    // The style is -1 until initialize has run; without this the dots would be drawn with no frame
    // around them.
    if (m_DotStyle < 0) initialize(1);
    // Flipped before the upload, so that m_Current names the texture this refresh fills.
    m_Current ^= 1;
    ++m_Refreshes;
    // Without a palette yet the dots show dark: every shade black, opaque.
    u16 p[12];
    // Twelve colours make three levels of four shades, and level n owns entries 4n to 4n + 3.
    // Style 1 uses the last shade of a level, while the larger styles use the first three.
    // Converting them once here spares a conversion per dot.
    for (int i = 0; i < 12; ++i) p[i] = palette ? convert(palette->m_Colors[i]) : kOpaqueBlack;
    // One loop per style: the style's choice stays out of the dot loops.
    const int s = m_DotStyle;
    for (int y = 0; y < 32; ++y) {
        const u8* levels = presentBuffer + y * 128;
        // The offset of 3 skips border and margin. In style 2 the dot at column 5, row 4 starts at
        // texel column 13, row 11.
        u16* r0 = m_Staging + (3 + s * y) * kTextureWidth + 3;
        u16* r1 = r0 + kTextureWidth;
        u16* r2 = r1 + kTextureWidth;
        if (s == 1) {
            // Levels above 2 are read as 2, which keeps the index inside the twelve colours; level
            // 1 takes entry 7.
            for (int x = 0; x < 128; ++x) r0[x] = p[4 * (levels[x] > 2 ? 2 : levels[x]) + 3];
        } else if (s == 2) {
            for (int x = 0; x < 128; ++x) {
                const u16* c = p + 4 * (levels[x] > 2 ? 2 : levels[x]);
                r0[2 * x] = c[0];
                r0[2 * x + 1] = c[1];
                r1[2 * x] = c[1];
                r1[2 * x + 1] = c[2];
            }
        } else {
            for (int x = 0; x < 128; ++x) {
                const u16* c = p + 4 * (levels[x] > 2 ? 2 : levels[x]);
                u16* a0 = r0 + 3 * x;
                u16* a1 = r1 + 3 * x;
                u16* a2 = r2 + 3 * x;
                // The first shade is the centre of the block, the second its four edges and the
                // third its corners.
                a0[0] = c[2];
                a0[1] = c[1];
                a0[2] = c[2];
                a1[0] = c[1];
                a1[1] = c[0];
                a1[2] = c[1];
                a2[0] = c[2];
                a2[1] = c[1];
                a2[2] = c[2];
            }
        }
    }
    if (!context) return;
    // A change of context takes the textures off the old one before they are created on the new
    // one.
    if (m_Context != context) {
        if (m_Context) removeFrom();
        createTextures_(*context);
    }
    m_Textures[m_Current]->setMipmap(*context, 0, reinterpret_cast<unsigned char*>(m_Staging));
}

void DotMatrixDisplay::setOnMaterial(Qe::Material& material) {
    // A material that is not an EffectMaterial ends up with index -1 and is treated like one
    // without the sampler.
    auto* effect = dynamic_cast<Qe::EffectMaterial*>(&material);
    const int sampler = effect ? effect->findParameterIndexByName("textureSampler") : -1;
    if (sampler < 0) {
        if (m_WarnedMaterial != &material)
            log_dotmatrix.write(Qe::ERROR, "material %n has no \"textureSampler\"; the display stays off it",
                                material.name);
        m_WarnedMaterial = &material;
        return;
    }
    effect->setParameterValue(sampler, m_Textures[m_Current]);
    const int s = m_DotStyle > 0 ? m_DotStyle : 1;
    // Only the frame's part of the texture is shown: in style 1 the lower right corner is 134/512
    // and 38/128, about 0.26 and 0.30.
    const float corners[2][2] = {{0.0f, 0.0f},
                                 {(128.0f * s + 6.0f) / kTextureWidth, (32.0f * s + 6.0f) / kTextureHeight}};
    const char* const names[2] = {"topLeft", "bottomRight"};
    for (int k = 0; k < 2; ++k) {
        const int i = effect->findParameterIndexByName(names[k]);
        if (i < 0) continue;
        effect->parameters[i].setFloatValue(0, corners[k][0]);
        effect->parameters[i].setFloatValue(1, corners[k][1]);
    }
}

// Forgetting the context makes the next refresh with one create the textures again; a second call
// does nothing.
void DotMatrixDisplay::removeFrom() {
    if (!m_Context) return;
    for (Qe::PlaneTexture* t : m_Textures) t->removeFrom(*m_Context);
    m_Context = nullptr;
}
