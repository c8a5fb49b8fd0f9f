/*
 * Turns integers, floats and scores into 16-bit text and emits it as a signal. A cast slot looks
 * its format key up through the host at each call, finds the one number field by hand, and lets
 * the bounded writer in compose join prefix, printed number and suffix in a stack buffer. Scores
 * use no format and take their text from Point2Str. Describe fills the static signal indices the
 * slots emit on, so a type has to be described before its slots run.
 */
#include "CTessel/Common/TSCommonObjects1/NumberToText.h"

#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSText.h"
#include "qe/Print.h"
#include "qe/Ucs2.h"

namespace {

bool isDigit(u16 c) { return c >= '0' && c <= '9'; }

// The first '%' that is not followed by another '%' (the second of a pair
// may start a field), or -1.
int findField(const Qe::PureUcs2& format) {
    // Stopping one unit early keeps format[at + 1] readable for the callers, and a lone '%' at the
    // end is plain text. In "%%5d" index 0 is passed over and index 1 found, so the first '%'
    // becomes the prefix.
    const int n = format.length();
    for (int i = 0; i + 1 < n; ++i)
        if (format[i] == '%' && format[i + 1] != '%') return i;
    return -1;
}

// A text without a usable field is cut at the capacity and otherwise kept unit for unit; "%%"
// stays two signs.
int copyUnchanged(const Qe::PureUcs2& format, u16* out) {
    const int n = format.length() < kNumberTextCapacity ? format.length() : kNumberTextCapacity;
    for (int i = 0; i < n; ++i) out[i] = format[i];
    return n > 0 ? n : 0;
}

Qe::PureUcs2 slice(const Qe::PureUcs2& text, int from, int to) {
    return Qe::PureUcs2(text.data() + from, to - from);
}

// Prefix, the printed number and suffix into `out`; what passes the capacity
// is dropped.
template <class Number>
int compose(const Qe::PureUcs2& prefix, const Number& number, const Qe::PureUcs2& suffix, u16* out) {
    // Prefix and suffix are arguments rather than part of the pattern, so a '%' left in them is
    // not taken for another field.
    Qe::StaticUcs2 text(out, kNumberTextCapacity);
    text.format(Qe::PureString("%n%n%n"), prefix, number, suffix);
    return text.length();
}

// The format the host has for a key, by the localisation rule; the key
// itself without a host. `storage` keeps a looked-up text alive.
Qe::PureUcs2 lookUp(const TSEngine* engine, const TSUcs2& key, TSUcs2& storage) {
    // Without a host the result views the key itself, otherwise `storage`; whichever it is must
    // outlive the returned view.
    TSInterface* host = TSInterface::m_Instance;
    if (!host) return key.view();
    storage = host->GetStringU16(key.view(), TSEnglishOnly(engine));
    return storage.view();
}

void registerKey(const TSUcs2& key) {
    if (TSInterface* host = TSInterface::m_Instance) host->RegisterStringU16(key.view());
}

void emitUnits(TSTarget& object, unsigned signal, const u16* units, int length) {
    TSUcs2 text;
    text.Set(units, unsigned(length));
    object.EmitText(signal, text);
}

} // namespace

// For "Score %05d!" and 42 the field is found at 6, '0' selects zero filling, the digits give the
// width 5, 'd' is skipped, and the result is "Score 00042!".
int TSFormatInteger(const Qe::PureUcs2& format, s64 value, u16* out) {
    const int n = format.length();
    const int at = findField(format);
    if (at < 0) return copyUnchanged(format, out);
    int pos = at + 1;
    // One flag is read at most: in "%-05d" the 0 after '-' is merely a leading digit of the width
    // 5.
    s32 alignment = Qe::AlignRight;
    if (format[pos] == '0') {
        alignment = Qe::AlignZeroFill;
        ++pos;
    } else if (format[pos] == '-') {
        alignment = Qe::AlignLeft;
        ++pos;
    }
    // The prefix takes its room first; the field gets at most what is left,
    // so a width of a billion costs no more than one that fits.
    const int room = kNumberTextCapacity - at > 0 ? kNumberTextCapacity - at : 0;
    // Capping inside the loop keeps the product small, at most 2048 * 10 + 9, so no run of digits
    // overflows; digits past the cap are still consumed to reach the conversion character.
    s32 width = 0;
    for (; pos < n && isDigit(format[pos]); ++pos) {
        width = width * 10 + s32(format[pos] - '0');
        if (width > room) width = room;
    }
    const Qe::PureUcs2 prefix = slice(format, 0, at);
    // A field cut short by the end of the text has no conversion character
    // and nothing after it.
    const Qe::PureUcs2 suffix = pos < n ? slice(format, pos + 1, n) : Qe::PureUcs2(format.data() + n, 0);
    return compose(prefix, Qe::fs64(width, alignment, value, 10), suffix, out);
}

