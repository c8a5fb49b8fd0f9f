// Texture storage: the texel block, its sizes and its replacement.
#include "qe/Texture.h"

#include "qe/Fatal.h"

#include <climits>

namespace Qe {

namespace {
// Manages the texel block of plane and cube textures: works out its size in bytes, allocates it,
// exchanges it for another and frees it. Sizes are computed in 64 bits from format, dimensions and
// mipmap count, and those returned as int pass through checkedSize, which calls fatal when they do
// not fit. createPixels has to store those fields before it asks for the size, which is derived
// from them. replacePixels frees the old block first, so a rewrite must have finished reading it.
int checkedSize(s64 bytes)
{
    if (bytes < 0 || bytes > INT_MAX)
        fatal("texture: texel block too large");
    return static_cast<int>(bytes);
}
} // namespace

Texture::~Texture()
{
    free(pixels);
    pixels = nullptr;
}

void Texture::freeFromMainMemory()
{
    free(pixels);
    pixels = nullptr;
}

// Takes over block, which the destructor later releases with free. Dimensions and mipmapCount
// stay, so block must be laid out for them in newFormat.
void Texture::replacePixels(unsigned char* block, PixelFormat newFormat)
{
    freeFromMainMemory();
    pixels = block;
    format = newFormat;
}

void Texture::dropTopMipmapIfPossible(int n)
{
    // Limits n so that one level remains: with 4 levels and n = 10, m is 3.
    const int m = n < mipmapCount - 1 ? n : mipmapCount - 1;
    if (m > 0)
        dropTopMipmap(m);
}

bool Texture::compressWithPvrtexLib(PixelFormat requested, ExporterMessages&)
{
    // A block with alpha also serves a request for RGB at the same bit rate, but not the other way
    // round.
    if (format == requested || (format == PVRTC_RGBA_2BPP && requested == PVRTC_RGB_2BPP) ||
        (format == PVRTC_RGBA_4BPP && requested == PVRTC_RGB_4BPP))
        return true;
    fatal("texture: no PVRTC or ETC1 compressor");
}

bool Texture::hasAlphaChannel() const
{
    // The validity test comes first because format indexes the table.
    return isValidPixelFormat(format) && hasAlphaChannelTable[format] != 0;
}

// ---- plane ------------------------------------------------------------------

unsigned char* PlaneTexture::createPixels(int width_, int height_, PixelFormat format_, int mipmapCount_,
                                          int byteSize, int)
{
    width = width_;
    height = height_;
    format = format_;
    mipmapCount = mipmapCount_;
    const int bytes = byteSize != 0 ? byteSize : checkedSize(pixelsSizeInBytes64());
    pixels = static_cast<unsigned char*>(allocate(bytes));
    return pixels;
}

s64 PlaneTexture::pixelsSizeInBytes64() const
{
    return levelsSizeInBytes(format, width, height, mipmapCount, false);
}

int PlaneTexture::pixelsSizeInBytes() const
{
    return checkedSize(pixelsSizeInBytes64());
}

int PlaneTexture::levelSizeInBytes(int level) const
{
    return checkedSize(Qe::levelSizeInBytes(format, width, height, level, false));
}

int PlaneTexture::levelOffset(int level) const
{
    return checkedSize(levelsSizeInBytes(format, width, height, level, false));
}

int PlaneTexture::sizeInMainMemory() const
{
    return pixels ? pixelsSizeInBytes() : 0;
}

// ---- cube -------------------------------------------------------------------

unsigned char* CubeTexture::createPixels(int size_, PixelFormat format_, int mipmapCount_, int byteSize, int)
{
    size = size_;
    format = format_;
    mipmapCount = mipmapCount_;
    // The six faces are multiplied in 64 bits, so an overflow reaches the check instead of
    // wrapping.
    const int bytes = byteSize != 0 ? byteSize : checkedSize(6 * pixelsSizeInBytes_face64());
    pixels = static_cast<unsigned char*>(allocate(bytes));
    return pixels;
}

s64 CubeTexture::pixelsSizeInBytes_face64() const
{
    return levelsSizeInBytes(format, size, size, mipmapCount, true);
}

int CubeTexture::pixelsSizeInBytes_face() const
{
    return checkedSize(pixelsSizeInBytes_face64());
}

int CubeTexture::pixelsSizeInBytes_face(int level) const
{
    return checkedSize(Qe::levelSizeInBytes(format, size, size, level, true));
}

int CubeTexture::sizeInMainMemory() const
{
    return pixels ? checkedSize(6 * pixelsSizeInBytes_face64()) : 0;
}

} // namespace Qe
