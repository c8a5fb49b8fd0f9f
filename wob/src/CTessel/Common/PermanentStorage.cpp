/*
 * Converts, compares and adds values tagged as integer, float or text, and keeps them in named
 * groups that are saved as one block. Each value is written as a kind byte plus payload, with no
 * names or counts, so a reader must already hold groups of the right length. A digest over the
 * group layouts decides whether stored data belongs to them. Saving and loading both walk the
 * groups in name order, which the hash calculation establishes by sorting the map first. Loading
 * reads into temporary arrays and replaces the live values only after every group has been read.
 */
#include "CTessel/Common/PermanentStorage.h"

#include "CTessel/Common/TSLog.h"
#include "qe/Fatal.h"
#include "qe/Print.h"
#include "qe/Utf8Util.h"

#include <climits>
#include <cmath>

// ---- BookingValue ---------------------------------------------------------------------------

namespace {

[[noreturn]] void badKind(s32 kind) {
    char message[64];
    // One byte less than the array is offered, so the terminator written at text.length() stays in
    // bounds even when the message fills the space.
    Qe::StaticString text(message, s32(sizeof message) - 1);
    text.format("a booking value of unknown kind %n", kind);
    message[text.length()] = 0;
    Qe::fatal(message);
}

// A text that is a number in ASCII, as 8-bit text; false for any other unit.
bool narrowNumber(const TSUcs2& text, char (&out)[64], int& length) {
    length = int(text.GetLength());
    // Accepts 1 to 63 units. The output gets no terminator, so callers must pass the length along
    // with it.
    if (length <= 0 || length >= 64) return false;
    for (int i = 0; i < length; ++i) {
        const u16 unit = text.GetData()[i];
        if (unit == 0 || unit > 127) return false;
        out[i] = char(unit);
    }
    return true;
}

// Halves go up: 2.5 becomes 3.0 and gives 3, while -2.5 becomes -2.0 and gives -2. The cut is
// toward zero, so -2.7 becomes -2.2 and also gives -2.
s64 floatToInt(f32 value) {
    // The sum is made in double because a float cannot hold 16777215.5 and would round it to
    // 16777216, one too many after the cut.
    const double rounded = double(value) + 0.5;
    if (std::isnan(rounded)) return 0;
    // As a double this constant is 2^63, the first value that does not fit. Both limits must be
    // tested before the cast, since converting an out-of-range double to an integer is undefined.
    if (rounded >= 9223372036854775807.0) return LLONG_MAX;
    if (rounded <= -9223372036854775808.0) return LLONG_MIN;
    return s64(rounded);
}

TSUcs2 widen(const Qe::String& text) {
    TSUcs2 out;
    out.SetWidened(text);
    return out;
}

} // namespace

s64 BookingValue::AsInt() const {
    switch (m_Kind) {
    case kInt: return m_Int;
    case kFloat: return floatToInt(m_Float);
    case kText: {
        char digits[64];
        int length = 0;
        long long value = 0;
        // The parsed value is used only when both steps succeed; empty, overlong or non-ASCII text
        // falls through to 0.
        if (narrowNumber(m_Text, digits, length) &&
            TSParseInteger(Qe::PureString(digits, length), INT_MIN, INT_MAX, value))
            return value;
        return 0;
    }
    default: badKind(m_Kind);
    }
}

f32 BookingValue::AsFloat() const {
    switch (m_Kind) {
    case kInt: return f32(m_Int);
    case kFloat: return m_Float;
    case kText: {
        char digits[64];
        int length = 0;
        float value = 0.0f;
        if (narrowNumber(m_Text, digits, length) && TSParseFloat(Qe::PureString(digits, length), value)) return value;
        return 0.0f;
    }
    default: badKind(m_Kind);
    }
}

TSUcs2 BookingValue::AsStr() const {
    Qe::String text;
    switch (m_Kind) {
    case kInt: text.format("%n", m_Int); return widen(text);
    case kFloat: text.format("%n", m_Float); return widen(text);
    case kText: return m_Text;
    default: badKind(m_Kind);
    }
}

bool BookingValue::Equal(const BookingValue& other) const {
    // One text is enough to make this a text comparison, so integer 5 equals the text "5" but not
    // "05".
    if (m_Kind == kText || other.m_Kind == kText) return AsStr() == other.AsStr();
    // Integers compare exactly: scores and counters pass 2^24, where floats
    // stop telling neighbours apart.
    if (m_Kind == kInt && other.m_Kind == kInt) return m_Int == other.m_Int;
    // An integer beside a float is converted first, so integer 16777217 equals float 16777216.
    return AsFloat() == other.AsFloat();
}

