/*
 * Answers text lookups from two in-memory maps keyed by UTF-8. The 16-bit entry points turn their
 * key into UTF-8 and go through the 8-bit ones, so the fallback from current language to English
 * to the key itself is written once.
 */
#include "logic/RigHost.h"

#include "qe/Utf8Util.h"

namespace {

TSUcs2 text(const std::u16string& units) {
    TSUcs2 out;
    out.Set(reinterpret_cast<const u16*>(units.data()), unsigned(units.size()));
    return out;
}

// The key as UTF-8, cut to 1024 bytes.
std::string utf8(const Qe::PureUcs2& key) {
    // For example, 400 units of a three-byte character need 1200 bytes; dropping one unit at a
    // time stops at 341 units, which take 1023.
    char buffer[1024];
    const int length = key.length() > 0 ? key.length() : 0;
    int written = Qe::Utf8Util::encode(key.data(), length, buffer, int(sizeof buffer));
    if (written < 0) {
        // Too long: the longest prefix of whole characters that fits.
        int units = length;
        while (units > 0 && (written = Qe::Utf8Util::encode(key.data(), units, buffer, int(sizeof buffer))) < 0) --units;
        // If not even one unit could be encoded, the loop ends with the negative result still
        // here, and the key becomes empty.
        if (written < 0) written = 0;
    }
    return std::string(buffer, size_t(written));
}

} // namespace

void RigHost::RegisterString(const Qe::PureString& key) {
    ++registered;
    (void)GetString(key, false);
}

void RigHost::RegisterStringU16(const Qe::PureUcs2& key) {
    ++registered;
    (void)GetStringU16(key, false);
}

TSUcs2 RigHost::GetEngString(const Qe::PureString& key) {
    const std::string k(key.data() ? key.data() : "", size_t(key.length() > 0 ? key.length() : 0));
    const auto found = english.find(k);
    if (found != english.end()) return text(found->second);
    TSUcs2 copy;
    copy.SetWidened(key);
    return copy;
}

// A key without an entry comes back rebuilt from its UTF-8 bytes, not as the units passed in.
TSUcs2 RigHost::GetEngStringU16(const Qe::PureUcs2& key) {
    const std::string k = utf8(key);
    return GetEngString(Qe::PureString(k.data(), int(k.size())));
}

TSUcs2 RigHost::GetString(const Qe::PureString& key, bool englishOnly) {
    if (englishOnly) return GetEngString(key);
    if (key.length() <= 0) return TSUcs2();
    const auto found = current.find(std::string(key.data(), size_t(key.length())));
    if (found != current.end()) return text(found->second);
    return GetEngString(key);
}

TSUcs2 RigHost::GetStringU16(const Qe::PureUcs2& key, bool englishOnly) {
    const std::string k = utf8(key);
    return GetString(Qe::PureString(k.data(), int(k.size())), englishOnly);
}
