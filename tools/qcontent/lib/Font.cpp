/*
 * Builds a GUI font from a small text recipe, and holds the recipe reader and face name check that
 * the DMD font builder shares. A build runs in stages: parse the recipe into key and value pairs,
 * check them all, load the pictures that stand in for glyphs, render, then load the result back
 * and look up the listed characters. The caller's font is assigned only after that last stage. The
 * rendering stages are compiled only with QCONTENT_FONT_RENDER; without it a valid recipe ends in
 * an error.
 */
#include "qcontent/Font.h"
#include "Text.h"

#include "GUI/Font/GUIQEFont.h"
#include "qcontent/Lint.h"
#include "qcontent/Texture.h"
#include "qe/Config.h"
#include "qe/Log.h"

#ifdef QCONTENT_FONT_RENDER
#include "GuiFontRender.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace QContent {

char const* const fontFaceFolder = "/usr/share/fonts/truetype/dejavu";

namespace {

// How tall a glyph picture is drawn before it is scaled to the line.
constexpr int ImageGlyphPixels = 256;

struct ImageGlyphSource {
    unsigned code = 0;
    std::string file;  // relative to the data folder
};

// "CODE=FILE": a code 1 to 0xFFFF (decimal or 0x), a PNG or SVG file under
// the data folder (no absolute path, no "..", no backslash).
bool parseImageGlyph(std::string const& value, ImageGlyphSource& out)
{
    // The split is at the first equals sign, so a file name may itself contain one.
    size_t const equals = value.find('=');
    if (equals == std::string::npos) return false;
    std::string const code = value.substr(0, equals);
    char* end = nullptr;
    // Base 0 lets the prefix choose the notation: 8230 and 0x2026 give the same code. The end
    // pointer catches trailing characters, as in "0x20z", and a number too large for a long is
    // clamped by strtol and then fails the range test.
    long const number = std::strtol(code.c_str(), &end, 0);
    if (code.empty() || !end || *end != 0 || number < 1 || number > 0xFFFF) return false;
    std::string const file = value.substr(equals + 1);
    auto endsWith = [&](char const* suffix) {
        std::string const s(suffix);
        // The name must be longer than the suffix, so a bare ".svg" is refused. This also
        // guarantees the four characters that buildFont later compares at the end of the name.
        // Case counts: ".SVG" does not match.
        return file.size() > s.size() && file.compare(file.size() - s.size(), s.size(), s) == 0;
    };
    if (file.empty() || file[0] == '/' || file.find('\\') != std::string::npos || (!endsWith(".svg") && !endsWith(".png")))
        return false;
    // Walks the path one folder at a time. "icons/a.svg" yields "icons" and "a.svg", then start
    // passes the end and the loop stops. "icons//a.svg" yields an empty part in between and is
    // refused.
    for (size_t start = 0; start <= file.size();) {
        size_t slash = file.find('/', start);
        if (slash == std::string::npos) slash = file.size();
        std::string const part = file.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = slash + 1;
    }
    out.code = static_cast<unsigned>(number);
    out.file = file;
    return true;
}

} // namespace

// Appends the top-level nodes to entries in file order, repeats included; which keys are allowed
// is left to the caller. On failure nothing is appended.
bool readRecipe(std::string const& path, Bytes const& source, std::vector<RecipeEntry>& entries,
                Diagnostics& diagnostics)
{
    Qe::Config config;
    Qe::TextFileMessages messages(Qe::PureString(path.c_str()));
    bool const loaded = config.load(
        Qe::ConstString(reinterpret_cast<char const*>(source.data()), static_cast<s32>(source.size())), messages);
    // Copied into a string of its own because the messages are destroyed on the next line.
    std::string const parserText = textOf(messages.text);
    messages.destroy();
    // Text from the parser fails the recipe even if the load reported success. The general message
    // covers a load that failed without saying why.
    if (!parserText.empty() || !loaded) {
        if (!parserText.empty())
            reportParserMessages(path, parserText, diagnostics);
        else
            diagnostics.error(path, "cannot be parsed");
        config.destroy();
        return false;
    }
    for (int i = 0; i < config.nodes.count; ++i) {
        Qe::ConfigNode const& node = config.nodes[i];
        // A value that is not text becomes an empty string instead of being dropped, so the key
        // still reaches the caller's checks; a face given that way is refused by checkFaceName.
        entries.push_back({textOf(node.name), node.value.isText() ? textOf(node.value.getString()) : std::string()});
    }
    config.destroy();
    return true;
}

// Also catches a recipe with no face at all, since the callers start with an empty name.
bool checkFaceName(std::string const& path, std::string const& faceName, Diagnostics& diagnostics)
{
    // The face is a file name in the face folder: a recipe steers no path.
    if (faceName.empty() || faceName.find('/') != std::string::npos || faceName.find('\\') != std::string::npos ||
        faceName == "." || faceName == "..") {
        diagnostics.error(path, "'face' names a file of " + std::string(fontFaceFolder) + " (no folders)");
        return false;
    }
    return true;
}

