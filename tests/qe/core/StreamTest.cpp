/*
 * Runs the input and output streams against scripted doubles and checks bytes, positions, error
 * codes and the calls that reach the source or target. ScriptedStream limits how much it hands out
 * and can fail on demand, which drives the buffered, direct and unbuffered read paths;
 * RecordingOutput keeps its writes apart to show when buffers are flushed. Reads named fread_ must
 * succeed: on a shortage they call the stream's error handler and then stop fatally, which
 * EXPECT_FATAL expects, while the plain read forms return false or a short count and set
 * lastError(). Further tests cover text lines, length-prefixed strings, files and array targets.
 */
#include "qe/Stream.h"

#include "qe/ArrayOutputStream.h"

#include "qe/IString.h"
#include "qe/String.h"
#include "qe/Ucs2.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Bytes = std::vector<u8>;

Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// A source that hands out at most `chunk` bytes per call, can fail at a
// given position, and records every request it gets.
class ScriptedStream : public Qe::InputStream {
public:
    // The default chunk of 1 << 30 sets no practical limit, and bufferSize 0 leaves the stream
    // unbuffered.
    explicit ScriptedStream(Bytes data, int chunk = 1 << 30, int bufferSize = 0) : m_data(std::move(data)), m_chunk(chunk)
    {
        if (bufferSize > 0) allocateBuffer_(bufferSize);
    }

    bool getSize(s64& size) override { size = static_cast<s64>(m_data.size()); return true; }
    void ldestroy() override { freeBuffer_(); }
    int lread(void* dst, int n, Qe::SysError& error) override
    {
        // Recorded before the outcome is decided, so calls that fail or find the end count too.
        requests.push_back(n);
        if (m_pos >= failAt) {
            error.code = Qe::SysError::OsError;
            error.systemError = 5;
            return 0;
        }
        // Stopping at failAt - m_pos delivers the bytes before the failure first: with failAt 120
        // and chunk 50, large requests get 50, 50 and 20, and the next call fails. A position
        // beyond the data makes k negative and ends in EndOfData.
        s64 k = std::min<s64>({static_cast<s64>(n), static_cast<s64>(m_chunk), static_cast<s64>(m_data.size()) - m_pos,
                               failAt - m_pos});
        if (k <= 0) {
            error.code = Qe::SysError::EndOfData;
            return 0;
        }
        std::memcpy(dst, m_data.data() + m_pos, static_cast<size_t>(k));
        m_pos += k;
        return static_cast<int>(k);
    }
    bool lseekSet(s64 p, Qe::SysError& error) override
    {
        // A refusal leaves m_pos alone; otherwise any position is taken, even one beyond the data.
        if (refuseSeek) {
            error.code = Qe::SysError::OsError;
            return false;
        }
        m_pos = p;
        return true;
    }
    // No end is set here, so the end of the data is found by lread() running out.
    void lsetWholeArea() override { m_areaEnd = UnboundedArea; }

    std::vector<int> requests;
    s64 failAt = INT64_MAX;
    bool refuseSeek = false;

private:
    Bytes m_data;
    int m_chunk;
    s64 m_pos = 0;
};

class CountingHandler : public Qe::InputStreamErrorHandler {
public:
    void onError() override { ++calls; }
    int calls = 0;
};

// Collects what is written to it.
class RecordingOutput : public Qe::OutputStream {
public:
    void close() override {}
    int writeRaw(void const* p, int n) override { writeSafe(p, n); return n; }
    void writeSafe(void const* p, int n) override
    {
        writes.emplace_back(static_cast<const char*>(p), static_cast<size_t>(n));
        text.append(static_cast<const char*>(p), static_cast<size_t>(n));
    }
    int position() const override { return static_cast<int>(text.size()); }
    // Keeps the text size at the time of the seek, so a test can tell whether buffered bytes
    // arrived before it. The text itself is not rewound.
    bool seekSet(int p) override { seeks.push_back(p); seekTextSize = static_cast<int>(text.size()); return true; }

    std::string text;
    // One entry per call, to show how writes were split or joined; text holds the same bytes run
    // together.
    std::vector<std::string> writes;
    std::vector<int> seeks;
    int seekTextSize = -1;
};

// ---------------------------------------------------------------------------
// Typed reads: the same answers from the inline path and the slow path.