int TSFormatFloat(const Qe::PureUcs2& format, f32 value, u16* out) {
    // The accepted shape takes at most nine characters ('%', a flag, three digits, '.', two digits
    // and the letter), so the terminator fits too.
    constexpr int kLongestField = 12;
    const int n = format.length();
    const int at = findField(format);
    if (at < 0) return copyUnchanged(format, out);
    // The first e, f or g ends the candidate field, even one inside a word: in "%d of" it is the f
    // of "of", and the shape check then sends the text out unchanged.
    int end = at + 1;
    while (end < n && format[end] != 'e' && format[end] != 'f' && format[end] != 'g') ++end;
    if (end >= n || end - at + 1 > kLongestField) return copyUnchanged(format, out);
    // Only %[-0]?[0-9]{0,3}(.[0-9]{1,2})?[efg] goes on to the C library.
    int pos = at + 1;
    if (format[pos] == '-' || format[pos] == '0') ++pos;
    int digits = 0;
    while (pos < end && isDigit(format[pos]) && digits < 3) ++pos, ++digits;
    if (pos < end && format[pos] == '.') {
        ++pos;
        digits = 0;
        while (pos < end && isDigit(format[pos]) && digits < 2) ++pos, ++digits;
        if (digits == 0) return copyUnchanged(format, out);
    }
    // Whatever is left before the letter is outside the shape: a fourth width digit, a length
    // modifier as in "%lf", or a '*', which would make the C library read an argument nobody
    // passes.
    if (pos != end) return copyUnchanged(format, out);
    char conversion[kLongestField];
    int length = 0;
    // Each unit was matched against an ASCII character above, so the narrowing loses nothing.
    for (int i = at + 1; i <= end; ++i) conversion[length++] = char(format[i] & 0xFF);
    conversion[length] = 0;
    return compose(slice(format, 0, at), Qe::ffloat(value, conversion), slice(format, end + 1, n), out);
}

// ---- Cast_INT_STRING --------------------------------------------------------------

unsigned Cast_INT_STRING::SignalsignalIndex = 0;

TSTargetDesc* Cast_INT_STRING::GetDescStatic() {
    return TSDescribeClassOnce<Cast_INT_STRING>(TSTarget::GetDescStatic(), "Cast_INT_STRING");
}

void Cast_INT_STRING::Describe(TSTargetDesc& desc) {
    static TSUcs2PVP formating;
    formating.SetDefaultValue("%3d");
    desc.AddProperty("formating", TSBindSetter<&Cast_INT_STRING::Setformating>(),
                     TSBindGetter<&Cast_INT_STRING::m_Formating>(), &formating, TSPropertyDesc::kFlagSaved);
    desc.AddSlot("cast", TSBindSlot<&Cast_INT_STRING::Oncast>(), "Qe::s64");
    SignalsignalIndex = unsigned(desc.AddSignal("signal", "TSUcs2"));
}

void Cast_INT_STRING::Setformating(const TSUcs2& v) {
    if (&v != &m_Formating) m_Formating.Set(v.view());
}

// The key as it stands now is registered; Setformating alone does not register a later one.
void Cast_INT_STRING::Initialize() { registerKey(m_Formating); }

void Cast_INT_STRING::Oncast(const s64& value) {
    TSUcs2 looked;
    const Qe::PureUcs2 format = lookUp(m_Engine, m_Formating, looked);
    u16 out[kNumberTextCapacity];
    emitUnits(*this, SignalsignalIndex, out, TSFormatInteger(format, value, out));
}

// ---- Cast_FLOAT_STRING ------------------------------------------------------------

