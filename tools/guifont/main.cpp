// guifont: renders chosen characters of a TrueType (or other FreeType) face
// at a pixel size into a GUI font file: 32-bit RGBA, white with the glyph's
// coverage in alpha, one cell per character one advance wide and one line
// high. The face's missing-glyph box comes first under code 0, so every
// character the file does not list draws it.
#include "GuiFontWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: guifont --face FONT --size PIXELS --output FILE [options]\n"
    "Writes a GUI font file (32-bit texture, white, coverage in alpha) of the\n"
    "chosen characters of FONT rendered with FreeType at PIXELS per em.\n"
    "  --face FONT          the face to render (TrueType, OpenType, ...)\n"
    "  --size PIXELS        pixel size of the em (1 to 256)\n"
    "  --output FILE        the font file to write\n"
    "  --chars LIST         code points: comma-separated numbers or ranges\n"
    "                       A-B, decimal or 0x hexadecimal (default 32-126)\n"
    "  --line-height PIXELS cell height and line advance (default: the\n"
    "                       face's line spacing at that size)\n"
    "  --atlas-width PIXELS width of the texture (default 256, at most 4096)\n"
    "  --help               this text\n"
    "Characters the face lacks are left out (named on stderr); they draw the\n"
    "missing-glyph box like every character the file does not list.\n";

bool parseNumber(const std::string& text, long& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 0);
    return end && *end == 0;
}

bool parseChars(const std::string& list, std::vector<unsigned>& out)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string item = list.substr(start, comma - start);
        const size_t dash = item.find('-', 1);
        long a = 0, b = 0;
        if (dash == std::string::npos) {
            if (!parseNumber(item, a)) return false;
            b = a;
        } else if (!parseNumber(item.substr(0, dash), a) || !parseNumber(item.substr(dash + 1), b)) {
            return false;
        }
        if (a < 1 || b > 0xFFFF || a > b) return false;
        for (long c = a; c <= b; ++c) out.push_back(static_cast<unsigned>(c));
        start = comma + 1;
    }
    return !out.empty();
}

// The cell of the glyph in the slot: advance x line pixels, baseline at
// `baseline` rows from the top; ink outside the cell is clipped.
std::vector<uint8_t> cellOf(FT_GlyphSlot slot, int advance, int line, int baseline)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(advance) * static_cast<size_t>(line) * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int x = slot->bitmap_left + static_cast<int>(col);
            const int y = baseline - slot->bitmap_top + static_cast<int>(row);
            if (x < 0 || x >= advance || y < 0 || y >= line) continue;
            uint8_t coverage = 0;
            const unsigned char* src = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                coverage = src[col];
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                coverage = (src[col / 8] >> (7 - col % 8)) & 1 ? 255 : 0;
            rgba[(static_cast<size_t>(y) * advance + x) * 4 + 3] = coverage;
        }
    return rgba;
}

} // namespace

int main(int argc, char** argv)
{
    std::string face, output, chars = "32-126";
    long size = 0, lineHeight = 0, atlasWidth = 256;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "guifont: %s needs a value\n%s", arg.c_str(), kUsage);
            return 2;
        }
        const std::string value = argv[++i];
        bool ok = true;
        if (arg == "--face")
            face = value;
        else if (arg == "--output" || arg == "-o")
            output = value;
        else if (arg == "--chars")
            chars = value;
        else if (arg == "--size")
            ok = parseNumber(value, size) && size >= 1 && size <= 256;
        else if (arg == "--line-height")
            ok = parseNumber(value, lineHeight) && lineHeight >= 1 && lineHeight <= 1024;
        else if (arg == "--atlas-width")
            ok = parseNumber(value, atlasWidth) && atlasWidth >= 1 && atlasWidth <= 4096;
        else {
            std::fprintf(stderr, "guifont: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "guifont: bad value \"%s\" for %s\n", value.c_str(), arg.c_str());
            return 2;
        }
    }
    std::vector<unsigned> codes;
    if (face.empty() || output.empty() || size == 0) {
        std::fprintf(stderr, "guifont: --face, --size and --output are required\n%s", kUsage);
        return 2;
    }
    if (!parseChars(chars, codes)) {
        std::fprintf(stderr, "guifont: bad character list \"%s\" (numbers or ranges from 1 to 0xFFFF)\n",
                     chars.c_str());
        return 2;
    }

    FT_Library library = nullptr;
    FT_Face ft = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "guifont: FreeType does not start\n");
        return 1;
    }
    int status = 1;
    do {
        if (FT_New_Face(library, face.c_str(), 0, &ft) != 0) {
            std::fprintf(stderr, "guifont: %s is not a face FreeType reads\n", face.c_str());
            break;
        }
        if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(size)) != 0) {
            std::fprintf(stderr, "guifont: %s has no size %ld\n", face.c_str(), size);
            break;
        }
        const int line = lineHeight ? static_cast<int>(lineHeight)
                                    : static_cast<int>((ft->size->metrics.height + 63) >> 6);
        // The ascender's share of the line, so that tall line heights keep
        // the glyphs on one baseline.
        const long ascender = (ft->size->metrics.ascender + 63) >> 6;
        const long descender = (-ft->size->metrics.descender + 63) >> 6;
        const int baseline = static_cast<int>(ascender + (line - ascender - descender) / 2);
        GuiFont::GuiFontWriter writer;
        writer.SetLineHeight(static_cast<uint16_t>(line));
        bool failed = false;
        auto addCell = [&](unsigned code, FT_UInt index) {
            if (FT_Load_Glyph(ft, index, FT_LOAD_RENDER) != 0) {
                std::fprintf(stderr, "guifont: U+%04X does not render\n", code);
                failed = true;
                return;
            }
            int advance = static_cast<int>((ft->glyph->advance.x + 63) >> 6);
            if (advance < 1) advance = 1;
            writer.AddCell(static_cast<uint16_t>(code), static_cast<uint16_t>(advance),
                           cellOf(ft->glyph, advance, line, baseline));
        };
        addCell(0, 0);
        for (unsigned code : codes) {
            const FT_UInt index = FT_Get_Char_Index(ft, code);
            if (index == 0) {
                std::fprintf(stderr, "guifont: %s has no glyph for U+%04X; left out\n", face.c_str(), code);
                continue;
            }
            addCell(code, index);
        }
        if (failed) break;
        std::string error;
        if (!writer.PackCells(static_cast<int>(atlasWidth), error) || !writer.WriteFile(output, error)) {
            std::fprintf(stderr, "guifont: %s\n", error.c_str());
            break;
        }
        status = 0;
    } while (false);
    if (ft) FT_Done_Face(ft);
    FT_Done_FreeType(library);
    return status;
}