bool BookingValue::Less(const BookingValue& other) const {
    // With a text on either side the order is by characters, not by amount: integer 10 is less
    // than the text "9" because "1" comes before "9".
    if (m_Kind == kText || other.m_Kind == kText) return AsStr() < other.AsStr();
    if (m_Kind == kInt && other.m_Kind == kInt) return m_Int < other.m_Int;
    return AsFloat() < other.AsFloat();
}

BookingValue BookingValue::operator+(const BookingValue& other) const {
    // A text on either side means joining, even if it holds digits: integer 1 plus the text "2"
    // gives the text "12", not 3.
    if (m_Kind == kText || other.m_Kind == kText) {
        const TSUcs2 a = AsStr();
        const TSUcs2 b = other.AsStr();
        Qe::DynamicArray<u16> units;
        units.reserve(int(a.GetLength() + b.GetLength()) + 1);
        for (unsigned i = 0; i < a.GetLength(); ++i) units.add(a.GetData()[i]);
        for (unsigned i = 0; i < b.GetLength(); ++i) units.add(b.GetData()[i]);
        TSUcs2 joined;
        joined.Set(units.begin(), unsigned(units.count));
        return BookingValue(joined);
    }
    if (m_Kind == kFloat || other.m_Kind == kFloat) return BookingValue(AsFloat() + other.AsFloat());
    // The branches above let an unknown kind through when neither side is a text or a float, so it
    // is stopped here before m_Int is used.
    if ((m_Kind != kInt) || (other.m_Kind != kInt)) badKind(m_Kind != kInt ? m_Kind : other.m_Kind);
    // Signed overflow is undefined in C++, so the sum is made unsigned. LLONG_MAX plus 1 becomes
    // LLONG_MIN, which the provider below shows as "None".
    return BookingValue(s64(u64(m_Int) + u64(other.m_Int)));
}

// ---- TSBookingValuePVP ------------------------------------------------------------------------

TSBookingValuePVP::TSBookingValuePVP() : TSPropertyValueProvider<BookingValue>(BookingValue(s64(0)), BookingValue(s64(LLONG_MIN))) {
    m_Signature = "BookingValue";
    m_Definition = "BookingValue";
}

// The remaining length is checked before every read. Each failure breaks out of the switch to the
// rewind at the end, and `value` is assigned only once its payload is complete.
bool TSBookingValuePVP::Read(DataBufferIOHandler& handler, BookingValue& value) {
    if (handler.GetRemaining() < 1) return false;
    const int start = handler.GetPosition();
    const u8 kind = handler.ReadU8();
    switch (kind) {
    case BookingValue::kInt:
        if (handler.GetRemaining() < 8) break;
        value = BookingValue(handler.se_read<s64>());
        return true;
    case BookingValue::kFloat:
        if (handler.GetRemaining() < 4) break;
        value = BookingValue(handler.ReadF32());
        return true;
    case BookingValue::kText: {
        if (handler.GetRemaining() < 1) break;
        // The unit count is looked at without moving the position, because Read_ucs2 consumes that
        // byte itself. A text of 3 units needs 1 + 2 * 3 = 7 bytes here.
        const int units = handler.GetData()[handler.GetPosition()];
        if (handler.GetRemaining() < 1 + 2 * units) break;
        const Qe::Ucs2 text = handler.Read_ucs2();
        TSUcs2 copy;
        copy.Set(text);
        value = BookingValue(copy);
        return true;
    }
    default: break;
    }
    // Back to the kind byte, so a failed read consumes nothing.
    handler.SetPosition(start);
    return false;
}

// Read and savedSize depend on this layout; a change here must be made in both of them too.
void TSBookingValuePVP::Write(DataBufferIOHandler& handler, const BookingValue& value) {
    switch (value.m_Kind) {
    case BookingValue::kInt:
        handler.WriteU8(u8(BookingValue::kInt));
        handler.se_write<s64>(value.m_Int);
        return;
    case BookingValue::kFloat:
        handler.WriteU8(u8(BookingValue::kFloat));
        handler.WriteF32(value.m_Float);
        return;
    case BookingValue::kText:
        handler.WriteU8(u8(BookingValue::kText));
        handler.Write_ucs2(value.m_Text);
        return;
    default: badKind(value.m_Kind);
    }
}

