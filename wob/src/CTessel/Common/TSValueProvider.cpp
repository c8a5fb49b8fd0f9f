/*
 * Converts property values between text, the stream reader and the binary save handler, and holds
 * the helpers shared by object references, enumerations and arrays. Text goes through ParseValue
 * or ParseValueInternal, where the number kinds report bad input through SetError; Parse answers
 * false once the reader has an error; SaveValue and LoadValue have to agree on the byte layout.
 * Text values are placed in the block allocator that AllocatorOf picks for the engine. Object
 * lookups go through the hooks of the one TSEngineAccess, and each hook is tested before its call,
 * so an unset hook gives a neutral answer.
 */
#include "CTessel/Common/TSValueProvider.h"

#include "CTessel/Common/TSLog.h"
#include "qe/Print.h"
#include "qe/Utf8Util.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- engine access ----------------------------------------------------------------

TSEngineAccess& TSEngineAccess::Get() {
    // Built on the first call, so code that runs during static initialisation can use it whatever
    // the link order.
    static TSEngineAccess access;
    return access;
}

// A null engine, an unset hook and a hook that answers null all end at the global allocator, so
// callers get a usable reference without checking.
TSBlockAllocator& TSEngineAccess::AllocatorOf(TSEngine* engine) {
    const TSEngineAccess& access = Get();
    if (engine && access.getAllocator)
        if (TSBlockAllocator* allocator = access.getAllocator(engine)) return *allocator;
    return TSBlockAllocator::GetGlobalAllocator();
}

TSStr TSPropertyValueProviderBase::MakeText(TSEngine* engine, Qe::PureString text) {
    return TSEngineAccess::AllocatorOf(engine).Allocate(text);
}

// ---- numbers from text ---------------------------------------------------------------

bool TSParseInteger(const Qe::PureString& text, long long min, long long max, long long& out) {
    // Null data counts as length 0 and is refused below, like a lone sign.
    const char* p = text.data();
    const int n = p ? text.length() : 0;
    int i = 0;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
    if (i >= n) return false;
    // Accumulated as a negative number, which reaches the smallest value.
    long long value = 0;
    for (; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        const int digit = p[i] - '0';
        // Tests for overflow before the multiplication, since signed overflow is undefined. The
        // division truncates toward zero: with -922337203685477580 so far, digit 8 gives that same
        // limit and passes, reaching LLONG_MIN, while digit 9 gives a limit of -922337203685477579
        // and is refused.
        if (value < (LLONG_MIN + digit) / 10) return false;
        value = value * 10 - digit;
    }
    if (!negative) {
        // LLONG_MIN has no positive counterpart, so "9223372036854775808" fails here while the
        // same digits behind a minus sign are accepted.
        if (value == LLONG_MIN) return false;
        value = -value;
    }
    // `out` is written only on success; on every failure the caller's value stays as it was.
    if (value < min || value > max) return false;
    out = value;
    return true;
}

// Copies the text into a local buffer because strtod needs a terminating zero, which a PureString
// view need not have. Empty text and text of 64 or more characters are refused, and `out` changes
// only on success.
bool TSParseFloat(const Qe::PureString& text, float& out) {
    const char* p = text.data();
    const int n = p ? text.length() : 0;
    if (n <= 0 || n >= 64) return false;
    char buffer[64];
    for (int i = 0; i < n; ++i) {
        const char c = p[i];
        // Decimal notation only: no hexadecimal, no "inf" or "nan".
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return false;
        buffer[i] = c;
    }
    buffer[n] = 0;
    char* end = nullptr;
    const double value = std::strtod(buffer, &end);
    // The character filter lets malformed mixtures such as "1e" or "1-2" through; strtod stops
    // early on those, so the whole text must have been consumed.
    if (end != buffer + n) return false;
    // "1e999" overflows to infinity in double, while "1e39" is a finite double but above FLT_MAX.
    // Both are refused before the cast, which is undefined for values outside the float range.
    if (!std::isfinite(value) || value > FLT_MAX || value < -FLT_MAX) return false;
    out = float(value);
    return true;
}

namespace {

Qe::String invalidNumber(const char* kind, const Qe::PureString& text) {
    Qe::String error;
    error.format("Invalid %n value : %n", Qe::PureString(kind), text);
    return error;
}

} // namespace

// ---- bool ----------------------------------------------------------------------------