namespace {
const char* const kFloatFormats[] = {"%0.2f", "%0.1f", "%0.0f"};
// The same three formats in the same order as the labels, in 16-bit units without a terminator,
// hence the explicit 5 in GetValue.
const u16 kFloatFormatUnits[3][5] = {
    {'%', '0', '.', '2', 'f'},
    {'%', '0', '.', '1', 'f'},
    {'%', '0', '.', '0', 'f'},
};
} // namespace

const char* FloatFormatList::GetLabel(unsigned index) { return index < 3 ? kFloatFormats[index] : ""; }

TSUcs2 FloatFormatList::GetValue(unsigned index) {
    TSUcs2 value;
    if (index < 3) value.Attach(kFloatFormatUnits[index], 5);
    return value;
}

unsigned Cast_FLOAT_STRING::SignalsignalIndex = 0;

TSTargetDesc* Cast_FLOAT_STRING::GetDescStatic() {
    return TSDescribeClassOnce<Cast_FLOAT_STRING>(TSTarget::GetDescStatic(), "Cast_FLOAT_STRING");
}

void Cast_FLOAT_STRING::Describe(TSTargetDesc& desc) {
    static TSEnumPVP<FloatFormatList, TSUcs2> formating;
    desc.AddProperty("formating", TSBindSetter<&Cast_FLOAT_STRING::Setformating>(),
                     TSBindGetter<&Cast_FLOAT_STRING::m_Formating>(), &formating, TSPropertyDesc::kFlagSaved);
    desc.AddSlot("cast", TSBindSlot<&Cast_FLOAT_STRING::Oncast>(), "float");
    SignalsignalIndex = unsigned(desc.AddSignal("signal", "TSUcs2"));
}

void Cast_FLOAT_STRING::Setformating(const TSUcs2& v) {
    if (&v != &m_Formating) m_Formating.Set(v.view());
}

void Cast_FLOAT_STRING::Initialize() { registerKey(m_Formating); }

void Cast_FLOAT_STRING::Oncast(const f32& value) {
    TSUcs2 looked;
    const Qe::PureUcs2 format = lookUp(m_Engine, m_Formating, looked);
    u16 out[kNumberTextCapacity];
    emitUnits(*this, SignalsignalIndex, out, TSFormatFloat(format, value, out));
}

// ---- Point2String -----------------------------------------------------------------

unsigned Point2String::SignalstrIndex = 0;

TSTargetDesc* Point2String::GetDescStatic() {
    return TSDescribeClassOnce<Point2String>(TSTarget::GetDescStatic(), "Point2Str");
}

void Point2String::Describe(TSTargetDesc& desc) {
    static TSBoolPVP convertMillion;
    static TSBoolPVP upperCase;
    convertMillion.SetDefaultValue(true);
    upperCase.SetDefaultValue(false);
    desc.AddProperty("convertMillion", TSBindSetter<&Point2String::SetconvertMillion>(),
                     TSBindGetter<&Point2String::m_ConvertMillion>(), &convertMillion, TSPropertyDesc::kFlagSaved);
    desc.AddProperty("upperCase", TSBindSetter<&Point2String::SetupperCase>(),
                     TSBindGetter<&Point2String::m_UpperCase>(), &upperCase, TSPropertyDesc::kFlagSaved);
    desc.AddSlot("point", TSBindSlot<&Point2String::Onpoint>(), "Qe::s64");
    SignalstrIndex = unsigned(desc.AddSignal("str", "TSUcs2"));
}

void Point2String::Onpoint(const s64& value) {
    const TSUcs2 text = Point2Str(m_Engine, static_cast<unsigned long long>(value), m_ConvertMillion);
    if (!m_UpperCase) {
        EmitText(SignalstrIndex, text);
        return;
    }
    // `text` is constant, so upper-casing works in place on a writable copy.
    Qe::DynamicArray<u16> units;
    units.reserve(int(text.GetLength()) + 1);
    for (unsigned i = 0; i < text.GetLength(); ++i) units.add(text.GetData()[i]);
    Qe::PureStaticUcs2(units.items, units.count).toUpperCase();
    emitUnits(*this, SignalstrIndex, units.items, units.count);
}

namespace {
// The && runs the three in order during static initialisation and stops at the first that answers
// false.
const bool registeredNumberToText = TSTypeInitializer::Get().Add(&Cast_INT_STRING::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&Cast_FLOAT_STRING::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&Point2String::GetDescStatic);
}