TSStr TSBookingValuePVP::ToString(TSEngine* engine, const BookingValue& value) {
    // Tested before the conversion, otherwise the invalid value would appear as a long negative
    // number.
    if (value.m_Kind == BookingValue::kInt && value.m_Int == m_Invalid.m_Int) return TSStr("None");
    const TSUcs2 text = value.AsStr();
    const int units = int(text.GetLength());
    const int bytes = Qe::Utf8Util::encodedSize(text.GetData(), units);
    Qe::DynamicArray<char> utf8;
    // An empty text still gets one element of storage, while the length passed on stays 0.
    utf8.resize_tight(bytes > 0 ? bytes : 1);
    Qe::Utf8Util::encode(text.GetData(), units, utf8.items, bytes);
    return MakeText(engine, Qe::PureString(utf8.items, bytes));
}

BookingValue TSBookingValuePVP::ParseValue(TSEngine* engine, const Qe::PureString& text) {
    (void)engine;
    // Everything except "None" becomes a text value: "12" is kept as text, and turns into a number
    // only when AsInt or AsFloat is called.
    if (text == "None") return m_Invalid;
    TSUcs2 value;
    value.SetWidened(text);
    return BookingValue(value);
}

void TSBookingValuePVP::SaveValue(DataBufferIOHandler& handler, const BookingValue& value, unsigned version) {
    (void)version;
    Write(handler, value);
}

void TSBookingValuePVP::LoadValue(TSEngine* engine, DataBufferIOHandler& handler, BookingValue& value,
                                  unsigned version) {
    (void)engine;
    (void)version;
    if (Read(handler, value)) return;
    // Read leaves `value` as it was on failure, so the invalid value has to be set here.
    value = m_Invalid;
    handler.Refuse();
}

// The sign is the reverse of strcmp: comparing 1 with 2 gives 1, and 2 with 1 gives -1.
int TSBookingValuePVP::Compare(const BookingValue& a, const BookingValue& b) {
    if (a.Equal(b)) return 0;
    return a.Less(b) ? 1 : -1;
}

// ---- PermanentStorageGroup ---------------------------------------------------------------------

PermanentStorageGroup::PermanentStorageGroup(const TSStr& name) { m_Name.Set(name.view()); }

// Never shrinks the group. Call it before loading, because a load reads only as many values as the
// group already holds. Growing may move the values, so do not keep references from Get across it.
void PermanentStorageGroup::Grow(int n) {
    if (n > m_Values.count) m_Values.reserve(n);
    while (m_Values.count < n) m_Values.add(BookingValue(s64(0)));
}

void PermanentStorageGroup::Save(DataBufferIOHandler& handler) const {
    for (const BookingValue& value : m_Values) TSBookingValuePVP::Write(handler, value);
}

bool PermanentStorageGroup::read(DataBufferIOHandler& handler, Qe::DynamicArray<BookingValue>& out) const {
    // Starting from a copy of the current values is what lets missing ones survive: with 5 values
    // held and 3 left in the data, the last 2 stay as they are.
    out = m_Values;
    for (int i = 0; i < out.count; ++i) {
        // A store written when the group was shorter: the rest keep theirs.
        if (handler.GetRemaining() == 0) return true;
        if (!TSBookingValuePVP::Read(handler, out[i])) {
            log_ts.write(Qe::ERROR, "settings group \"%n\": value %n cannot be read; the stored settings are ignored",
                         m_Name.view(), i);
            return false;
        }
    }
    return true;
}

bool PermanentStorageGroup::Load(DataBufferIOHandler& handler) {
    Qe::DynamicArray<BookingValue> values;
    if (!read(handler, values)) return false;
    // Reached only after a complete read, so a failed load never touches the group.
    m_Values = static_cast<Qe::DynamicArray<BookingValue>&&>(values);
    return true;
}

// ---- PermanentStorage ----------------------------------------------------------------------------

PermanentStorage::~PermanentStorage() {
    // The map holds plain pointers, and the store owns the groups behind them.
    for (int i = 0; i < m_Groups.GetCount(); ++i) delete m_Groups.GetValue(i);
}

PermanentStorageGroup* PermanentStorage::FindSettings(const TSStr& name) const {
    const int at = m_Groups.Find(name);
    return at >= 0 ? m_Groups.GetValue(at) : nullptr;
}

