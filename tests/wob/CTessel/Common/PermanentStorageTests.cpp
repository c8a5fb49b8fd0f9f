/*
 * Checks BookingValue, a tagged value holding an integer, a float or a text, and the layers that
 * carry it: its byte form, its property provider, and the PermanentStorage of named groups. Values
 * written alone by the Saved helper serve as the reference for whole stores, whose data is a
 * version, a layout hash and then the values group by group. A load applies only if the receiving
 * store already has groups with the same digests, so the tests fill a store before they load into
 * it. Bad bytes must leave the earlier values in place at both the value and the store level.
 */
#include "CTessel/Common/PermanentStorage.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Bytes = std::vector<u8>;

// Goes through TSUcs2 so that the result has the text kind, even for digits such as u"42".
BookingValue Text(const char16_t* text) {
    TSUcs2 units;
    units.Set(Qe::PureUcs2(text));
    return BookingValue(units);
}
std::string Narrow(const TSStr& text) { return std::string(text.GetData(), text.GetLength()); }
// The cast relies on TSUcs2 holding 16-bit units, and GetLength counts those units, not bytes.
std::u16string U(const TSUcs2& text) { return std::u16string(reinterpret_cast<const char16_t*>(text.GetData()), text.GetLength()); }

// Returns only the bytes up to the handler's position, so the zeros after them in the buffer do
// not count. The value has to fit into 64 bytes, which keeps the texts used here short.
Bytes Saved(const BookingValue& value) {
    u8 buffer[64] = {};
    DataBufferIOHandler h(buffer, sizeof buffer);
    TSBookingValuePVP::Write(h, value);
    return Bytes(buffer, buffer + h.GetPosition());
}

// Hashes the characters without the closing zero, so the digest depends on the joined names alone.
TSHash HashOf(const char* text) {
    TSHash hash;
    hash.Add(text, unsigned(std::strlen(text)));
    return hash;
}

Bytes DigestBytes(const TSHash& hash) { return Bytes(hash.GetDigest(), hash.GetDigest() + TSHash::kSize); }

// Makes a copy, so a test can change or erase bytes without touching the saved buffer.
Bytes BufferBytes(const PlatformLib::DataBuffer& buffer) {
    return Bytes(reinterpret_cast<const u8*>(buffer.GetData()), reinterpret_cast<const u8*>(buffer.GetData()) + buffer.GetLength());
}

TEST(BookingValue, ConversionsAndArithmetic) {
    // 2.5 + 0.5 is 3.0 and gives 3, while -1.7 + 0.5 is -1.2 and gives -1. Adding 0.5 for negative
    // numbers too means this is not rounding to the nearest integer.
    EXPECT_EQ(BookingValue(2.5f).AsInt(), 3);
    EXPECT_EQ(BookingValue(-1.7f).AsInt(), -1); // plus 0.5, cut toward zero
    EXPECT_EQ(Text(u"42").AsInt(), 42);
    EXPECT_EQ(Text(u"-7").AsInt(), -7);
    EXPECT_FLOAT_EQ(Text(u"2.25").AsFloat(), 2.25f);
    // Texts that are not numbers, and floats beyond any integer, never stop the game.
    EXPECT_EQ(Text(u"abc").AsInt(), 0);
    EXPECT_EQ(Text(u"").AsInt(), 0);
    EXPECT_EQ(Text(u"99999999999").AsInt(), 0); // not a 32-bit integer
    EXPECT_EQ(Text(u"x").AsFloat(), 0.0f);
    // Both floats lie outside the 64-bit range, where a plain C++ cast is undefined. The
    // conversion has to clamp to the nearer end before it casts.
    EXPECT_EQ(BookingValue(-1.7014117e38f).AsInt(), INT64_MIN);
    EXPECT_EQ(BookingValue(3e38f).AsInt(), INT64_MAX);

    // The kind of a sum follows its operands: a float on one side makes 2 + 1.5 the float 3.5, two
    // integers stay an integer, and a text turns the sum into joining, so "a" + 1 is "a1".
    const BookingValue sum = BookingValue(s64(2)) + BookingValue(1.5f);
    EXPECT_EQ(sum.GetKind(), BookingValue::kFloat);
    EXPECT_FLOAT_EQ(sum.m_Float, 3.5f);
    const BookingValue ints = BookingValue(s64(2)) + BookingValue(s64(40));
    EXPECT_EQ(ints.GetKind(), BookingValue::kInt);
    EXPECT_EQ(ints.m_Int, 42);
    const BookingValue joined = Text(u"a") + BookingValue(s64(1));
    EXPECT_EQ(joined.GetKind(), BookingValue::kText);
    EXPECT_EQ(U(joined.m_Text), u"a1");
    BookingValue counter(s64(5));
    counter += BookingValue(s64(1));
    EXPECT_EQ(counter.m_Int, 6);
    EXPECT_EQ(U(BookingValue(s64(-12)).AsStr()), u"-12");
}

