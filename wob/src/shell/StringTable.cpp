/*
 * Loads localised texts into one flat store and answers lookups by key or by position. File bytes
 * pass from readLanguageFile_ through addText to readLine; keys and decoded values are appended to
 * two shared arrays, and an entry holds only offsets and lengths into them. Entries stay in file
 * order until sort puts them in key order and drops replaced duplicates. The hash index stores
 * entry positions, so it has to be rebuilt by buildIndex_ whenever entries are added or moved.
 */
#include "shell/StringTable.h"

#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "qe/Stream.h"
#include "qe/Utf8Util.h"
#include "shell/Applet.h"

#include <algorithm>
#include <cstring>

StringTable StringTable::sInstance;
StringTable tableStringTable;
StringTable tableStringTable_eng;

namespace {
Qe::Log log_strings(Qe::log, "strings", Qe::INFO);

const u16 kNotLocalized[] = {'N', 'O', 'T', '_', 'L', 'O', 'C', 'A', 'L', 'I', 'Z', 'E', 'D', '_', 'Y', 'E', 'T'};
const u16 kEmpty[] = {0};

// Packs the first bytes so that comparing two numbers gives the order of the bytes: "AB" becomes
// 0x4142000000000000, below "ABC" at 0x4142430000000000. The unsigned cast keeps a byte of 0x80 or
// more from setting the bits above it.
u64 prefixOf(const char* key, int length) {
    u64 prefix = 0;
    for (int i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < length ? static_cast<unsigned char>(key[i]) : 0u);
    return prefix;
}

// Byte order with the shorter text first on a common start.
int compareKeys(const char* a, int na, const char* b, int nb) {
    const int n = na < nb ? na : nb;
    // memcmp compares unsigned bytes, the same order prefixOf gives, so the two tests in sort
    // cannot disagree.
    const int c = n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;
    if (c != 0) return c;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A multiply-mix hash over eight bytes at a time.
u32 hashKey(const char* key, int length) {
    // The length is part of the seed because the tail is padded with zeros: without it, a short
    // key and the same key followed by a zero byte would hash alike.
    u64 h = 0x9E3779B97F4A7C15ull ^ static_cast<u64>(length);
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        u64 chunk;
        std::memcpy(&chunk, key + i, 8);
        h = (h ^ chunk) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    u64 tail = 0;
    // For a key of 11 bytes the loop above takes 8, and this packs the last three at shifts 0, 8
    // and 16.
    for (int shift = 0; i < length; ++i, shift += 8) tail |= static_cast<u64>(static_cast<unsigned char>(key[i])) << shift;
    h = (h ^ tail) * 0x94D049BB133111EBull;
    h ^= h >> 29;
    return static_cast<u32>(h ^ (h >> 32));
}
} // namespace

StringTable::StringTable() : m_EmptyText(Qe::PureUcs2(kEmpty, 0)) {}

Qe::PureUcs2 StringTable::notLocalizedText() {
    return Qe::PureUcs2(kNotLocalized, static_cast<s32>(sizeof kNotLocalized / sizeof kNotLocalized[0]));
}

// m_EmptyText stays out of the exchange, since both tables hold the same empty text.
void StringTable::swap(StringTable& other) {
    std::swap(m_Entries, other.m_Entries);
    std::swap(m_Keys, other.m_Keys);
    std::swap(m_Values, other.m_Values);
    std::swap(m_Index, other.m_Index);
    std::swap(m_Sorted, other.m_Sorted);
    std::swap(m_Rejected, other.m_Rejected);
}

void StringTable::clear() {
    m_Index.destroy();
    m_Entries.destroy();
    m_Keys.destroy();
    m_Values.destroy();
    m_Sorted = true;
    m_Rejected = 0;
}

// With language "fre" and no second language, the name "gui" is tried as gui_fre.lst and then
// gui_eng.lst.
bool StringTable::addFile(Qe::FileSystem& fileSystem, Qe::PureString name, bool sort, bool) {
    Qe::PureString codes[3] = {gApplet.GetLanguage(), gApplet.GetSecondLanguage(), "eng"};
    for (const Qe::PureString& code : codes) {
        if (code.isEmpty()) continue;
        const int read = readLanguageFile_(fileSystem, name, code, sort);
        // Only -1 (no such file) moves on to the next language. A file that exists but cannot be
        // read gives 0 and ends the search without a fallback.
        if (read >= 0) return read > 0;
    }
    log_strings.write(Qe::WARNING, "no string table %n_%n.lst nor a fallback", name, gApplet.GetLanguage());
    return false;
}

bool StringTable::addFileInLanguage(Qe::FileSystem& fileSystem, Qe::PureString name, Qe::PureString code, bool sort) {
    const int read = readLanguageFile_(fileSystem, name, code, sort);
    if (read < 0) log_strings.write(Qe::WARNING, "no string table %n_%n.lst", name, code);
    return read > 0;
}

int StringTable::readLanguageFile_(Qe::FileSystem& fileSystem, Qe::PureString name, Qe::PureString code, bool sort) {
    Qe::String path(name);
    path += "_";
    path += code;
    path += ".lst";
    if (fileSystem.eexists(path) != 0) return -1;
    // The size comes first: a stored package member's stream is the
    // package's own and reads on into the members behind it.
    Qe::FileSystemEntryInformation info;
    if (!fileSystem.getInformation(path, info) || info.size < 0) {
        log_strings.write(Qe::ERROR, "%n: cannot get its size", path);
        return 0;
    }
    // The limit also keeps the size within an int for the cast below.
    if (info.size > MaxFileBytes) {
        log_strings.write(Qe::ERROR, "%n: larger than %n bytes, not read", path, MaxFileBytes);
        return 0;
    }
    Qe::InputStream* stream = fileSystem.eopen(path);
    if (!stream) {
        log_strings.write(Qe::ERROR, "%n: cannot open", path);
        return 0;
    }
    Qe::DynamicArray<char> bytes;
    char chunk[16384];
    const int size = static_cast<int>(info.size);
    while (bytes.count < size) {
        // A size of 20000 is read as 16384 and then 3616 bytes at most. Capping the last request
        // is what stops the read at the end of this file; shorter reads just take more rounds.
        const int want = std::min(size - bytes.count, static_cast<int>(sizeof chunk));
        const int got = stream->read(chunk, want);
        if (got <= 0) break;
        bytes.addArray(chunk, got);
    }
    // Closed before the length is checked, so that the failing path releases the stream too.
    // Nothing has been added to the table by then.
    fileSystem.close(*stream);
    if (bytes.count < size) {
        log_strings.write(Qe::ERROR, "%n: cannot read", path);
        return 0;
    }
    addText(path, bytes.items, bytes.count, sort);
    return 1;
}

void StringTable::addText(Qe::PureString fileName, const char* data, int size, bool sortAfter) {
    const int before = m_Entries.count;
    forEachLine(data, size, [&](int line, const char* p, int n) {
        // Taken before readLine, which appends the decoded value itself; the growth of m_Values is
        // the value's length.
        const int valueStart = m_Values.count;
        const Line read = readLine(p, n, m_Values);
        if (read.kind == Line::Rejected) {
            log_strings.write(Qe::WARNING, "%n:%n: %n, skipped", fileName, line, Qe::PureString(read.why));
            ++m_Rejected;
        } else if (read.kind == Line::Entry) {
            Entry& e = m_Entries.add();
            e.prefix = prefixOf(read.key.data(), read.key.length());
            // Offsets rather than pointers, because the arrays may move as they grow. The key has
            // to be copied, as read.key points into the caller's bytes.
            e.keyOffset = static_cast<u32>(m_Keys.count);
            e.keyLength = static_cast<u32>(read.key.length());
            e.valueOffset = static_cast<u32>(valueStart);
            e.valueLength = static_cast<u32>(m_Values.count - valueStart);
            m_Keys.addArray(read.key.data(), read.key.length());
        }
    });
    // If no line gave an entry, the old order still holds and sort has nothing to do.
    if (m_Entries.count != before) m_Sorted = false;
    if (sortAfter)
        sort();
    else if (data && size > 0)
        buildIndex_();
}

// Sizes the index to at most half full: 8 entries get 16 slots, 9 get 32. The empty slots that
// remain are what ends the probing here and in find_, and the power of two lets a mask replace the
// modulo.
void StringTable::buildIndex_() {
    int capacity = 16;
    while (capacity < 2 * m_Entries.count) capacity <<= 1;
    m_Index.resize(0);
    m_Index.resize(capacity);
    for (int i = 0; i < capacity; ++i) m_Index[i] = Slot{0, 0};
    const u32 mask = static_cast<u32>(capacity - 1);
    for (int e = 0; e < m_Entries.count; ++e) {
        const Entry& entry = m_Entries[e];
        const u32 hash = hashKey(m_Keys.items + entry.keyOffset, static_cast<int>(entry.keyLength));
        u32 at = hash & mask;
        for (;;) {
            Slot& slot = m_Index[static_cast<int>(at)];
            if (slot.entry == 0) {
                slot = Slot{hash, static_cast<u32>(e + 1)};
                break;
            }
            // The same key came earlier: its slot now names the later entry. In an unsorted table
            // the earlier entry stays in m_Entries and can still be reached by position.
            if (slot.hash == hash && keyOf_(m_Entries[static_cast<int>(slot.entry - 1)]) == keyOf_(entry)) {
                slot.entry = static_cast<u32>(e + 1);
                break;
            }
            at = (at + 1) & mask;
        }
    }
}

StringTable::Line StringTable::readLine(const char* p, int n, Qe::DynamicArray<u16>& value) {
    Line result;
    // Tested before anything else, so an overlong comment line is also counted as rejected.
    if (n > MaxLineBytes) {
        result.kind = Line::Rejected;
        result.why = "line longer than 4096 bytes";
        return result;
    }
    int start = 0;
    while (start < n && isBlank(p[start])) ++start;
    if (start == n || p[start] == '#') return result;
    // From here on the line counts as rejected until the whole value has been decoded; each early
    // return only has to supply the reason.
    result.kind = Line::Rejected;
    const char* equals = static_cast<const char*>(std::memchr(p + start, '=', static_cast<size_t>(n - start)));
    if (!equals) {
        result.why = "no '=' in the line";
        return result;
    }
    int keyEnd = static_cast<int>(equals - p);
    while (keyEnd > start && isBlank(p[keyEnd - 1])) --keyEnd;
    const int keyLength = keyEnd - start;
    if (keyLength <= 0 || keyLength > MaxKeyBytes) {
        result.why = "key empty or longer than 255 bytes";
        return result;
    }
    // Bytes from 0x80 up pass, so keys may hold UTF-8 text. A tab inside the key is refused,
    // though tabs around it were trimmed above.
    for (int i = start; i < keyEnd; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c == 0x7F) {
            result.why = "control character in the key";
            return result;
        }
    }