TEST(StreamTypedRead, ValuesFromBufferAndFromSlowPath)
{
    const Bytes data = {0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0x80, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    for (int path = 0; path < 2; ++path) {
        SCOPED_TRACE(path == 0 ? "memory" : "unbuffered, one byte per call");
        // Takes a factory, because each block below needs a new stream starting at byte 0.
        auto check = [&](auto&& makeStream) {
            {
                auto s = makeStream();
                // FF FF FF FE read big-endian is -2 and 3F 80 00 00 is 1.0f; the last eight bytes
                // are then read low byte first.
                EXPECT_EQ(s->fread_be_s32(), -2);
                EXPECT_EQ(s->fread_be_float(), 1.0f);
                EXPECT_EQ(s->fread_u64(), 0x0807060504030201ull);
            }
            {
                auto s = makeStream();
                EXPECT_EQ(s->fread_u32(), 0xFEFFFFFFu);
                EXPECT_EQ(s->fread_be_u32(), 0x3F800000u);
                EXPECT_EQ(s->fread_be_s64(), 0x0102030405060708ll);
            }
            {
                auto s = makeStream();
                // The leading single byte puts the later values at odd offsets: the s32 takes
                // bytes 5 to 8, 80 00 00 01, which is 0x01000080 low byte first.
                EXPECT_EQ(s->fread_u8(), 0xFF);
                EXPECT_EQ(s->fread_u16(), 0xFFFF);
                EXPECT_EQ(s->fread_be_u16(), 0xFE3F);
                EXPECT_EQ(s->fread_s32(), 0x01000080);
                float f;
                ASSERT_TRUE(s->read_float(f));
                u32 bits;
                std::memcpy(&bits, &f, 4);
                // Compared as bits, so that the check is exact whatever the float's value.
                EXPECT_EQ(bits, 0x05040302u);
            }
        };
        // One byte per call forces each wider value to be put together from several calls to the
        // source.
        if (path == 0)
            check([&] { return std::make_unique<Qe::MemoryInputStream>(data.data(), static_cast<int>(data.size())); });
        else
            check([&] { return std::make_unique<ScriptedStream>(data, 1); });
    }
}

TEST(StreamTypedRead, PlainFormsReportShortReadsAndKeepTheValue)
{
    const Bytes data = {1, 2, 3};
    Qe::MemoryInputStream s(data.data(), 3);
    u32 v = 77;
    EXPECT_FALSE(s.read_u32(v));
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(s.lastError().code, Qe::SysError::EndOfData);
    u8 b;
    // The failed read_u32() used up the three bytes, so not even one is left.
    EXPECT_FALSE(s.read_u8(b));
}

TEST(StreamTypedRead, MustSucceedReadPastTheEndCallsTheHandlerThenStops)
{
    const Bytes data = {1, 2, 3};
    CountingHandler handler;
    Qe::MemoryInputStream s(data.data(), 3);
    s.setErrorHandler(&handler);
    EXPECT_FATAL(s.fread_be_s32());
    EXPECT_EQ(handler.calls, 1);

    // Here the source has to be asked before the shortage is known, unlike in memory. The handler
    // is shared, so its count goes from 1 to 2.
    ScriptedStream file(data, 2, 64);
    file.setErrorHandler(&handler);
    u8 out[8];
    EXPECT_FATAL(file.fread(out, 8));
    EXPECT_EQ(handler.calls, 2);
}

TEST(StreamTypedRead, NewStreamsTakeTheDefaultHandler)
{
    CountingHandler handler;
    Qe::InputStreamErrorHandler* previous = Qe::defaultInputStreamErrorHandler;
    Qe::defaultInputStreamErrorHandler = &handler;
    Qe::MemoryInputStream s;
    // A stream takes the default when it is constructed, so restoring it here does not affect s.
    Qe::defaultInputStreamErrorHandler = previous;
    EXPECT_EQ(s.errorHandler(), &handler);
    EXPECT_EQ(Qe::MemoryInputStream().errorHandler(), &Qe::nullInputStreamErrorHandler);
}

// ---------------------------------------------------------------------------
// The slow path

TEST(StreamRead, ReadCrossingTheAreaEndDeliversUpToTheEnd)
{
    const Bytes data = bytesOf("0123456789");
    Qe::MemoryInputStream mem(data.data(), 10);
    ScriptedStream src(data, 3, 64);
    // Gives the scripted source the same end as the memory block, so that one loop can hold both
    // to the same answers.
    src.setAreaEnd(10);
    for (Qe::InputStream* s : {static_cast<Qe::InputStream*>(&mem), static_cast<Qe::InputStream*>(&src)}) {
        ASSERT_TRUE(s->skip(8));
        char out[4] = {};
        EXPECT_EQ(s->read(out, 4), 2);
        EXPECT_EQ(std::string(out, 2), "89");
        EXPECT_EQ(s->lastError().code, Qe::SysError::EndOfData);
        // Cleared to show that the next read sets the error anew.
        s->clearLastError();
        EXPECT_EQ(s->read(out, 1), 0);
        EXPECT_EQ(s->lastError().code, Qe::SysError::EndOfData);
        EXPECT_EQ(s->position(), 10);
    }
}

TEST(StreamRead, AreaEndStopsASourceThatHasMore)
{
    const Bytes data = bytesOf("abcdefghijklmnop");
    ScriptedStream s(data, 100, 64);
    s.setAreaEnd(5);
    char out[16];
    EXPECT_EQ(s.read(out, 16), 5);
    EXPECT_EQ(std::string(out, 5), "abcde");
    // The 64-byte buffer must not be filled beyond the area end, though the source has 16 bytes to
    // give.
    for (int n : s.requests) EXPECT_LE(n, 5);
}

TEST(StreamRead, LargeReadsBypassTheBufferInMultiplesOf64)
{
    Bytes data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i * 7);
    ScriptedStream s(data, 1 << 30, 256);
    Bytes out(1000);
    ASSERT_EQ(s.read(out.data(), 1000), 1000);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
    // 1000 rounds down to 15 * 64 = 960 for the direct read. The last 40 bytes come from a
    // 256-byte refill, which leaves 256 - 40 = 216 available.
    ASSERT_EQ(s.requests.size(), 2u);
    EXPECT_EQ(s.requests[0], 960);      // straight into the caller's memory
    EXPECT_EQ(s.requests[1], 256);      // the tail through a refill
    EXPECT_EQ(s.available(), 216);
    EXPECT_EQ(s.position(), 1000);
}

