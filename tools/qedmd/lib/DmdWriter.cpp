/*
 * Turns text art into packed two-bit dots and wraps them in image, font and movie files, appending
 * to the caller's byte buffer. The parsers split text into blocks at '=' lines, the writers pack
 * each block through packDots, and the two build functions add stricter checks before calling a
 * writer. Errors travel back as text, and outer functions prefix the glyph or frame concerned.
 */
#include "qedmd/DmdWriter.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace QeDmd {

namespace {

// Low byte first: 0x0102 becomes 02 01. Higher bits are dropped silently, so callers check that a
// value fits in 16 bits beforehand.
void u16(Bytes& out, int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

int level(char c) {
    switch (c) {
    case '.': return 0;
    case '-': return 1;
    case '#': return 2;
    case ' ': return 3;
    default: return -1;
    }
}

// The carriage return must go first, since in a CRLF file it stands after the closing bar. Just
// one bar is removed, so blanks before it survive.
std::string row(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.back() == '|') line.pop_back();
    return line;
}

// Splits at lines starting with '='; each block gets its header line.
void blocks(const std::string& text, std::vector<std::pair<std::string, Art>>& out) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '=') {
            out.push_back({line.substr(1), {}});
        } else if (!out.empty()) {
            const std::string r = row(line);
            // Empty lines, and lines holding just a bar, add no row. A fully transparent row has
            // to be written with its blanks.
            if (!r.empty()) out.back().second.push_back(r);
        }
    }
}

} // namespace

// On failure `out` may already have grown, so the writers here pass a scratch buffer. Empty art
// succeeds as 0 x 0 with no bytes.
bool packDots(const Art& art, bool roundUp, Bytes& out, int& width, int& height, std::string& error) {
    height = static_cast<int>(art.size());
    width = art.empty() ? 0 : static_cast<int>(art[0].size());
    if (width > 65535 || height > 65535) {
        error = "an image is larger than 65535 dots a side";
        return false;
    }
    // Widened before multiplying, because 65535 x 65535 does not fit in a 32-bit int.
    const long long dots = static_cast<long long>(width) * height;
    const long long bytes = roundUp ? (dots + 3) / 4 : dots / 4;
    const size_t start = out.size();
    // Filling with 0xFF makes the unused slots of a last partial byte level 3, transparent. Five
    // dots take two bytes with `roundUp` and one without.
    out.resize(start + static_cast<size_t>(bytes), 0xFF);
    for (int y = 0; y < height; ++y) {
        if (static_cast<int>(art[y].size()) != width) {
            error = "row " + std::to_string(y + 1) + " is not as wide as the first";
            return false;
        }
        for (int x = 0; x < width; ++x) {
            const int v = level(art[y][x]);
            if (v < 0) {
                error = std::string("unknown dot '") + art[y][x] + "' in row " + std::to_string(y + 1);
                return false;
            }
            const long long i = static_cast<long long>(y) * width + x;
            // The test comes after the character check, so a bad character among the dropped dots
            // still fails the image.
            if (i / 4 >= bytes) continue;  // dropped by the plain format
            uint8_t& b = out[start + static_cast<size_t>(i / 4)];
            const int shift = static_cast<int>(i % 4) * 2;
            // Clears the dot's two bits, which start as ones, then sets them. The row "#.- " has
            // levels 2, 0, 1, 3 and packs to 2 + 0 + 16 + 192 = 0xD2.
            b = static_cast<uint8_t>((b & ~(3 << shift)) | (v << shift));
        }
    }
    return true;
}

// Failed writes leave `out` as it was.
bool writeImage(const Art& art, Bytes& out, std::string& error) {
    Bytes dots;
    int w = 0, h = 0;
    if (!packDots(art, false, dots, w, h, error)) return false;
    u16(out, w);
    u16(out, h);
    out.insert(out.end(), dots.begin(), dots.end());
    return true;
}

bool writeFont(const std::vector<Glyph>& glyphs, Bytes& out, std::string& error) {
    const size_t start = out.size();
    // Cuts the buffer back to its length on entry, removing the count and any glyphs already
    // written but keeping what the caller had there before.
    auto fail = [&] {
        out.resize(start);
        return false;
    };
    if (glyphs.size() > 65535) {
        error = "a font holds at most 65535 glyphs";
        return false;
    }
    u16(out, static_cast<int>(glyphs.size()));
    for (const Glyph& g : glyphs) {
        if (g.code < 0 || g.code > 0xFFFF || g.advance < 0 || g.advance > 0xFFFF) {
            error = "glyph " + std::to_string(g.code) + ": code or advance out of range";
            return fail();
        }
        Bytes dots;
        int w = 0, h = 0;
        if (!packDots(g.inner, true, dots, w, h, error)) {
            error = "glyph " + std::to_string(g.code) + ": " + error;
            return fail();
        }
        u16(out, g.code);
        u16(out, g.advance);
        u16(out, w);
        u16(out, h);
        out.insert(out.end(), dots.begin(), dots.end());
    }
    return true;
}

