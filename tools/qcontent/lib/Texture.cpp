/*
 * Turns PNG and SVG pictures into the engine's .qet texture files. Both readers deliver a Picture
 * with 8-bit RGBA pixels whose colour is not multiplied by alpha. buildTexture then applies the
 * recipe in a fixed order, premultiplying, adding mipmaps and compressing, before it saves the
 * result and loads it back as a check. Recipes arrive as text options, which parseTextureRecipe
 * validates. Failures come back as false with a reason in `why`.
 */
#include "qcontent/Texture.h"

#include "qe/ArrayOutputStream.h"
#include "qe/BitmapLoader.h"
#include "qe/Stream.h"
#include "qe/Texture.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace QContent {

namespace {

// ---- PNG ------------------------------------------------------------------

struct PngRead {
    // Borrowed from the file's bytes, which must stay in place while decoding runs; `at` is the
    // read position and does not pass `size`.
    u8 const* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    u8* pixels = nullptr;       // malloc: freed by the caller
    png_bytep* rows = nullptr;  // malloc
    u32 width = 0;
    u32 height = 0;
    // A plain array, because the message is written just before a longjmp, where nothing may
    // depend on a destructor.
    char why[200] = {};
    // Filled by decodePng and valid only while that function is running.
    std::jmp_buf jump;
};

void pngRead(png_structp png, png_bytep out, png_size_t n)
{
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding n to the position, so a huge n cannot overflow
    // the sum.
    if (n > r->size - r->at)
        png_error(png, "the file is cut short");
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
}

// libpng requires that its error handler does not return. This one keeps the message and jumps
// back to the setjmp in decodePng.
[[noreturn]] void pngError(png_structp png, png_const_charp message)
{
    auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(r->why, sizeof r->why, "%s", message ? message : "libpng error");
    std::longjmp(r->jump, 1);
}

// Warnings are dropped: a picture libpng can still decode is accepted.
void pngWarning(png_structp, png_const_charp) {}

// libpng leaves through longjmp on any error: this function holds nothing
// that needs a destructor, and what it allocates lives in `r`.
bool decodePng(PngRead& r)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, pngError, pngWarning);
    if (!png) {
        std::snprintf(r.why, sizeof r.why, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 when first called and 1 when pngError jumps back, so this branch serves a
    // missing info struct and any later libpng error alike. Pixels and rows are left for readPng
    // to free.
    if (!info || setjmp(r.jump)) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &r, pngRead);
    // Set before the header is read, so an oversized picture fails there, before its pixels are
    // allocated.
    png_set_user_limits(png, MaxPictureSide, MaxPictureSide);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    // Everything to 8-bit RGBA: palettes and grey expanded, tRNS to alpha,
    // 16-bit channels rounded, opaque pictures given alpha 255.
    png_set_expand(png);
    if (depth == 16)
        png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Lets png_read_image run all passes of an interlaced file by itself.
    png_set_interlace_handling(png);
    // Brings `info` up to date with the conversions above, so the row size asked for next is that
    // of the converted rows.
    png_read_update_info(png, info);
    // libpng writes this many bytes into each row, while the rows below are set width * 4 bytes
    // apart; any other size would run over.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
        png_error(png, "unexpected row size after conversion to RGBA");
    r.pixels = static_cast<u8*>(std::malloc(static_cast<size_t>(width) * height * 4));
    r.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!r.pixels || !r.rows)
        png_error(png, "out of memory");
    // The rows point into one block, so the finished picture lies in memory without gaps.
    for (png_uint_32 y = 0; y < height; ++y)
        r.rows[y] = r.pixels + static_cast<size_t>(y) * width * 4;
    png_read_image(png, r.rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    r.width = width;
    r.height = height;
    return true;
}

// ---- textures -------------------------------------------------------------

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

std::string sizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

Bytes savedQet(Qe::PlaneTexture const& texture)
{
    Qe::DynamicArray<char> array;
    Qe::ArrayOutputStream<Qe::StaticArrayBase<char>, char> target(array);
    Qe::BufferedOutputStream stream(&target, 65536);
    texture.saveQet(stream);
    // Bytes still in the stream's buffer would otherwise be missing from the copy.
    stream.flush();
    Bytes out(array.items, array.items + array.count);
    array.destroy();
    return out;
}

// The written file read back by the engine's loaders must give the texture
// that was written.
bool readsBack(Bytes const& qet, Qe::PlaneTexture const& written, std::string& why)
{
    Qe::MemoryInputStream stream(qet.data(), static_cast<int>(qet.size()));
    std::unique_ptr<Qe::Texture> loaded(Qe::BitmapLoader::sloadTexture(stream, nullptr, nullptr));
    auto const* plane = dynamic_cast<Qe::PlaneTexture const*>(loaded.get());
    // Format and sizes are compared first, so the memcmp at the end runs only over two blocks of
    // equal length.
    if (!plane || plane->format != written.format || plane->width != written.width ||
        plane->height != written.height || plane->mipmapCount != written.mipmapCount ||
        plane->pixelsSizeInBytes() != written.pixelsSizeInBytes() ||
        std::memcmp(plane->pixels, written.pixels, static_cast<size_t>(written.pixelsSizeInBytes())) != 0) {
        why = "the written .qet does not read back as the texture written";
        return false;
    }
    return true;
}

} // namespace