TEST(BookingValue, Order) {
    // A text on either side makes both compare as texts, two integers compare as integers, and an
    // integer with a float compares by number. Only a < b is tested in a row, so the reverse of
    // "ab" and "abc" has a row of its own.
    const struct {
        BookingValue a, b;
        bool equal, less;
    } cases[] = {
        {Text(u"ab"), Text(u"abc"), false, true},
        {Text(u"abc"), Text(u"ab"), false, false},
        {Text(u"b"), Text(u"ab"), false, false},
        {BookingValue(s64(3)), BookingValue(3.0f), true, false},
        {BookingValue(s64(2)), BookingValue(2.5f), false, true},
        {Text(u"10"), BookingValue(s64(9)), false, true}, // "10" < "9" as texts
        {BookingValue(s64(16777217)), BookingValue(s64(16777216)), false, false}, // exact beyond float precision
        {BookingValue(-1.7014117e38f), BookingValue(s64(0)), false, true},
    };
    // The row with 16777217 and 16777216 fails if integers are compared as floats: 2^24 + 1 has no
    // exact float and rounds to 2^24, which would make the two equal.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.Equal(c.b), c.equal) << U(c.a.AsStr()).size();
        EXPECT_EQ(c.a.Less(c.b), c.less);
    }
}

TEST(BookingValue, AnUnknownKindInMemoryIsFatal) {
    BookingValue broken;
    // Written straight into the member, because the constructors used here give only the three
    // known kinds. An unknown kind in memory is fatal, whereas one in saved data is merely
    // refused.
    broken.m_Kind = 5;
    EXPECT_FATAL(broken.AsInt());
}