    // Decode the value straight into the caller's store; undone on a bad byte.
    const int valueStart = value.count;
    const char* v = equals + 1;
    const char* vEnd = p + n;
    while (v < vEnd) {
        u32 c;
        if (*v == '\\' && v + 1 < vEnd) {
            switch (v[1]) {
            case 'n': c = '\n'; break;
            case 't': c = '\t'; break;
            case '\\': c = '\\'; break;
            case '=': c = '='; break;
            // Zero marks an unknown escape. The backslash is then decoded below as a plain
            // character and the one after it in the next round, so \q stays as both characters.
            default: c = 0; break;
            }
            if (c != 0) {
                value.add(static_cast<u16>(c));
                v += 2;
                continue;
            }
        }
        c = Qe::Utf8Util::getAndAdvance(v, vEnd);
        if (c == Qe::Utf8Util::invalid || c > 0xFFFF) {
            // Cuts off only what this line appended; the values of earlier entries lie before
            // valueStart.
            value.resize(valueStart);
            result.why = "value is not UTF-8 text of 16-bit characters";
            return result;
        }
        value.add(static_cast<u16>(c));
    }
    result.kind = Line::Entry;
    // The key is a view into the line passed in and lasts only as long as those bytes.
    result.key = Qe::PureString(p + start, keyLength);
    return result;
}

