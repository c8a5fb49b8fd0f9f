/*
 * Turns characters of a FreeType face into bitmaps, either as an RGBA font file through
 * GuiFontWriter or as 1-bit text cells. Both renderers check their ranges, start FreeType, open
 * the face and set a pixel size. They then load one glyph at a time into the face's slot and copy
 * it out before the next load replaces it. Once FreeType has started, a failure leaves by break,
 * so a single exit releases the face and the library. A character the face lacks is no failure: it
 * is noted in `missing` and skipped.
 */
#include "GuiFontRender.h"

#include "GuiFontWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace GuiFont {

namespace {

bool ParseNumber(const std::string& text, long& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 0);
    return end && *end == 0;
}

// The cell of the glyph in the slot: advance x line pixels, baseline at
// `baseline` rows from the top; ink outside the cell is clipped.
std::vector<uint8_t> CellOf(FT_GlyphSlot slot, int advance, int line, int baseline)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(advance) * static_cast<size_t>(line) * 4, 0);
    // Colour is white even where nothing is drawn; only alpha tells ink from background.
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int x = slot->bitmap_left + static_cast<int>(col);
            // bitmap_top counts rows upwards from the baseline while y counts down from the cell's
            // top. With the baseline at 20 and bitmap_top 17, the first bitmap row lands on y = 3.
            const int y = baseline - slot->bitmap_top + static_cast<int>(row);
            if (x < 0 || x >= advance || y < 0 || y >= line) continue;
            uint8_t coverage = 0;
            // Rows are stepped by pitch, which is in bytes, may include padding and is signed,
            // hence the signed product.
            const unsigned char* src = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            // Gray bitmaps hold one byte per pixel. Mono ones hold eight, leftmost in the highest
            // bit: column 10 is byte 1 shifted right by 5. Other modes leave the coverage at 0.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                coverage = src[col];
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                coverage = (src[col / 8] >> (7 - col % 8)) & 1 ? 255 : 0;
            rgba[(static_cast<size_t>(y) * advance + x) * 4 + 3] = coverage;
        }
    return rgba;
}

} // namespace

// Codes are appended in list order with repeats kept: "32-34,160" adds 32, 33, 34 and 160. When a
// later item is refused, the codes of earlier items stay in `out`.
bool ParseCharList(const std::string& list, std::vector<unsigned>& out)
{
    size_t start = 0;
    // The bound includes list.size() so that an empty list or a trailing comma still yields an
    // empty item, which ParseNumber refuses. After the last item, start is size + 1 and the loop
    // ends.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string item = list.substr(start, comma - start);
        // The search skips the first character, so in "-5" the dash is a sign; the number then
        // fails the range test instead of being split.
        const size_t dash = item.find('-', 1);
        long a = 0, b = 0;
        if (dash == std::string::npos) {
            if (!ParseNumber(item, a)) return false;
            b = a;
        } else if (!ParseNumber(item.substr(0, dash), a) || !ParseNumber(item.substr(dash + 1), b)) {
            return false;
        }
        // With a <= b these tests keep both ends within 1 to 0xFFFF; a reversed range such as
        // "40-32" is refused.
        if (a < 1 || b > 0xFFFF || a > b) return false;
        for (long c = a; c <= b; ++c) out.push_back(static_cast<unsigned>(c));
        start = comma + 1;
    }
    return !out.empty();
}

bool RenderFont(const RenderRequest& request, std::vector<uint8_t>& out, std::string& error,
                std::vector<unsigned>& missing)
{
    if (request.size < 1 || request.size > 256 || request.lineHeight < 0 || request.lineHeight > 1024 ||
        request.atlasWidth < 1 || request.atlasWidth > 4096) {
        error = "the size must be 1 to 256, the line height up to 1024 and the atlas width 1 to 4096";
        return false;
    }
    FT_Library library = nullptr;
    FT_Face ft = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType does not start";
        return false;
    }
    bool done = false;
    // Runs once; the loop exists so that break can reach the cleanup below from any step.
    do {
        if (FT_New_Face(library, request.face.c_str(), 0, &ft) != 0) {
            error = request.face + " is not a face FreeType reads";
            break;
        }
        if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(request.size)) != 0) {
            error = request.face + " has no size " + std::to_string(request.size);
            break;
        }
        // FreeType's metrics are in 64ths of a pixel, and adding 63 before the shift rounds up:
        // 1800 is 28.125 pixels and becomes 29.
        const int line = request.lineHeight ? request.lineHeight
                                            : static_cast<int>((ft->size->metrics.height + 63) >> 6);
        // The ascender's share of the line, so that tall line heights keep
        // the glyphs on one baseline.
        const long ascender = (ft->size->metrics.ascender + 63) >> 6;
        // FreeType gives the descender as a negative value below the baseline, so it is negated
        // before rounding up.
        const long descender = (-ft->size->metrics.descender + 63) >> 6;
        const int baseline = static_cast<int>(ascender + (line - ascender - descender) / 2);
        GuiFontWriter writer;
        writer.SetLineHeight(static_cast<uint16_t>(line));
        bool failed = false;
        // A return here only leaves the lambda, so failure is passed on through `failed`, which
        // the loops below test before each further glyph.
        auto addCell = [&](unsigned code, FT_UInt index) {
            if (FT_Load_Glyph(ft, index, FT_LOAD_RENDER) != 0) {
                char text[48];
                std::snprintf(text, sizeof text, "U+%04X does not render", code);
                error = text;
                failed = true;
                return;
            }
            int advance = static_cast<int>((ft->glyph->advance.x + 63) >> 6);
            // Glyphs with no advance, such as some combining marks, still get a cell one pixel
            // wide.
            if (advance < 1) advance = 1;
            writer.AddCell(static_cast<uint16_t>(code), static_cast<uint16_t>(advance),
                           CellOf(ft->glyph, advance, line, baseline));
        };
        auto isImage = [&](unsigned code) {
            for (const ImageGlyph& image : request.images)
                if (image.code == code) return true;
            return false;
        };
        // Glyph index 0 is the face's missing-glyph box.
        addCell(0, 0);
        for (unsigned code : request.codes) {
            if (failed) break;
            // Skipped before the lookup, so a code with a picture is neither reported as missing
            // nor given a second cell.
            if (isImage(code)) continue;
            const FT_UInt index = FT_Get_Char_Index(ft, code);
            if (index == 0)
                missing.push_back(code);
            else
                addCell(code, index);
        }
        for (const ImageGlyph& image : request.images) {
            if (failed) break;
            // Tested before the cast to 16 bits, which would turn 0x10041 into 0x41. The call
            // below takes no line height, so the writer's must already be set.
            if (image.code < 1 || image.code > 0xFFFF) {
                error = "an image glyph's code must be 1 to 0xFFFF";
                failed = true;
            } else if (!writer.addImageGlyph(static_cast<uint16_t>(image.code), image.width, image.height, image.rgba,
                                             error)) {
                failed = true;
            }
        }
        // Packing is skipped after a failure, which keeps the first error text. `out` is assigned
        // only once packing has worked.
        if (failed || !writer.PackCells(request.atlasWidth, error)) break;
        out = writer.Bytes();
        done = true;
    } while (false);
    if (ft) FT_Done_Face(ft);
    FT_Done_FreeType(library);
    return done;
}

