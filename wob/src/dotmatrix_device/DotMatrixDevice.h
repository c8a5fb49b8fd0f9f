#pragma once
// The drawing surface of one table's dot-matrix display: a present buffer of
// 128 x 32 dots (one brightness level per byte) and the displays that turn
// it into textures. So far only what the 3D table calls: the prefix, the
// buffer, three displays, the per-frame step and the state block. Palettes,
// fonts, movies and drawing arrive with the dot-matrix subsystem.
#include "qe/Array.h"
#include "qe/String.h"

namespace Qe {
class InputStream;
class Material;
class OutputStream;
} // namespace Qe

class DotMatrixPalette;

// One display texture of the device. The dot style is set at upload; the
// refresh and the binding to a material record what they were given until
// the texture itself exists.
class DotMatrixDisplay {
public:
    void initialize(int dotStyle) { m_DotStyle = dotStyle; }
    void refresh(const u8* presentBuffer, const DotMatrixPalette* palette) {
        m_Source = presentBuffer;
        m_Palette = palette;
        ++m_Refreshes;
    }
    void bindTo(Qe::Material& material) { m_Material = &material; }
    void removeFrom() { m_Material = nullptr; }

    int dotStyle() const { return m_DotStyle; }
    int refreshCount() const { return m_Refreshes; }
    Qe::Material* boundMaterial() const { return m_Material; }

private:
    int m_DotStyle = 0;
    int m_Refreshes = 0;
    const u8* m_Source = nullptr;
    const DotMatrixPalette* m_Palette = nullptr;
    Qe::Material* m_Material = nullptr;
};

class DotMatrixDevice {
public:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 32;
    static constexpr int kDots = kWidth * kHeight;

    DotMatrixDevice();
    ~DotMatrixDevice();
    DotMatrixDevice(const DotMatrixDevice&) = delete;
    DotMatrixDevice& operator=(const DotMatrixDevice&) = delete;

    DotMatrixDisplay* createDisplay();
    // Every dot becomes the low byte of the value.
    void clearPresentBuffer(unsigned int value);
    // Advances the playing movies by the frame time.
    void process(float dt);
    // One state record per movie, in creation order, without a header.
    void saveState(Qe::OutputStream& out) const;
    bool loadState(Qe::InputStream& in);

    int displayCount() const { return m_Displays.count; }
    DotMatrixDisplay& display(int i) const { return *m_Displays[i]; }
    const u8* presentBuffer() const { return m_PresentBuffer; }
    u8* presentBuffer() { return m_PresentBuffer; }
    DotMatrixPalette* currentPalette() const { return m_CurrentPalette; }

    Qe::String m_Prefix;

private:
    u8* m_PresentBuffer;
    Qe::DynamicArray<DotMatrixDisplay*> m_Displays;
    DotMatrixPalette* m_CurrentPalette = nullptr;
};
