#include "qcontent/Font.h"
#include "Text.h"

#include "GUI/Font/GUIQEFont.h"
#include "qcontent/Lint.h"
#include "qe/Config.h"
#include "qe/Log.h"

#ifdef QCONTENT_FONT_RENDER
#include "GuiFontRender.h"
#endif

#include <cstdio>
#include <cstdlib>

namespace QContent {

char const* const fontFaceFolder = "/usr/share/fonts/truetype/dejavu";

bool readRecipe(std::string const& path, Bytes const& source, std::vector<RecipeEntry>& entries,
                Diagnostics& diagnostics)
{
    Qe::Config config;
    Qe::TextFileMessages messages(Qe::PureString(path.c_str()));
    bool const loaded = config.load(
        Qe::ConstString(reinterpret_cast<char const*>(source.data()), static_cast<s32>(source.size())), messages);
    std::string const parserText = textOf(messages.text);
    messages.destroy();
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
        entries.push_back({textOf(node.name), node.value.isText() ? textOf(node.value.getString()) : std::string()});
    }
    config.destroy();
    return true;
}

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

bool buildFont(std::string const& path, Bytes const& source, Bytes& font, Diagnostics& diagnostics, std::string* face)
{
    std::vector<RecipeEntry> entries;
    if (!readRecipe(path, source, entries, diagnostics))
        return false;
    std::string faceName, chars = "32-126";
    long size = 0, lineHeight = 0, atlasWidth = 256;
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
        } else {
            diagnostics.error(path, "unknown key '" + key + "' (face, size, chars, lineHeight, atlasWidth)");
            ok = false;
        }
    }
    if (!checkFaceName(path, faceName, diagnostics))
        ok = false;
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
    std::vector<uint8_t> bytes;
    std::vector<unsigned> missing;
    std::string why;
    if (!GuiFont::RenderFont(request, bytes, why, missing)) {
        diagnostics.error(path, why);
        return false;
    }
    if (!missing.empty()) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", missing[0]);
        diagnostics.error(path, faceName + " has no glyph for " + code + (missing.size() > 1 ? " and others" : ""));
        return false;
    }
    // Read back as the game reads it: every listed character has its glyph.
    GUI::cGUIQEFont back;
    bool const read = back.Load(bytes.data(), static_cast<s64>(bytes.size()), Qe::PureString(path.c_str()));
    bool complete = read;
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