TEST(StreamRead, RandomReadsAndSkipsMatchTheSource)
{
    // Odd buffer sizes, sources that deliver in small pieces, and reads and
    // skips of every size: the bytes and the position must always agree.
    std::mt19937 rng(12345);
    Bytes data(20000);
    for (auto& b : data) b = static_cast<u8>(rng());
    // 0 means no buffer, 64 is the smallest size and 100 is no multiple of it; chunks of 1 and 13
    // make read() ask again until the request is complete.
    for (int bufferSize : {0, 64, 100, 4096}) {
        for (int chunk : {1, 13, 64, 1 << 30}) {
            SCOPED_TRACE(testing::Message() << "buffer " << bufferSize << " chunk " << chunk);
            ScriptedStream s(data, chunk, bufferSize);
            s64 pos = 0;
            Bytes out(3000);
            while (pos < static_cast<s64>(data.size())) {
                const int n = static_cast<int>(rng() % 3000);
                if (rng() % 4 == 0) {
                    // A skip may land beyond the data; the position still moves and the loop then
                    // ends.
                    ASSERT_TRUE(s.skip(n));
                    pos += n;
                    ASSERT_EQ(s.position(), pos);
                    continue;
                }
                const int expect = static_cast<int>(std::min<s64>(n, static_cast<s64>(data.size()) - std::min<s64>(pos, data.size())));
                ASSERT_EQ(s.read(out.data(), n), expect);
                ASSERT_TRUE(std::equal(out.begin(), out.begin() + expect, data.begin() + pos));
                pos += expect;
                if (expect < n) break;
                ASSERT_EQ(s.position(), pos);
            }
        }
    }
}

TEST(StreamRead, SourceFailureGivesTheBytesSoFarAndTheSourcesError)
{
    Bytes data(300, 0xAB);
    for (int bufferSize : {0, 64, 4096}) {
        ScriptedStream s(data, 50, bufferSize);
        s.failAt = 120;
        Bytes out(300);
        // Independent of the buffer size: the bytes before the failure are delivered first, and
        // the code is the source's OsError rather than EndOfData.
        EXPECT_EQ(s.read(out.data(), 300), 120) << bufferSize;
        EXPECT_EQ(s.lastError().code, Qe::SysError::OsError);
        EXPECT_EQ(s.lastError().systemError, 5);
    }
}

TEST(StreamRead, SkipMovesInsideTheBufferOrSeeks)
{
    const Bytes data = bytesOf("abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789");
    ScriptedStream s(data, 1 << 30, 64);
    char c;
    // Fills the 64-byte buffer from offset 0, which gives the skips below room to move without a
    // request: 1 + 9 - 5 = 5, the letter f.
    ASSERT_TRUE(s.read_char(c));
    const size_t before = s.requests.size();
    ASSERT_TRUE(s.skip(9));         // inside the buffer: no request
    ASSERT_TRUE(s.skip(-5));        // backwards inside the buffer
    EXPECT_EQ(s.requests.size(), before);
    ASSERT_TRUE(s.read_char(c));
    EXPECT_EQ(c, 'f');
    ASSERT_TRUE(s.skip(60));        // beyond the buffer: a seek
    EXPECT_EQ(s.position(), 66);
    ASSERT_TRUE(s.read_char(c));
    EXPECT_EQ(c, data[66]);

    s.refuseSeek = true;
    const s64 pos = s.position();
    // Offset 3 is no longer in the buffer after the seek to 66, so this needs the source and is
    // refused.
    EXPECT_FALSE(s.seekSet_(3));
    EXPECT_EQ(s.position(), pos);   // a refused seek changes nothing
    EXPECT_FALSE(s.seekSet_(-1));
}