// Writes `out` only when the whole picture has been decoded.
bool readPng(Bytes const& file, Picture& out, std::string& why)
{
    // The size is tested first, because the signature check reads 8 bytes.
    if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) {
        why = "not a PNG file";
        return false;
    }
    // Lives outside decodePng, so its fields keep their values when an error jumps back there.
    auto r = std::make_unique<PngRead>();
    r->data = file.data();
    r->size = file.size();
    bool const ok = decodePng(*r);
    if (ok) {
        out.width = static_cast<int>(r->width);
        out.height = static_cast<int>(r->height);
        out.rgba.assign(r->pixels, r->pixels + static_cast<size_t>(r->width) * r->height * 4);
    } else {
        why = std::string("unreadable PNG: ") + r->why;
    }
    // Needed on success and on failure; free accepts null, which these still are if decoding
    // stopped before the allocation.
    std::free(r->pixels);
    std::free(r->rows);
    return ok;
}

namespace {

// The document parsed from memory without a base file, so it cannot name
// other files; null with the reason.
RsvgHandle* openSvg(Bytes const& file, std::string& why)
{
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(file.data(), file.size(), &error);
    if (!handle) {
        why = std::string("SVG does not parse: ") + (error ? error->message : "unknown error");
        if (error)
            g_error_free(error);
    }
    return handle;
}

} // namespace

// Draws the document into a viewport of the given size and converts it to plain RGBA. `out` is
// left alone on failure, and the document and surface are released on both paths.
bool rasterizeSvg(Bytes const& file, int width, int height, Picture& out, std::string& why)
{
    if (width < 1 || height < 1 || width > MaxPictureSide || height > MaxPictureSide) {
        why = "SVG size " + sizeText(width, height) + " outside 1 to " + std::to_string(MaxPictureSide);
        return false;
    }
    RsvgHandle* handle = openSvg(file, why);
    if (!handle)
        return false;
    GError* error = nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle const viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    bool const rendered = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (!rendered)
        why = std::string("SVG cannot be rendered: ") + (error ? error->message : "unknown error");
    if (error)
        g_error_free(error);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (rendered) {
        // Drawing may still be pending in Cairo; it must be finished before the pixels are read
        // directly.
        cairo_surface_flush(surface);
        u8 const* data = cairo_image_surface_get_data(surface);
        // Rows can be longer than width * 4 bytes, so the loop below steps by this value.
        int const stride = cairo_image_surface_get_stride(surface);
        out.width = width;
        out.height = height;
        out.rgba.resize(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Cairo keeps premultiplied ARGB in native-endian words.
                u32 pixel;
                std::memcpy(&pixel, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
                u32 const a = pixel >> 24;
                u8* t = &out.rgba[(static_cast<size_t>(y) * width + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    // For c of 0, 1 and 2 the shift is 16, 8 and 0, which picks red, green and
                    // blue.
                    u32 const v = pixel >> (16 - 8 * c) & 0xFF;
                    // Undoes the premultiplication, with half of alpha added for rounding: 64 at
                    // alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 is handled apart, as it
                    // would divide by zero.
                    t[c] = static_cast<u8>(a == 0 ? 0 : (v * 255 + a / 2) / a);
                }
                t[3] = static_cast<u8>(a);
            }
    }
    cairo_surface_destroy(surface);
    return rendered;
}

// Reads the document once for its stated size and lets rasterizeSvg parse it again for drawing,
// which also checks the height.
bool rasterizeSvgToHeight(Bytes const& file, int height, Picture& out, std::string& why)
{
    RsvgHandle* handle = openSvg(file, why);
    if (!handle)
        return false;
    double w = 0, h = 0;
    bool const sized = rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) && w > 0 && h > 0;
    g_object_unref(handle);
    if (!sized) {
        why = "the SVG states no width and height in pixels";
        return false;
    }
    // Keeps the proportions: an SVG of 200 x 100 at height 50 becomes 100 wide. A very narrow one
    // still gets a width of 1.
    long const width = std::max(1L, std::lround(w * height / h));
    // A width over the limit is cut to one above it, which fits an int and still makes
    // rasterizeSvg refuse it.
    return rasterizeSvg(file, static_cast<int>(std::min<long>(width, MaxPictureSide + 1L)), height, out, why);
}

// Starts from the default recipe, so options left out keep their defaults. The first unknown key
// or bad value ends the parse, and `out` may then be partly filled.
bool parseTextureRecipe(std::map<std::string, std::string> const& options, TextureRecipe& out, std::string& why)
{
    out = TextureRecipe();
    for (auto const& option : options) {
        // Named references, not a structured binding: clang before 16 cannot
        // capture a binding in the lambdas below (the fuzz build is clang).
        std::string const& key = option.first;
        std::string const& value = option.second;
        auto const flag = [&](bool& to) {
            if (value != "0" && value != "1") {
                why = "'" + key + "' must be 0 or 1, not '" + value + "'";
                return false;
            }
            to = value == "1";
            return true;
        };
        auto const side = [&](int& to) {
            // Length and digits are checked before std::stoi, which throws on text without a
            // number and on overflow. At most 99999 gets that far, and leading zeros are accepted.
            if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(value) < 1 || std::stoi(value) > MaxPictureSide) {
                why = "'" + key + "' must be 1 to " + std::to_string(MaxPictureSide) + ", not '" + value + "'";
                return false;
            }
            to = std::stoi(value);
            return true;
        };
        if (key == "format") {
            if (value == "rgba8")
                out.format = TextureFormat::Rgba8;
            else if (value == "dxt1")
                out.format = TextureFormat::Dxt1;
            else if (value == "dxt5")
                out.format = TextureFormat::Dxt5;
            else {
                why = "'format' must be rgba8, dxt1 or dxt5, not '" + value + "'";
                return false;
            }
        } else if (key == "mips") {
            if (!flag(out.mips))
                return false;
        } else if (key == "premultiply") {
            if (!flag(out.premultiply))
                return false;
        } else if (key == "width") {
            if (!side(out.width))
                return false;
        } else if (key == "height") {
            if (!side(out.height))
                return false;
        } else {
            why = "unknown texture option '" + key + "'";
            return false;
        }
    }
    return true;
}

