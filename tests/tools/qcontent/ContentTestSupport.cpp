/*
 * Writes a picture as a PNG of a chosen form. For plain 8-bit RGBA, writePng flips the rows and
 * calls the engine's writer. For the other forms it first repacks the pixels into the file's own
 * layout in a PngWrite, then opens the file and lets encode() drive libpng. The PngWrite stays
 * with the caller, so its vectors are released normally even when libpng jumps out of encode().
 */
#include "ContentTestSupport.h"

#include "qe/PngWriter.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <map>

namespace QContentTest {

namespace {

struct PngWrite {
    std::FILE* file = nullptr;
    std::vector<u8> pixels;  // rows in the file's layout
    // Filled side by side with the alphas: entry i of both describes palette index i.
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    int width = 0, height = 0, depth = 8, colour = 0, bytesPerPixel = 4;
    bool interlaced = false;
};

// libpng's errors longjmp out of here: nothing with a destructor inside.
bool encode(PngWrite& w)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp returns 0 at first; a later libpng error comes back here with a non-zero value and
    // takes the cleanup path.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, w.file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w.width), static_cast<png_uint_32>(w.height), w.depth, w.colour,
                 w.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Only the palette form fills this. The palette must be set before png_write_info, which
    // writes it.
    if (!w.palette.empty()) {
        png_set_PLTE(png, info, w.palette.data(), static_cast<int>(w.palette.size()));
        png_set_tRNS(png, info, w.alphas.data(), static_cast<int>(w.alphas.size()), nullptr);
    }
    png_write_info(png, info);
    // Gives 7 for Adam7 and 1 otherwise. libpng picks the pixels of each pass itself, so every
    // pass is handed all the rows.
    int const passes = png_set_interlace_handling(png);
    size_t const rowBytes = static_cast<size_t>(w.width) * w.bytesPerPixel;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < w.height; ++y)
            png_write_row(png, w.pixels.data() + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(std::string const& path, QContent::Picture const& picture, PngForm form)
{
    size_t const n = static_cast<size_t>(picture.width) * picture.height;
    if (form == PngForm::Rgba8) {
        // The engine's own writer takes rows bottom up.
        std::vector<u8> bottomUp(picture.rgba.size());
        // Row y goes to height - 1 - y: with 4 rows, row 0 lands in row 3.
        size_t const row = static_cast<size_t>(picture.width) * 4;
        for (int y = 0; y < picture.height; ++y)
            std::copy_n(picture.rgba.begin() + y * row, row, bottomUp.begin() + (picture.height - 1 - y) * row);
        return Qe::writePngBottomUp(Qe::PureString(path.c_str()), bottomUp.data(), picture.width, picture.height);
    }
    PngWrite w;
    w.width = picture.width;
    w.height = picture.height;
    switch (form) {
    case PngForm::PaletteWithTrns: {
        w.colour = PNG_COLOR_TYPE_PALETTE;
        w.bytesPerPixel = 1;
        std::map<u32, u8> index;
        for (size_t i = 0; i < n; ++i) {
            u8 const* p = &picture.rgba[i * 4];
            // Alpha is part of the key, so equal colours with different alpha get separate palette
            // entries.
            u32 const key = static_cast<u32>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24;
            // emplace leaves a known key alone, so colours A, B, A give indices 0, 1, 0. The index
            // is one byte, so the picture may hold at most 256 distinct colours.
            auto [at, added] = index.emplace(key, static_cast<u8>(w.palette.size()));
            if (added) {
                w.palette.push_back(png_color{p[0], p[1], p[2]});
                w.alphas.push_back(p[3]);
            }
            w.pixels.push_back(at->second);
        }
        break;
    }
    case PngForm::Rgba16:
        w.colour = PNG_COLOR_TYPE_RGB_ALPHA;
        w.depth = 16;
        w.bytesPerPixel = 8;
        for (u8 v : picture.rgba) {
            w.pixels.push_back(v);  // v * 257: the same bytes in either byte order
            w.pixels.push_back(v);
        }
        break;
    case PngForm::Interlaced:
        w.colour = PNG_COLOR_TYPE_RGB_ALPHA;
        w.interlaced = true;
        // Copied as it is: the default depth of 8 and 4 bytes a pixel already fit this form.
        w.pixels = picture.rgba;
        break;
    case PngForm::GreyAlpha8:
        w.colour = PNG_COLOR_TYPE_GRAY_ALPHA;
        w.bytesPerPixel = 2;
        for (size_t i = 0; i < n; ++i) {
            w.pixels.push_back(picture.rgba[i * 4]);
            w.pixels.push_back(picture.rgba[i * 4 + 3]);
        }
        break;
    case PngForm::Grey16:
        w.colour = PNG_COLOR_TYPE_GRAY;
        w.depth = 16;
        w.bytesPerPixel = 2;
        for (size_t i = 0; i < n; ++i) {
            w.pixels.push_back(picture.rgba[i * 4]);
            w.pixels.push_back(picture.rgba[i * 4]);
        }
        break;
    // Already returned above; listed so that the switch names every form.
    case PngForm::Rgba8:
        break;
    }
    w.file = std::fopen(path.c_str(), "wb");
    if (!w.file)
        return false;
    bool const ok = encode(w);
    // Runs after success and failure alike, as encode() reports libpng's errors by returning
    // false.
    std::fclose(w.file);
    return ok;
}

} // namespace QContentTest
