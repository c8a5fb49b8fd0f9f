/*
 * Checks how raw bytes are written and read by a handler that keeps a position over a fixed block
 * of memory, by a reader over an input stream, and by a running digest that is saved through the
 * handler. Many handler tests write values, move the position back and read the same bytes again,
 * so the layout is checked both as bytes and as values. Much of the rest is about running out of
 * room or data, which gives a zero, empty or shortened result plus a mark that can be asked for
 * afterwards.
 */
#include "CTessel/Common/TSData.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Bytes = std::vector<u8>;

// The position marks the end of what was written, so call this before moving the handler back;
// after SetPosition(0) it gives an empty vector.
Bytes written(const DataBufferIOHandler& h) { return Bytes(h.GetData(), h.GetData() + h.GetPosition()); }

TEST(DataBufferIOHandler, WritesInItsByteOrderOnlyWhatFits) {
    u8 memory[8] = {};
    DataBufferIOHandler le(memory, 8);
    EXPECT_TRUE(le.se_write<int>(0x01020304));
    EXPECT_EQ(written(le), (Bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(le.GetPosition(), 4);
    EXPECT_FALSE(le.HasOverflowed());

    u8 memory2[8] = {};
    DataBufferIOHandler be(memory2, 8);
    be.SetByteOrder(DataBufferIOHandler::kBigEndian);
    be.se_write<int>(0x01020304);
    be.se_write<short>(0x0506);
    EXPECT_EQ(written(be), (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
    be.SetPosition(0);
    EXPECT_EQ(be.se_read<unsigned>(), 0x01020304u);
    be.SetByteOrder(1); // anything but 2 is little-endian
    // The int read above leaves 05 06, and the first of these is now the low byte, giving 0x0605.
    EXPECT_EQ(be.se_read<unsigned short>(), 0x0605);

    u8 small[3] = {};
    DataBufferIOHandler tight(small, 3);
    EXPECT_FALSE(tight.se_write<int>(7));
    EXPECT_EQ(tight.GetPosition(), 0);
    // A dropped write is remembered, so a cut state is not kept.
    EXPECT_TRUE(tight.HasOverflowed());
    // Clearing here makes sure the mark checked below comes from the text and not from the int
    // above.
    tight.ClearOverflow();
    tight.Write_str("abc"); // room for the length, not for the text
    EXPECT_EQ(written(tight), (Bytes{0x03}));
    EXPECT_TRUE(tight.HasOverflowed());
    EXPECT_FALSE(tight.se_write<long long>(1));
    EXPECT_EQ(tight.GetPosition(), 1);
}

TEST(DataBufferIOHandler, ShortReadsGiveZeroAndStay) {
    u8 one[1] = {0x05};
    DataBufferIOHandler h(one, 1);
    EXPECT_EQ(h.se_read<int>(), 0);
    EXPECT_EQ(h.GetPosition(), 0);
    EXPECT_EQ(h.ReadU8(), 5);
    EXPECT_EQ(h.ReadU8(), 0);
    EXPECT_EQ(h.ReadF32(), 0.0f);

    // The length byte promises three characters but two follow: the text is cut to those two and
    // the position stops at the end of the data.
    u8 text[3] = {0x03, 'a', 'b'};
    DataBufferIOHandler s(text, 3);
    const Qe::String read = s.Read_str();
    EXPECT_EQ(std::string(read.data(), size_t(read.length())), "ab");
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(s.Read_str().length(), 0);

    u8 raw[2] = {1, 2};
    DataBufferIOHandler r(raw, 2);
    // Filled with 9 so that the zeros are seen to come from ReadRaw, which copies the two bytes it
    // has and clears the rest of the caller's buffer.
    u8 out[4] = {9, 9, 9, 9};
    EXPECT_EQ(r.ReadRaw(out, 4), 2);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 0, 0}));
}

// A read that finds less than it asks for marks the handler refused, so the
// reader of a block that must load whole can ask once at the end; a read
// that ends exactly at the end of the data does not.
TEST(DataBufferIOHandler, AReadPastTheEndMarksTheHandlerRefused) {
    using Read = void (*)(DataBufferIOHandler&);
    const struct {
        const char* what;
        Bytes bytes;
        Read read;
        bool refused;
    } cases[] = {
        {"u8", {0x01}, [](DataBufferIOHandler& h) { h.ReadU8(); }, false},
        {"u8 of none", {}, [](DataBufferIOHandler& h) { h.ReadU8(); }, true},
        {"int", {1, 2, 3, 4}, [](DataBufferIOHandler& h) { h.se_read<int>(); }, false},
        {"int of 3 bytes", {1, 2, 3}, [](DataBufferIOHandler& h) { h.se_read<int>(); }, true},
        {"float", {0, 0, 0x80, 0x3F}, [](DataBufferIOHandler& h) { h.ReadF32(); }, false},
        {"float of 3 bytes", {0, 0, 0x80}, [](DataBufferIOHandler& h) { h.ReadF32(); }, true},
        {"raw", {1, 2}, [](DataBufferIOHandler& h) { u8 out[2]; h.ReadRaw(out, 2); }, false},
        {"raw of 2 for 3", {1, 2}, [](DataBufferIOHandler& h) { u8 out[3]; h.ReadRaw(out, 3); }, true},
        {"text", {2, 'a', 'b'}, [](DataBufferIOHandler& h) { h.Read_str(); }, false},
        {"empty text", {0}, [](DataBufferIOHandler& h) { h.Read_str(); }, false},
        {"text one short", {3, 'a', 'b'}, [](DataBufferIOHandler& h) { h.Read_str(); }, true},
        {"wide text", {1, 'a', 0}, [](DataBufferIOHandler& h) { h.Read_ucs2(); }, false},
        {"wide text half a unit short", {1, 'a'}, [](DataBufferIOHandler& h) { h.Read_ucs2(); }, true},
    };
    for (const auto& c : cases) {
        Bytes data = c.bytes;
        DataBufferIOHandler h(data.data(), int(data.size()));
        c.read(h);
        EXPECT_EQ(h.HasRefused(), c.refused) << c.what;
        h.ClearRefused();
        EXPECT_FALSE(h.HasRefused()) << c.what;
    }
    // The mark stays through later reads that succeed.
    u8 two[2] = {1, 2};
    DataBufferIOHandler h(two, 2);
    // Fails on two bytes and leaves the position at 0, which is why the single byte read next
    // succeeds.
    h.se_read<int>();
    h.ReadU8();
    EXPECT_TRUE(h.HasRefused());
}

TEST(DataBufferIOHandler, LongTextsAreCutSoTheStreamStaysInStep) {
    std::vector<u8> memory(400);
    DataBufferIOHandler h(memory.data(), 400);
    const std::string ascii(300, 'x');
    h.Write_str(Qe::PureString(ascii.c_str()));
    h.WriteU8(0xAB);
    // 300 does not fit the one-byte length, so 255 characters are kept. Were the length merely
    // truncated, it would be 300 - 256 = 44 and a reader would take the 45th character for the
    // next field.
    ASSERT_EQ(h.GetPosition(), 1 + 255 + 1);
    EXPECT_EQ(memory[0], 0xFF);
    EXPECT_EQ(memory[256], 0xAB);
    h.SetPosition(0);
    EXPECT_EQ(h.Read_str().length(), 255);
    EXPECT_EQ(h.ReadU8(), 0xAB); // the field behind the text reads back

    // 254 ASCII bytes then a two-byte character across the limit: cut before it.
    std::string utf8(254, 'y');
    // Each pair of bytes is one character. After 254 bytes the first pair would end at byte 256,
    // one past the limit of 255, and keeping half of it would leave invalid UTF-8.
    utf8 += "\xC3\xA9\xC3\xA9";
    DataBufferIOHandler u(memory.data(), 400);
    u.Write_str(Qe::PureString(utf8.c_str()));
    EXPECT_EQ(memory[0], 254);
    EXPECT_EQ(u.GetPosition(), 255);
}

TEST(DataBufferIOHandler, Ucs2TextsAndFloats) {
    u8 memory[16] = {};
    DataBufferIOHandler h(memory, 16);
    h.Write_ucs2(Qe::PureUcs2(u"AB"));
    // The length counts 16-bit units, not bytes: 2 stands for four bytes of text, low byte first.
    // The float below therefore starts at offset 1 + 4 = 5.
    EXPECT_EQ(written(h), (Bytes{0x02, 0x41, 0x00, 0x42, 0x00}));
    h.WriteF32(1.0f);
    EXPECT_EQ(Bytes(memory + 5, memory + 9), (Bytes{0x00, 0x00, 0x80, 0x3F}));
    h.SetPosition(0);
    EXPECT_EQ(Qe::PureUcs2(h.Read_ucs2()), Qe::PureUcs2(u"AB"));
    EXPECT_EQ(h.ReadF32(), 1.0f);
}

TEST(DataBufferIOHandler, OverADataBufferWritesToCapacityAndReadsToLength) {
    PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer(new PlatformLib::DataBuffer(8, false));
    buffer->SetLength(2);
    DataBufferIOHandler h(buffer.Get());
    EXPECT_EQ(h.GetCapacity(), 8);
    EXPECT_TRUE(h.se_write<int>(0x11223344));
    h.SetPosition(0);
    EXPECT_EQ(h.se_read<int>(), 0); // only 2 bytes are in use
    // The int was stored as 44 33 22 11. The failed read left the position at 0, and the two bytes
    // within the length give 0x3344.
    EXPECT_EQ(h.se_read<short>(), 0x3344);
    EXPECT_EQ(buffer->GetLength(), 2); // the handler never changes the length
}

TEST(TSStreamReader, ReadsLittleEndianAndFlagsShortReads) {
    const u8 one[1] = {7};
    Qe::MemoryInputStream shortStream(one, 1);
    TSStreamReader shortReader(shortStream);
    u16 x = 0xFFFF;
    EXPECT_FALSE(shortReader.ReadLE(&x, 2));
    EXPECT_TRUE(shortReader.HasError());
    EXPECT_EQ(shortReader.Read<int>(), 0); // after a failure, values are 0

    // A count of 2 and the units of "AB", then FF, which stands for a null text and has nothing
    // behind it, then 1.5f, which is 0x3FC00000 with its low byte first.
    const u8 data[] = {0x02, 0x41, 0x00, 0x42, 0x00, 0xFF, 0x00, 0x00, 0xC0, 0x3F};
    Qe::MemoryInputStream stream(data, sizeof data);
    TSStreamReader reader(stream);
    bool isNull = true;
    EXPECT_EQ(reader.ReadUcs2(&isNull).view(), Qe::PureUcs2(u"AB"));
    EXPECT_FALSE(isNull);
    EXPECT_TRUE(reader.ReadUcs2(&isNull).IsEmpty());
    EXPECT_TRUE(isNull);
    EXPECT_EQ(reader.Read<float>(), 1.5f);
    EXPECT_FALSE(reader.HasError());

    // Three units need six bytes and two are there. The result is empty, without the one whole
    // unit, unlike the handler's Read_str, which keeps what it finds.
    const u8 cut[] = {0x03, 0x41, 0x00};
    Qe::MemoryInputStream cutStream(cut, sizeof cut);
    TSStreamReader cutReader(cutStream);
    EXPECT_TRUE(cutReader.ReadUcs2().IsEmpty());
    EXPECT_TRUE(cutReader.HasError());
}

std::string hex(const u8* p, int n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

TEST(TSHash, RunsSha256AndStartsAtZero) {
    TSHash fresh;
    // Before the first Add the digest is 32 zero bytes, not the SHA-256 of empty input.
    EXPECT_EQ(hex(fresh.GetDigest(), 32), std::string(64, '0'));

    TSHash hash;
    hash.Add("a", 1);
    hash.Add("bc", 2);
    // The known SHA-256 of "abc": how the input is split between calls does not matter. Reading
    // the digest does not end the hash either, since more is added below.
    EXPECT_EQ(hex(hash.GetDigest(), 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    TSHash copy = hash;
    EXPECT_EQ(TSHash::Compare(copy, hash), 0);
    copy.Add("d", 1);
    hash.Add("d", 1); // a copy carries the running state too
    EXPECT_EQ(TSHash::Compare(copy, hash), 0);
    EXPECT_NE(TSHash::Compare(copy, fresh), 0);
}

TEST(TSHash, WritesAndReadsItsDigestBounded) {
    TSHash hash;
    hash.Add("abc", 3);
    u8 memory[40] = {};
    DataBufferIOHandler out(memory, 40);
    hash.Write(out);
    EXPECT_EQ(out.GetPosition(), 32);

    DataBufferIOHandler in(memory, 40);
    TSHash read;
    read.Read(in);
    EXPECT_EQ(TSHash::Compare(read, hash), 0);

    DataBufferIOHandler shortIn(memory, 10);
    TSHash partial;
    partial.Read(shortIn);
    // Ten bytes are available, so ten are taken and the other 22 stay zero, which is 44 hex
    // digits.
    EXPECT_EQ(hex(partial.GetDigest(), 10), hex(hash.GetDigest(), 10));
    EXPECT_EQ(hex(partial.GetDigest() + 10, 22), std::string(44, '0'));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
