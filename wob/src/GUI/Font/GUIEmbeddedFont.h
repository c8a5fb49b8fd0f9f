#pragma once
// A named font slot that draws with an inner font (read from a default file
// when there is one). Without inner font it has no glyphs: texts laid out
// with it come out empty.
#include "GUI/Font/GUIBasicFont.h"

namespace GUI {

class cGUIEmbeddedFont : public cGUIBasicFont {
public:
    cGUIEmbeddedFont() = default;
    ~cGUIEmbeddedFont() override;
    cGUIEmbeddedFont(const cGUIEmbeddedFont&) = delete;
    cGUIEmbeddedFont& operator=(const cGUIEmbeddedFont&) = delete;

    // Takes the inner font (owned when `owns`) and copies its texture and
    // height.
    void SetInnerFont(cGUIBasicFont* font, bool owns);
    cGUIBasicFont* GetInnerFont() const { return m_Inner; }

    bool IsUploaded() const override;
    void Upload(Qe::GraphicsContext& context, bool freeMainMemory) override;
    void RemoveFrom(Qe::GraphicsContext& context) override;
    void Destroy(Qe::Graphics& graphics) override;
    bool HasGlyph(unsigned short c) const override;
    const sGlyphInfo* GetGlyphInfo(unsigned short c) const override;

private:
    cGUIBasicFont* m_Inner = nullptr;
    bool m_OwnsInner = false;
};

} // namespace GUI
