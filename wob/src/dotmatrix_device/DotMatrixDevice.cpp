/*
 * Creates and owns what a table's dot-matrix display is made of, and composes its picture. The
 * create methods build objects in the block allocator, put them under a list that will free them,
 * and queue fonts and movies for loading. Each frame, process advances the playing movies, while
 * drawImage and drawText write two-bit dots into the present buffer, which a display later turns
 * into a texture. Movies and displays are also kept in arrays in creation order, and saved state
 * relies on that order.
 */
#include "dotmatrix_device/DotMatrixDevice.h"

#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "dotmatrix_device/DotMatrixLog.h"
#include "qe/FileSystem.h"
#include "qe/Loadable.h"
#include "qe/Stream.h"
#include "shell/GameFlow.h"

#include <algorithm>
#include <climits>
#include <cstring>

Qe::Log log_dotmatrix(Qe::log, "dotmatrix", Qe::INFO);

namespace DotMatrixFiles {
// Answers null, after logging, when the file cannot be opened; otherwise the caller must hand the
// stream to close.
Qe::InputStream* open(const Qe::String& path) {
    Qe::InputStream* stream = Qe::fileSystem->eopen(path);
    if (!stream) log_dotmatrix.write(Qe::ERROR, "%n is missing", path);
    return stream;
}
void close(Qe::InputStream& stream) { Qe::fileSystem->close(stream); }
} // namespace DotMatrixFiles

DotMatrixDevice::DotMatrixDevice() : m_PresentBuffer(new u8[kDots]) { dotMatrixImageRepository.deviceCreated(); }

DotMatrixDevice::~DotMatrixDevice() {
    delete[] m_PresentBuffer;
    m_Movies.destroy();
    m_Displays.destroy();
    // Movies were handed references to all three lists, so they are destroyed while the safe list
    // still holds its nodes.
    m_IdleList.liquidateNodes();
    m_PlayingList.liquidateNodes();
    m_SafeList.liquidateNodes();
    dotMatrixImageRepository.deviceDestroyed();
}

DotMatrixDisplay* DotMatrixDevice::createDisplay() {
    DotMatrixDisplay* d = dmxNew<DotMatrixDisplay>();
    m_SafeList.addNode(d);
    m_Displays.add(d);
    return d;
}

DotMatrixPalette* DotMatrixDevice::createPalette() {
    DotMatrixPalette* p = dmxNew<DotMatrixPalette>();
    m_SafeList.addNode(p);
    return p;
}

// Chosen anew at each call, so setLoadRepository affects only the movies and fonts created after
// it.
Qe::LoadRepository& DotMatrixDevice::repository_() {
    return m_LoadRepository ? *m_LoadRepository : gameFlow.getLoadRepository();
}

bool DotMatrixDevice::filePath_(const Qe::ConstString& fileName, Qe::String& path) const {
    const std::string_view name(fileName.data() ? fileName.data() : "", static_cast<size_t>(fileName.length()));
    // Two dots in a row are refused anywhere in the name, so "a..b" fails as well as "../a". A
    // colon is refused at any position too. On refusal the path is not touched.
    const bool refused = name.empty() || name.front() == '/' || name.front() == '\\' ||
                         name.find(':') != std::string_view::npos || name.find("..") != std::string_view::npos;
    if (refused) {
        log_dotmatrix.write(Qe::ERROR, "%n: the file name \"%n\" may not be read", m_Prefix, fileName);
        return false;
    }
    path = m_Prefix;
    path += fileName;
    return true;
}

DotMatrixMovie* DotMatrixDevice::createMovie(const Qe::ConstString& fileName, float frameRate) {
    DotMatrixMovie* movie = dmxNew<DotMatrixMovie>(m_PlayingList, m_IdleList, m_SafeList, frameRate);
    // A refused name skips only the loading. The movie is still added to the array, so it keeps
    // its place in the order of the state records.
    if (filePath_(fileName, movie->m_Path)) repository_().add(*movie);
    m_Movies.add(movie);
    return movie;
}

DotMatrixFont* DotMatrixDevice::createFont(const Qe::ConstString& fileName, int letterSpacing, int spaceWidth,
                                           unsigned char border) {
    // The font goes on the safe list first, so it has an owner whether or not its name is
    // accepted.
    DotMatrixFont* font = addFont(letterSpacing, spaceWidth, border);
    if (filePath_(fileName, font->m_Path)) repository_().add(*font);
    return font;
}

DotMatrixFont* DotMatrixDevice::addFont(int letterSpacing, int spaceWidth, unsigned char border) {
    DotMatrixFont* font = dmxNew<DotMatrixFont>(m_SafeList, letterSpacing, spaceWidth, border);
    m_SafeList.addNode(font);
    return font;
}

void DotMatrixDevice::clearPresentBuffer(unsigned int value) {
    std::memset(m_PresentBuffer, static_cast<int>(value & 0xFFu), kDots);
}

