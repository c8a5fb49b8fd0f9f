// GUI font files and the text laid out in them: the input starts with a
// 12-byte header (the font's byte length, the text size, the box width and
// height, the alignments, the smallest size and flags); then come the font
// file, read from a memory file system, and the rest as UCS-2 text, laid
// out, measured and meshed (plain, list with bullet "- ", upper case).
#include "FuzzTarget.h"

#include "wob/GUI/support/GUITestHolder.h"

#include "GUI/Font/GUIQEFont.h"
#include "GUI/Font/GUITextCreator.h"
#include "GuiFontWriter.h"
#include "support/SeedHelpers.h"
#include "qe/SimpleDynamicRenderable.h"

#include <cstring>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

u16 get16(const uint8_t* p)
{
    return static_cast<u16>(p[0] | (p[1] << 8));
}

void run(const uint8_t* data, size_t size)
{
    if (size < 12 || size > (1u << 20)) return;
    const size_t fontBytes = get16(data) | (size_t{data[2]} << 16);
    const int textSize = get16(data + 3);
    const float width = get16(data + 5), height = get16(data + 7);
    const int vertical = data[9] & 0x7, horizontal = data[9] >> 4;
    const int minSize = textSize - data[10];
    const bool trim = data[11] & 1;
    const size_t fontEnd = 12 + (fontBytes < size - 12 ? fontBytes : size - 12);
    std::vector<u16> text;
    for (size_t i = fontEnd; i + 1 < size; i += 2) text.push_back(get16(data + i));

    GUITest::MemoryFiles files;
    files.add("f.fnt", std::string(reinterpret_cast<const char*>(data) + 12, fontEnd - 12));
    GUI::cGUIQEFont font;
    font.Create_NoUpload(nullptr, "f.fnt");

    static GUI::cGUITextCreator creator;
    const Qe::PureUcs2 view(text.data(), static_cast<s32>(text.size()));
    const GUI::cGUITextCreator::sTextInfo info =
        creator.GetTextInfo(view, font, textSize, width, height, vertical, horizontal, 0, trim, 1);
    for (int i = 0; i < creator.GetLines().count; ++i) {
        const GUI::cGUITextCreator::sTextLine& line = creator.GetLines()[i];
        if (line.count < 0 || line.start < view.data() || line.start + line.count > view.data() + view.length())
            QeFuzz::fault("a line reaches outside its text");
    }
    if (info.lineCount != creator.GetLines().count) QeFuzz::fault("the measure counts other lines");

    Qe::SimpleDynamicRenderable renderable;
    renderable.indexType = 1;
    GUI::cGUITextCreator::cRenderable mesh(&renderable, 0, 0, nullptr);
    creator.CreateRenderable(mesh, font);
    if (mesh.vertexCount > GUI::cGUITextCreator::MaxVertices) QeFuzz::fault("the mesh passes its capacity");
    creator.CreateListText(view, Qe::PureUcs2(u"- "), mesh, font, textSize, minSize, width, height, vertical,
                           horizontal, trim, 1);

    std::vector<u16> upper(text.size() / 2 + 1);
    Qe::StaticUcs2 out(upper.data(), static_cast<s32>(upper.size()));
    GUI::cGUITextCreator::MakeUpper(view, out);
}

QeFuzz::Bytes Input(const std::vector<uint8_t>& font, std::u16string text, u16 size, u16 width, u16 height,
                    uint8_t align, uint8_t shrink, uint8_t flags)
{
    QeFuzz::Bytes in = {static_cast<uint8_t>(font.size()), static_cast<uint8_t>(font.size() >> 8),
                        static_cast<uint8_t>(font.size() >> 16), static_cast<uint8_t>(size),
                        static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(width),
                        static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
                        static_cast<uint8_t>(height >> 8), align, shrink, flags};
    in.insert(in.end(), font.begin(), font.end());
    for (char16_t c : text) {
        in.push_back(static_cast<uint8_t>(c));
        in.push_back(static_cast<uint8_t>(c >> 8));
    }
    return in;
}

void seeds(QeFuzz::Seeds& out)
{
    GuiFont::GuiFontWriter small;
    small.SetTexture(2, 4, 4, std::vector<uint8_t>(64, 0xFF));
    small.SetLineHeight(32);
    small.AddGlyph('A', 0, 0, 3);
    small.AddGlyph('b', 1, 1, 2);
    out.add("wrapped", Input(small.Bytes(), u"Ab bA\nbbbbbbbb \u00A0A- b", 3200, 12, 100, 0x41, 10, 1));
    out.add("list", Input(small.Bytes(), u"- AAA bbb\n- b\n\n- A", 3200, 20, 40, 0x72, 20, 0));

    GuiFont::GuiFontWriter packed;
    packed.SetLineHeight(6);
    for (char16_t c : std::u16string(u"xyz\u00E9\u2026"))
        packed.AddCell(static_cast<uint16_t>(c), 3, std::vector<uint8_t>(3 * 6 * 4, 0x80));
    std::string error;
    packed.PackCells(16, error);
    out.add("packed", Input(packed.Bytes(), u"xyz \u00E9\u2026 zzzz", 1000, 7, 7, 0x52, 4, 1));

    // A picture as the glyph beside table names, laid out before a name
    // as the menus show it.
    GuiFont::GuiFontWriter named;
    named.SetLineHeight(8);
    named.AddCell('D', 4, std::vector<uint8_t>(4 * 8 * 4, 0xFF));
    named.AddCell(' ', 2, std::vector<uint8_t>(2 * 8 * 4, 0));
    std::vector<uint8_t> ball(16 * 16 * 4, 0xFF);
    for (int i = 0; i < 16 * 16; ++i) ball[static_cast<size_t>(i) * 4 + 3] = static_cast<uint8_t>((i % 16) * 16);
    named.addImageGlyph(0xF000, 16, 16, ball, error);
    named.PackCells(32, error);
    out.add("name_glyph", Input(named.Bytes(), u"\uF000 DDD D\uF000", 600, 9, 9, 0x41, 2, 0));

    // The shipped fonts (the table-name glyph and Latin-1 of DejaVu), as
    // the menus lay out a table's name and a score line in them.
    for (auto& [name, font] : QeFuzz::contentMembers(".guifont"))
        if (font.size() + 64 < (1u << 20))
            out.add("shipped_" + name,
                    Input(font,
                          u"\uF000 Demo\nHIGH SCORES 1,234,567 \u00E9\u2026", 3200, 12, 100, 0x41, 10, 1));

    GuiFont::GuiFontWriter bad;
    bad.SetTexture(4, 2, 2, std::vector<uint8_t>(16, 1));
    bad.SetLineHeight(2);
    out.add("bad_code", Input(bad.Bytes(), u"text", 100, 50, 50, 0x61, 0, 0));
    std::vector<uint8_t> cut = small.Bytes();
    cut.resize(20);
    out.add("cut", Input(cut, u"A", 100, 50, 50, 0x22, 0, 0));
}

} // namespace

QE_FUZZ_TARGET(gui_font, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