TEST(StreamMemory, SeeksAnywhereInTheBlockAndBackAfterTheEnd)
{
    const Bytes data = bytesOf("0123456789");
    Qe::MemoryInputStream s(data.data(), 10);
    s64 size = 0;
    ASSERT_TRUE(s.getSize(size));
    EXPECT_EQ(size, 10);
    // Twice the size of the block: the seek is accepted and the read after it fails.
    ASSERT_TRUE(s.seekSet_(20));
    char c;
    EXPECT_FALSE(s.read_char(c));
    ASSERT_TRUE(s.seekSet_(4));
    ASSERT_TRUE(s.read_char(c));
    EXPECT_EQ(c, '4');
    EXPECT_EQ(s.position(), 5);
    ASSERT_TRUE(s.skip(-5));
    EXPECT_EQ(s.fread_u8(), '0');
    s.setAreaEnd(2);
    s.lsetWholeArea();
    // The position was 1 after the read above, so lsetWholeArea() rewinds as well as restoring the
    // end.
    EXPECT_EQ(s.position(), 0);
    EXPECT_EQ(s.areaEnd(), 10);
}

TEST(StreamMemory, ShowingItsOwnBufferAgainKeepsTheBytes)
{
    // A memory stream that was given a buffer of its own shows that buffer
    // when made wholly readable again; it must not free it first.
    Qe::MemoryInputStream s;
    s.allocateBuffer_(64);
    // Written straight into the stream's own buffer; if that were freed and replaced, the pattern
    // would be lost.
    for (int i = 0; i < 64; ++i)
        s.m_buffer[i] = static_cast<u8>(i);
    s.lsetWholeArea();
    std::array<u8, 64> got{};
    ASSERT_EQ(s.read(got.data(), 64), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(got[static_cast<size_t>(i)], i);
    EXPECT_EQ(s.m_ownsBuffer, 1);

    // Another block replaces the owned buffer, which is freed.
    const Bytes other = bytesOf("xyz");
    s.setm_(other.data(), 3);
    EXPECT_EQ(s.m_ownsBuffer, 0);
    EXPECT_EQ(s.fread_u8(), 'x');
}

TEST(StreamBuffer, AllocateKeepsASameSizeBufferAndFreeEmpties)
{
    ScriptedStream s(bytesOf("hello world"), 100);
    s.allocateBuffer_(128);
    u8* first = s.m_buffer;
    s.allocateBuffer_(128);
    EXPECT_EQ(s.m_buffer, first);
    s.allocateBuffer_(10);          // too small for the slow path: raised
    EXPECT_EQ(s.m_bufferSize, 64);
    EXPECT_EQ(s.fread_u8(), 'h');
    s.freeBuffer_();
    EXPECT_EQ(s.m_buffer, nullptr);
    EXPECT_EQ(s.available(), 0);
}

// ---------------------------------------------------------------------------
// UTF-8 and lines

TEST(StreamUtf8, DecodesAndRejects)
{
    struct Case {
        Bytes bytes;
        // False means that the data ended before a character was complete. Malformed bytes count
        // as read: the result is true and the value -1.
        bool result;
        int value;
    } cases[] = {
        {{0x41}, true, 0x41},
        {{0xC3, 0xA9}, true, 0xE9},
        {{0xE2, 0x82, 0xAC}, true, 0x20AC},
        {{0xF0, 0x9F, 0x98, 0x80}, true, 0x1F600},
        {{0xC0, 0x80}, true, -1},                   // over-long
        {{0xE0, 0x80, 0x80}, true, -1},             // over-long
        {{0xF4, 0x90, 0x80, 0x80}, true, -1},       // above 0x10FFFF
        {{0x80}, true, -1},                         // stray continuation byte
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, true, -1}, // five-byte lead
        {{0xC3, 0x41}, true, -1},                   // not a continuation
        {{0xE2, 0x82}, false, 0},                   // data ends inside
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        Qe::MemoryInputStream s(c.bytes.data(), static_cast<int>(c.bytes.size()));
        int out = 0;
        EXPECT_EQ(s.read_utf8(out), c.result) << testing::PrintToString(c.bytes);
        if (c.result) {
            EXPECT_EQ(out, c.value) << testing::PrintToString(c.bytes);
        }
    }
}

