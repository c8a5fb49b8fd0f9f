// guifont: renders chosen characters of a TrueType (or other FreeType) face
// at a pixel size into a GUI font file: 32-bit RGBA, white with the glyph's
// coverage in alpha, one cell per character one advance wide and one line
// high. The face's missing-glyph box comes first under code 0, so every
// character the file does not list draws it. The rendering is the
// guifont_render library's, which the content tool's font stage shares; a
// picture can stand for a code no face has (--image-glyph), read with the
// content tool's PNG and SVG readers.
#include "GuiFontRender.h"
#include "qcontent/Texture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Printed on stdout for --help and on stderr after most usage errors. The limits it states are
// tested in main, so a changed limit has to be changed in both places.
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
    "  --image-glyph CODE=FILE\n"
    "                       the picture FILE (PNG, or SVG stating its size)\n"
    "                       as the glyph of CODE, scaled to the line height,\n"
    "                       white with the picture's alpha as coverage\n"
    "                       (repeatable)\n"
    "  --help               this text\n"
    "Characters the face lacks are left out (named on stderr); they draw the\n"
    "missing-glyph box like every character the file does not list.\n";

// Base 0 lets strtol choose the radix from the prefix: "0x20" gives 32, "32" gives 32, and a
// leading zero means octal, so "010" gives 8. The whole text must be used up, so "12px" is
// refused. A number too large for long comes back clamped, which the callers' range tests then
// refuse. `out` may be overwritten even when the result is false.
bool parseNumber(const std::string& text, long& out)
{
    // For an empty text strtol leaves `end` on the terminator, which the last test would accept as
    // the number 0.
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 0);
    return end && *end == 0;
}

// "CODE=FILE" read and drawn into an image glyph; false with the reason.
bool loadImageGlyph(const std::string& value, GuiFont::ImageGlyph& out, std::string& why)
{
    // The first '=' splits the value, so the file name may itself contain further ones.
    const size_t equals = value.find('=');
    long code = 0;
    if (equals == std::string::npos || !parseNumber(value.substr(0, equals), code) || code < 1 || code > 0xFFFF) {
        why = "CODE=FILE with a code from 1 to 0xFFFF";
        return false;
    }
    const std::string file = value.substr(equals + 1);
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first argument make this a variable; without them it would
    // declare a function. A file that does not open yields no bytes, so the test below catches
    // missing and empty files alike.
    const QContent::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        why = file + " cannot be read";
        return false;
    }
    QContent::Picture picture;
    // Only the lower-case ending counts, with at least one character before it; any other name
    // goes to the PNG reader.
    const bool svg = file.size() > 4 && file.compare(file.size() - 4, 4, ".svg") == 0;
    // The line height may not be known yet, as options are handled in order and it may come from
    // the face. An SVG is therefore drawn at a fixed height here and scaled with the other
    // pictures during rendering.
    if (!(svg ? QContent::rasterizeSvgToHeight(bytes, 256, picture, why) : QContent::readPng(bytes, picture, why))) {
        why = file + ": " + why;
        return false;
    }
    out.code = static_cast<unsigned>(code);
    out.width = picture.width;
    out.height = picture.height;
    out.rgba.assign(picture.rgba.begin(), picture.rgba.end());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string face, output, chars = "32-126";
    std::vector<GuiFont::ImageGlyph> images;
    // Zero marks an option as not given, since the tests below refuse it as a value: a size of 0
    // is an error after the loop, a line height of 0 asks for the face's own spacing.
    long size = 0, lineHeight = 0, atlasWidth = 256;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Tested before the check for a value because help takes none. It ends the run at once,
        // even when required options are absent.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "guifont: %s needs a value\n%s", arg.c_str(), kUsage);
            return 2;
        }
        // The next argument is taken as the value whatever it looks like, so "--face --size" names
        // a face called "--size".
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
        else if (arg == "--image-glyph") {
            GuiFont::ImageGlyph image;
            std::string why;
            if (!loadImageGlyph(value, image, why)) {
                std::fprintf(stderr, "guifont: --image-glyph %s: %s\n", value.c_str(), why.c_str());
                return 2;
            }
            images.push_back(std::move(image));
        }
        else {
            std::fprintf(stderr, "guifont: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "guifont: bad value \"%s\" for %s\n", value.c_str(), arg.c_str());
            return 2;
        }
    }
    GuiFont::RenderRequest request;
    request.face = face;
    request.size = static_cast<int>(size);
    request.lineHeight = static_cast<int>(lineHeight);
    request.atlasWidth = static_cast<int>(atlasWidth);
    request.images = std::move(images);
    // Checked only after the loop because the options may come in any order.
    if (face.empty() || output.empty() || size == 0) {
        std::fprintf(stderr, "guifont: --face, --size and --output are required\n%s", kUsage);
        return 2;
    }
    if (!GuiFont::ParseCharList(chars, request.codes)) {
        std::fprintf(stderr, "guifont: bad character list \"%s\" (numbers or ranges from 1 to 0xFFFF)\n",
                     chars.c_str());
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::vector<unsigned> missing;
    std::string error;
    // Exit status 2 stands for a bad command line, 1 for a failure in rendering or writing.
    if (!GuiFont::RenderFont(request, bytes, error, missing)) {
        std::fprintf(stderr, "guifont: %s\n", error.c_str());
        return 1;
    }
    // Missing characters are only warnings; the font is still written and the exit status stays 0.
    for (unsigned code : missing)
        std::fprintf(stderr, "guifont: %s has no glyph for U+%04X; left out\n", face.c_str(), code);
    // Opening truncates an existing file, so it waits until rendering has succeeded; a failed
    // render leaves the old font in place.
    std::ofstream file(output, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test covers both as
    // well as the flush itself.
    if (!file.flush()) {
        std::fprintf(stderr, "guifont: %s cannot be written\n", output.c_str());
        return 1;
    }
    return 0;
}
