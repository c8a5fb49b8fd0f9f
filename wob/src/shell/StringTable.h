#pragma once
// Localised texts by key. Entries keep file order, or key order once
// sorted (getIndex answers positions in that order); lookups go through a
// hash index either way. A table is filled from ".lst" files named
// "<name>_<language>.lst": the current language's file, else the second
// language's, else English's.
//
// The ".lst" format: UTF-8 text, one entry per line as KEY=value. Blank
// lines and lines whose first non-blank character is '#' are skipped; a
// UTF-8 byte-order mark at the start is skipped; a line ends at a line feed
// (a carriage return before it is dropped). The key is what stands before
// the first '=', blanks around it removed: 1 to 255 bytes, no control
// characters, compared byte for byte. The value is everything after the '='
// as written, with the escapes \n (line feed), \t (tab), \\ (backslash) and
// \= ('='); any other backslash stays as it is. A later entry of the same
// key replaces the earlier one. Files may come from downloads: a line longer
// than 4096 bytes, a line without '=', a bad key and a value that is not
// UTF-8 (or holds a character above U+FFFF) are reported with the file and
// line and skipped; the rest of the file is still read.
#include "qe/Array.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

#include <cstring>

namespace Qe {
class FileSystem;
}

class StringTable {
public:
    static constexpr int MaxLineBytes = 4096;
    static constexpr int MaxKeyBytes = 255;
    static constexpr int MaxFileBytes = 32 * 1024 * 1024;

    // The GUI (global) string table.
    static StringTable sInstance;

    StringTable();
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    // Reads "<name>_<code>.lst" for the applet's language code, else its
    // second code (when set), else "eng"; with `sort` the whole table is
    // sorted afterwards and looked up by binary search. False (logged) when
    // none of the files exists or the file cannot be read.
    bool addFile(Qe::FileSystem& fileSystem, Qe::PureString name, bool sort, bool unused = false);
    // Reads "<name>_<code>.lst" alone (the English table of a pair). False
    // (logged) when it does not exist or cannot be read.
    bool addFileInLanguage(Qe::FileSystem& fileSystem, Qe::PureString name, Qe::PureString code, bool sort);
    // Adds the entries of one file's bytes; `fileName` names it in reports.
    // The entry point for outside bytes: never fails on content.
    void addText(Qe::PureString fileName, const char* data, int size, bool sort);
    void sort();
    void clear();
    // Exchanges the entries of the two tables (no copy, no allocation).
    void swap(StringTable& other);

    // -1 when the key is missing.
    int getIndex(Qe::PureString key) const;
    // The text of an index from getIndex (valid until the table changes).
    Qe::PureUcs2 getData(int index) const;
    // The text, or "NOT_LOCALIZED_YET" when the key is missing.
    Qe::PureUcs2 getData(Qe::PureString key) const;
    Qe::PureString getKey(int index) const;
    int getCount() const { return m_Entries.count; }
    bool isSorted() const { return m_Sorted; }
    // Lines skipped as malformed since the last clear().
    int getRejectedLineCount() const { return m_Rejected; }

    // The text of nothing: an empty text.
    const Qe::Ucs2& getEmptyText() const { return m_EmptyText; }

    static Qe::PureUcs2 notLocalizedText();

    // One line of a ".lst" file (its line end removed) under the rules
    // above. An entry's decoded value is appended to `value`; a rejected
    // line leaves `value` as it was and says why. The content checker
    // shares these rules, so a line the game would skip fails the build.
    struct Line {
        enum Kind { Blank, Entry, Rejected };
        Kind kind = Blank;
        Qe::PureString key;
        const char* why = nullptr;
    };
    static Line readLine(const char* p, int n, Qe::DynamicArray<u16>& value);

    // Calls visit(lineNumber, p, n) for every line of a file's bytes, from
    // 1: a byte-order mark at the start is skipped, a carriage return before
    // the line feed dropped.
    template <class Visit>
    static void forEachLine(const char* data, int size, Visit&& visit);

private:
    struct Entry {
        u64 prefix;  // the key's first 8 bytes, big-endian, zero-padded
        u32 keyOffset;
        u32 keyLength;
        u32 valueOffset;
        u32 valueLength;
    };

    struct Slot {
        u32 hash;   // the key's hash, to skip most key comparisons
        u32 entry;  // entry index + 1; 0 = empty
    };

    // 1 when the file was read, 0 when it exists but cannot be read
    // (logged), -1 when it does not exist.
    int readLanguageFile_(Qe::FileSystem& fileSystem, Qe::PureString name, Qe::PureString code, bool sort);
    // Rebuilds the hash index over the entries; a later entry of a key
    // takes the key's slot.
    void buildIndex_();
    int find_(Qe::PureString key) const;
    Qe::PureString keyOf_(const Entry& e) const { return Qe::PureString(m_Keys.items + e.keyOffset, static_cast<s32>(e.keyLength)); }

    Qe::DynamicArray<Entry> m_Entries;
    Qe::DynamicArray<char> m_Keys;
    Qe::DynamicArray<u16> m_Values;
    // Open addressing with linear probing, a power of two at least twice
    // the entry count: a lookup is one hash and usually one key comparison.
    Qe::DynamicArray<Slot> m_Index;
    Qe::Ucs2 m_EmptyText;
    bool m_Sorted = true;
    int m_Rejected = 0;
};

template <class Visit>
void StringTable::forEachLine(const char* data, int size, Visit&& visit) {
    if (!data || size <= 0) return;
    const char* p = data;
    const char* end = data + size;
    if (size >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF)
        p += 3;
    int line = 0;
    while (p < end) {
        ++line;
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!newline) newline = end;
        int n = static_cast<int>(newline - p);
        if (n > 0 && p[n - 1] == '\r') --n;
        visit(line, p, n);
        p = newline < end ? newline + 1 : end;
    }
}

// The current language's and English's table texts, filled by the table
// flow object when it enters a table.
extern StringTable tableStringTable;
extern StringTable tableStringTable_eng;