std::vector<std::string> linesOf(const std::string& text, int max)
{
    Qe::MemoryInputStream s(text.data(), static_cast<int>(text.size()));
    std::vector<std::string> lines;
    Qe::String line;
    // The guard bounds the loop at 100 lines in case readLine() never reports the end. An empty
    // line may have no data pointer.
    for (int guard = 0; guard < 100 && s.readLine(line, max); ++guard)
        lines.emplace_back(line.data() ? line.data() : "", static_cast<size_t>(line.length()));
    return lines;
}

TEST(StreamLine, SplitsDropsCarriageReturnsAndCutsLongLines)
{
    using L = std::vector<std::string>;
    // A carriage return is dropped wherever it stands, not only before a newline. A final piece
    // without a newline counts as a line if it has characters, so "cd" does and a lone "\r" does
    // not.
    struct Case {
        std::string text;
        // Longest line kept; the rest up to the newline is thrown away, so with 4
        // "0123456789\nnext" gives "0123" and then "next".
        int max;
        L lines;
    } cases[] = {
        {"ab\r\ncd", 100, L{"ab", "cd"}},
        {"\n", 100, L{""}},
        {"", 100, L{}},
        {"a\rb\n\n\nc\n", 100, L{"ab", "", "", "c"}},
        {"0123456789\nnext", 4, L{"0123", "next"}},
        {"0123456789", 4, L{"0123"}},
        {"\r", 100, L{}},
    };
    for (const Case& c : cases) EXPECT_EQ(linesOf(c.text, c.max), c.lines) << testing::PrintToString(c.text);
}

TEST(StreamLine, LongLinesUseTheHeapAndStaticStringsKeepTheirCapacity)
{
    std::string longLine(3000, 'x');
    EXPECT_EQ(linesOf(longLine + "\nend", 2000), (std::vector<std::string>{std::string(2000, 'x'), "end"}));

    const std::string text = "abcdefgh\nxy";
    Qe::MemoryInputStream s(text.data(), static_cast<int>(text.size()));
    char buffer[4];
    // All four bytes hold characters, with no room kept for a terminating zero, hence the length
    // passed to std::string below.
    Qe::StaticString line(buffer, 4);
    ASSERT_TRUE(s.readLine(line, 100));     // the buffer, not max, bounds the line
    EXPECT_EQ(std::string(line.data(), line.length()), "abcd");
    ASSERT_TRUE(s.readLine(line, 100));
    EXPECT_EQ(std::string(line.data(), line.length()), "xy");
    EXPECT_FALSE(s.readLine(line, 100));
}

TEST(StreamLine, Utf8LinesReplaceWhatSixteenBitsCannotHold)
{
    const Bytes text = {'a', 0xF0, 0x9F, 0x98, 0x80, 0xC3, 0xA9, 0xC0, 0x80, '\r', '\n', 'z'};
    Qe::MemoryInputStream s(text.data(), static_cast<int>(text.size()));
    Qe::Ucs2 line;
    ASSERT_TRUE(s.readLine_utf8(line, 100));
    // The four-byte character becomes one 0xFFFD, not a surrogate pair, and so does the malformed
    // C0 80; the carriage return is dropped.
    const std::vector<u16> expect = {'a', 0xFFFD, 0xE9, 0xFFFD};
    EXPECT_EQ(std::vector<u16>(line.data(), line.data() + line.length()), expect);
    ASSERT_TRUE(s.readLine_utf8(line, 100));
    ASSERT_EQ(line.length(), 1);
    EXPECT_EQ(line.data()[0], 'z');
    EXPECT_FALSE(s.readLine_utf8(line, 100));
}

// ---------------------------------------------------------------------------
// Length-prefixed strings

TEST(StreamString, OneByteLengthIntoACallersBuffer)
{
    const Bytes data = {3, 'a', 'b', 'c', 6, '1', '2', '3', '4', '5', '6', 9, 'x'};
    Qe::MemoryInputStream s(data.data(), static_cast<int>(data.size()));
    char buffer[4];
    Qe::StaticString str(buffer, 4);
    ASSERT_TRUE(s.read_1l(str));
    EXPECT_EQ(std::string(str.data(), str.length()), "abc");
    // Longer than the buffer: refused, but the stream stays in step.
    EXPECT_FALSE(s.read_1l(str));
    // 4 bytes for the first string and 1 + 6 for the refused one: its text is skipped, so the next
    // length byte is found.
    EXPECT_EQ(s.position(), 11);
    EXPECT_FALSE(s.read_1l(str));           // data ends inside the text
}