TSBoolPVP::TSBoolPVP() : TSPropertyValueProvider<bool>(false, false) {
    m_Definition = TSStr("BoolProvider()");
    m_Signature = TSStr("bool");
}

TSStr TSBoolPVP::ToString(TSEngine*, const bool& value) { return TSStr(value ? "True" : "False"); }

// Accepts "1" or any leading part of "true" in either case, so "True", "T" and empty text all give
// true. Other text, such as "yes" or "truest", gives false without setting an error.
bool TSBoolPVP::ParseValue(TSEngine*, const Qe::PureString& text) {
    if (text == "1") return true;
    static const char truth[] = "true";
    const int n = text.data() ? text.length() : 0;
    if (n > 4) return false;
    for (int i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != truth[i]) return false;
    }
    return true;
}

bool TSBoolPVP::Parse(TSEngine*, TSStreamReader& reader, bool& value) {
    // Any non-zero byte counts as true here, whereas LoadValue refuses bytes above 1.
    value = reader.Read<u8>() != 0;
    return !reader.HasError();
}

void TSBoolPVP::SaveValue(DataBufferIOHandler& handler, const bool& value, unsigned) {
    handler.WriteU8(value ? 1 : 0);
}

void TSBoolPVP::LoadValue(TSEngine*, DataBufferIOHandler& handler, bool& value, unsigned) {
    const u8 byte = handler.ReadU8();
    // The writer writes 0 or 1 only.
    if (byte > 1) handler.Refuse();
    value = byte != 0;
}

// ---- int -----------------------------------------------------------------------------

TSIntPVP::TSIntPVP() : TSPropertyValueProvider<s32>(0, INT_MIN) {
    m_Definition = TSStr("int");
    m_Signature = TSStr("int");
}

TSStr TSIntPVP::ToStringInternal(TSEngine* engine, const s32& value) {
    // The longest value, "-2147483648", takes 11 characters and the terminator, so the text is
    // never cut and n is its true length.
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", int(value));
    return MakeText(engine, Qe::PureString(text, n));
}

s32 TSIntPVP::ParseValueInternal(TSEngine*, const Qe::PureString& text) {
    long long value = 0;
    if (!TSParseInteger(text, INT_MIN, INT_MAX, value)) {
        // INT_MIN is itself within the accepted range, so the error set here, not the returned
        // number, is what tells bad text from a real value.
        SetError(invalidNumber("int", text));
        return m_Invalid;
    }
    return s32(value);
}

bool TSIntPVP::Parse(TSEngine*, TSStreamReader& reader, s32& value) {
    value = reader.Read<s32>();
    return !reader.HasError();
}

void TSIntPVP::SaveValue(DataBufferIOHandler& handler, const s32& value, unsigned) { handler.se_write<int>(value); }

void TSIntPVP::LoadValue(TSEngine*, DataBufferIOHandler& handler, s32& value, unsigned) {
    value = handler.se_read<int>();
}

// ---- int enum without labels -----------------------------------------------------------

bool TSIntEnumPVP::Parse(TSEngine*, TSStreamReader& reader, s32& value) {
    // One signed byte in the stream, so 0xFF reads as -1.
    value = reader.Read<signed char>();
    return !reader.HasError();
}

void TSIntEnumPVP::SaveValue(DataBufferIOHandler& handler, const s32& value, unsigned) {
    // Keeps the low 8 bits only, and LoadValue extends their sign: -1 is stored as 0xFF and comes
    // back as -1, but 200 would come back as -56. Values must stay within -128 to 127 to survive a
    // save.
    handler.WriteU8(u8(value));
}

void TSIntEnumPVP::LoadValue(TSEngine*, DataBufferIOHandler& handler, s32& value, unsigned) {
    value = s8(handler.ReadU8());
}

// ---- s64 -----------------------------------------------------------------------------

TSInt64PVP::TSInt64PVP() : TSPropertyValueProvider<s64>(0, LLONG_MIN) {
    m_Definition = TSStr("int");
    m_Signature = TSStr("s64");
}

TSStr TSInt64PVP::ToStringInternal(TSEngine* engine, const s64& value) {
    // Room for the 20 characters of "-9223372036854775808" and the terminator.
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%lld", (long long)value);
    return MakeText(engine, Qe::PureString(text, n));
}