void StringTable::sort() {
    if (m_Sorted) {
        // A table sorted while empty may have no index yet.
        if (m_Index.count == 0) buildIndex_();
        return;
    }
    const char* keys = m_Keys.items;
    // Stability matters: entries of equal keys must keep the order they were added in, or the pass
    // below could keep the wrong one. Only the entry records move, so the captured keys pointer
    // stays valid.
    std::stable_sort(m_Entries.items, m_Entries.items + m_Entries.count, [keys](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return compareKeys(keys + a.keyOffset, static_cast<int>(a.keyLength), keys + b.keyOffset,
                           static_cast<int>(b.keyLength)) < 0;
    });
    // Equal keys are now neighbours in file order: the last one wins.
    int kept = 0;
    // Entries A=1, A=2, B=3 become A=2, B=3. kept never passes i, so no unread entry is
    // overwritten. The dropped texts stay in m_Keys and m_Values, unreferenced.
    for (int i = 0; i < m_Entries.count; ++i) {
        if (i + 1 < m_Entries.count && keyOf_(m_Entries[i]) == keyOf_(m_Entries[i + 1])) continue;
        m_Entries[kept++] = m_Entries[i];
    }
    m_Entries.resize(kept);
    m_Sorted = true;
    // Positions handed out by getIndex before this point may now name other entries.
    buildIndex_();
}