// Mipmaps are made while the pixels are still uncompressed, and compression comes last. The
// recipe's width and height are not applied here; the picture is taken at the size it has.
bool buildTexture(Picture const& picture, TextureRecipe const& recipe, Bytes& qet, std::string& why)
{
    int const w = picture.width, h = picture.height;
    // The copy below relies on this: it fills a texture of w * h * 4 bytes from exactly as many.
    if (w < 1 || h < 1 || picture.rgba.size() != static_cast<size_t>(w) * h * 4) {
        why = "empty picture";
        return false;
    }
    // GLES2 mipmaps only power-of-two textures, and DXT data comes in
    // 4 x 4 blocks the device takes only on such sides: anything else would
    // draw black on the device instead of failing here.
    if (!isPowerOfTwo(w) || !isPowerOfTwo(h)) {
        // An rgba8 picture without mips passes with sides of any length.
        if (recipe.format != TextureFormat::Rgba8) {
            why = std::string(recipe.format == TextureFormat::Dxt1 ? "dxt1" : "dxt5") +
                  " needs sides that are powers of two, the picture is " + sizeText(w, h);
            return false;
        }
        if (recipe.mips) {
            why = "mips need sides that are powers of two, the picture is " + sizeText(w, h);
            return false;
        }
    }
    Qe::PlaneTexture texture;
    u8* pixels = texture.createPixels(w, h, Qe::RGBA8888, 1);
    std::memcpy(pixels, picture.rgba.data(), picture.rgba.size());
    // Done before the mipmaps, so the smaller levels come from premultiplied colours too. Adding
    // 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    if (recipe.premultiply)
        for (size_t i = 0; i < picture.rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                pixels[i + c] = static_cast<u8>((pixels[i + c] * pixels[i + 3] + 127) / 255);
    if (recipe.mips) {
        Qe::ExporterMessages messages;
        if (!texture.generateMissingMipmaps(messages)) {
            why = std::string(messages.text.data() ? messages.text.data() : "", static_cast<size_t>(messages.text.length()));
            return false;
        }
    }
    if (recipe.format == TextureFormat::Dxt1) {
        // The same bytes with the alpha byte ignored: DXT1 keeps colour only.
        texture.format = Qe::RGBX8888;
        texture.compressToDxt();
    } else if (recipe.format == TextureFormat::Dxt5) {
        // The format is still RGBA8888 here, so compression keeps the alpha channel.
        texture.compressToDxt();
    }
    qet = savedQet(texture);
    // `qet` is filled already when this check fails, so callers must go by the result.
    return readsBack(qet, texture, why);
}

} // namespace QContent

// Text in SVG art brings in fontconfig and pango through librsvg; they keep
// their caches (and GLib its types) for the life of the process. Every
// program that renders art (the tool, its tests, the benchmark, the fuzz
// seed makers) tells the sanitizer builds' leak checker to pass over those
// libraries, and only them.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker matches each pattern as part of a name, so "libpango" without an ending
    // also covers libraries such as libpangocairo.
    return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libfontconfig.so\n"
           "leak:libpango\nleak:librsvg-2.so\nleak:libcairo.so\n";
}
