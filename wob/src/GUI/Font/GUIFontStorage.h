#pragma once
// The GUI's font table: fonts by full path, addressed by the index the
// table hands out. Entries are never removed before the table goes, so
// indices stay valid.
#include "GUI/Font/GUIBasicFont.h"
#include "qe/Array.h"
#include "qe/String.h"

namespace GUI {

class cGUIParamHolder;

class cGUIFontStorage {
public:
    struct sGuiFontInstance {
        Qe::String name;                 // the full font path
        cGUIBasicFont* font = nullptr;   // owned
    };

    cGUIFontStorage() = default;
    ~cGUIFontStorage();
    // Deletes every font (the end of the storage's use).
    void Release();
    cGUIFontStorage(const cGUIFontStorage&) = delete;
    cGUIFontStorage& operator=(const cGUIFontStorage&) = delete;

    // The holder gives the font path, the graphics and the context.
    void Initialize(const cGUIParamHolder* holder) { m_Holder = holder; }
    // A font from the file at font path + file, read and uploaded once per
    // key. A file that does not load still makes an entry (without glyphs),
    // so the names texts claim keep their index.
    void CreateQEFont(Qe::PureString file);
    // A slot named font path + name, drawing with font path + defaultFile
    // when that file exists.
    void CreateEmbeddedFont(Qe::PureString name, Qe::PureString defaultFile);
    int FindFont(Qe::PureString key) const;
    // FindFont of font path + name; -1 when not in the table.
    int ClaimFontIndex(Qe::PureString name) const;
    // Uploads every font that reports not uploaded.
    void Upload();

    int GetCount() const { return m_Fonts.count; }
    cGUIBasicFont* GetFont(int index) const
    {
        return index >= 0 && index < m_Fonts.count ? m_Fonts[index].font : nullptr;
    }
    const Qe::String& GetName(int index) const { return m_Fonts[index].name; }

private:
    Qe::String Key(Qe::PureString name) const;
    cGUIBasicFont* LoadAndUpload(const Qe::String& path);

    Qe::DynamicArray<sGuiFontInstance> m_Fonts;
    const cGUIParamHolder* m_Holder = nullptr;
};

} // namespace GUI
