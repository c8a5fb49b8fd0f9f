#pragma once
// Textures from lossless pictures: PNG read with libpng, SVG rendered with
// librsvg, then premultiplied, given mip levels and compressed as the
// recipe says, and written as the engine's .qet file.
#include "qe/Types.h"

#include <map>
#include <string>
#include <vector>

namespace QContent {

using Bytes = std::vector<u8>;

// Straight (not premultiplied) RGBA, 8 bits per channel, rows top down.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<u8> rgba;
};

// The largest side a picture may have.
constexpr int MaxPictureSide = 8192;

// Any PNG (palette, grey, 16-bit, interlaced, tRNS) as RGBA8. False with the
// reason for a file libpng rejects or a picture larger than MaxPictureSide.
bool readPng(Bytes const& file, Picture& out, std::string& why);

// An SVG document rendered to fit width x height. The document may not load
// anything from outside itself. False with the reason when it does not parse.
bool rasterizeSvg(Bytes const& file, int width, int height, Picture& out, std::string& why);
// The same, `height` pixels high and as wide as the document's own width
// and height (in pixels) keep in proportion; false also for a document that
// states no size.
bool rasterizeSvgToHeight(Bytes const& file, int height, Picture& out, std::string& why);

enum class TextureFormat { Rgba8, Dxt1, Dxt5 };

struct TextureRecipe {
    TextureFormat format = TextureFormat::Rgba8;
    bool mips = false;          // the whole chain down to 1 x 1
    bool premultiply = false;   // colour times alpha, before the mips
    int width = 0;              // SVG sources: the size to render at
    int height = 0;
};

// The stage options: format (rgba8, dxt1, dxt5), mips and premultiply (0 or
// 1), width and height (SVG only, 1 to MaxPictureSide).
bool parseTextureRecipe(std::map<std::string, std::string> const& options, TextureRecipe& out, std::string& why);

// The .qet file of the picture under the recipe, read back through the
// engine's texture reader before it is returned. A size the device cannot
// use with the recipe (mips or DXT on sides that are not powers of two)
// fails naming the size.
bool buildTexture(Picture const& picture, TextureRecipe const& recipe, Bytes& qet, std::string& why);

} // namespace QContent
