#pragma once
// Packages (.qep): one file holding a table of named members followed by the
// members' bytes, each stored plainly or compressed (Qez.h).
//
//   offset  field
//   0       magic "QE", 0x1A, 0xCD
//   4       version 5
//   8       variant 1 or 2
//   12      reserved word (kept, not interpreted)
//   16      table length
//   20      variant 2 only: three check words (table length ^ constant),
//           header check (skipped), CRC-32 of the table
//   ...     member table, then the members' data
//
// A table entry: u32 offset, u32 unpacked size, u8 flags (mode in bits 0-2,
// base-file flag 0x40, checks 0x80), u8 name length, the name, padding to a
// multiple of 4 from the table start, and for compressed members the u32
// stored size. Names are compared byte for byte.
//
// The package manager keeps up to setSize() packages open and caches their
// headers, so reading many members of one package costs one open and one
// header read. Tables come from downloaded files: every walk is bounded by
// the table, and members whose data would lie outside the package are
// refused.
#include "qe/FileSystem.h"
#include "qe/Qez.h"
#include "qe/Stream.h"
#include "qe/String.h"
#include "qe/Thread.h"
#include "qe/Types.h"

#include <atomic>

namespace Qe {

namespace QepFormat {
constexpr u32 kMagic = 0xCD1A4551u;     // "QE", 0x1A, 0xCD read little-endian
constexpr u32 kVersion = 5;
constexpr int kHeaderSize1 = 20;        // variant 1
constexpr int kHeaderSize2 = 40;        // variant 2
// Each variant-2 check word is the table length combined with one of these.
constexpr u32 kCheckConstants[3] = {0x6B8B4567u, 0x327B23C6u, 0x643C9869u};
} // namespace QepFormat

// One cached package header and its member table.
class QepHeader {
public:
    struct Entry {
        u32 offset = 0;
        u32 size = 0;           // unpacked size
        u32 storedSize = 0;     // bytes of the stored form at the offset
        u8 flags = 0;
        char const* name = nullptr;    // inside the table
        s32 nameLength = 0;
    };

    QepHeader() = default;
    ~QepHeader();
    QepHeader(QepHeader const&) = delete;
    QepHeader& operator=(QepHeader const&) = delete;

    // Reads the header and table from the stream's current position (the
    // start of the package). False when any field is short or rejected; a
    // table longer than the package is rejected before it is allocated.
    bool read(InputStream& in);
    bool findEntry(PureString name, Entry& entry) const;
    // The raw entry, or null.
    u8 const* findEntry_(PureString name) const;
    // Decodes the raw entry at table offset `at`; false when it does not fit
    // the table. `next` receives the offset of the following entry.
    bool entryAt(s32 at, Entry& entry, s32& next) const;

    void freePath();
    void freeTable();

    FileSystem* opener = nullptr;
    char* path = nullptr;           // owned; null when the slot is free
    s32 pathLength = 0;
    s32 useCount = 0;
    u8* table = nullptr;            // owned
    s32 tableLength = 0;
    u32 reserved = 0;
};

// One entry of the open-package table.
class Qep {
public:
    Qep() = default;
    Qep(Qep const&) = delete;
    Qep& operator=(Qep const&) = delete;

    // A stream at the member's data (the package stream itself for a stored
    // member, the entry's member stream otherwise); baseFile receives the
    // base-file flag. open stops the program for a missing or broken member.
    InputStream* open(PureString member, bool& baseFile);
    InputStream* eopen(PureString member, bool& baseFile);
    // The member's stored bytes; false (content freed) when absent or short.
    bool readFileContent(PureString member, bool& baseFile, FileSystem::FileContent& content);

    // Moves the package stream to an absolute position: inside the buffered
    // data only the cursor moves.
    bool position(s64 offset);

    QepHeader* header = nullptr;
    InputStream* packageStream = nullptr;
    QezInputStream memberStream;
    std::atomic<u8> inUse{0};
    FileSystem* opener = nullptr;
    s64 packageSize = -1;           // from the stream when the package was opened

private:
    InputStream* openMember_(PureString member, bool& baseFile, bool mustSucceed);
};

class QepManager {
public:
    QepManager() = default;
    ~QepManager();
    QepManager(QepManager const&) = delete;
    QepManager& operator=(QepManager const&) = delete;

    // (Re)creates both tables with n entries (closing what they held).
    void setSize(int n);
    int size() const { return m_nEntries; }

    // 0 with an entry marked in use, or 2 when the package cannot be opened,
    // its header is rejected, or every entry or header slot is busy.
    int eopen(PureString const& package, Qep*& out, FileSystem* opener);
    void close(Qep& entry, bool unused = false);
    Qep* findByStream(InputStream& stream);
    int closeCached(int n);
    void closeCachedByStreamArray(void const* first, int bytes);
    void destroy();

    // For tests and statistics: how many package headers were read.
    int headerReads() const { return m_headerReads; }
    QepHeader* headers() const { return m_headers; }
    Qep* entries() const { return m_entries; }

private:
    void closeEntryStream_(Qep& entry);
    void freeUnusedHeaders_();

    QepHeader* m_headers = nullptr;
    s32 m_nHeaders = 0;
    Qep* m_entries = nullptr;
    s32 m_nEntries = 0;
    Mutex m_mutex;
    int m_headerReads = 0;
};

extern QepManager qepManager;

} // namespace Qe