// Cells are appended to `out` as they are drawn, so after a failure it may hold those finished
// before it.
bool RenderMonoCells(const std::string& face, int capHeight, const std::vector<unsigned>& codes,
                     std::vector<MonoCell>& out, std::string& error, std::vector<unsigned>& missing)
{
    if (capHeight < 1 || capHeight > 128) {
        error = "the capital height must be 1 to 128 rows";
        return false;
    }
    FT_Library library = nullptr;
    FT_Face ft = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType does not start";
        return false;
    }
    // Measuring and drawing share these flags, so the row count found for 'H' holds for the glyph
    // as drawn.
    const FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
    bool done = false;
    do {
        if (FT_New_Face(library, face.c_str(), 0, &ft) != 0) {
            error = face + " is not a face FreeType reads";
            break;
        }
        const FT_UInt h = FT_Get_Char_Index(ft, 'H');
        if (h == 0) {
            error = face + " has no capital H to measure";
            break;
        }
        // The smallest size whose 'H' reaches the height; hinting makes the
        // rows grow in steps, so the last size below it is taken when none
        // lands on it exactly.
        int size = 0;
        // For capHeight 7 the sizes 7 to 21 are tried. If size 9 gives 6 rows and size 10 gives 8,
        // size 9 is chosen; if size 7 already gives more than 7 rows, it is used itself. Sizes the
        // face refuses are passed over.
        for (int s = capHeight; s <= capHeight * 3 && size == 0; ++s) {
            if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(s)) != 0 || FT_Load_Glyph(ft, h, flags) != 0) continue;
            const int rows = static_cast<int>(ft->glyph->bitmap.rows);
            if (rows == capHeight)
                size = s;
            else if (rows > capHeight)
                size = s > capHeight ? s - 1 : s;
        }
        // The size is set again because the search may have stopped one size above the chosen one.
        if (size == 0 || FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(size)) != 0) {
            error = face + " has no size whose capitals are " + std::to_string(capHeight) + " rows";
            break;
        }
        bool failed = false;
        for (unsigned code : codes) {
            const FT_UInt index = FT_Get_Char_Index(ft, code);
            if (index == 0) {
                missing.push_back(code);
                continue;
            }
            if (FT_Load_Glyph(ft, index, flags) != 0) {
                char text[48];
                std::snprintf(text, sizeof text, "U+%04X does not render", code);
                error = text;
                failed = true;
                break;
            }
            MonoCell cell;
            cell.code = code;
            cell.advance = std::max(1, static_cast<int>((ft->glyph->advance.x + 63) >> 6));
            cell.rows.assign(static_cast<size_t>(capHeight), std::string(static_cast<size_t>(cell.advance), ' '));
            const FT_Bitmap& bitmap = ft->glyph->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row)
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    const int x = ft->glyph->bitmap_left + static_cast<int>(col);
                    // The baseline lies just under the last row. With capHeight 7, a glyph with
                    // bitmap_top 7 starts at row 0; one with bitmap_top 1 puts its first row on
                    // row 6 and loses the rest.
                    const int y = capHeight - ft->glyph->bitmap_top + static_cast<int>(row);
                    if (x < 0 || x >= cell.advance || y < 0 || y >= capHeight) continue;
                    const unsigned char* src = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
                    // Should a bitmap not be mono, its bytes are read as coverage and count as ink
                    // from half upwards.
                    const bool ink = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((src[col / 8] >> (7 - col % 8)) & 1)
                                                                             : src[col] >= 128;
                    if (ink) cell.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
                }
            out.push_back(std::move(cell));
        }
        done = !failed;
    } while (false);
    if (ft) FT_Done_Face(ft);
    FT_Done_FreeType(library);
    return done;
}

} // namespace GuiFont
