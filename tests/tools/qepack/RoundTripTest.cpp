// Everything the writer makes, the engine's reader reads back unchanged.
#include "qepack/PackageWriter.h"

#include "qe/FileSystem.h"
#include "qe/Qep.h"
#include "qe/Qez.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QePack::Bytes;

// Words are drawn until at least n bytes stand there, and the resize then cuts the last one, so a
// text may end in the middle of a word. The same n and seed give the same bytes on each run, which
// lets a failing case be repeated.
Bytes textLike(int n, unsigned seed)
{
    static char const* const words[] = {"flipper ", "bumper ", "ramp ", "ball ", "multiball ", "jackpot ",
                                        "tilt ", "lamp\n", "spinner ", "0x1F, ", "{ score = 100 }\n"};
    std::mt19937 rng(seed);
    Bytes out;
    while (static_cast<int>(out.size()) < n) {
        char const* w = words[rng() % 11];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    out.resize(static_cast<size_t>(n));
    return out;
}

// Keeps the low byte of each draw. With no pattern to exploit, this is the input that packs worst.
Bytes randomBytes(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes out(static_cast<size_t>(n));
    for (auto& b : out)
        b = static_cast<u8>(rng());
    return out;
}

Bytes skewed(int n, unsigned seed)
{
    // Few symbols, many short repeats: long and short codes, all distances.
    std::mt19937 rng(seed);
    Bytes out;
    while (static_cast<int>(out.size()) < n) {
        // A repeat needs earlier bytes to copy from, hence the 16-byte start. The distance runs
        // from 1 to the bytes written so far, capped at 40000, so the source index stays inside
        // the buffer.
        if (out.size() > 16 && rng() % 4 == 0) {
            size_t d = 1 + rng() % std::min<size_t>(out.size(), 40000);
            size_t len = 2 + rng() % 40;
            // The buffer grows with each push, so the source moves along at distance d and may run
            // into the copy itself: with d = 1 and len = 5 the last byte is repeated five times.
            for (size_t k = 0; k < len; ++k)
                out.push_back(out[out.size() - d]);
        } else {
            u32 r = rng() % 100;
            // Sixty draws in a hundred give 'a', thirty give 'b' to 'f' and ten a random byte; r =
            // 63 gives 'b' + 3, which is 'e'.
            out.push_back(static_cast<u8>(r < 60 ? 'a' : (r < 90 ? 'b' + r % 5 : rng())));
        }
    }
    // The last repeat may run past n, so the surplus is dropped.
    out.resize(static_cast<size_t>(n));
    return out;
}

// Reads a whole member through QezInputStream in requests of `chunk` bytes
// (0: one request).
Bytes readMember(Bytes const& stream, int size, unsigned flags, int chunk, int* errorCode = nullptr,
                 Qe::InputStream* base = nullptr)
{
    Qe::MemoryInputStream src(stream.data(), static_cast<int>(stream.size()));
    Qe::QezInputStream qez;
    qez.setStream(src, size, flags);
    qez.setBaseStream(base);
    Bytes out(static_cast<size_t>(size));
    int got = 0;
    if (chunk == 0) {
        got = qez.read(out.data(), size);
    } else {
        while (got < size) {
            // The request is clipped to what is left: 10000 bytes in chunks of 4093 are read as
            // 4093, 4093 and 1814.
            int n = qez.read(out.data() + got, std::min(chunk, size - got));
            // A read that brings nothing, or fails, ends the loop; otherwise a broken member would
            // keep it spinning.
            if (n <= 0)
                break;
            got += n;
        }
    }
    if (errorCode)
        *errorCode = qez.lastError().code;
    // Cut to the bytes that arrived, so a short read gives a shorter result and fails the caller's
    // comparison.
    out.resize(static_cast<size_t>(got));
    return out;
}

// One row of the parameter table below; its fields are copied one to one into EncodeOptions.
struct ModeCase {
    int mode;
    bool checked;
    int variant;
    bool storedOnly;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModeCase. Without it a failing row would be printed as raw bytes.
void PrintTo(ModeCase const& c, std::ostream* os)
{
    *os << "mode " << c.mode << (c.checked ? ", checked" : "") << (c.storedOnly ? ", stored only" : "");
    if (c.variant) *os << ", variant " << c.variant;
}

// GoogleTest wants unique names of letters and digits, so each field that differs between rows
// must show up here: {4, true, 0, true} becomes "Mode4CheckedStoredOnly".
std::string modeCaseName(testing::TestParamInfo<ModeCase> const& info)
{
    ModeCase const& c = info.param;
    std::string name = "Mode" + std::to_string(c.mode);
    if (c.variant) name += "Variant" + std::to_string(c.variant);
    if (c.checked) name += "Checked";
    if (c.storedOnly) name += "StoredOnly";
    return name;
}

class MemberRoundTrip : public testing::TestWithParam<ModeCase> {};

TEST_P(MemberRoundTrip, EveryDataKindAndSizeReadsBackInAnyRequestSize)
{
    ModeCase const c = GetParam();
    QePack::EncodeOptions o;
    o.mode = c.mode;
    o.checked = c.checked;
    o.variant = c.variant;
    o.storedOnly = c.storedOnly;
    int const block = Qe::qezLargestBlock(c.mode);
    // Besides the empty and tiny members, the sizes sit just below, at and just above the mode's
    // largest block, and one goes past two of them, so ends and crossings of blocks are both read.
    std::vector<int> sizes = {0, 1, 7, 1000, block - 1, block, block + 1, 2 * block + 333};
    if (c.mode == 2)
        sizes = {0, 1, 5000, 70000, block, block + 4096};
    for (int size : sizes) {
        for (int kind = 0; kind < 3; ++kind) {
            // The size doubles as the seed, so each size gets its own data and still repeats
            // exactly.
            Bytes data = kind == 0 ? textLike(size, size) : (kind == 1 ? randomBytes(size, size) : skewed(size, size));
            Bytes packed = QePack::encodeMember(data.data(), size, o);
            // The reader learns the mode and the checking from these flags, so they must come from
            // the same options as the packed bytes.
            unsigned flags = QePack::memberFlags(o);
            SCOPED_TRACE("size " + std::to_string(size) + " kind " + std::to_string(kind));
            EXPECT_EQ(readMember(packed, size, flags, 0), data);
            // 4093 is odd, so the ends of the requests drift against any power-of-two boundary in
            // the data, and the stream has to resume from many different positions.
            EXPECT_EQ(readMember(packed, size, flags, 4093), data);
            // One-byte requests cost a call for each byte, so the larger sizes leave them out.
            if (size <= 70000) {
                EXPECT_EQ(readMember(packed, size, flags, 1), data);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, MemberRoundTrip,
                         testing::Values(ModeCase{1, false, 0, false}, ModeCase{1, true, 0, false},
                                         ModeCase{1, true, 0, true}, ModeCase{2, false, 0, false},
                                         ModeCase{2, true, 0, false}, ModeCase{2, true, 0, true},
                                         ModeCase{3, false, 0, false}, ModeCase{3, true, 0, false},
                                         ModeCase{3, false, 0, true}, ModeCase{4, false, 0, false},
                                         ModeCase{4, true, 0, false}, ModeCase{4, true, 0, true}),
                         modeCaseName);

// The table above keeps variant 0; here the others, 1 to 15, go through the stream in mode 4 with
// checking on.
TEST(VariantRoundTrip, EveryLzVariantDecodes)
{
    Bytes data = skewed(70000, 3);
    for (int v = 1; v <= 15; ++v) {
        QePack::EncodeOptions o;
        o.mode = 4;
        o.checked = true;
        o.variant = v;
        Bytes packed = QePack::encodeMember(data.data(), static_cast<int>(data.size()), o);
        EXPECT_EQ(readMember(packed, static_cast<int>(data.size()), QePack::memberFlags(o), 0), data) << "variant " << v;
    }
}

// Calls the block decoders directly, without a stream, and tells them the exact output size. A
// false return stops the test before the output is compared.
TEST(VariantRoundTrip, RawDecodersMatchForSingleBlocks)
{
    Bytes data = skewed(30000, 9);
    int const n = static_cast<int>(data.size());
    for (int v = -1; v <= 15; ++v) {
        Bytes packed = QePack::packT2(data.data(), n, v);
        Bytes out(data.size());
        ASSERT_TRUE(Qe::qezDecompressT2(packed.data(), static_cast<int>(packed.size()), out.data(), n)) << v;
        EXPECT_EQ(out, data) << v;
    }
    for (int stored = 0; stored < 2; ++stored) {
        // 1024 and 5000 lie below the 30000 input bytes and 65536 above them, so both sides of the
        // input size are covered.
        for (int sub : {1024, 5000, 65536}) {
            Bytes packed = QePack::packT1(data.data(), n, stored != 0, sub, 15);
            Bytes out(data.size());
            ASSERT_TRUE(Qe::qezDecompressT1(packed.data(), static_cast<int>(packed.size()), out.data(), n));
            EXPECT_EQ(out, data) << sub;
        }
    }
}

// The data is the base with 100 bytes overwritten and 3000 appended, 23000 bytes in all. The
// packed form has to stay under 6000, about a quarter of that.
TEST(BaseCopyRoundTrip, PatchedMemberReadsItsBaseFile)
{
    Bytes base = textLike(20000, 1);
    Bytes data = base;
    for (int i = 5000; i < 5100; ++i)
        data[static_cast<size_t>(i)] = 'X';
    data.insert(data.end(), 3000, 'Y');
    for (int mode = 1; mode <= 4; ++mode) {
        for (bool checked : {false, true}) {
            QePack::EncodeOptions o;
            o.mode = mode;
            o.checked = checked;
            Bytes packed = QePack::encodeMemberWithBase(data.data(), static_cast<int>(data.size()), base.data(),
                                                        static_cast<int>(base.size()), o);
            EXPECT_LT(packed.size(), 6000u);
            // Requests of 100 start exactly at the patch, which fills bytes 5000 to 5099, while
            // the second request of 4096 covers bytes 4096 to 8191 and so crosses both of its
            // edges.
            for (int chunk : {0, 1, 100, 4096}) {
                // A new base stream for each pass, so no read position carries over from the one
                // before.
                Qe::MemoryInputStream baseStream(base.data(), static_cast<int>(base.size()));
                EXPECT_EQ(readMember(packed, static_cast<int>(data.size()), QePack::memberFlags(o) | 0x40, chunk, nullptr,
                                     &baseStream),
                          data)
                    << "mode " << mode << " chunk " << chunk;
            }
        }
    }
}

// Length and offset are both 100000, more than 16 bits can hold. The bytes are random and the
// member consists of this one block, so the right result can only come from the base stream.
TEST(BaseCopyRoundTrip, LongCopiesUseTheWideBlock)
{
    Bytes base = randomBytes(200000, 4);
    Bytes data(base.begin() + 100000, base.end());
    Bytes packed;
    QePack::appendBaseCopyBlock(packed, static_cast<u32>(data.size()), 100000, true);
    EXPECT_EQ(packed[0], 65);
    Qe::MemoryInputStream baseStream(base.data(), static_cast<int>(base.size()));
    EXPECT_EQ(readMember(packed, static_cast<int>(data.size()), 0x80 | 1, 0, nullptr, &baseStream), data);
}

// ---------------------------------------------------------------------------
// Packages

class PackageRoundTrip : public testing::TestWithParam<int> {
protected:
    // The manager is global and outlives each test, so it is set to the same size before and
    // after, and no test depends on what ran earlier.
    void SetUp() override { Qe::qepManager.setSize(16); }
    void TearDown() override { Qe::qepManager.setSize(16); }
};

TEST_P(PackageRoundTrip, EveryMemberKindReadsThroughTheMemoryFileSystem)
{
    std::vector<QePack::MemberSpec> members;
    for (int mode = 0; mode <= 4; ++mode) {
        for (bool checked : {false, true}) {
            QePack::MemberSpec m;
            m.name = "m" + std::to_string(mode) + (checked ? "c" : "") + "/data.bin";
            // The length differs by mode, from 10000 for mode 0 to 13108 for mode 4, so a member
            // mixed up with one of another mode shows in its size too.
            m.data = skewed(10000 + mode * 777, mode);
            m.mode = mode;
            m.options.checked = checked;
            members.push_back(m);
        }
    }
    Bytes package;
    ASSERT_TRUE(QePack::writePackage(members, QePack::PackageOptions{GetParam(), 0x1234}, package));

    Qe::SimpleMemoryFileSystem fs;
    fs.setNMaxOpenedFiles(8);
    fs.m_files.add(Qe::SimpleMemoryFileSystem::File{Qe::String("p.qep"), package.data(), static_cast<s32>(package.size())});
    for (auto const& m : members) {
        // The bar separates the package's name from the member's path inside it.
        std::string name = "p.qep|" + m.name;
        Qe::InputStream* s = fs.eopen(Qe::PureString(name.c_str()));
        ASSERT_NE(s, nullptr) << name;
        Bytes got(m.data.size());
        EXPECT_EQ(s->read(got.data(), static_cast<int>(got.size())), static_cast<int>(got.size()));
        EXPECT_EQ(got, m.data) << name;
        // There are ten members and a limit of 8 opened files, so each stream is given back before
        // the next is opened.
        fs.close(*s);
        Qe::FileSystemEntryInformation info;
        EXPECT_TRUE(fs.getInformation(Qe::PureString(name.c_str()), info));
        // The size reported is that of the unpacked data, whatever the mode.
        EXPECT_EQ(info.size, static_cast<s64>(m.data.size()));
    }
    fs.destroy();
}

INSTANTIATE_TEST_SUITE_P(Variants, PackageRoundTrip, testing::Values(1, 2),
                         [](testing::TestParamInfo<int> const& info) { return "Variant" + std::to_string(info.param); });

TEST(PackageWriter, RefusesNamesThatCouldLeaveThePackage)
{
    // Each name is also given to writePackage, which has to refuse it by itself and not rely on
    // callers asking isValidMemberName first. The bar is refused because it separates package and
    // member in a path.
    for (char const* bad : {"", "/etc/passwd", "../x", "a/../../x", "a/..", "a\\b", "a//b", "./a", "p.qep|x"}) {
        EXPECT_FALSE(QePack::isValidMemberName(bad)) << bad;
        QePack::MemberSpec m;
        m.name = bad;
        Bytes out;
        EXPECT_FALSE(QePack::writePackage({m}, {}, out)) << bad;
    }
    // Dots are fine inside a part or at its start; only whole parts "." and ".." are refused.
    for (char const* good : {"a.cfg", "gui/b.cfg", "a..b/c", ".hidden"})
        EXPECT_TRUE(QePack::isValidMemberName(good)) << good;
}

TEST(HuffmanLengths, RespectTheLimitAndKraft)
{
    // The weights run from 1 to 524288, so steep that a code without a limit would give the rarest
    // symbols more than 15 bits. Each limit below therefore has to shorten something.
    std::vector<u32> freq(300);
    for (size_t i = 0; i < freq.size(); ++i)
        freq[i] = static_cast<u32>(1u << (i % 20));
    for (int limit : {9, 10, 12, 15}) {
        std::vector<int> l = QePack::huffmanLengths(freq, limit);
        double kraft = 0;
        for (int x : l) {
            EXPECT_LE(x, limit);
            EXPECT_GE(x, 1);
            kraft += 1.0 / (1 << x);
        }
        // A sum of exactly 1 means a complete code with no bit pattern left over. The terms are
        // powers of two, so the double sum has no rounding.
        EXPECT_DOUBLE_EQ(kraft, 1.0);
    }
}

// More used symbols than the limit's codes can name: the limit gives way to
// the least length that holds them instead of flattening for ever.
TEST(HuffmanLengths, ALimitTooSmallForTheSymbolsIsRaised)
{
    struct Case {
        size_t symbols;
        int limit, longest;
    };
    // The longest length is the least L with 2^L at or above the symbol count: 300 symbols need 9,
    // as 2^8 is only 256, and 3 need 2. 128 symbols fit 7 bits exactly, so that limit is kept.
    for (Case c : {Case{512, 7, 9}, Case{300, 1, 9}, Case{3, 1, 2}, Case{128, 7, 7}}) {
        std::vector<u32> freq(c.symbols);
        for (size_t i = 0; i < freq.size(); ++i)
            freq[i] = static_cast<u32>(1u << (i % 20));
        std::vector<int> l = QePack::huffmanLengths(freq, c.limit);
        double kraft = 0;
        for (int x : l) {
            EXPECT_LE(x, c.longest) << c.symbols;
            kraft += 1.0 / (1 << x);
        }
        EXPECT_DOUBLE_EQ(kraft, 1.0) << c.symbols;
    }
    // The whole writer with such a limit still writes what reads back.
    for (int mode : {2, 3}) {
        QePack::EncodeOptions o;
        o.mode = mode;
        // Seven bits name at most 128 symbols, while the random bytes below spread over 256
        // values, so the limit has to be raised inside the writer.
        o.maxCodeLength = 7;
        Bytes data = randomBytes(40000, 7);
        Bytes packed = QePack::encodeMember(data.data(), static_cast<int>(data.size()), o);
        EXPECT_EQ(readMember(packed, static_cast<int>(data.size()), QePack::memberFlags(o), 0), data) << mode;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
