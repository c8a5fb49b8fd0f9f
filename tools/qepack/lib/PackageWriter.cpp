/*
 * Builds a package in memory as header, member table and member data, and reads and writes whole
 * files. Members are encoded first, because the table records their stored sizes; the table is
 * then built with empty offsets, which are filled in once its full length fixes where the data
 * begins. Checksums come last, over finished bytes.
 */
#include "qepack/PackageWriter.h"

#include "qe/Checksum.h"
#include "qe/Qep.h"

#include <cstdio>

namespace QePack {

namespace {

// Appends the lowest byte first whatever the host's byte order: 0x01020304 is written as 04 03 02
// 01.
void putU32(Bytes& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<u8>(v >> (8 * i)));
}

void setU32(Bytes& out, size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<u8>(v >> (8 * i));
}

} // namespace

bool isValidMemberName(std::string const& name, std::string* why)
{
    auto fail = [&](char const* message) {
        if (why)
            *why = message;
        return false;
    };
    if (name.empty())
        return fail("empty member name");
    if (name.size() > 255)
        return fail("member name longer than 255 bytes");
    if (name[0] == '/')
        return fail("absolute member name");
    if (name.find('\\') != std::string::npos || name.find('|') != std::string::npos)
        return fail("member name with a backslash or '|'");
    size_t start = 0;
    // The <= lets a trailing slash be seen: for "a/" the second round starts at 2, the name's
    // size, and finds an empty part. For "a" the start moves to 2, past size 1, and the loop ends.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == ".." || part == "." || part.empty())
            return fail("member name with an empty, '.' or '..' part");
        start = end + 1;
    }
    return true;
}

bool writePackage(std::vector<MemberSpec> const& members, PackageOptions const& options, Bytes& out,
                  std::vector<MemberLayout>& layout, std::string* error)
{
    auto fail = [&](std::string const& message) {
        if (error)
            *error = message;
        return false;
    };
    if (options.variant != 1 && options.variant != 2)
        return fail("variant must be 1 or 2");
    struct Stored {
        Bytes bytes;
        u8 flags;
        u32 size;
    };
    // Each failure return comes before the table is begun, so a failed call leaves out and layout
    // as they were.
    std::vector<Stored> stored;
    for (auto const& m : members) {
        std::string why;
        if (!m.raw && !isValidMemberName(m.name, &why))
            return fail(m.name + ": " + why);
        // Raw members skip the name check above but still need this limit, since the table holds
        // the name length in one byte.
        if (m.name.size() > 255)
            return fail(m.name + ": name too long");
        Stored s;
        if (m.raw) {
            s.bytes = m.rawStored;
            s.flags = m.rawFlags;
            s.size = m.rawSize;
        } else if (m.mode == 0) {
            s.bytes = m.data;
            s.flags = 0;
            s.size = static_cast<u32>(m.data.size());
        } else {
            EncodeOptions o = m.options;
            // The member's own mode replaces the one in its options, so the encoder and
            // memberFlags work from the same value.
            o.mode = m.mode;
            if (m.mode < 1 || m.mode > 4)
                return fail(m.name + ": mode must be 0-4");
            s.bytes = m.baseFile ? encodeMemberWithBase(m.data.data(), static_cast<int>(m.data.size()), m.base.data(),
                                                        static_cast<int>(m.base.size()), o)
                                 : encodeMember(m.data.data(), static_cast<int>(m.data.size()), o);
            s.flags = static_cast<u8>(memberFlags(o) | (m.baseFile ? 0x40 : 0));
            s.size = static_cast<u32>(m.data.size());
        }
        stored.push_back(std::move(s));
    }

    Bytes table;
    layout.clear();
    std::vector<size_t> offsetFields;
    for (size_t i = 0; i < members.size(); ++i) {
        MemberLayout l{};
        l.tableEntryOffset = static_cast<u32>(table.size());
        offsetFields.push_back(table.size());
        // Placeholder for the data offset, which depends on the length of the whole table;
        // offsetFields remembers where to patch it.
        putU32(table, 0);
        putU32(table, stored[i].size);
        table.push_back(stored[i].flags);
        table.push_back(static_cast<u8>(members[i].name.size()));
        table.insert(table.end(), members[i].name.begin(), members[i].name.end());
        // Entries start on multiples of 4. The fixed fields take 10 bytes, so a 5-byte name ends
        // at 15 and gets one zero byte.
        while (table.size() % 4)
            table.push_back(0);
        // The stored size is added only when the low three flag bits are not all zero. A mode 0
        // member has flags 0 and needs no second size, as its stored and unpacked sizes are equal.
        if (stored[i].flags & 7)
            putU32(table, static_cast<u32>(stored[i].bytes.size()));
        l.tableEntrySize = static_cast<u32>(table.size()) - l.tableEntryOffset;
        l.storedSize = static_cast<u32>(stored[i].bytes.size());
        layout.push_back(l);
    }
    size_t const headerSize = options.variant == 2 ? Qe::QepFormat::kHeaderSize2 : Qe::QepFormat::kHeaderSize1;
    // Offsets count from the start of the package, and member data follows without gaps: with a
    // 20-byte table the first member lies at headerSize + 20, the second right after the first
    // one's stored bytes.
    u32 at = static_cast<u32>(headerSize + table.size());
    for (size_t i = 0; i < members.size(); ++i) {
        setU32(table, offsetFields[i], at);
        layout[i].dataOffset = at;
        at += static_cast<u32>(stored[i].bytes.size());
    }

    out.clear();
    putU32(out, Qe::QepFormat::kMagic);
    putU32(out, Qe::QepFormat::kVersion);
    putU32(out, static_cast<u32>(options.variant));
    putU32(out, options.reserved);
    u32 const length = static_cast<u32>(table.size());
    putU32(out, length);
    if (options.variant == 2) {
        for (u32 k : Qe::QepFormat::kCheckConstants)
            putU32(out, length ^ k);
        // The header check is not read by the engine; the CRC of the header
        // so far lets a tool tell a damaged header from a foreign file.
        putU32(out, Qe::crc32(out.data(), static_cast<int>(out.size())));
        // Taken after the offsets were patched in; a later change to the table would make this
        // checksum wrong.
        putU32(out, Qe::crc32(table.data(), static_cast<int>(table.size())));
    }
    out.insert(out.end(), table.begin(), table.end());
    // Must keep the order of the offset loop above, or the table would point at the wrong data.
    for (auto const& s : stored)
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    return true;
}

bool writePackage(std::vector<MemberSpec> const& members, PackageOptions const& options, Bytes& out,
                  std::string* error)
{
    std::vector<MemberLayout> layout;
    return writePackage(members, options, out, layout, error);
}

bool readFile(std::string const& path, Bytes& out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    u8 buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    // fread returns 0 both at the end of the file and on an error, so ferror decides. An empty
    // file succeeds with out empty; after a read error out may hold the part already read.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool writeFile(std::string const& path, Bytes const& data)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // Buffered bytes may reach the disk only in fclose, so its result counts too. It stands first
    // in the condition so that the file is closed even after a short write.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

} // namespace QePack
