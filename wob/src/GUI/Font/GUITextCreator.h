#pragma once
// Lays UCS-2 texts out with a GUI font: wraps at spaces, cuts words that do
// not fit, trims trailing spaces, aligns the lines in a rectangle, measures
// them, lays out bulleted lists with hanging indents and turns the lines
// into a mesh of glyph quads. The GUI root owns the one instance every text
// goes through, one text at a time: the line table is scratch that each
// layout overwrites, and it points into the caller's text.
//
// Sizes are hundredths of a layout unit; positions and spacings are cut to
// hundredths; y grows downwards.
#include "GUI/Font/GUIBasicFont.h"
#include "qe/Array.h"
#include "qe/Types.h"
#include "qe/Ucs2.h"

#include <memory>

namespace Qe {
class GraphicsContext;
class SimpleDynamicRenderable;
} // namespace Qe

namespace GUI {

class cGUIParamHolder;

enum eAlign {
    eAlign_None = 0,
    eAlign_Top = 1,         // vertical only
    eAlign_Center = 2,
    eAlign_Bottom = 3,      // vertical only
    eAlign_Left = 4,        // horizontal only
    eAlign_Right = 5,       // horizontal only
    eAlign_BlockCenter = 6, // horizontal only: one left edge for all lines
    eAlign_List = 7,        // horizontal only: items at 0, continuations under the text
};

class cGUITextCreator {
public:
    // One mesh holds 1600 drawn characters; a list text 2048 characters
    // and 100 bullets. Longer texts are cut there (logged).
    static constexpr int MaxVertices = 6400;
    static constexpr int MaxIndices = 9600;
    static constexpr int MaxListCharacters = 2048;
    static constexpr int MaxBullets = 100;

    struct sTextLine {
        const u16* start = nullptr;
        s32 count = 0;
        float x = 0;
        float y = 0;
        float width = 0;
        float height = 0;
        bool broken = false;   // cut inside a word
    };
    struct sTextInfo {
        float x = 0;
        float y = 0;
        float width = 0;
        float height = 0;
        s32 lineCount = 0;
        bool broken = false;
    };
    struct sVertex {
        float x, y, z, u, v;
    };

    // The mesh a layout is written into; its owner keeps the two capacities
    // between uses. Without a context only the counts are kept.
    class cRenderable {
    public:
        cRenderable(Qe::SimpleDynamicRenderable* renderable, int vertexCapacity, int indexCapacity,
                    Qe::GraphicsContext* context);
        // Re-creates the buffers at exactly the size asked when they are too
        // small; they never shrink.
        void resize(int vertices, int indices);
        // The next of the three buffer sets, mapped for writing; false when
        // the driver refuses (nothing is written then).
        bool lock();
        void unlock();

        Qe::SimpleDynamicRenderable* renderable;
        sVertex* vertices = nullptr;
        u16* indices = nullptr;
        int vertexCount = 0;
        int indexCount = 0;
        int vertexCapacity;
        int indexCapacity;
        Qe::GraphicsContext* context;
    };

    cGUITextCreator();
    cGUITextCreator(const cGUITextCreator&) = delete;
    cGUITextCreator& operator=(const cGUITextCreator&) = delete;

    // The font scale comes from the holder (1 without one).
    void SetParamHolder(const cGUIParamHolder* holder) { m_Holder = holder; }

    // Breaks the text into lines no wider than maxWidth; maxHeight is not
    // used. A font without glyphs gives no line.
    void WrapText(const Qe::PureUcs2& text, cGUIBasicFont& font, int size, float maxWidth, float maxHeight,
                  float letterSpacing, bool trimSpaces, float lineSpacing);
    // Positions the lines in a width x height rectangle; prefix and indent
    // serve the list mode. An alignment a direction does not have is logged
    // and taken as none.
    void SetAlign(int vertical, int horizontal, float width, float height, Qe::PureUcs2 prefix, float indent);
    void GetTextInfo(sTextInfo& info) const;
    // Wrap, align (no prefix) and measure; the lines stay for CreateRenderable.
    sTextInfo GetTextInfo(const Qe::PureUcs2& text, cGUIBasicFont& font, int size, float width, float height,
                          int vertical, int horizontal, float letterSpacing, bool trimSpaces, float lineSpacing);
    // The mesh of the current lines.
    void CreateRenderable(cRenderable& renderable, cGUIBasicFont& font);
    // Bulleted list: the largest size from size down to minSize (step 2)
    // that fits; a size already below minSize is laid out as it is.
    void CreateListText(const Qe::PureUcs2& text, const Qe::PureUcs2& bullet, cRenderable& renderable,
                        cGUIBasicFont& font, int size, int minSize, float width, float height, int vertical,
                        int horizontal, bool trimSpaces, float lineSpacing, bool buildMesh = true);
    // Upper-cases into out, up to its capacity.
    static void MakeUpper(const Qe::PureUcs2& in, Qe::StaticUcs2& out);

    // The mesh of the current lines into caller arrays of MaxVertices and
    // MaxIndices; the counts written.
    void BuildGeometry(cGUIBasicFont& font, sVertex* vertices, u16* indices, int& vertexCount, int& indexCount);

    const Qe::DynamicArray<sTextLine>& GetLines() const { return m_Lines; }
    float GetScale() const { return m_Scale; }
    float GetSpaceWidth() const { return m_SpaceWidth; }
    float GetLetterSpacing() const { return m_LetterSpacing; }
    float GetLineSpacing() const { return m_LineSpacing; }
    int GetSize() const { return m_Size; }

private:
    int NewLine(const u16* start);
    void CloseLine(sTextLine& line);
    int BreakLine(int line);
    int FindBreakPos(const sTextLine& line, float& removed) const;
    float Advance(u16 c) const;
    void CreateRenderableFromLine(const sTextLine& line, sVertex* vertices, u16* indices, int& vertexCount,
                                  int& indexCount, bool& full);

    Qe::DynamicArray<sTextLine> m_Lines;
    float m_LetterSpacing = 0;
    float m_LineSpacing = 0;
    float m_SpaceWidth = 0;
    float m_Scale = 0;
    float m_SpacingFactor = 1.0f;
    s16 m_Size = 0;
    bool m_TrimSpaces = false;
    const cGUIBasicFont* m_Font = nullptr;     // the font of the last WrapText
    const cGUIParamHolder* m_Holder = nullptr;
    std::unique_ptr<sVertex[]> m_Vertices;     // scratch: no allocation per text
    std::unique_ptr<u16[]> m_Indices;
    std::unique_ptr<u16[]> m_ListCopy;         // list text without bullets
};

} // namespace GUI