bool writeMovie(const std::vector<Art>& frames, Bytes& out, std::string& error) {
    if (frames.size() > 65535) {
        error = "a movie holds at most 65535 frames";
        return false;
    }
    const size_t start = out.size();
    u16(out, static_cast<int>(frames.size()));
    for (size_t i = 0; i < frames.size(); ++i)
        if (!writeImage(frames[i], out, error)) {
            error = "frame " + std::to_string(i + 1) + ": " + error;
            // Also removes the count and the earlier frames; writeImage itself adds nothing for
            // the frame that failed.
            out.resize(start);
            return false;
        }
    return true;
}

bool parseFrames(const std::string& text, std::vector<Art>& frames, std::string& error) {
    std::vector<std::pair<std::string, Art>> list;
    blocks(text, list);
    if (list.empty()) {
        error = "no frame (a frame starts with a line '=')";
        return false;
    }
    // Frames are appended to the caller's list. A header without rows gives an empty frame, which
    // is accepted here.
    for (auto& b : list) frames.push_back(std::move(b.second));
    return true;
}

// Text without any header succeeds and adds no glyph, unlike parseFrames. On failure the glyphs
// parsed so far stay in the list.
bool parseGlyphs(const std::string& text, std::vector<Glyph>& glyphs, std::string& error) {
    std::vector<std::pair<std::string, Art>> list;
    blocks(text, list);
    for (auto& b : list) {
        std::istringstream head(b.first);
        std::string code;
        // Stays -1 when the header ends after the code, which the check for a missing advance
        // relies on.
        int advance = -1;
        head >> code >> advance;
        Glyph g;
        // Extraction stops at blanks, so a space cannot be quoted and must be given as 32. The
        // unsigned cast keeps bytes above 127 from becoming negative codes.
        if (code.size() == 3 && code[0] == '\'' && code[2] == '\'') {
            g.code = static_cast<unsigned char>(code[1]);
        } else {
            char* end = nullptr;
            // Base 0 accepts 65, 0x41 and 0101 alike. Trailing text is caught by `*end`; an empty
            // code needs its own test because strtol then stops at the terminator.
            g.code = static_cast<int>(std::strtol(code.c_str(), &end, 0));
            if (code.empty() || *end) {
                error = "glyph header '=" + b.first + "': CODE is a number or 'c'";
                return false;
            }
        }
        if (advance < 0) {
            error = "glyph header '=" + b.first + "' has no ADVANCE";
            return false;
        }
        g.advance = advance;
        g.inner = std::move(b.second);
        glyphs.push_back(std::move(g));
    }
    return true;
}

bool buildDmdFont(std::vector<Glyph> glyphs, int height, Bytes& out, std::string& error) {
    if (glyphs.empty()) {
        error = "a font without glyphs lays out nothing";
        return false;
    }
    if (height < 1 || height > 255) {
        error = "the font's height is 1 to 255 dots";
        return false;
    }
    // Sorting puts equal codes side by side, so comparing each glyph with its predecessor finds
    // every duplicate. The list is a by-value copy, so the caller's order is untouched.
    std::sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (i > 0 && glyphs[i].code == glyphs[i - 1].code) {
            error = "glyph " + std::to_string(glyphs[i].code) + " is given twice";
            return false;
        }
        if (static_cast<int>(glyphs[i].inner.size()) != height) {
            error = "glyph " + std::to_string(glyphs[i].code) + " is " + std::to_string(glyphs[i].inner.size()) +
                    " rows high, not the font's " + std::to_string(height);
            return false;
        }
    }
    return writeFont(glyphs, out, error);
}

bool buildDmdMovie(const std::string& text, Bytes& out, std::string& error) {
    std::vector<Art> frames;
    if (!parseFrames(text, frames, error)) return false;
    Bytes first;
    int width = 0, height = 0;
    // Packs each frame once just to check and measure it; writeMovie packs them again. A size
    // mismatch is thus reported before `out` is changed.
    for (size_t i = 0; i < frames.size(); ++i) {
        int w = 0, h = 0;
        Bytes dots;
        if (!packDots(frames[i], false, dots, w, h, error)) {
            error = "frame " + std::to_string(i + 1) + ": " + error;
            return false;
        }
        if (i == 0) {
            width = w;
            height = h;
        } else if (w != width || h != height) {
            error = "frame " + std::to_string(i + 1) + " is " + std::to_string(w) + " x " + std::to_string(h) +
                    ", frame 1 " + std::to_string(width) + " x " + std::to_string(height);
            return false;
        }
    }
    return writeMovie(frames, out, error);
}

} // namespace QeDmd
