/*
 * Lays text out in lines and turns the lines into textured quads. WrapText cuts the text into
 * m_Lines and sets the font, scale and spacings the later steps share; SetAlign then places the
 * lines, GetTextInfo measures them, and CreateRenderable builds the quads in scratch arrays and
 * copies them to the graphics buffers. CreateListText runs the whole chain for bulleted text and
 * shrinks it to fit. Each WrapText replaces the lines of the one before, so one creator holds one
 * layout at a time. Lines point at characters they don't own: the text must outlive them.
 */
#include "GUI/Font/GUITextCreator.h"

#include "GUI/GUILog.h"
#include "GUI/GUIParamHolder.h"
#include "qe/SimpleDynamicRenderable.h"

#include <cmath>
#include <cstring>

namespace GUI {

namespace {

// Cuts toward zero to two decimals: 1.239 becomes 1.23 and -1.239 becomes -1.23.
float Hundredths(float value)
{
    return std::trunc(value * 100.0f) / 100.0f;
}

bool IsSpace(u16 c)
{
    return c == 0x20 || c == 0xA0;
}

} // namespace

// ---- renderable ---------------------------------------------------------------

cGUITextCreator::cRenderable::cRenderable(Qe::SimpleDynamicRenderable* renderable_, int vertexCapacity_,
                                          int indexCapacity_, Qe::GraphicsContext* context_)
    : renderable(renderable_), vertexCapacity(vertexCapacity_), indexCapacity(indexCapacity_), context(context_)
{
}

void cGUITextCreator::cRenderable::resize(int vertices_, int indices_)
{
    if (vertices_ <= vertexCapacity && indices_ <= indexCapacity) return;
    if (vertexCapacity >= 1 && context) renderable->removeFrom(*context);
    renderable->vertexCount = vertices_;
    renderable->indexCount = indices_;
    vertexCapacity = vertices_;
    indexCapacity = indices_;
    if (context) renderable->upload(*context, false);
}

bool cGUITextCreator::cRenderable::lock()
{
    vertices = nullptr;
    indices = nullptr;
    if (!context) return false;
    // The streams map what the renderable counts: the counts of this fill,
    // not those of the last (0 after an invalidation or a fresh Init).
    renderable->vertexCount = vertexCount;
    renderable->indexCount = indexCount;
    // Steps 0, 1, 2, 0, so that a fill writes a different set from the two before it.
    renderable->currentSet = (renderable->currentSet + 1) % 3;
    vertices = static_cast<sVertex*>(renderable->lockVertexStream(*context, 0));
    indices = static_cast<u16*>(renderable->lockIndexStream(*context));
    if (vertices && indices) return true;
    // One stream may have been mapped: unlock gives that one back and sets the counts to 0.
    unlock();
    return false;
}

void cGUITextCreator::cRenderable::unlock()
{
    if (context && vertices) renderable->unlockVertexStream(*context, 0);
    if (context && indices) renderable->unlockIndexStream(*context);
    // Without a context only the counts are kept; a refused mapping drew
    // nothing.
    const bool refused = context && !(vertices && indices);
    vertices = nullptr;
    indices = nullptr;
    if (refused) {
        vertexCount = 0;
        indexCount = 0;
    }
    renderable->vertexCount = vertexCount;
    renderable->indexCount = indexCount;
    renderable->ranges[0] = {3, 0, renderable->indexType ? indexCount : vertexCount};
    renderable->rangeCount = 1;
}

// ---- layout -------------------------------------------------------------------

cGUITextCreator::cGUITextCreator()
    : m_Vertices(new sVertex[MaxVertices]), m_Indices(new u16[MaxIndices]), m_ListCopy(new u16[MaxListCharacters])
{
}

float cGUITextCreator::Advance(u16 c) const
{
    return m_Font->Glyph(c)->advance * m_Scale;
}

int cGUITextCreator::NewLine(const u16* start)
{
    sTextLine& line = m_Lines.add();
    line = sTextLine();
    line.start = start;
    line.height = std::trunc(m_Font->GetFontHeight()) * m_Scale + m_LineSpacing;
    return m_Lines.count - 1;
}

// Finishes a line: drops trailing spaces when asked, then adds the letter spacing, which the width
// leaves out while the line is growing. It must run once per line, or the spacing is added twice.
void cGUITextCreator::CloseLine(sTextLine& line)
{
    if (line.count <= 0) {
        line.width = 0;
        return;
    }
    while (line.count > 0) {
        const u16 c = line.start[line.count - 1];
        if (IsSpace(c)) {
            if (!m_TrimSpaces) break;
            --line.count;
            line.width -= m_SpaceWidth;
        } else if (c == 0x0A) {
            --line.count;
        } else {
            break;
        }
    }
    if (line.count == 0) {
        line.width = 0;
        return;
    }
    // Gaps lie between characters: 5 characters with spacing 0.5 add 2.
    line.width += static_cast<float>(line.count - 1) * m_LetterSpacing;
}

// Looks backwards for the last plain space and adds up the advances passed on the way, which is
// the width that moves to the next line. U+00A0 is no break point. For "ab cd" it returns 3 and
// the width of "cd"; without a space it returns -1.
int cGUITextCreator::FindBreakPos(const sTextLine& line, float& removed) const
{
    removed = 0;
    for (int i = line.count - 1; i >= 0; --i) {
        if (line.start[i] == 0x20) return i + 1;  // the space stays at the line's end
        removed += Advance(line.start[i]);
    }
    return -1;
}

// Ends the line that has grown too wide and starts the next one with the characters that did not
// fit. With letters 3 wide, a space 2 wide and room for 13, "ab cd" reaches 14: two characters
// worth 6 move on, the line keeps 8, and trimming the space leaves 6.
int cGUITextCreator::BreakLine(int index)
{
    float removed = 0;
    int moved;
    {
        sTextLine& line = m_Lines[index];
        const int k = FindBreakPos(line, removed);
        if (k < 0) {
            // No space: the word is cut before its overflowing character.
            --line.count;
            removed = Advance(line.start[line.count]);
            line.width -= removed;
            moved = 1;
            line.broken = true;
        } else {
            moved = line.count - k;
            line.count = k;
            line.width -= removed;
        }
    }
    // Taken before CloseLine, which may lower count: a trimmed space would otherwise open the next
    // line.
    const u16* next = m_Lines[index].start + m_Lines[index].count;
    CloseLine(m_Lines[index]);
    const int fresh = NewLine(next);  // may move the table
    // The moved characters are not measured against the width again until another one joins them,
    // so a letter wider than the whole line ends up alone on its own line instead of being broken
    // off forever.
    m_Lines[fresh].width = removed;
    m_Lines[fresh].count = moved;
    return fresh;
}

void cGUITextCreator::WrapText(const Qe::PureUcs2& text, cGUIBasicFont& font, int size, float maxWidth, float,
                               float letterSpacing, bool trimSpaces, float lineSpacing)
{
    m_TrimSpaces = trimSpaces;
    m_Lines.removeAll();
    m_Size = static_cast<s16>(size);
    m_Font = &font;
    const sGlyphInfo* space = font.GetGlyphInfo(0x20);
    if (!space || !(font.GetFontHeight() > 0)) {
        // A font without glyphs lays every text out empty.
        m_Scale = m_LineSpacing = m_LetterSpacing = m_SpaceWidth = 0;
        return;
    }
    const float fontScale = m_Holder ? m_Holder->GetFontScale() : 1.0f;
    // size is in hundredths: 1600 with font height 32 and font scale 1 gives 16 / 32 = 0.5.
    m_Scale = static_cast<float>(size) * 0.01f / font.GetFontHeight() * fontScale;
    m_LineSpacing = Hundredths(m_Scale * lineSpacing);
    m_LetterSpacing = Hundredths(m_SpacingFactor * m_Scale * letterSpacing);
    m_SpaceWidth = Hundredths(space->advance * m_Scale);

    const u16* chars = text.data();
    int current = NewLine(chars);
    for (int i = 0; i < text.length(); ++i) {
        const u16 c = chars[i];
        if (c == 0x0A) {
            CloseLine(m_Lines[current]);
            current = NewLine(chars + i + 1);
            continue;
        }
        sTextLine& line = m_Lines[current];
        line.width += IsSpace(c) ? m_SpaceWidth : Advance(c);
        const int before = line.count++;
        if (line.width + static_cast<float>(before) * m_LetterSpacing > maxWidth) current = BreakLine(current);
    }
    // The last line is empty for an empty text, after a final line feed, or when the space that
    // overflowed was the last character; it is then dropped.
    if (m_Lines[current].count > 0)
        CloseLine(m_Lines[current]);
    else
        m_Lines.removeAt(current);
    // Line spacing counts between lines only: three lines of 20 with spacing 4 take 24 + 24 + 20 =
    // 68.
    if (m_Lines.count > 0) m_Lines[m_Lines.count - 1].height -= m_LineSpacing;
}

// Places the lines WrapText left. Heights are added up first, because centring and bottom
// alignment need the total: 68 in a box of 100 starts at 16 when centred, at 32 when at the
// bottom. A text taller than the box then starts above it, at a negative y.
void cGUITextCreator::SetAlign(int vertical, int horizontal, float width, float height, Qe::PureUcs2 prefix,
                               float indent)
{
    float total = 0;
    for (int i = 0; i < m_Lines.count; ++i) total += m_Lines[i].height;
    float y = 0;
    bool stack = true;
    switch (vertical) {
    case eAlign_None: stack = false; break;
    case eAlign_Top: break;
    case eAlign_Center: y = (height - total) / 2; break;
    case eAlign_Bottom: y = height - total; break;
    default:
        log_gui.write(Qe::ERROR, "GUI: vertical alignment %n is not one of 0 to 3; taken as none", vertical);
        stack = false;
        break;
    }
    if (stack)
        for (int i = 0; i < m_Lines.count; ++i) {
            m_Lines[i].y = y;
            y += m_Lines[i].height;
        }

    switch (horizontal) {
    case eAlign_None: break;
    case eAlign_Center:
        for (int i = 0; i < m_Lines.count; ++i) m_Lines[i].x = (width - m_Lines[i].width) / 2;
        break;
    case eAlign_Left:
        for (int i = 0; i < m_Lines.count; ++i) m_Lines[i].x = 0;
        break;
    case eAlign_Right:
        for (int i = 0; i < m_Lines.count; ++i) m_Lines[i].x = width - m_Lines[i].width;
        break;
    // The block is centred and not each line: with width 100 and a widest line of 60, all start at
    // 20.
    case eAlign_BlockCenter: {
        float widest = 0;
        for (int i = 0; i < m_Lines.count; ++i)
            if (m_Lines[i].width > widest) widest = m_Lines[i].width;
        for (int i = 0; i < m_Lines.count; ++i) m_Lines[i].x = (width - widest) / 2;
        break;
    }
    case eAlign_List: {
        bool item = false;
        for (int i = 0; i < m_Lines.count; ++i) {
            sTextLine& line = m_Lines[i];
            bool starts = line.count >= prefix.length();
            for (int k = 0; starts && k < prefix.length(); ++k) starts = line.start[k] == prefix[k];
            if (starts) {
                line.x = 0;
                // Added to the width that is there, so aligning the same lines twice as a list
                // would count the indent twice.
                line.width += indent;
                item = true;
            } else {
                // An empty line ends the item; what follows starts at 0 again until the next
                // bullet.
                if (line.count == 0) item = false;
                line.x = item ? indent : 0;
            }
        }
        break;
    }
    default:
        log_gui.write(Qe::ERROR, "GUI: horizontal alignment %n is not 0, 2, 4, 5, 6 or 7; taken as none", horizontal);
        break;
    }
}

// Gives the box around the placed lines, so it belongs after SetAlign. A line at 0 of width 40 and
// one at 10 of width 50 give x 0 and width 60. The height is the sum of the line heights, whatever
// their y.
void cGUITextCreator::GetTextInfo(sTextInfo& info) const
{
    info = sTextInfo();
    info.lineCount = m_Lines.count;
    if (m_Lines.count == 0) return;
    info.x = m_Lines[0].x;
    for (int i = 1; i < m_Lines.count; ++i)
        if (m_Lines[i].x < info.x) info.x = m_Lines[i].x;
    info.y = m_Lines[0].y;
    for (int i = 0; i < m_Lines.count; ++i) {
        const sTextLine& line = m_Lines[i];
        info.height += line.height;
        const float right = line.x + line.width - info.x;
        if (right > info.width) info.width = right;
        info.broken = info.broken || line.broken;
    }
}

cGUITextCreator::sTextInfo cGUITextCreator::GetTextInfo(const Qe::PureUcs2& text, cGUIBasicFont& font, int size,
                                                        float width, float height, int vertical, int horizontal,
                                                        float letterSpacing, bool trimSpaces, float lineSpacing)
{
    // Replaces the lines held so far; quads built after this show the measured text.
    WrapText(text, font, size, width, height, letterSpacing, trimSpaces, lineSpacing);
    SetAlign(vertical, horizontal, width, height, Qe::PureUcs2(), 0);
    sTextInfo info;
    GetTextInfo(info);
    return info;
}

// ---- geometry -----------------------------------------------------------------

void cGUITextCreator::CreateRenderableFromLine(const sTextLine& line, sVertex* vertices, u16* indices,
                                               int& vertexCount, int& indexCount, bool& full)
{
    if (line.count <= 0 || !m_Font) return;
    // Everything the loop reads in locals: the glyph lookup and the writes
    // through the arrays then leave it in registers.
    const cGUIBasicFont& font = *m_Font;
    const float scale = m_Scale, letterSpacing = m_LetterSpacing, spaceWidth = m_SpaceWidth;
    const float lx = Hundredths(line.x), ly = Hundredths(line.y);
    // Layout counts y downwards, the vertices upwards, hence the signs.
    const float top = -ly;
    const float bottom = -(ly + font.GetFontHeight() * scale);
    const u16* chars = line.start;
    const int n = line.count;
    int v = vertexCount, k = indexCount;
    float pen = lx;
    for (int i = 0; i < n; ++i) {
        const u16 c = chars[i];
        if (IsSpace(c)) {
            // A space only moves the pen, by the rounded width WrapText used, and costs no
            // vertices.
            pen += letterSpacing + spaceWidth;
            continue;
        }
        if (v + 4 > MaxVertices || k + 6 > MaxIndices) {
            full = true;
            break;
        }
        const sGlyphInfo& g = *font.Glyph(c);
        const float w = g.advance * scale;
        sVertex* q = vertices + v;
        q[0] = {pen, top, 0, g.left, g.top};
        q[1] = {pen, bottom, 0, g.left, g.bottom};
        q[2] = {pen + w, bottom, 0, g.right, g.bottom};
        q[3] = {pen + w, top, 0, g.right, g.top};
        u16* x = indices + k;
        const u16 base = static_cast<u16>(v);
        // Two triangles, corners 1 2 0 and 2 3 0: the second quad, with base 4, gets 5 6 4 and 6 7
        // 4.
        x[0] = static_cast<u16>(base + 1);
        x[1] = static_cast<u16>(base + 2);
        x[2] = base;
        x[3] = static_cast<u16>(base + 2);
        x[4] = static_cast<u16>(base + 3);
        x[5] = base;
        v += 4;
        k += 6;
        pen += letterSpacing + w;
    }
    vertexCount = v;
    indexCount = k;
}

void cGUITextCreator::BuildGeometry(cGUIBasicFont& font, sVertex* vertices, u16* indices, int& vertexCount,
                                    int& indexCount)
{
    vertexCount = 0;
    indexCount = 0;
    if (m_Font != &font || !font.GetGlyphInfo(0x20)) return;  // lines of another font, or no glyphs
    bool full = false;
    for (int i = 0; i < m_Lines.count && !full; ++i)
        CreateRenderableFromLine(m_Lines[i], vertices, indices, vertexCount, indexCount, full);
    if (full)
        log_gui.write(Qe::WARNING, "GUI: a text draws more than %n characters; the rest is cut", MaxVertices / 4);
}

void cGUITextCreator::CreateRenderable(cRenderable& renderable, cGUIBasicFont& font)
{
    int vertexCount = 0, indexCount = 0;
    BuildGeometry(font, m_Vertices.get(), m_Indices.get(), vertexCount, indexCount);
    renderable.resize(vertexCount, indexCount);
    renderable.vertexCount = vertexCount;
    renderable.indexCount = indexCount;
    if (renderable.lock()) {
        std::memcpy(renderable.vertices, m_Vertices.get(), sizeof(sVertex) * static_cast<size_t>(vertexCount));
        std::memcpy(renderable.indices, m_Indices.get(), sizeof(u16) * static_cast<size_t>(indexCount));
    }
    // Also called when lock failed: without a context it is what passes the counts on to the
    // renderable.
    renderable.unlock();
}

// ---- lists --------------------------------------------------------------------

void cGUITextCreator::CreateListText(const Qe::PureUcs2& text, const Qe::PureUcs2& bullet, cRenderable& renderable,
                                     cGUIBasicFont& font, int size, int minSize, float width, float height,
                                     int vertical, int horizontal, bool trimSpaces, float lineSpacing,
                                     bool buildMesh)
{
    // 1. The text with every bullet replaced by its last character.
    int bullets[MaxBullets];
    int bulletCount = 0;
    int copied = 0;
    const int n = text.length(), b = bullet.length();
    bool cut = false;
    for (int i = 0; i < n; ++i) {
        if (b > 0 && n - i >= b) {
            bool match = true;
            for (int k = 0; match && k < b; ++k) match = text[i + k] == bullet[k];
            if (match) {
                // Stores where the bullet's last character stands in the text. For bullet "->" and
                // text "->ab" that is 1, and the copy becomes ">ab". Bullets past the limit are
                // shortened as well but not put back later.
                if (bulletCount < MaxBullets)
                    bullets[bulletCount++] = i + b - 1;
                else
                    cut = true;
                i += b - 1;
            }
        }
        if (copied == MaxListCharacters) {
            cut = true;
            break;
        }
        m_ListCopy[copied++] = text[i];
    }
    if (cut)
        log_gui.write(Qe::WARNING, "GUI: a list text holds more than %n characters or %n bullets; the rest is cut",
                      MaxListCharacters, MaxBullets);
    const Qe::PureUcs2 copy(m_ListCopy.get(), copied);

    // 2. The largest size that fits; below the smallest, the size given.
    // Sizes are 16-bit: the loop runs over at most those.
    size = size < 0 ? 0 : (size > 32767 ? 32767 : size);
    minSize = minSize < 0 ? 0 : (minSize > 32767 ? 32767 : minSize);
    const sGlyphInfo* space = font.GetGlyphInfo(0x20);
    const float fontHeight = font.GetFontHeight();
    float bulletWidth = 0;
    // Runs at least once, even when size is below minSize. From 1200 with minimum 1195 it tries
    // 1200, 1198 and 1196 and stays with the last if none fits.
    for (int s = size; s >= minSize || s == size; s -= 2) {
        bulletWidth = 0;
        if (space && fontHeight > 0) {
            const float scale = static_cast<float>(s) * 0.01f / fontHeight;
            for (int k = 0; k < b; ++k) bulletWidth += font.GetGlyphInfo(bullet[k])->advance * scale + 2 * scale;
        }
        // Wrapped narrower by the bullet, which leaves room for the indent that continuation lines
        // get in step 4.
        WrapText(copy, font, s, width - bulletWidth, height, 0, trimSpaces, lineSpacing);
        float y = 0;
        for (int i = 0; i < m_Lines.count; ++i) {
            m_Lines[i].x = 0;
            m_Lines[i].y = y;
            y += m_Lines[i].height;
        }
        sTextInfo info;
        GetTextInfo(info);
        // The 0.01 makes up for rounding and lets a text exactly as wide as the box pass the
        // strict comparison.
        if (info.x >= 0 && info.y >= 0 && info.x + info.width - 0.01f < width && info.y + info.height - 0.01f < height)
            break;
        if (s - 2 < minSize) break;
    }

    // 3. The bullets back, in front of the lines that start with their
    // last character.
    int from = 0;
    for (int j = 0; j < bulletCount; ++j) {
        const int at = bullets[j];
        // Searching on from the line after the last match pairs items of equal text in their
        // order.
        for (int i = from; i < m_Lines.count; ++i) {
            sTextLine& line = m_Lines[i];
            // The second test stops memcmp from reading past the end of the text.
            if (line.count <= 0 || line.count > n - at) continue;
            if (std::memcmp(line.start, text.data() + at, sizeof(u16) * static_cast<size_t>(line.count)) != 0) continue;
            // Moves the line from the copy to the caller's text, b - 1 characters earlier: ">ab"
            // becomes "->ab". Lines that get no bullet back still point into m_ListCopy, which the
            // next list overwrites.
            line.start = text.data() + at - (b - 1);
            line.count += b - 1;
            from = i + 1;
            break;
        }
    }

    // 4. Items at 0, continuations under their text.
    SetAlign(vertical, horizontal, width, height, bullet, bulletWidth - m_LetterSpacing);
    if (buildMesh) CreateRenderable(renderable, font);
}

// Raises a to z and accented Latin-1 letters by subtracting 0x20: U+00E9 becomes U+00C9. U+00F7 is
// left out because it is the division sign, not a letter. Text beyond the capacity of out is cut.
void cGUITextCreator::MakeUpper(const Qe::PureUcs2& in, Qe::StaticUcs2& out)
{
    const int capacity = out.capacity();
    const int n = in.length() < capacity ? in.length() : capacity;
    u16* data = out.data();
    for (int i = 0; i < n; ++i) {
        u16 c = in[i];
        if ((c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFD))
            c = static_cast<u16>(c - 0x20);
        else if (c >= 'a' && c <= 'z')  // what toupper changes in the default locale
            c = static_cast<u16>(c - 0x20);
        data[i] = c;
    }
    out.setLength(n);
}

} // namespace GUI