s64 TSInt64PVP::ParseValueInternal(TSEngine*, const Qe::PureString& text) {
    long long value = 0;
    if (!TSParseInteger(text, LLONG_MIN, LLONG_MAX, value)) {
        SetError(invalidNumber("s64", text));
        return m_Invalid;
    }
    return value;
}

bool TSInt64PVP::Parse(TSEngine*, TSStreamReader& reader, s64& value) {
    value = reader.Read<s64>();
    return !reader.HasError();
}

void TSInt64PVP::SaveValue(DataBufferIOHandler& handler, const s64& value, unsigned) {
    handler.se_write<long long>(value);
}

void TSInt64PVP::LoadValue(TSEngine*, DataBufferIOHandler& handler, s64& value, unsigned) {
    value = handler.se_read<long long>();
}

// ---- float ---------------------------------------------------------------------------

TSFloatPVP::TSFloatPVP() : TSPropertyValueProvider<f32>(0.0f, -FLT_MAX) {
    m_Definition = TSStr("float");
    m_Signature = TSStr("float");
}

TSStr TSFloatPVP::ToString(TSEngine* engine, const f32& value) {
    // The limit is half of -FLT_MAX, so the marker -FLT_MAX prints as "None" without an exact
    // float comparison, and so does anything else below the limit.
    if (value < -1.7014117e38f) return TSStr("None");
    char text[64];
    // Three decimals are kept, so 0.0004 prints as "0.000" and the text is not an exact copy of
    // the value. Even FLT_MAX, with 39 digits before the point, fits in the buffer.
    const int n = std::snprintf(text, sizeof text, "%.3f", double(value));
    return MakeText(engine, Qe::PureString(text, n > 0 && n < int(sizeof text) ? n : 0));
}

f32 TSFloatPVP::ParseValueInternal(TSEngine*, const Qe::PureString& text) {
    float value = 0.0f;
    if (!TSParseFloat(text, value)) {
        SetError(invalidNumber("float", text));
        return m_Invalid;
    }
    return value;
}

bool TSFloatPVP::Parse(TSEngine*, TSStreamReader& reader, f32& value) {
    value = reader.Read<f32>();
    return !reader.HasError();
}

void TSFloatPVP::SaveValue(DataBufferIOHandler& handler, const f32& value, unsigned) { handler.WriteF32(value); }

void TSFloatPVP::LoadValue(TSEngine*, DataBufferIOHandler& handler, f32& value, unsigned) {
    const f32 loaded = handler.ReadF32();
    // A value that is no number is never written (it compares equal to any
    // default), and no setter takes one; an infinity is refused where the
    // property's setter refuses it. The member keeps what it had.
    if (std::isnan(loaded) || (m_Finite && std::isinf(loaded))) {
        handler.Refuse();
        return;
    }
    value = loaded;
}

// ---- TSStr ---------------------------------------------------------------------------

TSStringPVP::TSStringPVP(const char* definition) : TSPropertyValueProvider<TSStr>(TSStr(), TSStr()) {
    m_Definition = TSStr(definition);
    m_Signature = TSStr("TSStr");
}

void TSStringPVP::SetDefaultValue(const char* text) {
    // A default belongs to the provider and not to one engine, so its text goes into the global
    // allocator. Null is taken as empty text.
    m_Default = TSBlockAllocator::GetGlobalAllocator().Allocate(Qe::PureString(text ? text : ""));
}

TSStr TSStringPVP::ToStringInternal(TSEngine* engine, const TSStr& value) {
    Qe::String text("\"");
    text += value.view();
    text += '"';
    return MakeText(engine, text);
}

TSStr TSStringPVP::ParseValueInternal(TSEngine* engine, const Qe::PureString& text) {
    // The description's text goes away after parsing; the value lives with
    // the engine.
    return MakeText(engine, text);
}

void TSStringPVP::SaveValue(DataBufferIOHandler& handler, const TSStr& value, unsigned) {
    handler.Write_str(value.view());
}

void TSStringPVP::LoadValue(TSEngine* engine, DataBufferIOHandler& handler, TSStr& value, unsigned) {
    const Qe::String text = handler.Read_str();
    // `text` is a local that ends with this call, so the value needs its own storage in the
    // engine's allocator.
    value = MakeText(engine, text);
}

// ---- TSUcs2 --------------------------------------------------------------------------

