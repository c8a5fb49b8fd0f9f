/*
 * Writes an RGBA image held bottom row first, the order in which OpenGL reads pixels back, as an
 * 8-bit PNG through libpng. Failures are logged and reported as false; once the file has been
 * opened, a failure can leave a partial file behind.
 */
#include "qe/PngWriter.h"

#include "qe/Log.h"

#include <png.h>

#include <cstdio>

namespace Qe {

namespace {
Log log_png(log, "png", INFO);
}

bool writePngBottomUp(PureString path, const unsigned char* rgba, int width, int height)
{
    if (!rgba || width <= 0 || height <= 0) {
        log_png.write(ERROR, "%n: no pixels to write", path);
        return false;
    }
    StringZeroTerminator<1024> name(path);
    FILE* file = std::fopen(name, "wb");
    if (!file) {
        log_png.write(ERROR, "%n: cannot be written", path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in the png calls below
    // ends in this branch, which frees both structs and closes the file. The null checks come
    // first because png_jmpbuf needs a live png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        log_png.write(ERROR, "%n: writing failed", path);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores the top row first, so the rows are sent last to first: a 2 by 3 image sends the
    // rows at bytes 16, 8 and 0. The size_t cast keeps the offset from overflowing int.
    for (int row = height - 1; row >= 0; --row)
        png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(row) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show up here.
    if (std::fclose(file) != 0) {
        log_png.write(ERROR, "%n: writing failed", path);
        return false;
    }
    return true;
}

} // namespace Qe
