/*
 * Opens packages, single streams that hold many members found through a table of names, offsets
 * and sizes. QepManager lends out Qep entries from a fixed array that setSize() must create first;
 * each pairs a package stream with a QepHeader, which entries of the same path and opener share.
 * An entry then looks a member up, moves the package stream to its data and returns that stream,
 * or the entry's memberStream for a compressed member. Closing only marks an entry idle: stream
 * and table stay cached until the slot is needed or the cache is emptied.
 */
#include "qe/Qep.h"

#include "qe/Checksum.h"
#include "qe/Fatal.h"
#include "qe/Log.h"

#include <cstdlib>
#include <cstring>

namespace Qe {

QepManager qepManager;

namespace {

u32 loadU32(u8 const* p)
{
    // Little-endian. The top byte is widened before its shift, since a value of 0x80 or more
    // shifted by 24 does not fit an int. Bytes 10 27 00 00 (hex) give 10000.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24);
}

} // namespace

// ---------------------------------------------------------------------------
// Header

QepHeader::~QepHeader()
{
    freePath();
    freeTable();
}

// A null path also marks the header slot as free for QepManager::eopen.
void QepHeader::freePath()
{
    std::free(path);
    path = nullptr;
    pathLength = 0;
}

void QepHeader::freeTable()
{
    std::free(table);
    table = nullptr;
    tableLength = 0;
}

// Reads from the stream's current position and returns false on any mismatch. Once the table
// buffer is being filled, a failure also frees it, so a half-read table is never left behind.
bool QepHeader::read(InputStream& in)
{
    s64 const start = in.position();
    u32 magic, version, variant, reservedWord, length;
    if (!in.read_u32(magic) || !in.read_u32(version) || !in.read_u32(variant))
        return false;
    if (magic != QepFormat::kMagic || version != QepFormat::kVersion || (variant != 1 && variant != 2))
        return false;
    if (!in.read_u32(reservedWord) || !in.read_u32(length))
        return false;
    u32 tableCheck = 0;
    if (variant == 2) {
        u32 checks[3], headerCheck;
        if (!in.read_u32(checks[0]) || !in.read_u32(checks[1]) || !in.read_u32(checks[2]) ||
            !in.read_u32(headerCheck) || !in.read_u32(tableCheck))
            return false;
        // Variant 2 repeats the table length three times, each xored with its own constant; all
        // must agree.
        for (int i = 0; i < 3; ++i)
            if ((checks[i] ^ QepFormat::kCheckConstants[i]) != length)
                return false;
    }
    // The table must lie inside the package; a hostile length is refused
    // before anything is allocated for it.
    s64 packageSize = 0;
    s64 const headerBytes = variant == 2 ? QepFormat::kHeaderSize2 : QepFormat::kHeaderSize1;
    // Keeps the conversion to int below from changing the value.
    if (length > 0x7FFFFFF0u)
        return false;
    // A stream that cannot tell its size skips this test; the short read further down then catches
    // a table that is cut off.
    if (in.getSize(packageSize) && static_cast<s64>(length) > packageSize - start - headerBytes)
        return false;
    int const n = static_cast<int>(length);
    // A table of equal length left by the slot's former package is overwritten in place instead of
    // allocated anew.
    if (n != tableLength || (n > 0 && !table)) {
        freeTable();
        table = static_cast<u8*>(std::malloc(n > 0 ? static_cast<size_t>(n) : 1));
        tableLength = n;
    }
    if (in.read(table, n) != n) {
        freeTable();
        return false;
    }
    if (variant == 2 && crc32(table, n) != tableCheck) {
        freeTable();
        return false;
    }
    reserved = reservedWord;
    return true;
}

// Decodes the entry at byte `at` and sets next to the following one. An entry is offset, size,
// flags, name length and name, padded to 4 bytes, plus a stored size if compressed. A name of 5
// takes 15 bytes, padded to 16, or 20 with the stored size. entry.name points into the table
// without a terminating zero, so it lives only as long as the table.
bool QepHeader::entryAt(s32 at, Entry& entry, s32& next) const
{
    // Also the normal end of a walk: after the last entry, at is no longer below the table's end.
    if (!table || at < 0 || at > tableLength - 10)
        return false;
    u8 const* p = table + at;
    u8 flags = p[8];
    int nameLength = p[9];
    s32 end = at + 10 + nameLength;
    // Tests the end of the name, not of the padding, so the last uncompressed entry may lack its
    // padding bytes.
    if (end > tableLength)
        return false;
    s32 padded = (10 + nameLength + 3) & ~3;
    bool compressed = (flags & QezFlags::ModeMask) != 0;
    entry.offset = loadU32(p);
    entry.size = loadU32(p + 4);
    entry.flags = flags;
    entry.name = reinterpret_cast<char const*>(p + 10);
    entry.nameLength = nameLength;
    entry.storedSize = entry.size;
    next = at + padded;
    if (compressed) {
        if (next > tableLength - 4)
            return false;
        entry.storedSize = loadU32(table + next);
        next += 4;
    }
    return true;
}

// Walks the table from the front, comparing bytes exactly, so case matters and the first of equal
// names wins. An entry that cannot be decoded ends the search.
u8 const* QepHeader::findEntry_(PureString name) const
{
    if (name.isNull() || !table)
        return nullptr;
    Entry e;
    s32 at = 0;
    s32 next = 0;
    while (entryAt(at, e, next)) {
        if (e.nameLength == name.length() && std::memcmp(e.name, name.data(), static_cast<size_t>(e.nameLength)) == 0)
            return table + at;
        at = next;
    }
    return nullptr;
}

bool QepHeader::findEntry(PureString name, Entry& entry) const
{
    u8 const* raw = findEntry_(name);
    if (!raw)
        return false;
    s32 next;
    // Decodes the hit again to fill the caller's entry, which stays untouched when the name is not
    // found.
    return entryAt(static_cast<s32>(raw - table), entry, next);
}

// ---------------------------------------------------------------------------
// Open-package entry

bool Qep::position(s64 offset)
{
    InputStream& s = *packageStream;
    // The buffer ends at the source position, so its start is that minus the bytes held. With
    // position 4096 and 1024 bytes held it starts at 3072, and offset 3500 only moves the cursor
    // to byte 428, without a seek.
    s64 const bufferStart = s.m_sourcePosition - (s.m_dataEnd - s.m_dataStart);
    if (s.m_dataStart && offset >= bufferStart && offset <= s.m_sourcePosition) {
        s.m_cursor = s.m_dataStart + (offset - bufferStart);
        return true;
    }
    return s.seekSet_(offset);
}

InputStream* Qep::openMember_(PureString member, bool& baseFile, bool mustSucceed)
{
    QepHeader::Entry e;
    bool const found = header && packageStream && header->findEntry(member, e);
    // Members whose data would pass the end of the package are refused: a
    // memory package has nothing to read there.
    bool const inside = found && (packageSize < 0 || static_cast<s64>(e.offset) + e.storedSize <= packageSize);
    // The order matters: position() uses packageStream, which is known to exist only once inside
    // is true.
    if (!inside || !position(e.offset)) {
        if (mustSucceed) {
            if (memberStream.m_errorHandler)
                memberStream.m_errorHandler->onError();
            fatal("Qep::open: no such member");
        }
        return nullptr;
    }
    baseFile = (e.flags & QezFlags::BaseFile) != 0;
    // An uncompressed member is read straight from the package stream, which now stands at its
    // first byte.
    if ((e.flags & QezFlags::ModeMask) == 0)
        return packageStream;
    int const mode = e.flags & QezFlags::ModeMask;
    // Modes 1 to 4 are accepted, and the size must survive the cast to int below.
    if (mode > 4 || e.size > 0x7FFFFFFFu) {
        if (mustSucceed) {
            if (memberStream.m_errorHandler)
                memberStream.m_errorHandler->onError();
            fatal("Qep::open: unsupported member");
        }
        return nullptr;
    }
    // An entry has one memberStream and one package stream, so opening another member ends the use
    // of the previous one.
    memberStream.setBaseStream(nullptr);
    memberStream.setStream(*packageStream, static_cast<int>(e.size), e.flags);
    return &memberStream;
}

InputStream* Qep::open(PureString member, bool& baseFile)
{
    return openMember_(member, baseFile, true);
}

InputStream* Qep::eopen(PureString member, bool& baseFile)
{
    return openMember_(member, baseFile, false);
}

// Loads the stored bytes without unpacking them; unpackedSize and flags tell the caller how to do
// that. An unknown name leaves content as it was, while later failures free it.
bool Qep::readFileContent(PureString member, bool& baseFile, FileSystem::FileContent& content)
{
    QepHeader::Entry e;
    if (!header || !packageStream || !header->findEntry(member, e))
        return false;
    if ((packageSize >= 0 && static_cast<s64>(e.offset) + e.storedSize > packageSize) || e.storedSize > 0x7FFFFFF0u ||
        e.size > 0x7FFFFFFFu || !position(e.offset)) {
        content.free();
        return false;
    }
    baseFile = (e.flags & QezFlags::BaseFile) != 0;
    int const n = static_cast<int>(e.storedSize);
    content.allocate(n);
    if (packageStream->read(content.data, n) != n) {
        content.free();
        return false;
    }
    content.unpackedSize = static_cast<s32>(e.size);
    content.flags = e.flags;
    return true;
}

// ---------------------------------------------------------------------------
// Manager

QepManager::~QepManager()
{
    // At exit the file systems that own the package streams may already be
    // gone, so only this manager's own memory is released here; the system
    // shutdown calls destroy() while they still exist.
    delete[] m_entries;
    delete[] m_headers;
}

void QepManager::setSize(int n)
{
    // destroy() takes no lock of its own, so it is held here. Qep pointers handed out earlier
    // become invalid.
    MutexLock lock(m_mutex);
    destroy();
    if (n <= 0)
        return;
    // As many headers as entries: an entry holds at most one, so a free entry implies an unused
    // header.
    m_headers = new QepHeader[static_cast<size_t>(n)];
    m_nHeaders = n;
    m_entries = new Qep[static_cast<size_t>(n)];
    m_nEntries = n;
}

// Ends the stream but leaves the header's path and table cached, dropping only its use count. It
// does not look at inUse; callers that must spare busy entries test that first. An entry without a
// stream is left alone.
void QepManager::closeEntryStream_(Qep& entry)
{
    if (!entry.packageStream)
        return;
    InputStream* stream = entry.packageStream;
    entry.packageStream = nullptr;
    stream->ldestroy();
    if (entry.opener)
        entry.opener->close(*stream);
    entry.memberStream.ldestroy();
    if (entry.header && entry.header->useCount > 0)
        entry.header->useCount--;
    entry.header = nullptr;
    entry.packageSize = -1;
}

void QepManager::freeUnusedHeaders_()
{
    for (int i = 0; i < m_nHeaders; ++i) {
        QepHeader& h = m_headers[i];
        if (h.path && h.useCount == 0) {
            h.freePath();
            h.freeTable();
            h.opener = nullptr;
        }
    }
}

// Returns 0 with an entry in out, or 2 with out null. A busy entry is never shared, because its
// stream has a single read position; a second user of the package gets an entry of its own and
// shares just the header.
int QepManager::eopen(PureString const& package, Qep*& out, FileSystem* opener)
{
    MutexLock lock(m_mutex);
    log_qep.write(INFO, "open %n", package);
    out = nullptr;
    if (!opener)
        return 2;
    auto samePath = [&](QepHeader const* h) {
        return h && h->path && h->pathLength == package.length() &&
               std::memcmp(h->path, package.data(), static_cast<size_t>(package.length())) == 0;
    };
    // A cached stream of the same package and opener is reused as it is.
    for (int i = 0; i < m_nEntries; ++i) {
        Qep& e = m_entries[i];
        if (!e.inUse.load() && e.packageStream && samePath(e.header) && e.header->opener == opener &&
            e.opener == opener) {
            e.inUse.store(1);
            e.packageStream->lsetWholeArea();
            // Refreshed on reuse too, since the opener's handler may have changed while the entry
            // was idle.
            e.memberStream.m_errorHandler = opener->m_errorHandler;
            out = &e;
            return 0;
        }
    }
    // Empty slots go first, so a cached stream is given up only when none is left.
    Qep* slot = nullptr;
    for (int i = 0; i < m_nEntries && !slot; ++i)
        if (!m_entries[i].inUse.load() && !m_entries[i].packageStream)
            slot = &m_entries[i];
    for (int i = 0; i < m_nEntries && !slot; ++i)
        if (!m_entries[i].inUse.load())
            slot = &m_entries[i];
    if (!slot)
        return 2; // every entry is in use
    closeEntryStream_(*slot);

    InputStream* stream = opener->eopen(package);
    if (!stream)
        return 2;

    QepHeader* header = nullptr;
    // A header already loaded for this path and opener is reused without reading the table again.
    for (int i = 0; i < m_nHeaders && !header; ++i)
        if (samePath(&m_headers[i]) && m_headers[i].opener == opener)
            header = &m_headers[i];
    bool const fresh = header == nullptr;
    if (fresh) {
        for (int i = 0; i < m_nHeaders && !header; ++i)
            if (!m_headers[i].path)
                header = &m_headers[i];
        for (int i = 0; i < m_nHeaders && !header; ++i)
            if (m_headers[i].useCount == 0)
                header = &m_headers[i];
        if (!header) {
            opener->close(*stream);
            return 2; // every header slot is in use
        }
        // Only the path goes; the old table stays for read() to reuse if the length matches.
        header->freePath();
        header->opener = opener;
        header->path = static_cast<char*>(std::malloc(static_cast<size_t>(package.length()) + 1));
        std::memcpy(header->path, package.data(), static_cast<size_t>(package.length()));
        header->path[package.length()] = 0;
        header->pathLength = package.length();
        header->useCount = 0;
        ++m_headerReads;
        // On failure everything is undone: the header slot is free again, the stream goes back to
        // its opener and the entry stays empty.
        if (!header->read(*stream)) {
            header->freePath();
            header->freeTable();
            header->opener = nullptr;
            opener->close(*stream);
            return 2;
        }
    }
    // Counted only after the last step that can fail, so the error paths need not undo it.
    header->useCount++;
    slot->header = header;
    slot->packageStream = stream;
    slot->opener = opener;
    slot->memberStream.m_errorHandler = opener->m_errorHandler;
    s64 size = -1;
    // With -1 for an unknown size, the members' bounds tests are skipped.
    slot->packageSize = stream->getSize(size) ? size : -1;
    slot->inUse.store(1);
    out = slot;
    return 0;
}

void QepManager::close(Qep& entry, bool)
{
    MutexLock lock(m_mutex);
    if (log_qep.isEnabled(INFO)) {
        PureString path = entry.header ? PureString(entry.header->path, entry.header->pathLength) : PureString();
        // Valid only for an entry of this manager's own array.
        int slot = static_cast<int>(&entry - m_entries);
        log_qep.write(INFO, "close %n, slot: %n", path, slot);
    }
    // This is all that closing does; a later eopen of the same package and opener finds the stream
    // still open.
    entry.inUse.store(0);
}

Qep* QepManager::findByStream(InputStream& stream)
{
    MutexLock lock(m_mutex);
    for (int i = 0; i < m_nEntries; ++i) {
        Qep& e = m_entries[i];
        // Both streams are compared because opening a member may return either one.
        if (e.inUse.load() && (e.packageStream == &stream || &e.memberStream == &stream))
            return &e;
    }
    return nullptr;
}

// Closes at most n idle entries and returns how many it closed. Tables without users are dropped
// even when n is 0.
int QepManager::closeCached(int n)
{
    MutexLock lock(m_mutex);
    int closed = 0;
    for (int i = 0; i < m_nEntries && closed < n; ++i) {
        Qep& e = m_entries[i];
        if (!e.inUse.load() && e.packageStream) {
            closeEntryStream_(e);
            ++closed;
        }
    }
    freeUnusedHeaders_();
    return closed;
}

// Closes idle entries whose stream object lies in the given bytes, end excluded; busy ones are
// left alone.
void QepManager::closeCachedByStreamArray(void const* first, int bytes)
{
    MutexLock lock(m_mutex);
    auto const* lo = static_cast<char const*>(first);
    auto const* hi = lo + bytes;
    for (int i = 0; i < m_nEntries; ++i) {
        Qep& e = m_entries[i];
        auto const* p = reinterpret_cast<char const*>(e.packageStream);
        if (!e.inUse.load() && e.packageStream && p >= lo && p < hi)
            closeEntryStream_(e);
    }
    freeUnusedHeaders_();
}

void QepManager::destroy()
{
    // Busy entries are closed as well. This must precede the deletes, as closing still lowers the
    // use count in the header.
    for (int i = 0; i < m_nEntries; ++i)
        closeEntryStream_(m_entries[i]);
    delete[] m_entries;
    delete[] m_headers;
    // Null pointers and zero counts make a second call, or the destructor afterwards, do nothing.
    m_entries = nullptr;
    m_headers = nullptr;
    m_nEntries = 0;
    m_nHeaders = 0;
}

} // namespace Qe
