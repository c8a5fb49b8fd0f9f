#pragma once
// Reading a running table's dot-matrix display for the content tests that
// play the program: a text is on the display when the dots of some box of
// the display are exactly the dots the text, laid out in one of the
// table's own fonts and drawn alone, puts there.
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "CTessel/RGX/TSTable.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixFont.h"
#include "dotmatrix_device/DotMatrixText.h"
#include "table/PlayTable.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace DisplayText {

// The table's font of that short id ("smallFont", "bigFont"), null when it
// has none loaded.
inline DotMatrixFont* font(TSTable& table, char const* shortId)
{
    auto* font = dynamic_cast<TSFont*>(table.FindObjectByShortID(TSStr(shortId)));
    return font ? font->m_Font : nullptr;
}

// The dots the text puts on a display of its own: its box (the dots it
// lights, its outline among them) and their levels, row-major.
struct Pattern {
    int width = 0, height = 0;
    std::vector<u8> dots;
};

inline Pattern pattern(DotMatrixFont& font, std::u16string const& text)
{
    DotMatrixText layout;
    font.getText(layout, Qe::PureUcs2(reinterpret_cast<u16 const*>(text.c_str()), int(text.size())));
    auto device = std::make_unique<DotMatrixDevice>();
    device->clearPresentBuffer(0);
    device->drawText(layout, 2, 2, 0, 0, DotMatrixDevice::kWidth, DotMatrixDevice::kHeight);
    u8 const* drawn = device->presentBuffer();
    int left = DotMatrixDevice::kWidth, top = DotMatrixDevice::kHeight, right = -1, bottom = -1;
    for (int y = 0; y < DotMatrixDevice::kHeight; ++y)
        for (int x = 0; x < DotMatrixDevice::kWidth; ++x)
            if (drawn[y * DotMatrixDevice::kWidth + x]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    Pattern out;
    if (right < 0)
        return out;
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            out.dots.push_back(drawn[y * DotMatrixDevice::kWidth + x]);
    return out;
}

// Where the pattern's box lies in the dots (its top-left dot); false when
// nowhere.
inline bool find(Pattern const& p, u8 const* dots, int& atX, int& atY)
{
    if (p.dots.empty())
        return false;
    for (int y = 0; y + p.height <= DotMatrixDevice::kHeight; ++y)
        for (int x = 0; x + p.width <= DotMatrixDevice::kWidth; ++x) {
            bool same = true;
            for (int r = 0; r < p.height && same; ++r)
                for (int c = 0; c < p.width && same; ++c)
                    same = dots[(y + r) * DotMatrixDevice::kWidth + x + c] == p.dots[size_t(r * p.width + c)];
            if (same) {
                atX = x;
                atY = y;
                return true;
            }
        }
    return false;
}

// The table's display shows the text in the font of that short id.
inline bool shows(TSTable& table, char const* fontId, std::u16string const& text, int* atX = nullptr,
                  int* atY = nullptr)
{
    DotMatrixFont* f = font(table, fontId);
    PlayTable* play = table.GetPlayTable();
    if (!f || !play)
        return false;
    int x = 0, y = 0;
    bool const found = find(pattern(*f, text), play->dotMatrixDevice().presentBuffer(), x, y);
    if (atX)
        *atX = x;
    if (atY)
        *atY = y;
    return found;
}

// The score as the display writes it: digits grouped by ",".
inline std::u16string grouped(u64 score)
{
    std::string const digits = std::to_string(score);
    std::u16string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += char16_t(digits[i]);
    }
    return out;
}

} // namespace DisplayText
