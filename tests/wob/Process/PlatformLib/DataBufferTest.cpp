/*
 * Pins down the byte layouts and the limits of the buffer classes. DataBuffer is driven with
 * explicit positions, which each typed call advances, while WriteBuffer and ReadBuffer keep their
 * own position and are used as a pair: one produces a block, the other reads it back. On top of
 * that come checksummed and encrypted blocks, digests, pooling, and the unpacking of package
 * members held in memory. Damaged or short input is expected to give null, zero or a cut result.
 */
#include "Process/PlatformLib/DataBuffer.h"
#include "qe/Qep.h"
#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

namespace {
// Takes only the bytes in use, not the capacity. They are compared as unsigned, so 0xFF does not
// turn negative where char is signed.
std::vector<u8> bytesOf(const DataBuffer& b) {
    return std::vector<u8>(reinterpret_cast<const u8*>(b.GetData()),
                           reinterpret_cast<const u8*>(b.GetData()) + b.GetLength());
}

// Shared by the sealing calls and by forgedBlock, so that blocks built by hand open with the same
// key as those from Encrypt.
const Key128Bit kKey = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
} // namespace

TEST(DataBuffer, TypedWritesUseNetworkOrderForIntegersAndHostOrderForFloats) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. The int is the
        // write position, which the call moves on.
        void (*write)(DataBuffer&, int&);
        std::vector<u8> expected;
    };
    // Integers go out with the highest byte first: -2 as 16 bits is 0xFFFE, hence FF FE. A float
    // keeps the byte order of the host: 1.0f is 0x3F800000, which a little-endian machine stores
    // as 00 00 80 3F.
    const Case cases[] = {
        {"int32 1", [](DataBuffer& b, int& p) { b.WriteInt32(p, 1); }, {0, 0, 0, 1}},
        {"float 1", [](DataBuffer& b, int& p) { b.WriteFloat32(p, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"int16 -2", [](DataBuffer& b, int& p) { b.WriteInt16(p, -2); }, {0xFF, 0xFE}},
        {"uint64", [](DataBuffer& b, int& p) { b.WriteUInt64(p, 0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"uint8", [](DataBuffer& b, int& p) { b.WriteUInt8(p, 0xAB); }, {0xAB}},
    };
    for (const Case& c : cases) {
        // Starts without any room, so each write also has to grow the buffer.
        RCOReference<DataBuffer> b(new DataBuffer(0, false));
        int pos = 0;
        c.write(*b, pos);
        EXPECT_EQ(bytesOf(*b), c.expected) << c.name;
        EXPECT_EQ(pos, static_cast<int>(c.expected.size())) << c.name;
    }
}

TEST(DataBuffer, TypedValuesReadBackAsWritten) {
    // The four values take 2 + 4 + 8 + 4 = 18 bytes, more than the 4 given here, so growth in the
    // middle of the sequence is covered too. Nothing in the bytes marks the types: the reads must
    // follow the order of the writes.
    RCOReference<WriteBuffer> w(new WriteBuffer(4));
    w->WriteInt16(-12345);
    w->WriteUInt32(0xDEADBEEF);
    w->WriteInt64(-9000000000000ll);
    w->WriteFloat32(-2.5f);
    ReadBuffer r(w);
    EXPECT_EQ(r.ReadInt16(), -12345);
    EXPECT_EQ(r.ReadUInt32(), 0xDEADBEEFu);
    EXPECT_EQ(r.ReadInt64(), -9000000000000ll);
    EXPECT_EQ(r.ReadFloat32(), -2.5f);
    EXPECT_EQ(r.GetRemaining(), 0);
}

TEST(DataBuffer, ShortReadsTakeTheBytesThereAsTheLeadingBytes) {
    char one[] = {0x12};
    RCOReference<DataBuffer> b = DataBuffer::Attach(one, 1);
    int pos = 0;
    // The only byte becomes the high byte and the missing one counts as zero, so 0x12 reads as
    // 0x1200. The position moves by the one byte that was there; at the end a read gives 0 and
    // stays put.
    EXPECT_EQ(b->ReadUInt16(pos), 0x1200);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(b->ReadUInt16(pos), 0);
    EXPECT_EQ(pos, 1);
    // A position before the start reads as zero instead of touching memory in front of the buffer.
    int negative = -3;
    EXPECT_EQ(b->ReadUInt32(negative), 0u);
}

TEST(DataBuffer, WritingBeyondTheLengthKeepsTheSkippedBytes) {
    RCOReference<DataBuffer> b(new DataBuffer(4, false));
    std::memcpy(b->GetData(), "abcd", 4);
    // Shortening the length leaves the bytes in place. The write at 3 brings the length to 4 and
    // takes byte 2 back in as it was, so the result holds the old c and no zero. A caller that
    // skips bytes must fill them itself.
    b->SetLength(2);
    int pos = 3;
    b->WriteUInt8(pos, 'z');
    EXPECT_EQ(b->GetLength(), 4);
    EXPECT_EQ(std::string(b->GetData(), 4), "abcz");
}

TEST(DataBuffer, LengthPrefixedStringsAreCutAtTheirLimits) {
    const std::string longText(300, 'x');
    RCOReference<DataBuffer> b(new DataBuffer(0, false));
    int pos = 0;
    // One length byte can count to 255, so 300 characters are cut to 255 and the entry takes 256
    // bytes with its prefix.
    b->WriteQeString1L(pos, Qe::PureString(longText.data(), 300));
    EXPECT_EQ(b->GetLength(), 256);
    EXPECT_EQ(static_cast<u8>(b->GetData()[0]), 255);
    // A null string is stored as a bare zero length, one byte, and so reads back with length 0.
    // The two-byte prefix plus "hi" adds 4 more, which makes 261.
    b->WriteQeString1L(pos, Qe::PureString());
    b->WriteQeString2L(pos, Qe::PureString("hi"));
    EXPECT_EQ(b->GetLength(), 256 + 1 + 4);

    int at = 0;
    EXPECT_EQ(b->ReadQeString1L(at).length(), 255);
    const Qe::PureString empty = b->ReadQeString1L(at);
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(b->ReadQeString2L(at), Qe::PureString("hi"));
    EXPECT_EQ(at, b->GetLength());
}

TEST(DataBuffer, ALengthRunningPastTheEndIsCut) {
    // The prefix promises 5 characters but only 2 follow. The read stops at the end and leaves the
    // position at 3, not at 6.
    char data[] = {5, 'a', 'b'};
    RCOReference<DataBuffer> b = DataBuffer::Attach(data, 3);
    int pos = 0;
    EXPECT_EQ(b->ReadQeString1L(pos), Qe::PureString("ab"));
    EXPECT_EQ(pos, 3);
    // Here a zero byte ends the text. The position goes past it, to 4, so the next read starts at
    // v; that last string has no terminator and ends with the buffer.
    char text[] = {'k', 'e', 'y', 0, 'v'};
    RCOReference<DataBuffer> t = DataBuffer::Attach(text, 5);
    pos = 0;
    EXPECT_EQ(t->ReadQePureString(pos), Qe::PureString("key"));
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(t->ReadQeString(pos), Qe::PureString("v"));
    EXPECT_EQ(pos, 5);
}

TEST(DataBuffer, AttachedMemoryIsNeverFreedAndGrowthMovesToOwnedStorage) {
    char caller[4] = {'a', 'b', 'c', 'd'};
    {
        RCOReference<DataBuffer> b = DataBuffer::Attach(caller, 4);
        // The attached memory is full, so a write at its end cannot fit. The buffer has to move 4
        // + 4 = 8 bytes into storage of its own and may not write past the caller's array.
        int pos = 4;
        b->WriteUInt32(pos, 7); // grows: the bytes move to the buffer's own storage
        EXPECT_TRUE(b->OwnsData());
        EXPECT_EQ(std::string(b->GetData(), 4), "abcd");
        EXPECT_EQ(b->GetCapacity(), 8);
    }
    EXPECT_EQ(caller[0], 'a'); // ASan would report a free of stack memory
}

TEST(DataBuffer, IsQEPNeedsTheWholeHeader) {
    // The check needs 8 bytes from the given offset. Offset 1 leaves only 7, and after
    // SetLength(7) even offset 0 fails, although the eighth byte was there before.
    const u8 header[] = {'Q', 'E', 0x1A, 0xCD, 5, 0, 0, 0};
    RCOReference<DataBuffer> b = DataBuffer::Copy(reinterpret_cast<const char*>(header), 8);
    EXPECT_TRUE(b->IsQEP(0));
    EXPECT_FALSE(b->IsQEP(1));
    b->SetLength(7);
    EXPECT_FALSE(b->IsQEP(0));
    // Copying from a null pointer gives a null reference whatever the length says.
    EXPECT_TRUE(DataBuffer::Copy(nullptr, 3).IsNull());
}

TEST(ChecksummedBlock, VerifiesAndCatchesChanges) {
    RCOReference<WriteBuffer> w(new WriteBuffer(0));
    // The order matters: space for the checksum is reserved in front, then the payload is written,
    // and the sum is set last so that it covers the finished text.
    w->ReserveSpaceForCheckSum();
    w->WriteText("payload");
    w->SetCheckSum();
    ReadBuffer r(w);
    EXPECT_TRUE(r.CheckChecksum());
    // A successful check leaves the position at the start, so the caller still has to step over
    // the checksum before reading the payload.
    EXPECT_EQ(r.GetPosition(), 0);
    // Byte 33 lies behind the 32-byte checksum, so this changes the payload and not the stored
    // sum. A block of 31 bytes cannot even hold the sum.
    w->GetData()[33] ^= 1;
    ReadBuffer changed(w);
    EXPECT_FALSE(changed.CheckChecksum());
    char shortBlock[31] = {};
    ReadBuffer tooShort(DataBuffer::Attach(shortBlock, 31));
    EXPECT_FALSE(tooShort.CheckChecksum());
}

TEST(SealedBlock, TenBytesSealTo64AndOpenBack) {
    RCOReference<DataBuffer> sealed = DataBuffer::Encrypt("0123456789", 10, kKey);
    // The header takes 52 bytes and the payload 10, together 62; AES works in blocks of 16, so the
    // sealed size is rounded up to 64.
    ASSERT_EQ(sealed->GetLength(), 64);
    std::vector<char> copy(sealed->GetData(), sealed->GetData() + 64);
    RCOReference<DataBuffer> opened = DataBuffer::Decrypt(copy.data(), 64, kKey);
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(opened->GetData(), opened->GetLength()), "0123456789");
    // In place: the reader ends with the payload.
    std::vector<char> again(sealed->GetData(), sealed->GetData() + 64);
    ReadBuffer reader(DataBuffer::Attach(again.data(), 64));
    ASSERT_TRUE(reader.Decrypt(kKey));
    // The payload starts right behind the header, and the length becomes 52 + 10 = 62, which
    // leaves the two padding bytes out.
    EXPECT_EQ(reader.GetPosition(), 52);
    EXPECT_EQ(reader.GetLength(), 62);
}

namespace {
// Builds a sealed block whose length field is set to `length`, with a valid
// check value, the way a forger holding the key would.
std::vector<char> forgedBlock(u32 length) {
    RCOReference<WriteBuffer> w(new WriteBuffer(64));
    w->ReserveSpaceForEncryption();
    w->WriteText("0123456789");
    // The length field is the last 4 bytes of the 52-byte header. It counts the header too, so the
    // honest value for this text would be 62.
    int at = 48;
    w->WriteUInt32(at, length);
    // The padding must belong to the block before the check value is set, and encryption comes
    // last. With any other order the block would be refused for its check value, and the length
    // test would never be reached.
    w->SetLength(64);
    w->SetCheckSum();
    Qe::aes128CbcCrypt(w->GetData(), 64, kKey.bytes);
    return std::vector<char>(w->GetData(), w->GetData() + 64);
}
} // namespace

TEST(SealedBlock, RejectsDamagedShortAndInconsistentBlocks) {
    RCOReference<DataBuffer> sealed = DataBuffer::Encrypt("0123456789", 10, kKey);
    struct Case {
        const char* name;
        std::vector<char> block;
    };
    std::vector<char> flipped(sealed->GetData(), sealed->GetData() + 64);
    flipped[20] ^= 0x40;
    std::vector<char> shortened(sealed->GetData(), sealed->GetData() + 63);
    // 48 is a multiple of 16, so only the missing end of the header can give this block away; the
    // 63-byte one already fails to fill whole AES blocks.
    std::vector<char> tooShortForAHeader(sealed->GetData(), sealed->GetData() + 48);
    Key128Bit otherKey = kKey;
    otherKey.bytes[0] ^= 1;
    // A valid length lies between the header size and the block size, both included. 65 and 51 are
    // the first values outside on either side of 52 to 64.
    Case cases[] = {
        {"flipped byte", flipped},
        {"63 bytes", shortened},
        {"48 bytes", tooShortForAHeader},
        {"length beyond the block", forgedBlock(65)},
        {"length below the header", forgedBlock(51)},
        {"length zero", forgedBlock(0)},
    };
    for (Case& c : cases)
        EXPECT_TRUE(DataBuffer::Decrypt(c.block.data(), static_cast<int>(c.block.size()), kKey).IsNull()) << c.name;
    std::vector<char> good(sealed->GetData(), sealed->GetData() + 64);
    EXPECT_TRUE(DataBuffer::Decrypt(good.data(), 64, otherKey).IsNull());
    // The boundary itself: an empty payload is valid.
    std::vector<char> header = forgedBlock(52);
    // Empty must not be confused with failure: the result is a buffer of length 0 and not null.
    RCOReference<DataBuffer> empty = DataBuffer::Decrypt(header.data(), 64, kKey);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetLength(), 0);
}

TEST(Hash, ComparesDigestWordsInOrder) {
    u8 low[32] = {}, high[32] = {};
    // Byte 0 belongs to the first digest word, so that word alone decides the comparison.
    high[0] = 1;
    EXPECT_EQ(Hash::Compare(Hash::FromBytes(high), Hash::FromBytes(low)), 1);
    EXPECT_EQ(Hash::Compare(Hash::FromBytes(low), Hash::FromBytes(high)), -1);
    EXPECT_EQ(Hash::Compare(Hash::FromBytes(low), Hash::FromBytes(low)), 0);
    // SHA-256 of "abc" stored word by word, each little-endian.
    Hash h;
    h.Add("abc", 3);
    u8 bytes[32];
    h.GetBytes(bytes);
    EXPECT_EQ(bytes[0], 0xBF); // first word 0xBA7816BF
    EXPECT_EQ(bytes[3], 0xBA);
    Hash fixed = Hash::FromBytes(bytes);
    fixed.Add("more", 4); // a fixed value ignores additions
    EXPECT_EQ(Hash::Compare(fixed, h), 0);
}

TEST(DataBuffer, PooledBuffersReturnToTheirPool) {
    ObjectPool& pool = PooledObject<DataBuffer>::GetObjectPool();
    // The pool is shared by the whole process, so the test compares with the count it finds
    // instead of expecting zero.
    const int live = pool.GetLiveCount();
    {
        RCOReference<DataBuffer> b(new DataBuffer(16, false));
        EXPECT_EQ(pool.GetLiveCount(), live + 1);
    }
    EXPECT_EQ(pool.GetLiveCount(), live);
}

TEST(DataBuffer, MD5OfTheBytesInUse) {
    RCOReference<DataBuffer> b = DataBuffer::Copy("abc", 3);
    // The digest is returned as upper-case hex and covers exactly the 3 bytes, without a
    // terminator.
    EXPECT_EQ(b->GetMD5Hash(), Qe::PureString("900150983CD24FB0D6963F7D28E17F72"));
}

namespace {
// A package with stored members, made by the project's package writer.
std::string package(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<PlatformTest::PackedMember> packed;
    // The order of the list is kept, which matters because UnQEP with a null name takes the first
    // member.
    for (const auto& m : members) packed.push_back({m.first, m.second, 0});
    return PlatformTest::packageOf(packed);
}
} // namespace

TEST(ReadBuffer, UnQEPReadsAMemberOfAnEmbeddedPackage) {
    Qe::qepManager.setSize(16);
    const std::string prefix = "head";
    const std::string bytes = prefix + package({{"a.cfg", "hello"}, {"b.cfg", "second member"}});
    RCOReference<DataBuffer> data = DataBuffer::Copy(bytes.data(), static_cast<int>(bytes.size()));
    ReadBuffer reader(data);
    // The package begins where the reader stands, here behind the 4 bytes of "head". The same
    // reader then serves several lookups without being set back.
    reader.SetPosition(4);
    ASSERT_TRUE(data->IsQEP(4));
    RCOReference<DataBuffer> first = reader.UnQEP(Qe::PureString(), -1);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::string(first->GetData(), first->GetLength()), "hello");
    RCOReference<DataBuffer> second = reader.UnQEP("b.cfg", -1);
    ASSERT_TRUE(second);
    EXPECT_EQ(std::string(second->GetData(), second->GetLength()), "second member");
    EXPECT_TRUE(reader.UnQEP("missing.cfg", -1).IsNull());
    ReadBuffer notAPackage(DataBuffer::Copy("not a package at all", 20));
    EXPECT_TRUE(notAPackage.UnQEP(Qe::PureString(), -1).IsNull());
}

