#pragma once
// One display texture of a dot-matrix device: the present buffer in the
// palette's colours, one texel per dot (style 1), a 2 x 2 block (style 2)
// or a 3 x 3 block (style 3), inside a fixed frame, in a 512 x 128 texture
// of 16-bit RGBA 4-4-4-4 texels. Two textures alternate, so the one the
// previous frame drew is never rewritten while it may still be in use.
//
// The textures come to exist on the context that draws the table, at the
// first refresh with a context: the table is built on the loader thread,
// where no GL call may run.
#include "dotmatrix_device/DmxDump.h"
#include "qe/Types.h"

namespace Qe {
class EffectMaterial;
class GraphicsContext;
class Material;
class PlaneTexture;
} // namespace Qe

class DotMatrixPalette;

class DotMatrixDisplay : public DmxSafeDump::Node {
public:
    static constexpr int kTextureWidth = 512;
    static constexpr int kTextureHeight = 128;
    static constexpr u16 kOpaqueBlack = 0x000F;
    static constexpr u16 kShadedBlack = 0x000A;
    static constexpr u16 kClear = 0x0000;

    DotMatrixDisplay();
    ~DotMatrixDisplay() override;

    // Sets the dot style (1, 2 or 3; others are taken as 1) and draws the
    // frame into the staging image.
    void initialize(int dotStyle);
    // Rewrites the dot area from the 4096 levels and the palette (dark dots
    // without one) and, with a context, uploads it into the other texture.
    void refresh(const u8* presentBuffer, const DotMatrixPalette* palette, Qe::GraphicsContext* context = nullptr);
    // Shows the texture last uploaded on the material's "textureSampler";
    // "topLeft" and "bottomRight", where the material has them, get the
    // frame's corner texture coordinates. A material without the sampler
    // is logged once and left alone.
    void setOnMaterial(Qe::Material& material);
    void removeFrom();

    // Draws the frame of a style into a 16-bit image of `pitch` bytes a row.
    static void renderStatic(int dotStyle, u8* image, int pitch);
    // The 16-bit texel of an R, G, B, A colour.
    static u16 convert(const u8 rgba[4]);

    int dotStyle() const { return m_DotStyle; }
    int currentTexture() const { return m_Current; }
    int refreshCount() const { return m_Refreshes; }
    const u16* stagingImage() const { return m_Staging; }
    u16 texel(int x, int y) const { return m_Staging[y * kTextureWidth + x]; }
    Qe::PlaneTexture& texture(int i) const { return *m_Textures[i]; }
    Qe::GraphicsContext* context() const { return m_Context; }

private:
    void createTextures_(Qe::GraphicsContext& context);

    int m_DotStyle = -1;
    u16* m_Staging;
    int m_Current = 0;
    int m_Refreshes = 0;
    Qe::PlaneTexture* m_Textures[2];
    Qe::GraphicsContext* m_Context = nullptr;
    const Qe::Material* m_WarnedMaterial = nullptr;
};