namespace {

constexpr int kUcs2TextUnits = 2048;   // the printed form, quotes included
constexpr int kUcs2SavedBytes = 1024;  // UTF-8 bytes before Write_str cuts them
// Valid UTF-8 never decodes to more UCS-2 units than it has bytes, so the 1024 bytes SaveValue can
// produce fit here.
constexpr int kUcs2LoadedUnits = 1024;

} // namespace

TSUcs2PVP::TSUcs2PVP() : TSPropertyValueProvider<TSUcs2>(TSUcs2(), TSUcs2()) {
    m_Definition = TSStr("str");
    m_Signature = TSStr("TSUcs2");
}

void TSUcs2PVP::SetDefaultValue(const char* text) {
    const Qe::PureString view(text ? text : "");
    m_Default = TSBlockAllocator::GetGlobalAllocator().AllocateUcs2(view.data(), unsigned(view.length()));
}

void TSUcs2PVP::SetDefaultValue(const Qe::PureUcs2& text) {
    // A negative length becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned count.
    m_Default = TSBlockAllocator::GetGlobalAllocator().AllocateUcs2(text.data(),
                                                                    text.length() > 0 ? unsigned(text.length()) : 0u);
}

TSStr TSUcs2PVP::ToString(TSEngine* engine, const TSUcs2& value) {
    if (Compare(value, m_Invalid) == 0) return TSStr("None");
    // The quoted text is cut so both quotes fit in the 2048 units.
    const int units = int(value.GetLength()) < kUcs2TextUnits - 2 ? int(value.GetLength()) : kUcs2TextUnits - 2;
    // Measures first, then encodes into a buffer of exactly that size plus two quotes. The cut
    // counts units, not bytes: a value of 3000 units prints its first 2046, and the byte length
    // may be larger than 2048.
    const int bytes = Qe::Utf8Util::encodedSize(value.GetData(), units);
    Qe::DynamicArray<char> text;
    text.resize_tight(bytes + 2);
    text[0] = '"';
    Qe::Utf8Util::encode(value.GetData(), units, text.items + 1, bytes);
    text[bytes + 1] = '"';
    return MakeText(engine, Qe::PureString(text.items, bytes + 2));
}

TSUcs2 TSUcs2PVP::ParseValue(TSEngine* engine, const Qe::PureString& text) {
    return TSEngineAccess::AllocatorOf(engine).AllocateUcs2(text.data(), text.length() > 0 ? unsigned(text.length()) : 0u);
}

bool TSUcs2PVP::Parse(TSEngine* engine, TSStreamReader& reader, TSUcs2& value) {
    const TSUcs2 text = reader.ReadUcs2();
    // Copies into the engine's allocator before the error check, so `value` is overwritten even
    // when this answers false.
    value = TSEngineAccess::AllocatorOf(engine).AllocateUcs2(text.GetData(), text.GetLength());
    return !reader.HasError();
}

void TSUcs2PVP::SaveValue(DataBufferIOHandler& handler, const TSUcs2& value, unsigned) {
    char bytes[kUcs2SavedBytes];
    int used = 0;
    for (unsigned i = 0; i < value.GetLength(); ++i) {
        // Encodes one unit at a time so that a full buffer ends the text between units, never
        // inside a byte sequence. With three-byte characters, 341 units fill 1023 bytes and the
        // next one no longer fits.
        const int n = Qe::Utf8Util::encode(value.GetData() + i, 1, bytes + used, kUcs2SavedBytes - used);
        if (n < 0) break;
        used += n;
    }
    handler.Write_str(Qe::PureString(bytes, used));
}

void TSUcs2PVP::LoadValue(TSEngine* engine, DataBufferIOHandler& handler, TSUcs2& value, unsigned) {
    const Qe::String text = handler.Read_str();
    u16 units[kUcs2LoadedUnits];
    const int n = Qe::Ucs2Detail::decodeBounded(units, kUcs2LoadedUnits, text.data(), text.length());
    // A decode result of zero or less gives an empty value.
    value = TSEngineAccess::AllocatorOf(engine).AllocateUcs2(units, unsigned(n > 0 ? n : 0));
}

// ---- void ----------------------------------------------------------------------------

TSVoidPVP::TSVoidPVP() : TSPropertyValueProvider<TSVoid>(TSVoid(), TSVoid()) {
    m_Definition = TSStr("None");
    m_Signature = TSStr("void");
}

// ---- enumerations --------------------------------------------------------------------

