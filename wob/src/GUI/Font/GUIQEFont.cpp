/*
 * Turns the bytes of a font file into a texture and a table with one pointer per 16-bit character.
 * Create_NoUpload fetches the whole file and passes it to Load, which checks the header, pixels
 * and glyph list and fills the glyph records only once everything has passed. Both begin by
 * forgetting the old glyphs, so a failure leaves a font without any. Upload, RemoveFrom and
 * Destroy then move the texture to and from the graphics context, with m_Uploaded as their shared
 * state.
 */
#include "GUI/Font/GUIQEFont.h"

#include "GUI/GUILog.h"
#include "qe/BitmapRepository.h"
#include "qe/FileSystem.h"
#include "qe/Graphics.h"
#include "qe/PixelFormat.h"
#include "qe/Stream.h"

#include <cstring>
#include <vector>

namespace GUI {

namespace {

constexpr int TableSize = 65536;
// Larger than any font texture the GUI draws: a bigger file is refused
// before it is read.
constexpr s64 MaxFileBytes = 64 << 20;

struct Reader {
    const u8* at;
    const u8* end;
    s64 left() const { return end - at; }
    bool u16le(u16& out)
    {
        // Too few bytes left: nothing moves and out keeps its value.
        if (left() < 2) return false;
        out = static_cast<u16>(at[0] | (at[1] << 8));
        at += 2;
        return true;
    }
};

} // namespace

int cGUIQEFont::PixelFormatOfCode(int code)
{
    switch (code) {
    case 0: return 60;
    case 1: return 77;
    case 2: return 32;
    case 3: return 38;
    case 5: return 88;
    default: return -1;
    }
}

cGUIQEFont::cGUIQEFont()
{
    Qe::bitmapRepository.add(m_PlaneTexture, true);
    // The font's own count: the repository never frees the texture it
    // does not own.
    m_PlaneTexture.addReference();
    m_Texture = &m_PlaneTexture;
}

cGUIQEFont::~cGUIQEFont()
{
    // Out of the repository first, then the constructor's count is given back.
    if (m_PlaneTexture.repositoryIndex >= 0) Qe::bitmapRepository.remove(m_PlaneTexture);
    m_PlaneTexture.releaseReference();
}

bool cGUIQEFont::Create_NoUpload(Qe::Graphics*, Qe::PureString path)
{
    Forget();
    Qe::FileSystem* fs = Qe::fileSystem;
    Qe::InputStream* stream = fs ? fs->eopen(path) : nullptr;
    if (!stream) {
        log_gui.write(Qe::ERROR, "GUI: font %n does not open; its texts show nothing", path);
        return false;
    }
    s64 size = 0;
    std::vector<u8> bytes;
    // A package member's stream may be the whole package's: the member's own
    // size comes from the file system.
    Qe::FileSystemEntryInformation info;
    // The comma expression sets size and yields true, so either source fills the same variable;
    // getSize is asked only when the file system has no usable entry.
    bool read = (fs->getInformation(path, info) && info.kind == 1 ? (size = info.size, true) : stream->getSize(size)) &&
                size >= 0 && size <= MaxFileBytes;
    if (read) {
        bytes.resize(static_cast<size_t>(size));
        // A stream hands out at most its buffer per read.
        s64 done = 0;
        while (read && done < size) {
            // The cast fits, since size is at most 64 MiB. Zero or a negative count ends the loop
            // as a failed read, so a short stream can't keep it running.
            const int n = stream->read(bytes.data() + done, static_cast<int>(size - done));
            read = n > 0;
            done += n > 0 ? n : 0;
        }
    }
    fs->close(*stream);
    if (!read) {
        log_gui.write(Qe::ERROR, "GUI: font %n cannot be read whole; its texts show nothing", path);
        return false;
    }
    return Load(bytes.data(), static_cast<s64>(bytes.size()), path);
}

bool cGUIQEFont::Load(const u8* data, s64 size, Qe::PureString name)
{
    Forget();
    Reader in{data, data + size};
    u16 code = 0, width = 0, height = 0;
    if (!in.u16le(code) || !in.u16le(width) || !in.u16le(height)) {
        log_gui.write(Qe::ERROR, "GUI: font %n is cut short in its header; refused", name);
        return false;
    }
    const int format = PixelFormatOfCode(code);
    if (format < 0) {
        log_gui.write(Qe::ERROR, "GUI: font %n has texture format code %n, not 0, 1, 2, 3 or 5; refused", name,
                      static_cast<int>(code));
        return false;
    }
    if (width == 0 || height == 0) {
        // Texture coordinates would divide by zero.
        log_gui.write(Qe::ERROR, "GUI: font %n has an empty texture (%n x %n); refused", name,
                      static_cast<int>(width), static_cast<int>(height));
        return false;
    }
    // Compared before the cursor moves, so in.at does not pass the end of the data.
    const s64 pixelBytes = Qe::levelsSizeInBytes(format, width, height, 1, false);
    if (pixelBytes > in.left()) {
        log_gui.write(Qe::ERROR, "GUI: font %n holds fewer pixel bytes than its %n x %n texture needs; refused", name,
                      static_cast<int>(width), static_cast<int>(height));
        return false;
    }
    const u8* pixels = in.at;
    in.at += pixelBytes;
    u16 lineHeight = 0, count = 0;
    if (!in.u16le(lineHeight) || !in.u16le(count)) {
        log_gui.write(Qe::ERROR, "GUI: font %n is cut short before its glyphs; refused", name);
        return false;
    }
    if (lineHeight == 0) {
        // Layout divides by the line height.
        log_gui.write(Qe::ERROR, "GUI: font %n has line height 0; refused", name);
        return false;
    }
    // Each entry is four 16-bit numbers, 8 bytes: 100 glyphs need 800. Checked once here, which is
    // why the loop below can ignore what u16le returns.
    if (static_cast<s64>(count) * 8 > in.left()) {
        log_gui.write(Qe::ERROR, "GUI: font %n lists %n glyphs but holds fewer; refused", name, static_cast<int>(count));
        return false;
    }

    // From here on nothing is refused; up to now the old pixels were untouched.
    m_PlaneTexture.freeFromMainMemory();
    unsigned char* block = m_PlaneTexture.createPixels(width, height, static_cast<Qe::PixelFormat>(format), 1);
    if (pixelBytes > 0) std::memcpy(block, pixels, static_cast<size_t>(pixelBytes));
    if (code == 0) m_PlaneTexture.decompress();
    m_TextureWidth = width;
    m_TextureHeight = height;
    m_LineHeight = lineHeight;

    // One record more than the file lists, for the space. The array never grows, so the pointers
    // in m_Table stay valid. With no glyphs listed, record 0 is the space itself and every
    // character draws it.
    m_Glyphs.reset(new sGlyphInfo[count + 1]);
    m_Table.reset(new const sGlyphInfo*[TableSize]);
    for (int i = 0; i < TableSize; ++i) m_Table[i] = &m_Glyphs[0];
    const float w = m_TextureWidth, h = m_TextureHeight, l = m_LineHeight;
    for (int i = 0; i < count; ++i) {
        u16 c = 0, x = 0, y = 0, cell = 0;
        in.u16le(c);
        in.u16le(x);
        in.u16le(y);
        in.u16le(cell);
        sGlyphInfo& g = m_Glyphs[i];
        g.advance = cell;
        // With a 256 wide texture, a cell at x 64 that is 16 wide gives left 0.25 and right 80 /
        // 256 = 0.3125.
        g.left = x / w;
        g.top = y / h;
        g.right = (static_cast<float>(x) + cell) / w;
        g.bottom = (static_cast<float>(y) + l) / h;
        m_Table[c] = &g;   // a later entry for the same code wins
    }
    sGlyphInfo& space = m_Glyphs[count];
    // Integer division: line height 32 gives 10. Set after the loop, so it replaces entries the
    // file may have for these two codes.
    space.advance = static_cast<float>(lineHeight / 3);
    m_Table[0x20] = &space;
    m_Table[0xA0] = &space;
    m_GlyphCount = count;
    m_FontHeight = l;
    m_GlyphTable = m_Table.get();
    return true;
}

void cGUIQEFont::Forget()
{
    // A bare pointer to the array m_Table owns, so it has to go along with it; left behind, Glyph
    // would read freed memory.
    m_GlyphTable = nullptr;
    m_Table.reset();
    m_Glyphs.reset();
    m_GlyphCount = 0;
    m_FontHeight = 0;
}

void cGUIQEFont::Upload(Qe::GraphicsContext& context, bool freeMainMemory)
{
    // A font without pixels is marked uploaded all the same, so callers that test IsUploaded don't
    // try again each time.
    if (m_PlaneTexture.pixels) m_PlaneTexture.upload(context, freeMainMemory);
    m_Uploaded = true;
}

void cGUIQEFont::RemoveFrom(Qe::GraphicsContext& context)
{
    if (m_Uploaded) m_PlaneTexture.removeFrom(context);
    m_Uploaded = false;
}

void cGUIQEFont::Destroy(Qe::Graphics& graphics)
{
    if (m_Uploaded && graphics.context) m_PlaneTexture.destroyOn(*graphics.context);
    m_Uploaded = false;
    Forget();
}

bool cGUIQEFont::HasGlyph(unsigned short c) const
{
    return m_Table && m_Table[c] != &m_Glyphs[0];
}

const sGlyphInfo* cGUIQEFont::GetGlyphInfo(unsigned short c) const
{
    return m_Table ? m_Table[c] : nullptr;
}

} // namespace GUI
