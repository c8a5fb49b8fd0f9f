#pragma once
// A bitmap font read from a GUI font file: a texture of glyph cells and a
// table from every UCS-2 code to its glyph record (one index per character,
// no search).
//
// File (little-endian 16-bit numbers): texture format code, width W, height
// H, the pixels of one level, line height L, glyph count N, then N entries
// of code, cell x, cell y, cell width. Characters the file does not list
// draw its first glyph; U+0020 and U+00A0 always draw a space L / 3 wide.
// Font files come in packages: a bad one is refused with a log and the font
// has no glyphs.
#include "GUI/Font/GUIBasicFont.h"
#include "qe/String.h"
#include "qe/Texture.h"
#include "qe/Types.h"

#include <memory>

namespace GUI {

class cGUIQEFont : public cGUIBasicFont {
public:
    // The engine pixel format of a file's format code; -1 for a code the
    // file format does not have.
    static int PixelFormatOfCode(int code);

    // Registers the texture with the bitmap repository, holding one count so
    // the repository never frees it.
    cGUIQEFont();
    ~cGUIQEFont() override;
    cGUIQEFont(const cGUIQEFont&) = delete;
    cGUIQEFont& operator=(const cGUIQEFont&) = delete;

    // Reads the file through the engine file system; false (logged) when it
    // does not open or is bad, and the font then has no glyphs.
    bool Create_NoUpload(Qe::Graphics* graphics, Qe::PureString path);
    // The same from bytes in memory; `name` only names the font in logs.
    bool Load(const u8* data, s64 size, Qe::PureString name);

    bool IsUploaded() const override { return m_Uploaded; }
    void Upload(Qe::GraphicsContext& context, bool freeMainMemory) override;
    void RemoveFrom(Qe::GraphicsContext& context) override;
    void Destroy(Qe::Graphics& graphics) override;
    bool HasGlyph(unsigned short c) const override;
    const sGlyphInfo* GetGlyphInfo(unsigned short c) const override;

    bool IsLoaded() const { return m_Table != nullptr; }
    int GetGlyphCount() const { return m_GlyphCount; }   // the file's records, without the space
    float GetTextureWidth() const { return m_TextureWidth; }
    float GetTextureHeight() const { return m_TextureHeight; }
    float GetLineHeight() const { return m_LineHeight; }
    Qe::PlaneTexture& GetPlaneTexture() { return m_PlaneTexture; }

private:
    void Forget();

    Qe::PlaneTexture m_PlaneTexture;
    bool m_Uploaded = false;
    float m_TextureWidth = 0;
    float m_TextureHeight = 0;
    float m_LineHeight = 0;
    std::unique_ptr<const sGlyphInfo*[]> m_Table;   // 65536 entries
    std::unique_ptr<sGlyphInfo[]> m_Glyphs;         // the file's records, then the space
    int m_GlyphCount = 0;
};

} // namespace GUI
