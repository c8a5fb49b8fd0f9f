#pragma once
// The operator-settings store of a table: named groups of booking values
// (audit counters, settings), saved together behind a digest of their
// layouts so that a stored set whose layout no longer matches the table's is
// left alone rather than read into the wrong places.
#include "CTessel/Common/TSContainers.h"
#include "CTessel/Common/TSData.h"
#include "CTessel/Common/TSString.h"
#include "CTessel/Common/TSValueProvider.h"
#include "Process/PlatformLib/DataBuffer.h"
#include "qe/Array.h"
#include "qe/Types.h"

// One stored value: an integer, a float or a text.
class BookingValue {
public:
    enum Kind : s32 { kInt = 0, kFloat = 1, kText = 2 };

    BookingValue() = default;
    explicit BookingValue(s64 value) : m_Int(value) {}
    explicit BookingValue(f32 value) : m_Kind(kFloat), m_Float(value) {}
    explicit BookingValue(const TSUcs2& text) : m_Kind(kText), m_Text(text) {}

    s32 GetKind() const { return m_Kind; }
    bool IsText() const { return m_Kind == kText; }

    // The integer; a float plus 0.5 cut toward zero (clamped to the 64-bit
    // range, NaN giving 0); a text read as a 32-bit integer, 0 when it is
    // not one.
    s64 AsInt() const;
    // The float; an integer converted; a text read as a number, 0 when it is
    // not one.
    f32 AsFloat() const;
    // "%n" of the number, or the text itself.
    TSUcs2 AsStr() const;

    // Two texts compare by their 16-bit units (on a common prefix the
    // shorter is less); a text and a number through their AsStr texts; two
    // integers as integers; other numbers as floats.
    bool Equal(const BookingValue& other) const;
    bool Less(const BookingValue& other) const;

    // Two numbers: a float sum when either is a float, else an integer sum
    // (wrapping); with a text on either side: the two AsStr texts joined.
    BookingValue operator+(const BookingValue& other) const;
    BookingValue& operator+=(const BookingValue& other) { return *this = *this + other; }

    s32 m_Kind = kInt;
    s64 m_Int = 0;
    f32 m_Float = 0.0f;
    TSUcs2 m_Text;
};

// The value provider of booking values. Saved as a kind byte and then the
// s64 (handler order), the f32 (little-endian) or the text (Write_ucs2).
// Text form: AsStr; "None" is the invalid value (the integer -2^63).
class TSBookingValuePVP : public TSPropertyValueProvider<BookingValue> {
public:
    TS_PROVIDER_OVERLOADS(TSPropertyValueProvider<BookingValue>);
    TSBookingValuePVP();

    // Reads one saved value. False, with `value` untouched, for a kind byte
    // other than 0, 1 or 2 or a value cut short: stored data is outside input.
    static bool Read(DataBufferIOHandler& handler, BookingValue& value);
    static void Write(DataBufferIOHandler& handler, const BookingValue& value);

    TSStr ToString(TSEngine* engine, const BookingValue& value) override;
    BookingValue ParseValue(TSEngine* engine, const Qe::PureString& text) override;
    void SaveValue(DataBufferIOHandler& handler, const BookingValue& value, unsigned version) override;
    // A value that cannot be read gives the invalid value.
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, BookingValue& value, unsigned version) override;
    // 0 when Equal; else 1 when the first is Less, -1 otherwise.
    int Compare(const BookingValue& a, const BookingValue& b) override;
};

using TSBookingValueArrayPVP = TSArrayPVP<BookingValue, TSBookingValuePVP>;

// A named list of values with the digest of its layout (set by its user, for
// instance the hash of the names of the settings it stores).
class PermanentStorageGroup {
public:
    explicit PermanentStorageGroup(const TSStr& name);

    const TSStr& GetName() const { return m_Name; }
    TSHash& GetDigest() { return m_Digest; }
    const TSHash& GetDigest() const { return m_Digest; }
    void SetDigest(const TSHash& digest) { m_Digest = digest; }

    int GetCount() const { return m_Values.count; }
    BookingValue& Get(int index) { return m_Values[index]; }
    const BookingValue& Get(int index) const { return m_Values[index]; }
    Qe::DynamicArray<BookingValue>& GetValues() { return m_Values; }

    // Appends integer 0 values until the group holds at least n.
    void Grow(int n);
    // Every value in index order; no count, no name.
    void Save(DataBufferIOHandler& handler) const;
    // As many values as the group holds. Values past the end of the data keep
    // theirs. False, with nothing changed, when a value is unreadable.
    bool Load(DataBufferIOHandler& handler);

private:
    friend class PermanentStorage;
    // Reads the group's values into `out` without touching the group.
    bool read(DataBufferIOHandler& handler, Qe::DynamicArray<BookingValue>& out) const;

    TSStr m_Name; // owned
    TSHash m_Digest;
    Qe::DynamicArray<BookingValue> m_Values;
};

// The groups of one table, by name.
class PermanentStorage {
public:
    // The size of the buffer Save makes when it is given none.
    static constexpr int kDefaultBufferSize = 65536;

    PermanentStorage() = default;
    ~PermanentStorage();
    PermanentStorage(const PermanentStorage&) = delete;
    PermanentStorage& operator=(const PermanentStorage&) = delete;

    // The group of that name, created empty when missing.
    PermanentStorageGroup& GetSettings(const TSStr& name);
    // The group, or null.
    PermanentStorageGroup* FindSettings(const TSStr& name) const;
    int GetGroupCount() const { return m_Groups.GetCount(); }
    // In name order (bytes, unsigned).
    PermanentStorageGroup& GetGroupAt(int index) const;

    // SHA-256 over the groups' digests in name order; 32 zero bytes when
    // there are no groups.
    TSHash GetHash() const;

    // The version (u32), the GetHash() digest, then every group in name
    // order, into `buffer` or, when null, a new one of 64 KB. A buffer too
    // small for the store grows first, so a save is never cut short. The
    // buffer's length becomes the bytes written. Answers the buffer.
    PlatformLib::RCOReference<PlatformLib::DataBuffer> Save(int version, PlatformLib::DataBuffer* buffer = nullptr);
    // Reads what Save wrote (the version is not compared), or data written
    // without the version. Loads only when the stored digest equals
    // GetHash(), and only as a whole: an unreadable value leaves every group
    // as it was. True when the values were loaded.
    bool Load(PlatformLib::DataBuffer* buffer);

private:
    TSMap<TSStr, PermanentStorageGroup*> m_Groups;
};
