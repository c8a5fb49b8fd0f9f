#pragma once
// A 2-bit dot image: values 0, 1, 2 are brightness levels, 3 is
// transparent. Dot i (row-major) lies in byte i / 4 at bits 2 (i mod 4);
// rows are not padded. The bytes live in the shared image repository.
//
// Two forms come from files: a plain image (movie frames; w, h, then
// floor(w h / 4) bytes) and an outlined glyph (fonts; inner a, b, then
// ceil(a b / 4) bytes), which gains a one-dot frame and a border level on
// every transparent dot that touches a drawn dot side-on.
#include "dotmatrix_device/DmxDump.h"
#include "qe/Loadable.h"
#include "qe/Types.h"

namespace Qe {
class InputStream;
}

class DotMatrixImage : public DmxSafeDump::Node, public Qe::Loadable {
public:
    DotMatrixImage() = default;

    // Reads one image of the form the border says from the stream's current
    // position. False, and an empty image, when the stream cannot back it;
    // `why` then says what was wrong.
    bool read(Qe::InputStream& stream, const char*& why);
    bool loadableLoad(const Qe::PureString& path, Qe::InputStream& stream, Qe::LoadEvents* events) override;
    // Images are freed through the device's lists.
    void loadableDestroy() override {}

    // The 2-bit value of dot (x, y); 3 outside the image.
    int dot(int x, int y) const;

    const u8* m_Data = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    // -1 for a plain image, else the level of an outlined glyph's border.
    int m_Border = -1;

private:
    bool readPlain_(Qe::InputStream& stream, const char*& why);
    bool readOutlined_(Qe::InputStream& stream, const char*& why);
};
