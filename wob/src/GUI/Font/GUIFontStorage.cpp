/*
 * Keeps a growing list of fonts and hands out their positions in it as indices. Both create
 * methods turn a name into a key by putting the holder's font path in front, do nothing when the
 * key is already there, and otherwise append an entry. Loading uploads at once if the holder has a
 * graphics context; without one, a later Upload does it. Initialize has to come first, since
 * without a holder keys lack the path and nothing is uploaded.
 */
#include "GUI/Font/GUIFontStorage.h"

#include "GUI/Font/GUIEmbeddedFont.h"
#include "GUI/Font/GUIQEFont.h"
#include "GUI/GUIParamHolder.h"
#include "qe/FileSystem.h"

namespace GUI {

cGUIFontStorage::~cGUIFontStorage()
{
    Release();
}

void cGUIFontStorage::Release()
{
    for (int i = 0; i < m_Fonts.count; ++i) delete m_Fonts[i].font;
    m_Fonts.destroy();
}

Qe::String cGUIFontStorage::Key(Qe::PureString name) const
{
    Qe::String key(m_Holder ? m_Holder->GetFontPath() : Qe::PureString(""));
    key += name;
    return key;
}

cGUIBasicFont* cGUIFontStorage::LoadAndUpload(const Qe::String& path)
{
    auto* font = new cGUIQEFont();
    font->Create_NoUpload(m_Holder ? m_Holder->GetGraphics() : nullptr, path);
    if (Qe::GraphicsContext* context = m_Holder ? m_Holder->GetGraphicsContext() : nullptr)
        font->Upload(*context, false);
    return font;
}

void cGUIFontStorage::CreateQEFont(Qe::PureString file)
{
    const Qe::String key = Key(file);
    if (FindFont(key) >= 0) return;
    cGUIBasicFont* font = LoadAndUpload(key);
    m_Fonts.add(sGuiFontInstance{key, font});
}

void cGUIFontStorage::CreateEmbeddedFont(Qe::PureString name, Qe::PureString defaultFile)
{
    const Qe::String key = Key(name);
    if (FindFont(key) >= 0) return;
    auto* font = new cGUIEmbeddedFont();
    // Added before the default file is looked for, so the name gets its index even when that file
    // is missing.
    m_Fonts.add(sGuiFontInstance{key, font});
    if (defaultFile.isEmpty()) return;
    const Qe::String path = Key(defaultFile);
    if (!Qe::fileSystem || !Qe::fileSystem->exists(path)) return;
    font->SetInnerFont(LoadAndUpload(path), true);
}

int cGUIFontStorage::FindFont(Qe::PureString key) const
{
    for (int i = 0; i < m_Fonts.count; ++i)
        if (m_Fonts[i].name == key) return i;
    return -1;
}

int cGUIFontStorage::ClaimFontIndex(Qe::PureString name) const
{
    return FindFont(Key(name));
}

void cGUIFontStorage::Upload()
{
    Qe::GraphicsContext* context = m_Holder ? m_Holder->GetGraphicsContext() : nullptr;
    if (!context) return;
    for (int i = 0; i < m_Fonts.count; ++i)
        if (!m_Fonts[i].font->IsUploaded()) m_Fonts[i].font->Upload(*context, m_Holder->FreeTexturesFromMainMemory());
}

} // namespace GUI
