/*
 * Reads a font's glyphs from a stream and lays strings out with them. Loading fills a table sorted
 * by character code, which findGlyph searches and getText turns into positioned images for the
 * device to draw. The glyph images belong to the safe list and not to the font, so texts hold
 * plain pointers that outlast a reload.
 */
#include "dotmatrix_device/DotMatrixFont.h"

#include "dotmatrix_device/DotMatrixImage.h"
#include "dotmatrix_device/DotMatrixLog.h"
#include "dotmatrix_device/DotMatrixText.h"
#include "qe/Stream.h"

DotMatrixFont::DotMatrixFont(DmxSafeDump& safeList, int letterSpacing, int spaceWidth, unsigned char border)
    : m_SafeList(safeList), m_LetterSpacing(letterSpacing), m_Border(border > 3 ? 3 : border),
      m_SpaceWidth(spaceWidth) {}

// Answers true even when the file is missing or broken; the font is then simply empty, and getText
// yields no entries.
bool DotMatrixFont::loadableLoad(Qe::LoadEvents* events) {
    Qe::InputStream* stream = DotMatrixFiles::open(m_Path);
    if (!stream) return true;
    loadableLoad(m_Path, *stream, events);
    DotMatrixFiles::close(*stream);
    return true;
}

bool DotMatrixFont::loadableLoad(const Qe::PureString& path, Qe::InputStream& stream, Qe::LoadEvents*) {
    m_Glyphs.destroy();
    m_Height = 0;
    const char* why = nullptr;
    u16 count = 0;
    if (!stream.read_u16(count)) why = "the glyph count is cut short";
    // A glyph record is at least 8 bytes: refuse counts the file cannot back
    // before reserving room for them.
    else if (!stream.mayHold_(8ll * count)) why = "the glyph count is larger than the file";
    if (!why) {
        m_Glyphs.reserve(count);
        for (int i = 0; i < count && !why; ++i) {
            u16 code = 0, advance = 0;
            if (!stream.read_u16(code) || !stream.read_u16(advance)) {
                why = "a glyph record is cut short";
                break;
            }
            DotMatrixImage* image = dmxNew<DotMatrixImage>();
            // Listed before it is read, so an image whose reading fails is still freed with the
            // list.
            m_SafeList.addNode(image);
            image->m_Border = m_Border;
            // read must set the reason when it fails, because the code below recognises a failure
            // by that alone.
            if (!image->read(stream, why)) break;
            m_Glyphs.add(Glyph{code, image, advance});
        }
    }
    if (why) {
        log_dotmatrix.write(Qe::ERROR, "font %n: %n; the font stays without glyphs", path, why);
        m_Glyphs.destroy();
        return false;
    }
    // findGlyph halves its range by code and needs this order.
    m_Glyphs.quickSort([](const Glyph& a, const Glyph& b) { return a.code < b.code; });
    // The glyph with the lowest code gives the height of the whole font.
    m_Height = m_Glyphs.count ? m_Glyphs[0].image->m_Height : 0;
    return true;
}

const DotMatrixFont::Glyph* DotMatrixFont::findGlyph(int code) const {
    if (m_Glyphs.count == 0) return nullptr;
    int lo = 0, hi = m_Glyphs.count - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (m_Glyphs[mid].code == code) return &m_Glyphs[mid];
        if (m_Glyphs[mid].code < code) lo = mid + 1;
        else hi = mid - 1;
    }
    // An unknown code gets the first glyph; only an empty font gives null. With codes 65, 66, 67
    // and 70, a search for 68 ends at 65.
    return &m_Glyphs[0];
}

void DotMatrixFont::getText(DotMatrixText& text, Qe::PureUcs2 string) const {
    const int length = string.length() > 0 ? string.length() : 0;
    // One entry per character is always enough, as spaces take none.
    if (text.m_Capacity < static_cast<unsigned>(length)) text.setBufferSize(static_cast<unsigned>(length));
    text.m_Count = 0;
    text.m_Width = 0;
    text.m_Height = m_Height;
    if (m_Glyphs.count == 0) return;
    int x = 0;
    for (int i = 0; i < length; ++i) {
        const u16 c = string[i];
        if (c == 0x0020 || c == 0x00A0) {
            x += m_SpaceWidth;
            continue;
        }
        const Glyph* g = findGlyph(c);
        text.m_Entries[text.m_Count++] = DotMatrixText::Entry{g->image, x, 0};
        x += g->advance + m_LetterSpacing;
    }
    // Takes back the spacing after the last letter. Advances of 5 and 6 with spacing 1 place
    // glyphs at 0 and 6 and give a width of 12.
    text.m_Width = length ? x - m_LetterSpacing : 0;
}