// The bytes are outside data: whatever they hold, UnQEP answers null and
// the program goes on.
TEST(ReadBuffer, UnQEPOfUnreadableBytesIsNull) {
    Qe::qepManager.setSize(16);
    const std::string valid = package({{"a.cfg", "hello"}, {"b.cfg", "second member"}});
    struct Case {
        const char* name;
        std::string bytes;
        int n;
        bool firstReadable;  // the cut leaves the first member whole
    };
    // The cut comes either from the bytes themselves or from n, which limits how much of a whole
    // buffer may be used; -1 sets no such limit. Dropping the last 4 bytes damages only b.cfg, so
    // a.cfg can still be read.
    const Case cases[] = {
        {"one byte", "x", -1, false},
        {"a package cut by n", valid, static_cast<int>(valid.size()) / 2, false},
        {"a package cut to its header", valid, 12, false},
        {"a package cut in its last member", valid.substr(0, valid.size() - 4), -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadBuffer reader(DataBuffer::Copy(c.bytes.data(), static_cast<int>(c.bytes.size())));
        EXPECT_TRUE(reader.UnQEP("b.cfg", c.n).IsNull());
        EXPECT_EQ(reader.UnQEP(Qe::PureString(), c.n).IsNull(), !c.firstReadable);
    }
    // The whole package still reads.
    ReadBuffer whole(DataBuffer::Copy(valid.data(), static_cast<int>(valid.size())));
    RCOReference<DataBuffer> second = whole.UnQEP("b.cfg", -1);
    ASSERT_TRUE(second);
    EXPECT_EQ(std::string(second->GetData(), second->GetLength()), "second member");
}

namespace {
// Offset of the first occurrence of `needle` in `bytes`.
size_t offsetOf(const std::string& bytes, const std::string& needle) {
    const size_t at = bytes.find(needle);
    // An EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_NE(at, std::string::npos) << needle;
    return at;
}
} // namespace

// A member's size comes from the package table: it is bounded by the
// caller's limit before anything is allocated, and a size the bytes do not
// hold fails after reading what is there.
TEST(ReadBuffer, UnQEPRefusesMembersLargerThanTheLimitOrTheBytes) {
    Qe::qepManager.setSize(16);
    const std::string content(1000, 'm');
    const std::string valid = package({{"a.cfg", content}});
    ReadBuffer reader(DataBuffer::Copy(valid.data(), static_cast<int>(valid.size())));
    // The limit is inclusive: 999 refuses a member of 1000 bytes, 1000 accepts it.
    EXPECT_TRUE(reader.UnQEP("a.cfg", -1, 999).IsNull());
    RCOReference<DataBuffer> exact = reader.UnQEP("a.cfg", -1, 1000);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->GetLength(), 1000);

    // The table's size field of the member, made to claim 2 GiB - 1.
    std::string forged = valid;
    // 1000 is 0x3E8, stored with the lowest byte first as E8 03 00 00. The content is only the
    // letter m, so the search cannot stop inside it, and a replacement of the same length leaves
    // all offsets as they were.
    const char size1000[4] = {static_cast<char>(0xE8), 0x03, 0, 0};
    const size_t at = offsetOf(forged, std::string(size1000, 4));
    const char huge[4] = {static_cast<char>(0xFF), static_cast<char>(0xFF), static_cast<char>(0xFF), 0x7F};
    forged.replace(at, 4, huge, 4);
    ReadBuffer forgedReader(DataBuffer::Copy(forged.data(), static_cast<int>(forged.size())));
    EXPECT_TRUE(forgedReader.UnQEP("a.cfg", -1).IsNull());
    // The limit now equals the claimed size, so the limit no longer refuses the member; it has to
    // fail because the bytes run out.
    EXPECT_TRUE(forgedReader.UnQEP("a.cfg", -1, 0x7FFFFFFF).IsNull());
}

