#pragma once
// A dot-matrix font: outlined glyph images with a character code and an
// advance each, read from a font file of the table's "dotmatrix/" folder
// (u16 count, then per glyph: code, advance, inner width, inner height and
// the inner dots; little-endian).
#include "dotmatrix_device/DmxDump.h"
#include "qe/Array.h"
#include "qe/Loadable.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

class DotMatrixImage;
class DotMatrixText;

class DotMatrixFont : public DmxSafeDump::Node, public Qe::Loadable {
public:
    struct Glyph {
        int code;
        DotMatrixImage* image;
        int advance;
    };

    DotMatrixFont(DmxSafeDump& safeList, int letterSpacing, int spaceWidth, unsigned char border);

    // Opens the file the device named; a missing or broken file is logged
    // and leaves the font without glyphs. Always true: the table plays on.
    bool loadableLoad(Qe::LoadEvents* events) override;
    // Reads a font file from the stream; false (logged, no glyphs) when the
    // stream cannot back it.
    bool loadableLoad(const Qe::PureString& path, Qe::InputStream& stream, Qe::LoadEvents* events) override;
    void loadableDestroy() override {}

    // Lays the string out into the text. A font without glyphs lays out
    // nothing.
    void getText(DotMatrixText& text, Qe::PureUcs2 string) const;
    // The glyph of the code, or the lowest-code glyph when there is none;
    // null for a font without glyphs.
    const Glyph* findGlyph(int code) const;

    DmxSafeDump& m_SafeList;
    Qe::DynamicArray<Glyph> m_Glyphs;
    int m_Height = 0;
    int m_LetterSpacing;
    int m_Border;
    int m_SpaceWidth;
    // Prefix and file name, as the device queued it.
    Qe::String m_Path;
};
