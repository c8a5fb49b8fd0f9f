/*
 * Decodes 2-bit dot images from a stream into a scratch buffer, then hands the finished bytes to
 * the shared repository and keeps the pointer it returns. The border level has to be set before
 * reading, since its sign picks the form: negative for plain, otherwise outlined. Data and size
 * are assigned last, so a read that fails part-way leaves the image empty.
 */
#include "dotmatrix_device/DotMatrixImage.h"

#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "qe/Log.h"
#include "qe/Stream.h"

#include <cstring>
#include <memory>

namespace {

// Most images fit the stack; larger ones take the heap.
constexpr int kScratch = 16384;

class Scratch {
public:
    explicit Scratch(int n) : m_Bytes(n <= kScratch ? m_Local : (m_Heap = std::make_unique<u8[]>(static_cast<size_t>(n))).get()) {}
    u8* bytes() { return m_Bytes; }

private:
    u8 m_Local[kScratch];
    std::unique_ptr<u8[]> m_Heap;
    // Has to stay declared after m_Heap: its initializer assigns m_Heap, which must be constructed
    // by then.
    u8* m_Bytes;
};

bool readExact(Qe::InputStream& stream, void* dst, int n) { return stream.read(dst, n) == n; }

} // namespace

int DotMatrixImage::dot(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || !m_Data) return 3;
    // In an image 5 wide, dot (2, 1) is i = 7: byte 1, bits 6 and 7.
    const int i = y * m_Width + x;
    return (m_Data[i >> 2] >> ((i & 3) * 2)) & 3;
}

bool DotMatrixImage::read(Qe::InputStream& stream, const char*& why) {
    m_Data = nullptr;
    m_Width = m_Height = 0;
    return m_Border < 0 ? readPlain_(stream, why) : readOutlined_(stream, why);
}

bool DotMatrixImage::loadableLoad(const Qe::PureString&, Qe::InputStream& stream, Qe::LoadEvents*) {
    const char* why = nullptr;
    return read(stream, why);
}

bool DotMatrixImage::readPlain_(Qe::InputStream& stream, const char*& why) {
    u16 w = 0, h = 0;
    if (!stream.read_u16(w) || !stream.read_u16(h)) {
        why = "an image's size is cut short";
        return false;
    }
    // Two u16 sizes can multiply past the int range; a quarter of the product fits again.
    const long long dots = static_cast<long long>(w) * h;
    const int stored = static_cast<int>(dots / 4);
    // The file leaves out the last one to three dots of a size that is no
    // multiple of 4; they are kept, transparent, so drawing never reads
    // past the copy.
    const int kept = static_cast<int>((dots + 3) / 4);
    if (!stream.mayHold_(stored)) {
        why = "an image is larger than the file";
        return false;
    }
    Scratch scratch(kept);
    u8* bytes = scratch.bytes();
    if (!readExact(stream, bytes, stored)) {
        why = "an image's dots are cut short";
        return false;
    }
    // For 5 x 3 = 15 dots, stored is 3 and kept is 4: the added byte covers dots 12 to 14.
    if (kept > stored) bytes[stored] = 0xFF;
    m_Data = dotMatrixImageRepository.add(bytes, kept);
    m_Width = w;
    m_Height = h;
    return true;
}

bool DotMatrixImage::readOutlined_(Qe::InputStream& stream, const char*& why) {
    u16 a = 0, b = 0;
    if (!stream.read_u16(a) || !stream.read_u16(b)) {
        why = "a glyph's size is cut short";
        return false;
    }
    const long long innerBytes = (static_cast<long long>(a) * b + 3) / 4;
    if (!stream.mayHold_(innerBytes)) {
        why = "a glyph is larger than the file";
        return false;
    }
    const int W = a + 2;
    const int H = b + 2;
    const int n = static_cast<int>((static_cast<long long>(W) * H + 3) / 4);
    Scratch scratch(n);
    u8* bytes = scratch.bytes();
    // Starts with every dot at 3, which is what the border test below looks for.
    std::memset(bytes, 0xFF, static_cast<size_t>(n));
    auto get = [&](int x, int y) {
        const int i = y * W + x;
        return (bytes[i >> 2] >> ((i & 3) * 2)) & 3;
    };
    auto set = [&](int x, int y, int v) {
        const int i = y * W + x;
        const int shift = (i & 3) * 2;
        bytes[i >> 2] = static_cast<u8>((bytes[i >> 2] & ~(3 << shift)) | (v << shift));
    };
    const int border = m_Border & 3;
    int bits = 0;
    u8 current = 0;
    // Inner dots start at 1, so their neighbours at 0 and a + 1 or b + 1 still lie in the frame
    // and need no range check.
    for (int j = 1; j <= b; ++j) {
        for (int f = 1; f <= a; ++f) {
            // Dots are packed low bits first and run on across rows: with a = 5, the second row
            // starts at bits 2 and 3 of the second byte.
            if (bits == 0) {
                if (!stream.read_u8(current)) {
                    why = "a glyph's dots are cut short";
                    return false;
                }
                bits = 4;
            }
            const int v = current & 3;
            current = static_cast<u8>(current >> 2);
            --bits;
            if (v == 3) continue;
            set(f, j, v);
            // A neighbour not read yet may take the border now; its own value replaces it later
            // unless that is 3.
            const int nx[4] = {f + 1, f - 1, f, f};
            const int ny[4] = {j, j, j + 1, j - 1};
            for (int k = 0; k < 4; ++k)
                if (get(nx[k], ny[k]) == 3) set(nx[k], ny[k], border);
        }
    }
    m_Data = dotMatrixImageRepository.add(bytes, n);
    m_Width = W;
    m_Height = H;
    return true;
}