bool buildFont(std::string const& path, Bytes const& source, Bytes& font, Diagnostics& diagnostics, std::string* face,
               std::string const& dataDir, std::vector<std::string>* images)
{
    std::vector<RecipeEntry> entries;
    if (!readRecipe(path, source, entries, diagnostics))
        return false;
    std::string faceName, chars = "32-126";
    // Zero marks size and lineHeight as not given. Only size is required; an absent lineHeight
    // goes to the renderer as 0.
    long size = 0, lineHeight = 0, atlasWidth = 256;
    std::vector<ImageGlyphSource> imageSources;
    bool ok = true;
    for (auto const& [key, value] : entries) {
        if (key == "face") {
            faceName = value;
        } else if (key == "chars") {
            chars = value;
        } else if (key == "size") {
            if (!wholeNumber(value, 1, 256, size)) {
                diagnostics.error(path, "'size' is a whole number from 1 to 256");
                ok = false;
            }
        } else if (key == "lineHeight") {
            if (!wholeNumber(value, 1, 1024, lineHeight)) {
                diagnostics.error(path, "'lineHeight' is a whole number from 1 to 1024");
                ok = false;
            }
        } else if (key == "atlasWidth") {
            if (!wholeNumber(value, 1, 4096, atlasWidth)) {
                diagnostics.error(path, "'atlasWidth' is a whole number from 1 to 4096");
                ok = false;
            }
        } else if (key == "imageGlyph") {
            ImageGlyphSource image;
            if (!parseImageGlyph(value, image)) {
                diagnostics.error(path, "'imageGlyph' is \"CODE=FILE\": a code from 1 to 0xFFFF and a .svg or .png "
                                        "file under the data folder (no absolute path, no '..')");
                ok = false;
            } else {
                // Unlike the other keys, where a later value replaces an earlier one, each
                // imageGlyph entry adds a picture.
                imageSources.push_back(image);
            }
        } else {
            diagnostics.error(path, "unknown key '" + key + "' (face, size, chars, lineHeight, atlasWidth, imageGlyph)");
            ok = false;
        }
    }
    if (!checkFaceName(path, faceName, diagnostics))
        ok = false;
    // Reported only when nothing else failed, so a size that was refused above is not also called
    // missing.
    if (size == 0 && ok) {
        diagnostics.error(path, "no 'size'");
        ok = false;
    }
    if (!ok) return false;
    std::string const facePath = std::string(fontFaceFolder) + "/" + faceName;
    if (face) *face = facePath;

#ifndef QCONTENT_FONT_RENDER
    (void)lineHeight;
    (void)atlasWidth;
    (void)imageSources;
    (void)dataDir;
    (void)images;
    (void)chars;
    (void)font;
    diagnostics.error(path, "this build has no font renderer (FreeType, libfreetype-dev)");
    return false;
#else
    GuiFont::RenderRequest request;
    request.face = facePath;
    request.size = static_cast<int>(size);
    request.lineHeight = static_cast<int>(lineHeight);
    request.atlasWidth = static_cast<int>(atlasWidth);
    if (!GuiFont::ParseCharList(chars, request.codes)) {
        diagnostics.error(path, "'chars' is a list of numbers or ranges from 1 to 0xFFFF, such as \"32-126,0x2026\"");
        return false;
    }
    for (ImageGlyphSource const& image : imageSources) {
        std::string const file = dataDir.empty() ? image.file : dataDir + "/" + image.file;
        // Listed before the file is opened, so the caller knows of the file even if it cannot be
        // read or drawn.
        if (images) images->push_back(file);
        std::ifstream in(file, std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) bytes.clear();
        Picture picture;
        std::string why = "cannot be read";
        bool drawn = false;
        // A file that is absent or empty skips both decoders and keeps the "cannot be read" text;
        // otherwise the decoder can supply its own reason. A name that does not end in ".svg" must
        // be a PNG here, as parseImageGlyph admits no other suffix.
        if (!bytes.empty())
            drawn = image.file.compare(image.file.size() - 4, 4, ".svg") == 0
                        ? rasterizeSvgToHeight(bytes, ImageGlyphPixels, picture, why)
                        : readPng(bytes, picture, why);
        if (!drawn) {
            diagnostics.error(path, "image glyph " + image.file + ": " + why);
            return false;
        }
        request.images.push_back({image.code, picture.width, picture.height, std::move(picture.rgba)});
        // The picture is the code's glyph: listed, so it must read back.
        request.codes.push_back(image.code);
    }
    std::vector<uint8_t> bytes;
    std::vector<unsigned> missing;
    std::string why;
    if (!GuiFont::RenderFont(request, bytes, why, missing)) {
        diagnostics.error(path, why);
        return false;
    }
    if (!missing.empty()) {
        // Room enough for "U+" and the hex digits of a code. Only the first missing code is named,
        // with "and others" added when there are more.
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", missing[0]);
        diagnostics.error(path, faceName + " has no glyph for " + code + (missing.size() > 1 ? " and others" : ""));
        return false;
    }
    // Read back as the game reads it: every listed character has its glyph.
    GUI::cGUIQEFont back;
    bool const read = back.Load(bytes.data(), static_cast<s64>(bytes.size()), Qe::PureString(path.c_str()));
    bool complete = read;
    // Space and no-break space pass without a lookup, so the default "32-126" has 94 of its 95
    // codes looked up. The listed codes, picture codes included, go up to 0xFFFF, so the narrowing
    // cast loses nothing.
    for (unsigned c : request.codes)
        complete = complete && (c == 0x20 || c == 0xA0 || back.HasGlyph(static_cast<unsigned short>(c)));
    if (!complete) {
        diagnostics.error(path, "the font written does not read back with every listed character");
        return false;
    }
    font.assign(bytes.begin(), bytes.end());
    return true;
#endif
}

} // namespace QContent