TEST(StreamString, FourByteLengthStrings)
{
    // Lengths are stored low byte first. 0xFFFFFFFF stands for the null string, which has no text
    // after it and differs from length 0, the empty one.
    Bytes data = {2, 0, 0, 0, 'h', 'i', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    Bytes big = {0xD0, 0x07, 0, 0};            // 2000 bytes: staged on the heap
    for (int i = 0; i < 2000; ++i) big.push_back(static_cast<u8>('a' + i % 26));
    data.insert(data.end(), big.begin(), big.end());
    Qe::MemoryInputStream s(data.data(), static_cast<int>(data.size()));
    Qe::String str;
    s.fread_4ln(str);
    EXPECT_TRUE(str == "hi");
    s.fread_4ln(str);
    EXPECT_TRUE(str.isNull());
    EXPECT_EQ(s.position(), 10);
    s.fread_4ln(str);
    EXPECT_FALSE(str.isNull());
    EXPECT_EQ(str.length(), 0);
    s.fread_4ln(str);
    ASSERT_EQ(str.length(), 2000);
    EXPECT_EQ(str.data()[1999], 'a' + 1999 % 26);
}

TEST(StreamString, InternedForms)
{
    const Bytes data = {3, 'a', 'b', 'c', 255, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0xFF, 0xFF, 0xFF, 0xFF, 2, 'x'};
    Qe::MemoryInputStream s(data.data(), static_cast<int>(data.size()));
    Qe::IString a, nul, empty, b, nul4;
    s.fread_1l(a);
    EXPECT_TRUE(a == "abc");
    s.fread_1ln(nul);                       // 255: the null string, one byte consumed
    EXPECT_TRUE(nul.isNull());
    EXPECT_EQ(s.position(), 5);
    s.fread_1ln(empty);
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.length(), 0);
    s.fread_4ln(b);
    EXPECT_EQ(a.data(), b.data());          // one interned copy
    s.fread_4ln(nul4);                      // 0xFFFFFFFF: null, four bytes consumed
    EXPECT_TRUE(nul4.isNull());
    EXPECT_EQ(s.position(), 17);
    EXPECT_FATAL(s.fread_1l(a));            // two bytes promised, one there
}

TEST(StreamString, StoredLengthBeyondTheDataStopsBeforeAllocating)
{
    CountingHandler handler;
    // 0x7FFFFFFE is huge but positive, 0x90000000 is negative as a signed number, and 5 is merely
    // more than the one byte left; each calls the handler once and stops.
    for (Bytes data : {Bytes{0xFE, 0xFF, 0xFF, 0x7F, 'a'}, Bytes{0x00, 0x00, 0x00, 0x90, 'a'}, Bytes{5, 0, 0, 0, 'a'}}) {
        Qe::MemoryInputStream s(data.data(), static_cast<int>(data.size()));
        s.setErrorHandler(&handler);
        Qe::String str;
        EXPECT_FATAL(s.fread_4ln(str));
    }
    EXPECT_EQ(handler.calls, 3);
}

// ---------------------------------------------------------------------------
// Output

TEST(StreamOutput, BaseFillWritesInChunksAndCannotSeek)
{
    RecordingOutput out;
    // The qualified call runs the base version, whatever a derived class overrides; 2500 goes out
    // as 1024 + 1024 + 452.
    out.Qe::OutputStream::fill('z', 2500);
    ASSERT_EQ(out.writes.size(), 3u);
    EXPECT_EQ(out.writes[0].size(), 1024u);
    EXPECT_EQ(out.text, std::string(2500, 'z'));
    // RecordingOutput overrides seekSet(), so without the qualification this would be a successful
    // seek.
    EXPECT_FATAL(out.Qe::OutputStream::seekSet(0));
    EXPECT_FATAL(out.Qe::OutputStream::seekCurrent(1));
}

TEST(StreamBufferedOutput, FlushAtEndOfLineWritesLinesThrough)
{
    RecordingOutput out;
    Qe::BufferedOutputStream b(&out, 16, true);
    b.write("abc", 3);
    EXPECT_TRUE(out.writes.empty());
    b.write("x\n", 2);
    // The buffered "abc" goes out first and the line end after it, as two writes in order.
    EXPECT_EQ(out.writes, (std::vector<std::string>{"abc", "x\n"}));
    b.write("tail", 4);
    // 5 bytes already in the target plus 4 still buffered.
    EXPECT_EQ(b.position(), 9);
    b.flush();
    EXPECT_EQ(out.text, "abcx\ntail");
}

