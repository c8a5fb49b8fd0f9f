#include "CTessel/RGX/OperatorMenu/GUIDisplay.h"

#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/TSTable.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixMovie.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr f32 kUnknown = -3.4028235e38f;
constexpr f32 kPi = 3.14159265f;
// Positions handed to the device stay well inside int, whatever a word
// spells: nothing of a text that far out is visible anyway.
constexpr f32 kFarOut = 1048576.0f;

// Round-half-up to int the way the display places texts (value + 0.5, cut
// toward zero), held to +-kFarOut.
int place(f32 value) {
    if (std::isnan(value)) return 0;
    return int(std::clamp(value + 0.5f, -kFarOut, kFarOut));
}

// The word upper-cased (a to z only), at most kMaxWord characters.
struct Word {
    explicit Word(const Qe::PureString& text) {
        length = std::clamp(text.length(), 0, GUIDisplay::kMaxWord);
        for (int i = 0; i < length; ++i) {
            const char c = text.data()[i];
            chars[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        }
        chars[length] = 0;
    }
    bool is(char letter) const { return length == 1 && chars[0] == letter; }
    // The number the word spells; kUnknown when it spells none (or no
    // finite one). Plain whole numbers, what the elements pass, are read
    // here; anything else goes through the float reader.
    f32 number() const {
        int i = chars[0] == '-' ? 1 : 0;
        if (i < length && length - i <= 6) {
            int value = 0;
            while (i < length && chars[i] >= '0' && chars[i] <= '9') value = value * 10 + (chars[i++] - '0');
            if (i == length) return f32(chars[0] == '-' ? -value : value);
        }
        const Qe::PureString view(chars, length);
        if (length == 0 || !view.isFloat()) return kUnknown;
        const f32 value = view.asFloat();
        return std::isfinite(value) ? value : kUnknown;
    }
    char chars[GUIDisplay::kMaxWord + 1];
    int length;
};

} // namespace

DotMatrixDevice* GUIDisplay::Device() const {
    if (!m_Menu || !m_Menu->m_Table || !m_Menu->m_Table->m_DotMatrix) return nullptr;
    return m_Menu->m_Table->m_DotMatrix->GetDevice();
}

void GUIDisplay::Clear() {
    if (DotMatrixDevice* device = Device()) device->clearPresentBuffer(0);
}

int GUIDisplay::TextAt(int x, const Qe::PureString& v, const Qe::PureUcs2& text, bool blink) {
    // The number in decimal, written here rather than through the formatter
    // (this runs for several lines every menu step).
    char word[16];
    char* end = word + sizeof word;
    char* at = end;
    long long value = x < 0 ? -(long long)x : x;
    do {
        *--at = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (x < 0) *--at = '-';
    return TextAt(Qe::PureString(at, int(end - at)), v, text, blink);
}

int GUIDisplay::TextAt(const Qe::PureString& h, const Qe::PureString& v, const Qe::PureUcs2& text, bool blink,
                       float minX) {
    // Upper-cased copy, at most kMaxText characters (a to z only, as the C
    // locale's toupper does, without a call per character).
    u16 buffer[kMaxText];
    const int length = std::clamp(text.data() ? text.length() : 0, 0, kMaxText);
    for (int i = 0; i < length; ++i) {
        const u16 c = text.data()[i];
        buffer[i] = c >= u'a' && c <= u'z' ? u16(c - u'a' + u'A') : c;
    }
    TSUcs2 upper;  // refers to the buffer: nothing allocated per line
    upper.Ref(buffer, unsigned(length));
    const TSDotMatrixTextRef laid = DotMatrix::Text(m_Menu ? m_Menu->m_Font : nullptr, upper);
    const f32 w = f32(laid->m_Width);
    const f32 hgt = f32(laid->m_Height);

    const Word across(h);
    f32 x = across.number();
    if (across.is('L')) {
        x = 0.0f;
    } else if (across.is('R') || across.is('C')) {
        x = across.is('R') ? 126.0f - w : (126.0f - w) / 2.0f;
        if (minX != 0.0f && x < minX) x = minX;
    }
    if (x < 0.0f) x = 0.0f;

    const Word down(v);
    f32 y = down.number();
    if (down.is('U') || down.is('T'))
        y = 0.0f;
    else if (down.is('D') || down.is('B'))
        y = 32.0f - hgt;
    else if (down.is('C'))
        y = (32.0f - hgt) / 2.0f;
    // An unknown word leaves the text far above the display: not drawn.
    const bool visible = y != kUnknown;

    const int x0 = place(x);
    const int y0 = place(y);
    DotMatrixDevice* device = visible ? Device() : nullptr;
    const int ticks = m_Menu ? m_Menu->m_Ticks : 0;
    if (w + 2.0f + x > 128.0f) {
        // Too wide: rests at its start, slides until its end shows, rests,
        // slides back; one cycle every 240 ticks.
        f32 t = 1.2f * std::sin(2.0f * kPi * (f32(ticks) / 240.0f + 0.25f));
        t = std::min(t, 1.0f);
        const f32 f = t < -1.0f ? -1.0f : (t - 1.0f) / 2.0f;
        const f32 overflow = 128.0f - x - (w + 2.0f);
        const f32 shift = std::trunc(std::clamp(overflow * f + 0.5f, -kFarOut, kFarOut));
        if (device) device->drawText(*laid.Get(), place(x - shift), y0, x0, y0, 128 - x0, int(hgt));
    } else if (!blink || m_BlinkOn) {
        if (device) device->drawText(*laid.Get(), x0, y0, x0, y0, 128 - x0, int(hgt));
    }
    return place(w + 3.0f + x);
}

bool GUIDisplay::DisaplyAnim(DotmatrixAnimation* anim) {
    DotMatrixMovie* movie = anim ? anim->m_Movie : nullptr;
    if (!movie) return false;
    if (DotMatrixDevice* device = Device())
        if (const DotMatrixImage* frame = movie->currentImage()) device->drawImage(frame, 0, 0, 0, 0, 128, 32);
    return movie->isPlaying();
}

TSUcs2 GUIDisplay::LookupU16(TSEngine* engine, const Qe::PureUcs2& key) {
    const bool english = TSEnglishOnly(engine);
    if (TSInterface* host = TSInterface::m_Instance) return host->GetStringU16(key, english);
    TSUcs2 text;
    text.Set(key);
    return text;
}