void DotMatrixDevice::drawImage(const DotMatrixImage* image, int x, int y, int clipX, int clipY, int clipW,
                                int clipH) {
    if (!image || !image->m_Data || image->m_Width <= 0 || image->m_Height <= 0) return;
    // In 64 bits: positions and clips come from the logic and may be far off.
    const long long cl = std::max(clipX, 0);
    // The width is cut at whichever side sticks out. A clip at -5 of width 20 becomes columns 0 to
    // 14; one at 100 of width 50 becomes 28 columns, 100 to 127. A clip wholly outside gives a
    // width below 1 and draws nothing.
    const long long cw = static_cast<long long>(clipX) + clipW > kWidth ? kWidth - cl
                                                                         : clipW + std::min<long long>(clipX, 0);
    const long long ct = std::max(clipY, 0);
    const long long ch = static_cast<long long>(clipY) + clipH > kHeight ? kHeight - ct
                                                                          : clipH + std::min<long long>(clipY, 0);
    if (cw < 1 || ch < 1) return;
    const long long w = image->m_Width, h = image->m_Height;
    // First and last column and row to draw, all inclusive: the overlap of the clip with the image
    // placed at (x, y).
    const long long L = std::max<long long>(cl, x);
    const long long R = std::min<long long>(cl + cw - 1, x + w - 1);
    const long long T = std::max<long long>(ct, y);
    const long long B = std::min<long long>(ct + ch - 1, y + h - 1);
    // A visible part one dot wide or high is drawn too.
    if (R < L || B < T) return;
    const u8* data = image->m_Data;
    for (long long r = T; r <= B; ++r) {
        u8* out = m_PresentBuffer + r * kWidth;
        // Dots are packed four to a byte, lowest bits first, and rows follow each other without
        // padding. In an image 5 dots wide, the second row starts at dot 5, which is bits 2 and 3
        // of byte 1.
        long long i = w * (r - y) + (L - x);  // image dot of column L
        long long c = L;
        auto one = [&] {
            const int v = (data[i >> 2] >> ((i & 3) * 2)) & 3;
            if (v != 3) out[c] = static_cast<u8>(v);
            ++i;
            ++c;
        };
        // Reaching a byte boundary takes up to three single dots, which a span of at least four
        // can give without passing R. Shorter spans go dot by dot in the closing loop.
        if (R - L + 1 >= 4) {
            while ((i & 3) != 0) one();
            // Four dots per whole byte: all stored when none is transparent,
            // none when all are.
            for (; c + 3 <= R; c += 4, i += 4) {
                const u8 b = data[i >> 2];
                // The test is nonzero when some pair of bits is 11, the transparent value. For
                // 0xE4 it gives 0x40: the dots are 0, 1, 2, 3, so the first three are stored and
                // the fourth is left alone.
                if ((b & (b >> 1) & 0x55) == 0) {
                    out[c] = b & 3;
                    out[c + 1] = (b >> 2) & 3;
                    out[c + 2] = (b >> 4) & 3;
                    out[c + 3] = b >> 6;
                } else if (b != 0xFF) {
                    for (int k = 0; k < 4; ++k) {
                        const int v = (b >> (2 * k)) & 3;
                        if (v != 3) out[c + k] = static_cast<u8>(v);
                    }
                }
            }
        }
        while (c <= R) one();
    }
}

void DotMatrixDevice::drawText(const DotMatrixText& text, int x, int y, int clipX, int clipY, int clipW, int clipH) {
    for (unsigned int k = 0; k < text.m_Count; ++k) {
        const DotMatrixText::Entry& e = text.m_Entries[k];
        // In 64 bits: a message far off the display may sit at the int's end.
        const long long gx = static_cast<long long>(x) + e.x - 1;
        const long long gy = static_cast<long long>(y) + e.y - 1;
        // Skipped rather than narrowed, because the cast to int could wrap a far position back
        // onto the display.
        if (gx < INT_MIN || gx > INT_MAX || gy < INT_MIN || gy > INT_MAX) continue;  // far off the display
        drawImage(e.image, static_cast<int>(gx), static_cast<int>(gy), clipX, clipY, clipW, clipH);
    }
}

void DotMatrixDevice::process(float dt) {
    DmxProcessDump::Node* node = m_PlayingList.m_Head;
    while (node) {
        // Read before the update, because a node that leaves the list during its own update has
        // its links cleared by remNode. A node pushed to the front meanwhile waits for the next
        // frame.
        DmxProcessDump::Node* next = node->m_Next;
        static_cast<DmxProcessable*>(node)->update(dt);
        node = next;
    }
}

void DotMatrixDevice::saveState(Qe::OutputStream& out) const {
    for (const DotMatrixMovie* m : m_Movies) m->saveState(out);
}

bool DotMatrixDevice::loadState(Qe::InputStream& in) {
    // Records carry no header here, so the device must hold the same movies in the same order as
    // when it was saved. The first failure stops the reading.
    for (DotMatrixMovie* m : m_Movies)
        if (!m->loadState(in)) return false;
    return true;
}