int StringTable::find_(Qe::PureString key) const {
    const int length = key.length();
    // readLine refuses empty keys, so an empty one cannot match. The count test also guards the
    // mask, which needs at least one slot.
    if (length <= 0 || m_Index.count == 0) return -1;
    const u32 hash = hashKey(key.data(), length);
    const u32 mask = static_cast<u32>(m_Index.count - 1);
    const Slot* slots = m_Index.items;
    for (u32 at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots[at];
        if (slot.entry == 0) return -1;
        // A different hash in the slot is a neighbour met while probing; the search ends only at a
        // match or an empty slot.
        if (slot.hash != hash) continue;
        const Entry& e = m_Entries.items[slot.entry - 1];
        if (e.keyLength == static_cast<u32>(length) &&
            std::memcmp(m_Keys.items + e.keyOffset, key.data(), static_cast<size_t>(length)) == 0)
            return static_cast<int>(slot.entry - 1);
    }
}

int StringTable::getIndex(Qe::PureString key) const { return find_(key); }

Qe::PureUcs2 StringTable::getData(int index) const {
    // A bad position gives the empty text, while a missing key in the overload below gives the
    // visible marker. Passing the -1 of getIndex straight in therefore hides a missing key.
    if (index < 0 || index >= m_Entries.count) return m_EmptyText;
    const Entry& e = m_Entries[index];
    // The text points into m_Values without a terminating zero, so its length has to be respected.
    return Qe::PureUcs2(m_Values.items ? m_Values.items + e.valueOffset : kEmpty, static_cast<s32>(e.valueLength));
}

Qe::PureUcs2 StringTable::getData(Qe::PureString key) const {
    const int index = find_(key);
    return index < 0 ? notLocalizedText() : getData(index);
}

Qe::PureString StringTable::getKey(int index) const {
    if (index < 0 || index >= m_Entries.count) return Qe::PureString();
    return keyOf_(m_Entries[index]);
}
