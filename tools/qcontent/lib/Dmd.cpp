/*
 * Turns the source of a DMD member into the bytes the device loads: a recipe and a font face
 * become a dot font, a movie source becomes a movie. The suffix of the member name picks the
 * builder. Each builder writes into a local buffer, loads that buffer back through a fresh
 * DotMatrixDevice, and copies it to the output only once the load has passed, so a failed build
 * leaves the output as it was. Without QCONTENT_FONT_RENDER a font recipe is still checked, but
 * the build then ends in an error.
 */
#include "qcontent/Dmd.h"
#include "Text.h"

#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "qcontent/Font.h"
#include "qcontent/Lint.h"
#include "qe/Loadable.h"
#include "qe/Log.h"
#include "qe/Stream.h"
#include "qedmd/DmdWriter.h"

#ifdef QCONTENT_FONT_RENDER
#include "GuiFontRender.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace QContent {

namespace {

// A device of its own for the read-back, its shared image copies freed
// when it goes (the tool builds one member at a time).
struct ReadBack {
    ReadBack() { device->setLoadRepository(&repository); }
    ~ReadBack()
    {
        // Members are destroyed only after this body has run, so the device is released by hand;
        // otherwise the shared images would be destroyed while it still exists.
        device.reset();
        dotMatrixImageRepository.destroy();
    }
    // Declared before the device, which is given its address, so it is constructed first.
    Qe::LoadRepository repository;
    std::unique_ptr<DotMatrixDevice> device = std::make_unique<DotMatrixDevice>();
};

bool buildMovie(std::string const& path, Bytes const& source, Bytes& output, Diagnostics& diagnostics)
{
    std::string error;
    QeDmd::Bytes bytes;
    if (!QeDmd::buildDmdMovie(std::string(source.begin(), source.end()), bytes, error)) {
        diagnostics.error(path, error);
        return false;
    }
    ReadBack back;
    DotMatrixMovie* movie = back.device->createMovie("readback.dmm", 30.0f);
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    // The order matters: the pointer is tested before the load, and the frame count is asked only
    // after a load that succeeded. A movie that loads with no frames counts as a failure too.
    if (!movie || !movie->loadableLoad(Qe::PureString(path.c_str()), stream, nullptr) || movie->frameCount() <= 0) {
        diagnostics.error(path, "the movie written does not read back");
        return false;
    }
    output.assign(bytes.begin(), bytes.end());
    return true;
}

bool buildDmdFontMember(std::string const& path, Bytes const& source, Bytes& output, Diagnostics& diagnostics,
                        std::string* face)
{
    std::vector<RecipeEntry> entries;
    if (!readRecipe(path, source, entries, diagnostics))
        return false;
    std::string faceName, chars = "32-126";
    long height = 0;
    bool ok = true;
    // Bad entries are collected rather than ending the loop, so one run reports them all. When a
    // key is repeated, the last value wins.
    for (auto const& [key, value] : entries) {
        if (key == "face") {
            faceName = value;
        } else if (key == "chars") {
            chars = value;
        } else if (key == "height") {
            if (!wholeNumber(value, 1, 32, height)) {
                diagnostics.error(path, "'height' is a whole number of dots from 1 to 32");
                ok = false;
            }
        } else {
            diagnostics.error(path, "unknown key '" + key + "' (face, height, chars)");
            ok = false;
        }
    }
    if (!checkFaceName(path, faceName, diagnostics))
        ok = false;
    // Zero means no height was given, since accepted values start at 1. After another error this
    // message is held back: a height of 40 is reported as out of range, not also as missing.
    if (height == 0 && ok) {
        diagnostics.error(path, "no 'height'");
        ok = false;
    }
    if (!ok)
        return false;
    std::string const facePath = std::string(fontFaceFolder) + "/" + faceName;
    // Set before rendering, so the caller learns the face path even when a later step fails.
    if (face)
        *face = facePath;
#ifndef QCONTENT_FONT_RENDER
    (void)chars;
    (void)output;
    diagnostics.error(path, "this build has no font renderer (FreeType, libfreetype-dev)");
    return false;
#else
    std::vector<unsigned> codes;
    if (!GuiFont::ParseCharList(chars, codes)) {
        diagnostics.error(path, "'chars' is a list of numbers or ranges from 1 to 0xFFFF, such as \"32-126,0x2026\"");
        return false;
    }
    std::vector<GuiFont::MonoCell> cells;
    std::vector<unsigned> missing;
    std::string error;
    if (!GuiFont::RenderMonoCells(facePath, static_cast<int>(height), codes, cells, error, missing)) {
        diagnostics.error(path, error);
        return false;
    }
    if (!missing.empty()) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", missing[0]);
        diagnostics.error(path, faceName + " has no glyph for " + code + (missing.size() > 1 ? " and others" : ""));
        return false;
    }
    std::vector<QeDmd::Glyph> glyphs;
    for (GuiFont::MonoCell const& cell : cells)
        glyphs.push_back(QeDmd::Glyph{static_cast<int>(cell.code), cell.advance, cell.rows});
    QeDmd::Bytes bytes;
    if (!QeDmd::buildDmdFont(glyphs, static_cast<int>(height), bytes, error)) {
        diagnostics.error(path, error);
        return false;
    }
    // Read back as the device reads it: every character and the height.
    ReadBack back;
    DotMatrixFont* font = back.device->addFont(1, 3, 0);
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    bool const read = font->loadableLoad(Qe::PureString(path.c_str()), stream, nullptr);
    // The loaded font must report two more than the recipe's height: 14 has to come back as 16.
    // The glyph count must equal the number of listed codes.
    bool complete = read && font->m_Glyphs.count == static_cast<int>(codes.size()) && font->m_Height == height + 2;
    for (unsigned c : codes) {
        // Once a check has failed no further lookup is made. The code is compared as well as the
        // pointer, so a glyph found under another code does not pass.
        DotMatrixFont::Glyph const* g = complete ? font->findGlyph(static_cast<int>(c)) : nullptr;
        complete = complete && g && g->code == static_cast<int>(c);
    }
    if (!complete) {
        diagnostics.error(path, "the font written does not read back with every listed character at its height");
        return false;
    }
    output.assign(bytes.begin(), bytes.end());
    return true;
#endif
}

} // namespace

// The face pointer may be null and is filled only for a font; a movie leaves it alone.
bool buildDmd(std::string const& path, std::string const& member, Bytes const& source, Bytes& output,
              Diagnostics& diagnostics, std::string* face)
{
    if (endsWith(member, ".dmf"))
        return buildDmdFontMember(path, source, output, diagnostics, face);
    if (endsWith(member, ".dmm"))
        return buildMovie(path, source, output, diagnostics);
    diagnostics.error(path, "a dmd member is a font (.dmf) or a movie (.dmm), not '" + member + "'");
    return false;
}

} // namespace QContent