Qe::String TSEnumDetail::buildDefinition(unsigned count, const char* (*label)(unsigned)) {
    // Labels "A" and "B" give StringListProvider(["A", "B"]), and a count of 0 gives an empty
    // list. Labels are inserted unescaped, so they must not contain a quote.
    Qe::String text("StringListProvider([");
    for (unsigned i = 0; i < count; ++i) {
        if (i) text += Qe::PureString(", ");
        text += '"';
        text += Qe::PureString(label(i));
        text += '"';
    }
    text += Qe::PureString("])");
    return text;
}

// ---- object references -----------------------------------------------------------------

TSTarget* TSObjectPVPBase::Accept(TSPropertyValueProviderBase& provider, TSTarget* object, const TSStr& typeName) {
    // Null is a valid reference, and "TSTarget" stands for any object, so neither needs a type
    // lookup.
    if (!object || typeName == "TSTarget") return object;
    const TSEngineAccess& access = TSEngineAccess::Get();
    const TSTargetDesc* desc = access.getObjectDesc ? access.getObjectDesc(object) : nullptr;
    // Only a registered type can be checked; a signature that names no
    // registered type accepts any object, as a generic reference does.
    if (!TSTypeRegistry::GetGlobal().Find(typeName)) return object;
    if (TSTypeRegistry::IsInstanceOf(desc, typeName)) return object;
    Qe::String error;
    error.format("Object %n is not a %n", GetName(object).view(), typeName.view());
    log_ts.write(Qe::WARNING, "%n", Qe::PureString(error));
    // The provider's error flag is how the description reader hears of it.
    provider.SetError(error);
    // The mismatched object is dropped, so the caller receives a null reference along with the
    // provider's error.
    return nullptr;
}

TSTarget* TSObjectPVPBase::FindByShortID(TSEngine* engine, const Qe::PureString& shortId) {
    const TSEngineAccess& access = TSEngineAccess::Get();
    // "None" is the text for no object and is answered without asking the engine or setting an
    // error.
    if (!engine || !access.findObjectByShortID || shortId == "None") return nullptr;
    TSStr id;
    id.Ref(shortId.data(), shortId.length() > 0 ? unsigned(shortId.length()) : 0u);
    return access.findObjectByShortID(engine, id);
}

TSTarget* TSObjectPVPBase::GetObject(TSEngine* engine, unsigned index) {
    const TSEngineAccess& access = TSEngineAccess::Get();
    // 0xFFFF is the index GetIndex gives for null, so a null reference converts to an index and
    // back unchanged. The highest index that can name an object is therefore 0xFFFE.
    if (!engine || !access.getObject || index >= 0xFFFF) return nullptr;
    return access.getObject(engine, index);
}

unsigned TSObjectPVPBase::GetIndex(const TSTarget* object) {
    const TSEngineAccess& access = TSEngineAccess::Get();
    return object && access.getObjectIndex ? access.getObjectIndex(object) : 0xFFFFu;
}

TSStr TSObjectPVPBase::GetName(const TSTarget* object) {
    const TSEngineAccess& access = TSEngineAccess::Get();
    return object && access.getObjectName ? access.getObjectName(object) : TSStr();
}

// Orders by name and not by address, so the order does not depend on where objects were allocated.
// Null sorts behind every object, and two different objects with equal names compare as 0.
int TSObjectPVPBase::CompareObjects(const TSTarget* a, const TSTarget* b) {
    if (a == b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    return GetName(a).Compare(GetName(b));
}

// ---- array and map texts ----------------------------------------------------------------

bool TSArrayDetail::refuseStoredCount(DataBufferIOHandler& handler) {
    // What follows the count would be read from the wrong bytes.
    handler.Refuse();
    // Always false, so a caller can refuse the count and return failure in one statement.
    return false;
}

void TSArrayDetail::forEachElementToken(const Qe::PureString& text, void* context,
                                        void (*visit)(void*, const Qe::PureString&)) {
    const TSTokenizer tokens{Qe::ConstString(text)};
    for (unsigned i = 0; i < tokens.GetCount(); ++i) {
        const Qe::ConstString token = tokens.Get(i);
        // Only unquoted braces and commas are punctuation; a quoted "," is an element and is
        // visited. Braces are skipped at any depth, so nested groups reach the visitor as one flat
        // run, in text order.
        if (!tokens.IsQuoted(i) && (token == "{" || token == "," || token == "}")) continue;
        visit(context, token);
    }
}
