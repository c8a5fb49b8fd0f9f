/*
 * Forwards the font interface to an inner font that can be swapped at run time, and answers like
 * an unloaded font while there is none. The base's glyph table stays null here, so Glyph takes the
 * virtual path on to the inner font.
 */
#include "GUI/Font/GUIEmbeddedFont.h"

namespace GUI {

cGUIEmbeddedFont::~cGUIEmbeddedFont()
{
    if (m_OwnsInner) delete m_Inner;
}

void cGUIEmbeddedFont::SetInnerFont(cGUIBasicFont* font, bool owns)
{
    if (m_OwnsInner && m_Inner != font) delete m_Inner;
    m_Inner = font;
    m_OwnsInner = font && owns;
    m_Texture = font ? font->GetTexture() : nullptr;
    m_FontHeight = font ? font->GetFontHeight() : 0;
}

bool cGUIEmbeddedFont::IsUploaded() const
{
    return m_Inner && m_Inner->IsUploaded();
}

void cGUIEmbeddedFont::Upload(Qe::GraphicsContext& context, bool freeMainMemory)
{
    if (m_Inner && !m_Inner->IsUploaded()) m_Inner->Upload(context, freeMainMemory);
}

void cGUIEmbeddedFont::RemoveFrom(Qe::GraphicsContext& context)
{
    if (m_Inner && m_Inner->IsUploaded()) m_Inner->RemoveFrom(context);
}

void cGUIEmbeddedFont::Destroy(Qe::Graphics& graphics)
{
    // m_OwnsInner is true only with a non-null inner font, so the call below needs no null check;
    // a borrowed font is left to its owner.
    if (!m_OwnsInner) return;
    m_Inner->Destroy(graphics);
    SetInnerFont(nullptr, false);
}

bool cGUIEmbeddedFont::HasGlyph(unsigned short c) const
{
    return m_Inner && m_Inner->HasGlyph(c);
}

const sGlyphInfo* cGUIEmbeddedFont::GetGlyphInfo(unsigned short c) const
{
    return m_Inner ? m_Inner->GetGlyphInfo(c) : nullptr;
}

} // namespace GUI
