/*
 * Looks table texts up by key and returns them as wide strings. The lookups end in GetString or
 * GetEngString: the UTF-16 variants first turn their key into UTF-8 in a stack buffer, and
 * GetString passes on to GetEngString whatever the current language's table lacks. No state is
 * kept here; the two string tables, the controller and the applet are read as globals.
 */
#include "CTessel/RGX/RGXInterface.h"

#include "qe/Utf8Util.h"
#include "shell/Applet.h"
#include "shell/Controller.h"
#include "shell/StringTable.h"

namespace {

constexpr int kMaxKeyBytes = 1024;

TSUcs2 copyOf(const Qe::PureUcs2& text) {
    TSUcs2 out;
    // A negative length becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned count.
    out.Set(text.data(), unsigned(text.length() > 0 ? text.length() : 0));
    return out;
}

// The key as UTF-8 in `buffer`, cut to whole characters that fit; its
// length. An absent key gives 0.
int utf8Of(const Qe::PureUcs2& key, char (&buffer)[kMaxKeyBytes]) {
    int units = key.data() && key.length() > 0 ? key.length() : 0;
    // While encode returns a negative result, the loop drops one UTF-16 unit from the end, until
    // the rest fits or nothing is left.
    int written = units > 0 ? Qe::Utf8Util::encode(key.data(), units, buffer, kMaxKeyBytes) : 0;
    while (written < 0 && units > 0) written = Qe::Utf8Util::encode(key.data(), --units, buffer, kMaxKeyBytes);
    return written > 0 ? written : 0;
}

} // namespace

int RGXInterface::GetControlMethod() { return controller.m_ControlMethod; }

bool RGXInterface::IsLocalizationEnabled() { return gApplet.IsEFIGS(); }

void RGXInterface::RegisterString(const Qe::PureString& key) { (void)GetString(key, false); }

void RGXInterface::RegisterStringU16(const Qe::PureUcs2& key) { (void)GetStringU16(key, false); }

TSUcs2 RGXInterface::GetString(const Qe::PureString& key, bool english) {
    if (english) return GetEngString(key);
    if (key.length() <= 0) return TSUcs2();
    const int index = tableStringTable.getIndex(key);
    if (index >= 0) return copyOf(tableStringTable.getData(index));
    return GetEngString(key);
}

TSUcs2 RGXInterface::GetEngString(const Qe::PureString& key) {
    if (key.length() <= 0) return TSUcs2();
    const int index = tableStringTable_eng.getIndex(key);
    if (index >= 0) return copyOf(tableStringTable_eng.getData(index));
    TSUcs2 widened;
    widened.SetWidened(key);
    return widened;
}

TSUcs2 RGXInterface::GetStringU16(const Qe::PureUcs2& key, bool english) {
    char buffer[kMaxKeyBytes];
    const int length = utf8Of(key, buffer);
    return GetString(Qe::PureString(buffer, length), english);
}

TSUcs2 RGXInterface::GetEngStringU16(const Qe::PureUcs2& key) {
    char buffer[kMaxKeyBytes];
    const int length = utf8Of(key, buffer);
    return GetEngString(Qe::PureString(buffer, length));
}