TEST(ReadBuffer, UnQEPRefusesAMemberAboveTheLimit) {
    Qe::qepManager.setSize(16);
    const std::string bytes = package({{"a.cfg", "0123456789"}});
    ReadBuffer reader(DataBuffer::Copy(bytes.data(), static_cast<int>(bytes.size())));
    // Here the member is picked by a null name, so the limit must hold for the default choice as
    // well as for a lookup by name.
    EXPECT_TRUE(reader.UnQEP(Qe::PureString(), -1, 9).IsNull());
    RCOReference<DataBuffer> exact = reader.UnQEP(Qe::PureString(), -1, 10);
    ASSERT_TRUE(exact);
    EXPECT_EQ(std::string(exact->GetData(), exact->GetLength()), "0123456789");
}

// Members cross the 64 KiB chunks the unpacker reads in: every byte comes
// back, in every mode, stored members included.
TEST(ReadBuffer, UnQEPReadsMembersAcrossItsChunksInEveryMode) {
    Qe::qepManager.setSize(16);
    for (int size : PlatformTest::chunkEdgeSizes()) {
        const std::string content = PlatformTest::configTextOf(size);
        for (int mode = 0; mode <= 4; ++mode) {
            SCOPED_TRACE(testing::Message() << size << " bytes, mode " << mode);
            const std::string& bytes = PlatformTest::chunkEdgePackage(size, mode);
            ReadBuffer reader(DataBuffer::Copy(bytes.data(), static_cast<int>(bytes.size())));
            RCOReference<DataBuffer> member = reader.UnQEP(Qe::PureString(), -1);
            ASSERT_TRUE(member);
            ASSERT_EQ(member->GetLength(), size);
            // Comparing inside EXPECT_TRUE keeps a failure from printing both long texts.
            EXPECT_TRUE(std::string(member->GetData(), member->GetLength()) == content);
        }
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