TEST(StreamBufferedOutput, WritesThatDoNotFit)
{
    RecordingOutput out;
    Qe::BufferedOutputStream b(&out, 8);
    b.write("12345", 5);
    b.write("6789", 4);                         // fills the buffer, flushes, keeps "9"
    EXPECT_EQ(out.writes, (std::vector<std::string>{"12345678"}));
    // Seven bytes top up the buffer behind the "9" and flush it; the other 13 exceed its size of 8
    // and are written directly, leaving it empty.
    b.write("abcdefghijklmnopqrst", 20);        // the rest is too big: straight through
    EXPECT_EQ(out.writes.back(), "hijklmnopqrst");
    EXPECT_EQ(b.used(), 0);
    b.fill('-', 3);
    // Five characters join the three dashes to fill the buffer; fifteen remain.
    b.fill('=', 20);
    b.flush();
    EXPECT_EQ(out.text, "123456789abcdefghijklmnopqrst---=====" + std::string(15, '='));
}

TEST(StreamBufferedOutput, SeekWritesTheBufferedBytesFirst)
{
    RecordingOutput out;
    Qe::BufferedOutputStream b(&out, 64);
    b.write("header", 6);
    EXPECT_TRUE(b.seekSet(2));
    EXPECT_EQ(out.seeks, std::vector<int>{2});
    EXPECT_EQ(out.seekTextSize, 6);             // "header" reached the target before the seek
}

TEST(StreamBufferedOutput, WithoutTargetWritesAreDropped)
{
    Qe::BufferedOutputStream b;
    b.write("lost", 4);
    b.fill('x', 5000);
    b.flush();
    EXPECT_EQ(b.position(), 0);
    // Without a target a seek reports failure, where the base class stops fatally.
    EXPECT_FALSE(b.seekSet(0));
}

TEST(StreamWrapper, BytesWidenSignExtended)
{
    const char text[] = {'A', static_cast<char>(0xE9)};
    RecordingOutput direct;
    Qe::CharToUcs2_OutputStream_OutputStreamWrapper w1(direct);
    w1.writeSafe(text, 2);
    RecordingOutput behind;
    Qe::BufferedOutputStream b(&behind, 64);
    Qe::CharToUcs2_BufferedOutputStream_OutputStreamWrapper w2(b);
    w2.writeSafe(text, 2);
    // Counted in bytes: two characters of two bytes each.
    EXPECT_EQ(w2.position(), 4);
    b.flush();
    for (const std::string& s : {direct.text, behind.text}) {
        ASSERT_EQ(s.size(), 4u);
        u16 chars[2];
        std::memcpy(chars, s.data(), 4);
        EXPECT_EQ(chars[0], 0x41);
        EXPECT_EQ(chars[1], 0xFFE9);
    }
    // Large inputs go out in pieces of at most 256 characters.
    std::string many(600, 'q');
    direct.writes.clear();
    w1.writeSafe(many.data(), 600);
    // 600 characters go out as 256, 256 and 88, and 256 widened characters are 512 bytes.
    EXPECT_EQ(direct.writes.size(), 3u);
    EXPECT_EQ(direct.writes[0].size(), 512u);
    EXPECT_FATAL(w1.close());
    EXPECT_FATAL(w2.writeRaw(text, 2));
}

TEST(StreamSysError, FromErrno)
{
    // In Linux numbering 2 is a missing file and gets a code of its own, while 13 and 5 share one;
    // systemError keeps the number unchanged.
    struct Case {
        int error;
        s32 code;
    } cases[] = {{0, 0}, {2, 3}, {13, 2}, {5, 2}};
    for (const Case& c : cases) {
        Qe::SysError e;
        e.setFromErrno(c.error);
        EXPECT_EQ(e.code, c.code) << c.error;
        EXPECT_EQ(e.systemError, c.error);
    }
}

} // namespace

namespace {

TEST(StreamFile, ReadsSeeksAndReportsMissingFiles)
{
    char path[] = "/tmp/qe_stream_test_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string content;
    for (int i = 0; i < 1000; ++i) content += static_cast<char>('A' + i % 26);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);

