/*
 * Collects a texture and glyph entries in memory and turns them into the bytes of a font file. The
 * texture and entries are either set directly, or gathered as RGBA cells that PackCells lays out
 * in an atlas, replacing the current texture and entries. Pictures take the second way too, scaled
 * to the line height and queued as cells. The line height must therefore be set before a picture
 * is added and stay the same until packing, and packing must come before Bytes or WriteFile for
 * the cells to be in the output.
 */
#include "GuiFontWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace GuiFont {

namespace {

// Low byte first, whatever the machine's own order: 0x1234 becomes 0x34, 0x12.
void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

} // namespace

void GuiFontWriter::SetTexture(uint16_t formatCode, uint16_t width, uint16_t height, std::vector<uint8_t> pixels)
{
    m_Format = formatCode;
    m_Width = width;
    m_Height = height;
    m_Pixels = std::move(pixels);
}

// The pixel count is not checked here but in PackCells, since the line height may still be set
// after this call.
void GuiFontWriter::AddCell(uint16_t code, uint16_t advance, std::vector<uint8_t> rgba)
{
    m_Cells.push_back({code, advance, std::move(rgba)});
}

bool GuiFontWriter::addImageGlyph(uint16_t code, int width, int height, const std::vector<uint8_t>& rgba,
                                  std::string& error)
{
    const int line = m_LineHeight;
    if (line <= 0) {
        error = "an image glyph needs the line height";
        return false;
    }
    // The sizes are tested before the multiplication, so a negative one is never cast to a huge
    // size_t.
    if (width < 1 || height < 1 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        error = "an image glyph's pixels are not width x height RGBA";
        return false;
    }
    const double scale = static_cast<double>(line) / height;
    // A 64 x 32 image at line height 16 has scale 0.5 and becomes 32 wide. A 1 x 100 image would
    // round from 0.16 to 0, so the minimum gives it one column.
    const long advance = std::max(1L, std::lround(width * scale));
    // Tested before the cell is allocated. It also keeps the advance within the 16 bits it is cast
    // to below.
    if (advance > 4096) {
        error = "an image glyph would be " + std::to_string(advance) + " pixels wide";
        return false;
    }
    // Each cell pixel averages 4 x 4 samples of the image (the nearest
    // image pixel to each): smooth edges whether the image is larger or
    // smaller than the cell.
    constexpr int N = 4;
    // Everything starts at 255, which makes the colour white; the loop then overwrites only the
    // alpha bytes.
    std::vector<uint8_t> cell(static_cast<size_t>(advance) * static_cast<size_t>(line) * 4, 255);
    for (int y = 0; y < line; ++y)
        for (long x = 0; x < advance; ++x) {
            int sum = 0;
            for (int sy = 0; sy < N; ++sy)
                for (int sx = 0; sx < N; ++sx) {
                    // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the cell pixel. With 64
                    // columns scaled to 32, the first sample of x = 1 is 1.125 * 64 / 32 = 2.25,
                    // image column 2.
                    const double u = (x + (sx + 0.5) / N) * width / static_cast<double>(advance);
                    const double v = (y + (sy + 0.5) / N) * height / static_cast<double>(line);
                    // Keeps the index inside the image should rounding carry u up to width.
                    const int ix = std::min(width - 1, static_cast<int>(u));
                    const int iy = std::min(height - 1, static_cast<int>(v));
                    sum += rgba[(static_cast<size_t>(iy) * width + ix) * 4 + 3];
                }
            // Adding half the divisor rounds to nearest: eight of 16 samples at 255 give (2040 +
            // 8) / 16 = 128, and all 16 give 255, so the byte cannot overflow.
            cell[(static_cast<size_t>(y) * advance + x) * 4 + 3] = static_cast<uint8_t>((sum + N * N / 2) / (N * N));
        }
    AddCell(code, static_cast<uint16_t>(advance), std::move(cell));
    return true;
}