// The first byte is the kind: 0 integer, 1 float, 2 text. An integer follows as eight bytes with
// the lowest first, a float as four (1.0f is 0x3F800000), and a text as its count of units and
// then two bytes for each unit, so "AB" takes 2 + 4 bytes.
TEST(TSBookingValuePVP, SavedForms) {
    const struct {
        BookingValue value;
        Bytes bytes;
    } cases[] = {
        {BookingValue(s64(5)), {0, 5, 0, 0, 0, 0, 0, 0, 0}},
        {BookingValue(1.0f), {1, 0x00, 0x00, 0x80, 0x3F}},
        {Text(u"AB"), {2, 2, 0x41, 0, 0x42, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Saved(c.value), c.bytes);
        // The handler takes a pointer to writable bytes, so it gets a copy of the constant row.
        Bytes data = c.bytes;
        DataBufferIOHandler h(data.data(), int(data.size()));
        // Starts from a value that no row holds, so a read that changes nothing cannot pass.
        BookingValue back(s64(99));
        ASSERT_TRUE(TSBookingValuePVP::Read(h, back));
        EXPECT_EQ(back.GetKind(), c.value.GetKind());
        EXPECT_TRUE(back.Equal(c.value));
        // Values stand back to back in a store, so a read must use up exactly its own bytes or the
        // next value starts at the wrong place.
        EXPECT_EQ(h.GetPosition(), int(data.size()));
    }
}

// A failed read must have no effect at all: the value keeps its 11 and the position goes back to
// 0, even where the kind byte was good and only the data after it was short. The empty row passes
// size 0, for which data() may be null.
TEST(TSBookingValuePVP, UnreadableDataLeavesTheValue) {
    const Bytes cases[] = {
        {7, 1, 2, 3, 4, 5, 6, 7, 8}, // unknown kind
        {0, 5, 0, 0},                // integer cut short
        {1, 0, 0},                   // float cut short
        {2, 3, 0x41, 0},             // text cut short
        {},
    };
    for (const Bytes& bytes : cases) {
        Bytes data = bytes;
        DataBufferIOHandler h(data.data(), int(data.size()));
        BookingValue value(s64(11));
        EXPECT_FALSE(TSBookingValuePVP::Read(h, value));
        EXPECT_EQ(value.m_Int, 11);
        EXPECT_EQ(h.GetPosition(), 0);
        // As a property's saved value it gives None and refuses the state
        // it is in (what follows would be read from the wrong bytes).
        TSBookingValuePVP provider;
        // A fresh handler over the same bytes, so the refusal seen below comes from LoadValue and
        // not from the read before it.
        DataBufferIOHandler state(data.data(), int(data.size()));
        provider.LoadValue(nullptr, state, value, 18);
        EXPECT_TRUE(state.HasRefused());
        EXPECT_EQ(provider.Compare(value, provider.GetInvalid()), 0);
    }
    // The counterpart with complete bytes: LoadValue takes the 5 and the state is not refused.
    Bytes five = {0, 5, 0, 0, 0, 0, 0, 0, 0};
    DataBufferIOHandler state(five.data(), int(five.size()));
    BookingValue value(s64(11));
    TSBookingValuePVP().LoadValue(nullptr, state, value, 18);
    EXPECT_FALSE(state.HasRefused());
    EXPECT_EQ(value.m_Int, 5);
}

// The integer INT64_MIN stands for None in both directions, so that number cannot be shown or
// parsed as itself.
TEST(TSBookingValuePVP, TextForm) {
    TSBookingValuePVP provider;
    EXPECT_EQ(Narrow(provider.ToString(nullptr, BookingValue(s64(INT64_MIN)))), "None");
    EXPECT_EQ(Narrow(provider.ToString(nullptr, BookingValue(s64(42)))), "42");
    // The text form is UTF-8: the single unit U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(Narrow(provider.ToString(nullptr, Text(u"h\u00e9"))), "h\xc3\xa9");
    // Parsing keeps "12" as a text and does not guess a number. It becomes one only when a caller
    // asks, as AsInt does.
    const BookingValue parsed = provider.ParseValue(nullptr, "12");
    EXPECT_EQ(parsed.GetKind(), BookingValue::kText);
    EXPECT_EQ(U(parsed.m_Text), u"12");
    EXPECT_EQ(provider.ParseValue(nullptr, "None").m_Int, INT64_MIN);
    EXPECT_EQ(Narrow(provider.GetSignature()), "BookingValue");
    EXPECT_EQ(provider.Compare(BookingValue(s64(1)), BookingValue(s64(1))), 0);
    // The sign is the reverse of strcmp: 1 means that the first value is the smaller one.
    EXPECT_EQ(provider.Compare(BookingValue(s64(1)), BookingValue(s64(2))), 1);
    EXPECT_EQ(provider.Compare(BookingValue(s64(2)), BookingValue(s64(1))), -1);
}

TEST(TSBookingValuePVP, ListsFollowTheListProvider) {
    TSBookingValueArrayPVP provider;
    Qe::DynamicArray<BookingValue> values;
    values.add(BookingValue(s64(1)));
    values.add(Text(u"x"));
    u8 buffer[64] = {};
    DataBufferIOHandler out(buffer, sizeof buffer);
    provider.SaveValue(out, values, 18);
    // The list starts with its count in two bytes, 2 and 0. Then come nine bytes for the integer 1
    // and four for the text "x", 15 in all.
    EXPECT_EQ(Bytes(buffer, buffer + out.GetPosition()), (Bytes{2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 'x', 0}));
    // Reads only the written length, so the load cannot lean on the zeros behind it.
    DataBufferIOHandler in(buffer, out.GetPosition());
    Qe::DynamicArray<BookingValue> back;
    provider.LoadValue(nullptr, in, back, 18);
    ASSERT_EQ(back.count, 2);
    EXPECT_EQ(back[0].m_Int, 1);
    EXPECT_EQ(U(back[1].m_Text), u"x");
    EXPECT_EQ(provider.Compare(values, back), 0);
    EXPECT_EQ(Narrow(provider.GetSignature()), "[BookingValue]");
}

TEST(PermanentStorageGroup, GrowsWithIntegerZeros) {
    PermanentStorageGroup group("g");
    // A group without a digest reports 32 zero bytes, which the store still feeds into its hash.
    EXPECT_EQ(DigestBytes(group.GetDigest()), Bytes(32, 0));
    group.Grow(3);
    ASSERT_EQ(group.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(group.Get(i).GetKind(), BookingValue::kInt);
        EXPECT_EQ(group.Get(i).m_Int, 0);
    }
    group.Get(1) = BookingValue(s64(9));
    // Grow sets a minimum and never shrinks: asking for 2 with 3 present keeps the count and the 9
    // in the middle.
    group.Grow(2);
    EXPECT_EQ(group.GetCount(), 3);
    EXPECT_EQ(group.Get(1).m_Int, 9);
}

// A store like the table's settings handler makes: three groups created out
// of name order, each with a digest over its member names.
class StoreTest : public ::testing::Test {
protected:
    // Static and given the store, so that a test can build a second store with the same layout, or
    // with a changed one by passing other setting names. Only names and counts are set, and the
    // values stay at the integer zeros of Grow.
    static void Fill(PermanentStorage& store, const char* settingNames) {
        PermanentStorageGroup& settings = store.GetSettings("settings");
        settings.SetDigest(HashOf(settingNames));
        settings.Grow(2);
        PermanentStorageGroup& booking = store.GetSettings("booking");
        booking.SetDigest(HashOf("GamesPlayedBallsPlayed"));
        booking.Grow(2);
        store.GetSettings("perm_booking").Grow(1); // no members named: zero digest
    }
    // The values cover each kind and fix the sizes used below: booking takes 9 + 5 bytes,
    // perm_booking 9 and settings 9 + 6.
    void SetUp() override {
        Fill(store, "BallsPerGameReplayScore");
        store.GetSettings("booking").Get(0) = BookingValue(s64(7));
        store.GetSettings("booking").Get(1) = BookingValue(2.5f);
        store.GetSettings("perm_booking").Get(0) = BookingValue(s64(-1));
        store.GetSettings("settings").Get(0) = BookingValue(s64(3));
        store.GetSettings("settings").Get(1) = Text(u"AB");
    }
    PermanentStorage store;
};

TEST_F(StoreTest, SaveWritesVersionHashThenGroupsInNameOrder) {
    auto buffer = store.Save(18);
    const Bytes bytes = BufferBytes(*buffer);
    // The store's hash is a hash over the groups' digests, 32 bytes each in name order, with the
    // zero digest of perm_booking included. Using the order of creation, which starts with
    // "settings", would give another hash.
    TSHash expected;
    for (const char* name : {"booking", "perm_booking", "settings"})
        expected.Add(store.GetSettings(name).GetDigest().GetDigest(), 32);
    // 18 is 0x12, written as four bytes with the lowest first. With 32 bytes of hash, 14 for
    // booking, 9 for perm_booking and 15 for settings the data is 74 bytes long.
    Bytes want = {0x12, 0, 0, 0};
    want.insert(want.end(), expected.GetDigest(), expected.GetDigest() + 32);
    EXPECT_EQ(DigestBytes(store.GetHash()), DigestBytes(expected));
    for (const BookingValue& v : {BookingValue(s64(7)), BookingValue(2.5f), BookingValue(s64(-1)), BookingValue(s64(3)), Text(u"AB")}) {
        const Bytes saved = Saved(v);
        want.insert(want.end(), saved.begin(), saved.end());
    }
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(buffer->GetCapacity(), PermanentStorage::kDefaultBufferSize);
}

TEST_F(StoreTest, LoadRestoresOnlyAMatchingLayout) {
    auto buffer = store.Save(18);

    PermanentStorage same;
    Fill(same, "BallsPerGameReplayScore");
    EXPECT_TRUE(same.Load(buffer.Get()));
    EXPECT_EQ(same.GetSettings("booking").Get(0).m_Int, 7);
    EXPECT_FLOAT_EQ(same.GetSettings("booking").Get(1).m_Float, 2.5f);
    EXPECT_EQ(same.GetSettings("perm_booking").Get(0).m_Int, -1);
    EXPECT_EQ(U(same.GetSettings("settings").Get(1).m_Text), u"AB");

    PermanentStorage renamed; // one setting renamed: another digest
    Fill(renamed, "BallsPerGameReplayScores");
    // The hash is compared before any value is applied, so one added letter in the names rejects
    // the whole data and the zeros stay.
    EXPECT_FALSE(renamed.Load(buffer.Get()));
    for (const char* name : {"booking", "perm_booking", "settings"})
        for (int i = 0; i < renamed.GetSettings(name).GetCount(); ++i) EXPECT_EQ(renamed.GetSettings(name).Get(i).m_Int, 0);
}

TEST_F(StoreTest, DataWithoutVersionIsAccepted) {
    auto buffer = store.Save(18);
    Bytes bytes = BufferBytes(*buffer);
    // Drops the four version bytes, so the data starts with the hash and Load has to find that out
    // by itself.
    bytes.erase(bytes.begin(), bytes.begin() + 4);
    auto old = PlatformLib::DataBuffer::Copy(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    PermanentStorage other;
    Fill(other, "BallsPerGameReplayScore");
    EXPECT_TRUE(other.Load(old.Get()));
    EXPECT_EQ(other.GetSettings("settings").Get(0).m_Int, 3);
}

TEST_F(StoreTest, AnUnknownKindStopsTheLoadAndKeepsEveryDefault) {
    auto buffer = store.Save(18);
    Bytes bytes = BufferBytes(*buffer);
    // The first value of "settings", after booking (9 + 5 bytes) and perm_booking (9).
    const size_t settingsAt = 4 + 32 + 9 + 5 + 9;
    // Guards the sum above: byte 59 must be the kind of an integer, or the next line would damage
    // something else than a kind.
    ASSERT_EQ(bytes[settingsAt], 0);
    bytes[settingsAt] = 7;
    auto bad = PlatformLib::DataBuffer::Copy(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    PermanentStorage other;
    Fill(other, "BallsPerGameReplayScore");
    // Booking and perm_booking are readable here, so keeping their zeros means that values are
    // applied only once the whole data has been read.
    EXPECT_FALSE(other.Load(bad.Get()));
    // The groups before the bad value stay untouched too.
    EXPECT_EQ(other.GetSettings("booking").Get(0).m_Int, 0);
    EXPECT_EQ(other.GetSettings("perm_booking").Get(0).m_Int, 0);
    EXPECT_EQ(other.GetSettings("settings").Get(0).m_Int, 0);
}

TEST_F(StoreTest, ShortDataLeavesTheMissingValuesAlone) {
    auto buffer = store.Save(18);
    // Cut after booking and perm_booking: the settings keep theirs.
    buffer->SetLength(4 + 32 + 9 + 5 + 9);
    PermanentStorage other;
    Fill(other, "BallsPerGameReplayScore");
    // 4 is neither the saved 3 nor the 0 from Grow, so it shows that the value was neither loaded
    // nor cleared.
    other.GetSettings("settings").Get(0) = BookingValue(s64(4));
    // Data that ends early is a success and what was read is applied, unlike an unknown kind,
    // which rejects everything.
    EXPECT_TRUE(other.Load(buffer.Get()));
    EXPECT_EQ(other.GetSettings("booking").Get(0).m_Int, 7);
    EXPECT_EQ(other.GetSettings("settings").Get(0).m_Int, 4);
}

TEST(PermanentStorage, EmptyStoreAndSmallBuffers) {
    PermanentStorage store;
    EXPECT_EQ(DigestBytes(store.GetHash()), Bytes(32, 0));
    PermanentStorageGroup& group = store.GetSettings("camera");
    // The first call makes the group and later ones find it, so a reference and a fresh lookup
    // reach the same object.
    EXPECT_EQ(&store.GetSettings("camera"), &group);
    // 100 integers take 900 bytes, and with 36 for version and hash the save needs 936, far more
    // than the 16 offered below.
    group.Grow(100);
    // A buffer given too small grows; the save is never cut.
    PlatformLib::RCOReference<PlatformLib::DataBuffer> small(new PlatformLib::DataBuffer(16, false));
    auto saved = store.Save(18, small.Get());
    // The caller's own buffer object comes back, so it must grow inside and may not be replaced by
    // a larger one.
    EXPECT_EQ(saved.Get(), small.Get());
    EXPECT_EQ(saved->GetLength(), 4 + 32 + 100 * 9);
    EXPECT_FALSE(store.Load(nullptr));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