    Qe::FileInputStream s;
    ASSERT_TRUE(s.open(Qe::PureString(path), 100));
    s64 size = 0;
    ASSERT_TRUE(s.getSize(size));
    EXPECT_EQ(size, 1000);
    std::string got(1000, '\0');
    EXPECT_EQ(s.read(got.data(), 300), 300);
    // Asks for more than the 700 bytes left: they are delivered and the end is reported.
    EXPECT_EQ(s.read(got.data() + 300, 800), 700);
    EXPECT_EQ(s.lastError().code, Qe::SysError::EndOfData);
    EXPECT_EQ(got, content);
    // 520 is 20 * 26, so the letter there is A again; the seek also has to work after the end was
    // reached.
    ASSERT_TRUE(s.seekSet_(520));
    EXPECT_EQ(s.fread_u8(), 'A');
    EXPECT_TRUE(s.close());
    EXPECT_TRUE(s.close());                 // already closed

    ASSERT_TRUE(s.open(Qe::PureString(path)));     // again, unbuffered
    EXPECT_EQ(s.fread_u8(), 'A');
    s.close();
    // Removed so that both ways to open it fail below: open() returns false, fopen() calls the
    // handler and stops.
    unlink(path);

    EXPECT_FALSE(s.open(Qe::PureString(path)));
    EXPECT_EQ(s.lastError().code, Qe::SysError::OsNoSuchFile);
    CountingHandler handler;
    s.setErrorHandler(&handler);
    EXPECT_FATAL(s.fopen(Qe::PureString(path)));
    EXPECT_EQ(handler.calls, 1);
}

TEST(StreamFile, NamesWithAZeroByteInsideAreRefused)
{
    // "/etc/hostname\0.cfg" must not open /etc/hostname.
    const char name[] = "/etc/hostname\0.cfg";
    Qe::FileInputStream s;
    // The length 18 takes in the inner zero and leaves out the terminating one; a name measured up
    // to its first zero would mean another file.
    EXPECT_FALSE(s.open(Qe::PureString(name, sizeof(name) - 1)));
    EXPECT_FALSE(s.isOpen());
}

} // namespace

namespace {

TEST(StreamArrayOutput, GrowingTargetsKeepEverything)
{
    Qe::DynamicArray<char> array;
    // The stream writes into the caller's array through its base type, and the array still grows;
    // the result is read from array itself.
    Qe::ArrayOutputStream<Qe::StaticArrayBase<char>, char> s(array);
    s.writeSafe("abc", 3);
    s.fill('-', 2000);
    EXPECT_EQ(s.position(), 2003);
    EXPECT_EQ(std::string(array.items, 3), "abc");

    using Compound = Qe::CompoundArray<Qe::EmbeddedFenceArray<char, 1024>, Qe::DynamicArray<char>>;
    Qe::ArrayOutputStream<Compound, char> c;
    c.fill('a', 1000);
    c.writeSafe("0123456789", 10);
    // The inline part holds 1010 of 1024 characters here, so 14 of the 90 go there and 76 into the
    // growing part.
    c.fill('b', 90);
    EXPECT_EQ(c.position(), 1100);
    EXPECT_EQ(c.m_array.inlinePart.count, 1024);
    EXPECT_EQ(c.m_array.growingPart.count, 76);
    EXPECT_FATAL(c.writeRaw("x", 1));
}

TEST(StreamArrayOutput, FixedTargetsDropWhatDoesNotFit)
{
    Qe::FixedArrayOutputStream<Qe::FenceArray<char>, char> fixed(5);
    fixed.writeSafe("abc", 3);
    // Two of the four characters fit; the rest is dropped without a fatal stop, and position()
    // counts what was stored.
    fixed.writeSafe("defg", 4);
    EXPECT_EQ(fixed.position(), 5);
    EXPECT_EQ(std::string(fixed.m_array.items, 5), "abcde");

    auto inlineStream = std::make_unique<Qe::ArrayOutputStream<Qe::EmbeddedFenceArray<char, 4096>, char>>();
    inlineStream->fill('x', 4000);
    // Just 4096 - 4000 = 96 of the 200 fit.
    inlineStream->fill('y', 200);
    EXPECT_EQ(inlineStream->position(), 4096);
    EXPECT_EQ(inlineStream->m_array.items[4095], 'y');

    u16 storage[4] = {};
    Qe::StaticArrayBase<unsigned short> view(storage, 4);
    Qe::ArrayOutputStream<Qe::StaticArrayBase<unsigned short>, unsigned short> wide(view);
    const u16 chars[3] = {0x41, 0xFFE9, 0x42};
    wide.writeSafe(chars, 5);                   // an odd byte count: two characters
    EXPECT_EQ(wide.position(), 2);
    // Of three characters the first two are stored, so storage ends as 0x41, 0xFFE9, 0x41, 0xFFE9.
    wide.writeSafe(chars, 6);                   // room for two more only
    EXPECT_EQ(wide.position(), 4);
    EXPECT_EQ(storage[1], 0xFFE9);
    EXPECT_EQ(storage[3], 0xFFE9);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