bool GuiFontWriter::PackCells(int atlasWidth, std::string& error)
{
    const int line = m_LineHeight;
    if (line <= 0 || atlasWidth <= 0 || atlasWidth > 4096) {
        error = "the line height must be above 0 and the atlas 1 to 4096 pixels wide";
        return false;
    }
    // Places first, then the atlas size, then the pixels.
    struct Place {
        int x, y;
    };
    std::vector<Place> places;
    int x = 0, y = 0;
    for (const Cell& cell : m_Cells) {
        if (cell.advance > atlasWidth) {
            error = "a cell " + std::to_string(cell.advance) + " pixels wide does not fit an atlas " +
                    std::to_string(atlasWidth) + " wide";
            return false;
        }
        // Fails as well when the line height was changed after the cell was made.
        if (cell.rgba.size() != static_cast<size_t>(cell.advance) * static_cast<size_t>(line) * 4) {
            error = "a cell's pixels are not advance x line height RGBA";
            return false;
        }
        // The gap is not needed at the right edge. Two cells 10 wide start at 0 and 11 and end at
        // 21, so they share a row in an atlas of 21 but not in one of 20.
        if (x + cell.advance > atlasWidth) {
            x = 0;
            y += line + 1;
        }
        places.push_back({x, y});
        x += cell.advance + 1;
    }
    // The last row needs no gap below it. Two rows at line height 16 use 17 + 16 = 33 rows, which
    // rounds up to 64.
    const int used = y + line;
    int height = 1;
    while (height < used) height *= 2;
    // The last check before any member changes: a failed call leaves the earlier texture and
    // glyphs as they were.
    if (height > 4096) {
        error = "the atlas would pass 4096 rows";
        return false;
    }
    m_Format = 2;
    m_Width = static_cast<uint16_t>(atlasWidth);
    m_Height = static_cast<uint16_t>(height);
    // Zero fill leaves the gaps between cells fully transparent.
    m_Pixels.assign(static_cast<size_t>(atlasWidth) * static_cast<size_t>(height) * 4, 0);
    // Drops entries from AddGlyph or an earlier packing. The cells themselves are kept, so packing
    // again after adding more does not list a glyph twice.
    m_Glyphs.clear();
    for (size_t i = 0; i < m_Cells.size(); ++i) {
        const Cell& cell = m_Cells[i];
        for (int row = 0; row < line; ++row)
            for (int col = 0; col < cell.advance; ++col)
                for (int k = 0; k < 4; ++k)
                    m_Pixels[((static_cast<size_t>(places[i].y) + row) * atlasWidth + places[i].x + col) * 4 + k] =
                        cell.rgba[(static_cast<size_t>(row) * cell.advance + col) * 4 + k];
        m_Glyphs.push_back({cell.code, static_cast<uint16_t>(places[i].x), static_cast<uint16_t>(places[i].y),
                            cell.advance});
    }
    return true;
}

std::vector<uint8_t> GuiFontWriter::Bytes() const
{
    std::vector<uint8_t> out;
    // Ten bytes for the five single 16-bit numbers and eight for the four in each glyph entry.
    out.reserve(10 + m_Pixels.size() + 8 * m_Glyphs.size());
    put16(out, m_Format);
    put16(out, m_Width);
    put16(out, m_Height);
    out.insert(out.end(), m_Pixels.begin(), m_Pixels.end());
    put16(out, m_LineHeight);
    put16(out, static_cast<uint16_t>(m_Glyphs.size()));
    for (const GlyphEntry& g : m_Glyphs) {
        put16(out, g.code);
        put16(out, g.x);
        put16(out, g.y);
        put16(out, g.width);
    }
    return out;
}

bool GuiFontWriter::WriteFile(const std::string& path, std::string& error) const
{
    // Bytes stores the count in 16 bits, where 65536 would become 0.
    if (m_Glyphs.size() > 0xFFFF) {
        error = "more than 65535 glyphs";
        return false;
    }
    const std::vector<uint8_t> bytes = Bytes();
    // Binary mode, because text mode on Windows would insert a byte before each 0x0A in the
    // pixels.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may fail to reach the disk only then.
    if (std::fclose(f) != 0 || !ok) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace GuiFont