// A new group has no values until Grow is called. Groups are allocated one by one, so the returned
// reference stays good while others are added, until the store is destroyed.
PermanentStorageGroup& PermanentStorage::GetSettings(const TSStr& name) {
    if (PermanentStorageGroup* group = FindSettings(name)) return *group;
    PermanentStorageGroup* group = new PermanentStorageGroup(name);
    // Keyed by the group's own copy of the name, which lives as long as the entry.
    m_Groups.Add(group->GetName(), group);
    return *group;
}

PermanentStorageGroup& PermanentStorage::GetGroupAt(int index) const {
    // The index counts in name order, so adding a group can shift the index of those after it.
    m_Groups.Sort();
    return *m_Groups.GetValue(index);
}

TSHash PermanentStorage::GetHash() const {
    TSHash hash;
    // Besides fixing the order of the digests, this sort leaves the map in name order for the
    // loops in Save and Load.
    m_Groups.Sort();
    for (int i = 0; i < m_Groups.GetCount(); ++i)
        hash.Add(m_Groups.GetValue(i)->GetDigest().GetDigest(), TSHash::kSize);
    return hash;
}

namespace {

int savedSize(const BookingValue& value) {
    switch (value.m_Kind) {
    case BookingValue::kInt: return 1 + 8;
    case BookingValue::kFloat: return 1 + 4;
    default: {
        // The count is stored in one byte, so at most 255 units are reckoned. A text of 3 units
        // takes 1 + 1 + 6 = 8 bytes.
        const int units = value.m_Text.GetLength() < 255 ? int(value.m_Text.GetLength()) : 255;
        return 1 + 1 + 2 * units;
    }
    }
}

} // namespace

PlatformLib::RCOReference<PlatformLib::DataBuffer> PermanentStorage::Save(int version, PlatformLib::DataBuffer* buffer) {
    PlatformLib::RCOReference<PlatformLib::DataBuffer> target(buffer ? buffer : new PlatformLib::DataBuffer(kDefaultBufferSize, false));
    // Summed in 64 bits so that the total cannot overflow before it is compared with INT_MAX. The
    // start value covers the version and the digest.
    s64 size = 4 + TSHash::kSize;
    for (int i = 0; i < m_Groups.GetCount(); ++i)
        for (const BookingValue& value : m_Groups.GetValue(i)->GetValues()) size += savedSize(value);
    if (size > INT_MAX) {
        log_ts.write(Qe::ERROR, "the settings store is too large to save (%n bytes)", size);
        // A length of 0 tells the caller that nothing was saved; the returned reference is still
        // valid.
        target->SetLength(0);
        return target;
    }
    target->CheckSize(int(size));
    DataBufferIOHandler handler(target.Get());
    handler.se_write<u32>(u32(version));
    // GetHash sorts the groups, so this must come before the loop that writes them.
    GetHash().Write(handler);
    for (int i = 0; i < m_Groups.GetCount(); ++i) m_Groups.GetValue(i)->Save(handler);
    target->SetLength(handler.GetPosition());
    return target;
}

bool PermanentStorage::Load(PlatformLib::DataBuffer* buffer) {
    if (!buffer) return false;
    DataBufferIOHandler handler(buffer);
    // Also sorts the groups, so the loops below meet them in the order in which Save wrote them.
    const TSHash expected = GetHash();
    handler.se_read<u32>(); // the version: any is accepted
    TSHash stored;
    stored.Read(handler);
    if (!(stored == expected)) {
        // Written without the version in front.
        handler.SetPosition(0);
        // The first 32 bytes are now taken as the digest, and the values are read from offset 32
        // instead of 36.
        stored.Read(handler);
    }
    if (!(stored == expected)) {
        log_ts.write(Qe::WARNING, "the stored settings were made for another layout; the defaults stay");
        return false;
    }
    // All groups are read before any changes, so a bad value leaves none half-loaded.
    const int count = m_Groups.GetCount();
    Qe::DynamicArray<Qe::DynamicArray<BookingValue>> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The empty entry must exist before values[i] is handed to read.
        values.add(Qe::DynamicArray<BookingValue>());
        if (!m_Groups.GetValue(i)->read(handler, values[i])) return false;
    }
    for (int i = 0; i < count; ++i)
        m_Groups.GetValue(i)->m_Values = static_cast<Qe::DynamicArray<BookingValue>&&>(values[i]);
    return true;
}
