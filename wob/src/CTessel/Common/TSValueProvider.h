#pragma once
// Value providers: the value types of logic properties. A provider knows its
// type's default and invalid value, its text form (descriptions, dumps), its
// binary description form, its saved form and its order.
//
// Providers are process-wide: one static instance per property, or per
// template instance for the elements, keys and values of arrays and maps.
// The description reader hands every value text to the untyped Parse, which
// keeps the result as the provider's last-parsed value and answers its
// address for the property's setter; a text that is not a valid value sets
// the provider's error flag and text instead of stopping the program.
#include "CTessel/Common/TSContainers.h"
#include "CTessel/Common/TSData.h"
#include "CTessel/Common/TSMemory.h"
#include "CTessel/Common/TSString.h"
#include "CTessel/Common/TSTypes.h"
#include "qe/Array.h"
#include "qe/Print.h"
#include "qe/String.h"
#include "qe/Types.h"

#include <climits>
#include <type_traits>

class TSTarget;
class TSEngine;

// What providers need from the engine: where printed texts live, and how
// object references resolve. The engine module installs these functions; a
// null engine (or none installed) prints into the global block allocator and
// resolves no object.
struct TSEngineAccess {
    TSBlockAllocator* (*getAllocator)(TSEngine* engine) = nullptr;
    TSTarget* (*findObjectByShortID)(TSEngine* engine, const TSStr& shortId) = nullptr;
    TSTarget* (*getObject)(TSEngine* engine, unsigned index) = nullptr;
    unsigned (*getObjectIndex)(const TSTarget* object) = nullptr;
    TSStr (*getObjectName)(const TSTarget* object) = nullptr;
    const TSTargetDesc* (*getObjectDesc)(const TSTarget* object) = nullptr;

    static TSEngineAccess& Get();
    static TSBlockAllocator& AllocatorOf(TSEngine* engine);
};

// A process-wide identity of a C++ value type: the engine checks it before
// reading a property as T, since a description or a caller could name a
// property of another type.
template <class T>
const void* TSValueTypeId() {
    static const char tag = 0;
    return &tag;
}

// The payload of signals and slots that carry nothing.
struct TSVoid {
    bool operator==(const TSVoid&) const { return true; }
};

class TSPropertyValueProviderBase {
public:
    virtual ~TSPropertyValueProviderBase() = default;

    virtual bool IsObject() const { return false; }
    virtual const void* GetDefaultValue() const = 0;
    virtual const void* GetInvalidValue() const = 0;
    // The editor's hint (quoted only in diagnostics); the argument is unused.
    virtual TSStr GetDefinition(int unused) const {
        (void)unused;
        return m_Definition;
    }
    // The type text: it becomes the property's type text and enters hashes.
    virtual TSStr GetSignature() const { return m_Signature; }
    virtual TSStr GetAdditionalDependency() const { return TSStr(); }
    // Text form, kept in the engine's block allocator.
    virtual TSStr ToString(TSEngine* engine, const void* value) = 0;
    // The value of a description text; the address of the provider's
    // last-parsed value.
    virtual const void* Parse(TSEngine* engine, const Qe::PureString& text) = 0;
    // The binary description form, read straight into `value`.
    virtual bool Parse(TSEngine* engine, TSStreamReader& reader, void* value) = 0;
    virtual void SaveValue(DataBufferIOHandler& handler, const void* value, unsigned version) = 0;
    virtual void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, void* value, unsigned version) = 0;
    // Reads one saved value as LoadValue does, into a value of its own that
    // is then dropped: the check pass that refuses a state before anything
    // changes. A refused value marks the handler, as in LoadValue.
    virtual void SkimValue(TSEngine* engine, DataBufferIOHandler& handler, unsigned version) = 0;
    // Zero when equal; the sign orders the values as each provider defines.
    virtual int Compare(const void* a, const void* b) = 0;
    virtual const void* GetValueTypeId() const = 0;

    bool HasError() const { return m_Error; }
    const Qe::String& GetErrorText() const { return m_ErrorText; }
    void ClearError() {
        m_Error = false;
        m_ErrorText.clear();
    }

    // A copy of `text` in the engine's block allocator.
    static TSStr MakeText(TSEngine* engine, Qe::PureString text);

protected:
    void SetError(const Qe::String& text) {
        m_Error = true;
        m_ErrorText = text;
    }
    // The object providers' shared type check reports through the error
    // flag of the provider it checks for.
    friend class TSObjectPVPBase;

    TSStr m_Definition;
    TSStr m_Signature;
    bool m_Error = false;
    Qe::String m_ErrorText;
};

template <class T>
class TSPropertyValueProvider : public TSPropertyValueProviderBase {
public:
    using ValueType = T;

    TSPropertyValueProvider(const T& defaultValue, const T& invalidValue)
        : m_Default(defaultValue), m_Invalid(invalidValue), m_LastParsed(invalidValue) {}

    void SetDefaultValue(const T& value) { m_Default = value; }
    const T& GetDefault() const { return m_Default; }
    const T& GetInvalid() const { return m_Invalid; }
    const T& GetLastParsed() const { return m_LastParsed; }

    // ---- typed operations ----------------------------------------------------
    virtual TSStr ToStringInternal(TSEngine* engine, const T& value) {
        (void)engine;
        (void)value;
        return TSStr();
    }
    virtual T ParseValueInternal(TSEngine* engine, const Qe::PureString& text) {
        (void)engine;
        (void)text;
        return m_Invalid;
    }
    // "None" for the invalid value.
    virtual TSStr ToString(TSEngine* engine, const T& value) {
        if (Compare(value, m_Invalid) == 0) return TSStr("None");
        return ToStringInternal(engine, value);
    }
    // "None" gives the invalid value.
    virtual T ParseValue(TSEngine* engine, const Qe::PureString& text) {
        if (text == "None") return m_Invalid;
        return ParseValueInternal(engine, text);
    }
    // Types without a binary description form take the invalid value and
    // read nothing.
    virtual bool Parse(TSEngine* engine, TSStreamReader& reader, T& value) {
        (void)engine;
        (void)reader;
        value = m_Invalid;
        return true;
    }
    virtual T LoadValue(TSEngine* engine, DataBufferIOHandler& handler, unsigned version) {
        T value = m_Invalid;
        LoadValue(engine, handler, value, version);
        return value;
    }
    virtual void SaveValue(DataBufferIOHandler& handler, const T& value, unsigned version) = 0;
    virtual void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, T& value, unsigned version) = 0;
    virtual int Compare(const T& a, const T& b) = 0;

    // ---- the untyped operations forward --------------------------------------
    const void* GetDefaultValue() const final { return &m_Default; }
    const void* GetInvalidValue() const final { return &m_Invalid; }
    TSStr ToString(TSEngine* engine, const void* value) final { return ToString(engine, *static_cast<const T*>(value)); }
    const void* Parse(TSEngine* engine, const Qe::PureString& text) final {
        m_LastParsed = ParseValue(engine, text);
        return &m_LastParsed;
    }
    bool Parse(TSEngine* engine, TSStreamReader& reader, void* value) final {
        return Parse(engine, reader, *static_cast<T*>(value));
    }
    void SaveValue(DataBufferIOHandler& handler, const void* value, unsigned version) final {
        SaveValue(handler, *static_cast<const T*>(value), version);
    }
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, void* value, unsigned version) final {
        LoadValue(engine, handler, *static_cast<T*>(value), version);
    }
    void SkimValue(TSEngine* engine, DataBufferIOHandler& handler, unsigned version) override {
        T scratch = m_Invalid;
        LoadValue(engine, handler, scratch, version);
    }
    int Compare(const void* a, const void* b) final { return Compare(*static_cast<const T*>(a), *static_cast<const T*>(b)); }
    const void* GetValueTypeId() const final { return TSValueTypeId<T>(); }

protected:
    T m_Default;
    T m_Invalid;
    T m_LastParsed;
};

// Concrete providers override some typed operations; these keep the other
// overloads of the same names callable on them.
#define TS_PROVIDER_OVERLOADS(Base)                                                                                   \
    using Base::ToString;                                                                                             \
    using Base::Parse;                                                                                                \
    using Base::SaveValue;                                                                                            \
    using Base::LoadValue;                                                                                            \
    using Base::Compare

// Strict decimal numbers for descriptions: an optional sign and digits only,
// within [min, max]. False for anything else.
bool TSParseInteger(const Qe::PureString& text, long long min, long long max, long long& out);
// A finite decimal floating-point number and nothing else.
bool TSParseFloat(const Qe::PureString& text, float& out);

// ---- scalars ----------------------------------------------------------------------

// The sign of second minus first (-1, 0 or 1), computed without overflow:
// the order of the number providers.
template <class T>
int TSCompareNumbers(const T& a, const T& b) {
    return b > a ? 1 : (b < a ? -1 : 0);
}

// bool: "True"/"False"; a text is true when it is "1" or, ignoring case, a
// beginning of "true" (so "t" and the empty text are true).
class TSBoolPVP : public TSPropertyValueProvider<bool> {
public:
    TS_PROVIDER_OVERLOADS(TSPropertyValueProvider<bool>);
    TSBoolPVP();
    TSStr ToString(TSEngine* engine, const bool& value) override;
    bool ParseValue(TSEngine* engine, const Qe::PureString& text) override;
    bool Parse(TSEngine* engine, TSStreamReader& reader, bool& value) override;
    void SaveValue(DataBufferIOHandler& handler, const bool& value, unsigned version) override;
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, bool& value, unsigned version) override;
    int Compare(const bool& a, const bool& b) override { return int(b) - int(a); }
};

// 32-bit integers; invalid -2147483648 ("None").
class TSIntPVP : public TSPropertyValueProvider<s32> {
public:
    TS_PROVIDER_OVERLOADS(TSPropertyValueProvider<s32>);
    TSIntPVP();
    TSStr ToStringInternal(TSEngine* engine, const s32& value) override;
    s32 ParseValueInternal(TSEngine* engine, const Qe::PureString& text) override;
    bool Parse(TSEngine* engine, TSStreamReader& reader, s32& value) override;
    void SaveValue(DataBufferIOHandler& handler, const s32& value, unsigned version) override;
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, s32& value, unsigned version) override;
    int Compare(const s32& a, const s32& b) override { return TSCompareNumbers(a, b); }
};

// 64-bit integers; invalid -2^63 ("None").
class TSInt64PVP : public TSPropertyValueProvider<s64> {
public:
    TS_PROVIDER_OVERLOADS(TSPropertyValueProvider<s64>);
    TSInt64PVP();
    TSStr ToStringInternal(TSEngine* engine, const s64& value) override;
    s64 ParseValueInternal(TSEngine* engine, const Qe::PureString& text) override;
    bool Parse(TSEngine* engine, TSStreamReader& reader, s64& value) override;
    void SaveValue(DataBufferIOHandler& handler, const s64& value, unsigned version) override;
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, s64& value, unsigned version) override;
    int Compare(const s64& a, const s64& b) override { return TSCompareNumbers(a, b); }
};

// 32-bit floats, printed with three decimals; the most negative float is the
// invalid value, and anything below -1.7014117e38 prints "None".
class TSFloatPVP : public TSPropertyValueProvider<f32> {
public:
    TS_PROVIDER_OVERLOADS(TSPropertyValueProvider<f32>);
    TSFloatPVP();
    // Saved values must be finite, as the property's setter and the table
    // part it feeds want them (a saved infinity refuses the state).
    void SetFiniteOnly() { m_Finite = true; }
    TSStr ToString(TSEngine* engine, const f32& value) override;
    f32 ParseValueInternal(TSEngine* engine, const Qe::PureString& text) override;
    bool Parse(TSEngine* engine, TSStreamReader& reader, f32& value) override;
    void SaveValue(DataBufferIOHandler& handler, const f32& value, unsigned version) override;
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, f32& value, unsigned version) override;
    int Compare(const f32& a, const f32& b) override { return TSCompareNumbers(a, b); }

private:
    bool m_Finite = false;
};

// 8-bit texts, printed between double quotes, saved as a length byte and the
// bytes (at most 255). Derived providers differ only in their definition.
class TSStringPVP : public TSPropertyValueProvider<TSStr> {
public:
    TS_PROVIDER_OVERLOADS(TSPropertyValueProvider<TSStr>);
    explicit TSStringPVP(const char* definition = "str");
    // The default text, kept in the global block allocator.
    void SetDefaultValue(const char* text);
    TSStr ToStringInternal(TSEngine* engine, const TSStr& value) override;
    TSStr ParseValueInternal(TSEngine* engine, const Qe::PureString& text) override;
    void SaveValue(DataBufferIOHandler& handler, const TSStr& value, unsigned version) override;
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, TSStr& value, unsigned version) override;
    int Compare(const TSStr& a, const TSStr& b) override { return a.Compare(b); }
};

class TSGeometryPVPTable : public TSStringPVP {
public:
    TSGeometryPVPTable() : TSStringPVP("GeometrySelector(\"table.qem\")") {}
};
class TSGeometryPVPBall : public TSStringPVP {
public:
    TSGeometryPVPBall() : TSStringPVP("GeometrySelector(\"ball.qem\")") {}
};
class TSGeometryPVPPlayfield : public TSStringPVP {
public:
    TSGeometryPVPPlayfield() : TSStringPVP("GeometrySelector(\"playfield.qem\")") {}
};
class TSAnimationPVP : public TSStringPVP {
public:
    TSAnimationPVP() : TSStringPVP("AnimationSelector()") {}
};
class TSClipSelectorPVPAnimation : public TSStringPVP {
public:
    TSClipSelectorPVPAnimation() : TSStringPVP("ClipSelector(\"Animation\")") {}
    TSStr GetAdditionalDependency() const override { return TSStr("Animation"); }
};
class TSSamplePVP : public TSStringPVP {
public:
    TSSamplePVP() : TSStringPVP("SoundSampleSelector()") {}
};
class TSDotmatrixAnimationPVP : public TSStringPVP {
public:
    TSDotmatrixAnimationPVP() : TSStringPVP("DotmatrixAnimationSelector()") {}
};

// 16-bit texts. Description texts are widened byte by byte ("None" is an
// ordinary text here); saved as UTF-8 through Write_str (at most 255 bytes,
// cut at a character boundary).
class TSUcs2PVP : public TSPropertyValueProvider<TSUcs2> {
public:
    TS_PROVIDER_OVERLOADS(TSPropertyValueProvider<TSUcs2>);
    TSUcs2PVP();
    // Defaults are kept in the global block allocator.
    void SetDefaultValue(const char* text);
    void SetDefaultValue(const Qe::PureUcs2& text);
    TSStr ToString(TSEngine* engine, const TSUcs2& value) override;
    TSUcs2 ParseValue(TSEngine* engine, const Qe::PureString& text) override;
    bool Parse(TSEngine* engine, TSStreamReader& reader, TSUcs2& value) override;
    void SaveValue(DataBufferIOHandler& handler, const TSUcs2& value, unsigned version) override;
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, TSUcs2& value, unsigned version) override;
    int Compare(const TSUcs2& a, const TSUcs2& b) override { return a.Compare(b); }
};

// Nothing: the payload of "void" signals.
class TSVoidPVP : public TSPropertyValueProvider<TSVoid> {
public:
    TS_PROVIDER_OVERLOADS(TSPropertyValueProvider<TSVoid>);
    TSVoidPVP();
    TSStr ToString(TSEngine*, const TSVoid&) override { return TSStr("None"); }
    TSVoid ParseValue(TSEngine*, const Qe::PureString&) override { return TSVoid(); }
    bool Parse(TSEngine*, TSStreamReader&, TSVoid&) override { return true; }
    void SaveValue(DataBufferIOHandler&, const TSVoid&, unsigned) override {}
    void LoadValue(TSEngine*, DataBufferIOHandler&, TSVoid&, unsigned) override {}
    int Compare(const TSVoid&, const TSVoid&) override { return 0; }
};

// An integer enumeration without labels: text as TSIntPVP, one signed byte in
// descriptions and saves.
class TSIntEnumPVP : public TSIntPVP {
public:
    TS_PROVIDER_OVERLOADS(TSIntPVP);
    TSIntEnumPVP() = default;
    bool Parse(TSEngine* engine, TSStreamReader& reader, s32& value) override;
    void SaveValue(DataBufferIOHandler& handler, const s32& value, unsigned version) override;
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, s32& value, unsigned version) override;
};

// ---- enumerations ----------------------------------------------------------------
// A label list is a class with
//   static unsigned GetCount();
//   static const char* GetLabel(unsigned index);
// and optionally
//   static T GetValue(unsigned index);       (else: the index for integers,
//                                             the label for 8-bit texts, the
//                                             widened label for 16-bit texts)
//   static const char* GetSignature();       (else: "int", "TSStr" or "ucs2")
//   static T GetInvalid();  static T GetDefault();

namespace TSEnumDetail {
template <class T>
T defaultInvalid() {
    if constexpr (std::is_integral_v<T>)
        return T(std::is_same_v<T, long long> ? LLONG_MIN : INT_MIN);
    else
        return T();
}
template <class T>
const char* defaultSignature() {
    if constexpr (std::is_same_v<T, TSStr>)
        return "TSStr";
    else if constexpr (std::is_same_v<T, TSUcs2>)
        return "ucs2";
    else
        return "int";
}
// "StringListProvider([\"A\", \"B\"])"
Qe::String buildDefinition(unsigned count, const char* (*label)(unsigned));
} // namespace TSEnumDetail

template <class List, class T>
class TSEnumPVP : public TSPropertyValueProvider<T> {
    using Base = TSPropertyValueProvider<T>;

public:
    TS_PROVIDER_OVERLOADS(Base);

    TSEnumPVP() : Base(InitialDefault(), Invalid()) {
        this->m_Definition = GetDefinitionText();
        if constexpr (requires { List::GetSignature(); })
            this->m_Signature = TSStr(List::GetSignature());
        else
            this->m_Signature = TSStr(TSEnumDetail::defaultSignature<T>());
    }

    // Built once per list and kept.
    static TSStr GetDefinitionText() {
        static const TSStr text = TSBlockAllocator::GetGlobalAllocator().Allocate(
            TSEnumDetail::buildDefinition(List::GetCount(), &List::GetLabel));
        return text;
    }
    // The entry index of a value, or -1.
    static int IndexOf(const T& value) {
        const Qe::DynamicArray<T>& values = Values();
        for (int i = 0; i < values.count; ++i)
            if (values[i] == value) return i;
        return -1;
    }

    TSStr ToStringInternal(TSEngine* engine, const T& value) override {
        const int index = IndexOf(value);
        if (index < 0) return TSStr("None");
        Qe::String text;
        text.format("\"%n\"", List::GetLabel(unsigned(index)));
        return TSPropertyValueProviderBase::MakeText(engine, text);
    }
    T ParseValue(TSEngine* engine, const Qe::PureString& text) override {
        this->ClearError();
        return Base::ParseValue(engine, text);
    }
    T ParseValueInternal(TSEngine* engine, const Qe::PureString& text) override {
        (void)engine;
        const unsigned count = List::GetCount();
        for (unsigned i = 0; i < count; ++i)
            if (text == Qe::PureString(List::GetLabel(i))) return Values()[int(i)];
        Qe::String error;
        error.format("Invalid enum value : %n\nEnum definition:\n%n", text, GetDefinitionText().view());
        this->SetError(error);
        return this->m_Invalid;
    }
    bool Parse(TSEngine* engine, TSStreamReader& reader, T& value) override {
        (void)engine;
        value = ValueAt(reader.Read<unsigned char>());
        return !reader.HasError();
    }
    void SaveValue(DataBufferIOHandler& handler, const T& value, unsigned version) override {
        (void)version;
        const int index = IndexOf(value);
        handler.WriteU8(index < 0 ? u8(0xFF) : u8(index));
    }
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, T& value, unsigned version) override {
        (void)engine;
        (void)version;
        // 0xFF is the writer's mark of the invalid value; any other index
        // past the list is not one of its values.
        const u8 index = handler.ReadU8();
        if (index != 0xFF && index >= List::GetCount()) handler.Refuse();
        value = ValueAt(index);
    }
    int Compare(const T& a, const T& b) override { return IndexOf(b) - IndexOf(a); }

private:
    static T Invalid() {
        if constexpr (requires { List::GetInvalid(); })
            return List::GetInvalid();
        else
            return TSEnumDetail::defaultInvalid<T>();
    }
    static T InitialDefault() {
        if constexpr (requires { List::GetDefault(); })
            return List::GetDefault();
        else
            return List::GetCount() > 0 ? Values()[0] : Invalid();
    }
    // The value of an entry index; past the list: the invalid value.
    static T ValueAt(unsigned index) {
        const Qe::DynamicArray<T>& values = Values();
        return index < unsigned(values.count) ? values[int(index)] : Invalid();
    }
    static const Qe::DynamicArray<T>& Values() {
        static const Qe::DynamicArray<T> values = [] {
            Qe::DynamicArray<T> v;
            const unsigned count = List::GetCount();
            for (unsigned i = 0; i < count; ++i) {
                if constexpr (requires { List::GetValue(0u); })
                    v.add(T(List::GetValue(i)));
                else if constexpr (std::is_integral_v<T>)
                    v.add(T(i));
                else if constexpr (std::is_same_v<T, TSStr>)
                    v.add(TSStr(List::GetLabel(i)));
                else if constexpr (std::is_same_v<T, TSUcs2>) {
                    const Qe::PureString label(List::GetLabel(i));
                    v.add(TSBlockAllocator::GetGlobalAllocator().AllocateUcs2(label.data(), unsigned(label.length())));
                } else
                    static_assert(sizeof(T) == 0, "this label list needs a GetValue(unsigned)");
            }
            return v;
        }();
        return values;
    }
};

// ---- object references -------------------------------------------------------------
// A reference to another logic object of class T (whose logic type name is
// the signature). Printed as the object's name, parsed by its short id, an
// unsigned 16-bit object index in binary descriptions and saves (0xFFFF for
// none). An object found under a reference must be of the signature's type
// when that names a registered type; any other object gives none and an
// error, so a description cannot make a T* point at another class.

// The type check and lookups shared by every object provider.
class TSObjectPVPBase {
public:
    // The object if it may stand for `typeName`, else null (with the
    // provider's error set).
    static TSTarget* Accept(TSPropertyValueProviderBase& provider, TSTarget* object, const TSStr& typeName);
    static TSTarget* FindByShortID(TSEngine* engine, const Qe::PureString& shortId);
    static TSTarget* GetObject(TSEngine* engine, unsigned index);
    static unsigned GetIndex(const TSTarget* object);
    static TSStr GetName(const TSTarget* object);
    static int CompareObjects(const TSTarget* a, const TSTarget* b);
};

template <class P>
class TSObjectPVP;

template <class T>
class TSObjectPVP<T*> : public TSPropertyValueProvider<T*> {
    using Base = TSPropertyValueProvider<T*>;

public:
    TS_PROVIDER_OVERLOADS(Base);

    // `typeName`: the logic type name of T ("TSTarget" accepts any object).
    explicit TSObjectPVP(const char* typeName = "TSTarget") : Base(nullptr, nullptr) {
        this->m_Signature = TSStr(typeName);
        Qe::String definition;
        definition.format("ObjectSelector(%n,True)", Qe::PureString(typeName));
        this->m_Definition = TSBlockAllocator::GetGlobalAllocator().Allocate(definition);
    }

    bool IsObject() const override { return true; }

    TSStr ToStringInternal(TSEngine* engine, T* const& value) override {
        (void)engine;
        return TSObjectPVPBase::GetName(Up(value));
    }
    T* ParseValueInternal(TSEngine* engine, const Qe::PureString& text) override {
        this->ClearError();
        return Down(TSObjectPVPBase::Accept(*this, TSObjectPVPBase::FindByShortID(engine, text), this->m_Signature));
    }
    bool Parse(TSEngine* engine, TSStreamReader& reader, T*& value) override {
        u8 bytes[2];
        reader.ReadLE(bytes, 2);
        value = Resolve(engine, unsigned(bytes[0] | (bytes[1] << 8)));
        return !reader.HasError();
    }
    void SaveValue(DataBufferIOHandler& handler, T* const& value, unsigned version) override {
        (void)version;
        handler.se_write<u16>(value ? u16(TSObjectPVPBase::GetIndex(Up(value))) : u16(0xFFFF));
    }
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, T*& value, unsigned version) override {
        (void)version;
        // A save cut short must not resolve to object 0; an index that
        // names no object of the type was not written by this engine.
        if (handler.GetRemaining() < 2) {
            handler.Refuse();
            value = nullptr;
            return;
        }
        const unsigned index = handler.se_read<u16>();
        value = Resolve(engine, index);
        if (!value && index != 0xFFFF) handler.Refuse();
    }
    int Compare(T* const& a, T* const& b) override { return TSObjectPVPBase::CompareObjects(Up(a), Up(b)); }

private:
    T* Resolve(TSEngine* engine, unsigned index) {
        if (index == 0xFFFF) return nullptr;
        return Down(TSObjectPVPBase::Accept(*this, TSObjectPVPBase::GetObject(engine, index), this->m_Signature));
    }
    static const TSTarget* Up(T* object) {
        if constexpr (std::is_same_v<T, TSTarget>)
            return object;
        else
            return static_cast<const TSTarget*>(object);
    }
    static T* Down(TSTarget* object) {
        if constexpr (std::is_same_v<T, TSTarget>)
            return object;
        else
            return static_cast<T*>(object);
    }
};

// ---- arrays --------------------------------------------------------------------------

namespace TSArrayDetail {
// Each element token of a "{a, b}" text (the tokens other than "{", "," and "}").
void forEachElementToken(const Qe::PureString& text, void* context, void (*visit)(void*, const Qe::PureString&));
// Room for `count` stored elements, but never more than the bytes left (every
// element takes at least one): a forged count must not allocate 32767
// elements from a few bytes.
inline int storedReserve(int count, const DataBufferIOHandler& handler) {
    const int remaining = handler.GetRemaining();
    return count < remaining ? count : (remaining > 0 ? remaining : 1);
}
// Loads `count` stored elements with `loadOne`, or refuses the count (false,
// the handler marked refused) when the bytes cannot hold it: every element
// takes at least one byte, and one that reads none lies past the end of the
// data. The caller keeps the value empty; the whole state is refused.
bool refuseStoredCount(DataBufferIOHandler& handler);
template <class LoadOne>
bool loadStoredElements(int count, DataBufferIOHandler& handler, LoadOne&& loadOne) {
    if (count < 0 || count > handler.GetRemaining()) return refuseStoredCount(handler);
    for (int i = 0; i < count; ++i) {
        const int at = handler.GetPosition();
        loadOne();
        if (handler.GetPosition() == at) return refuseStoredCount(handler);
    }
    return true;
}
} // namespace TSArrayDetail

// An array of T with the element provider P: "{a, b}" as text ("{}" when
// empty; "None" parses to empty), a signed 16-bit count and the elements in
// P's saved form.
template <class T, class P>
class TSArrayPVP : public TSPropertyValueProvider<Qe::DynamicArray<T>> {
    using Array = Qe::DynamicArray<T>;
    using Base = TSPropertyValueProvider<Array>;

public:
    TS_PROVIDER_OVERLOADS(Base);

    TSArrayPVP() : Base(Array(), Array()) {
        const TSStr element = GetElementProvider().GetSignature();
        Qe::String text;
        text.format("%n[]", element.view());
        this->m_Definition = TSBlockAllocator::GetGlobalAllocator().Allocate(text);
        text.format("[%n]", element.view());
        this->m_Signature = TSBlockAllocator::GetGlobalAllocator().Allocate(text);
    }

    // One element provider serves every array property of this kind.
    static P& GetElementProvider() {
        static P provider;
        return provider;
    }

    TSStr ToString(TSEngine* engine, const Array& value) override {
        Qe::String text("{");
        for (int i = 0; i < value.count; ++i) {
            if (i) text += Qe::PureString(", ");
            text += GetElementProvider().ToString(engine, value[i]).view();
        }
        text += '}';
        return TSPropertyValueProviderBase::MakeText(engine, text);
    }
    Array ParseValueInternal(TSEngine* engine, const Qe::PureString& text) override {
        this->ClearError();
        struct Context {
            TSArrayPVP* self;
            TSEngine* engine;
            Array result;
        } context{this, engine, Array()};
        context.result.reserve(16);
        TSArrayDetail::forEachElementToken(text, &context, [](void* c, const Qe::PureString& token) {
            Context& ctx = *static_cast<Context*>(c);
            P& element = GetElementProvider();
            element.ClearError();
            ctx.result.add(element.ParseValue(ctx.engine, token));
            if (element.HasError()) ctx.self->SetError(element.GetErrorText());
        });
        return static_cast<Array&&>(context.result);
    }
    void SaveValue(DataBufferIOHandler& handler, const Array& value, unsigned version) override {
        const int count = value.count < 32767 ? value.count : 32767;
        handler.se_write<short>(short(count));
        for (int i = 0; i < count; ++i) GetElementProvider().SaveValue(handler, value[i], version);
    }
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, Array& value, unsigned version) override {
        const int count = handler.se_read<short>();
        value.removeAll();
        if (count < 0) TSArrayDetail::refuseStoredCount(handler);
        if (count < 1) return;
        value.reserve(TSArrayDetail::storedReserve(count, handler));
        const bool loaded = TSArrayDetail::loadStoredElements(
            count, handler, [&] { value.add(GetElementProvider().LoadValue(engine, handler, version)); });
        if (!loaded) value.removeAll();
    }
    // Different counts (or both empty): the second count minus the first;
    // equal counts: 1 at the first element that differs, else 0.
    int Compare(const Array& a, const Array& b) override {
        if (a.count != b.count || a.count == 0) return b.count - a.count;
        for (int i = 0; i < a.count; ++i)
            if (GetElementProvider().Compare(a[i], b[i]) != 0) return 1;
        return 0;
    }
};

using TSIntArrayPVP = TSArrayPVP<s32, TSIntPVP>;
using TSFloatArrayPVP = TSArrayPVP<f32, TSFloatPVP>;
using TSInt64ArrayPVP = TSArrayPVP<s64, TSInt64PVP>;

// ---- maps ---------------------------------------------------------------------------------

// A TSMap with key provider KP and value provider VP: "{key:value, ...}" as
// text, a signed 16-bit count and each key and value in their saved forms.
// The binary description form is the empty map.
template <class K, class V, class KP, class VP, class C = TSDefaultCompare<K>>
class TSMapPVP : public TSPropertyValueProvider<TSMap<K, V, C>> {
    using Map = TSMap<K, V, C>;
    using Base = TSPropertyValueProvider<Map>;

public:
    TS_PROVIDER_OVERLOADS(Base);

    TSMapPVP() : Base(Map(), Map()) {
        const TSStr key = GetKeyProvider().GetSignature();
        const TSStr value = GetValueProvider().GetSignature();
        Qe::String text;
        text.format("Map<%n,%n>", key.view(), value.view());
        this->m_Definition = TSBlockAllocator::GetGlobalAllocator().Allocate(text);
        text.format("%n->%n", key.view(), value.view());
        this->m_Signature = TSBlockAllocator::GetGlobalAllocator().Allocate(text);
    }

    static KP& GetKeyProvider() {
        static KP provider;
        return provider;
    }
    static VP& GetValueProvider() {
        static VP provider;
        return provider;
    }

    TSStr ToString(TSEngine* engine, const Map& value) override {
        value.Sort();
        Qe::String text("{");
        for (int i = 0; i < value.GetCount(); ++i) {
            if (i) text += Qe::PureString(", ");
            text += GetKeyProvider().ToString(engine, value.GetKey(i)).view();
            text += ':';
            text += GetValueProvider().ToString(engine, value.GetValue(i)).view();
        }
        text += '}';
        return TSPropertyValueProviderBase::MakeText(engine, text);
    }
    Map ParseValueInternal(TSEngine* engine, const Qe::PureString& text) override {
        this->ClearError();
        struct Context {
            TSMapPVP* self;
            TSEngine* engine;
            Map result;
        } context{this, engine, Map()};
        context.result.Reserve(16);
        TSArrayDetail::forEachElementToken(text, &context, [](void* c, const Qe::PureString& token) {
            Context& ctx = *static_cast<Context*>(c);
            const int colon = token.firstIndexOf(":");
            if (colon < 0) return;
            KP& keys = GetKeyProvider();
            VP& values = GetValueProvider();
            keys.ClearError();
            values.ClearError();
            const K key = keys.ParseValue(ctx.engine, token.sub(0, colon));
            const V value = values.ParseValue(ctx.engine, token.sub(colon + 1, token.length() - colon - 1));
            if (keys.HasError()) ctx.self->SetError(keys.GetErrorText());
            if (values.HasError()) ctx.self->SetError(values.GetErrorText());
            ctx.result.Add(key, value);
        });
        return static_cast<Map&&>(context.result);
    }
    void SaveValue(DataBufferIOHandler& handler, const Map& value, unsigned version) override {
        value.Sort();
        const int count = value.GetCount() < 32767 ? value.GetCount() : 32767;
        handler.se_write<short>(short(count));
        for (int i = 0; i < count; ++i) {
            GetKeyProvider().SaveValue(handler, value.GetKey(i), version);
            GetValueProvider().SaveValue(handler, value.GetValue(i), version);
        }
    }
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, Map& value, unsigned version) override {
        const int count = handler.se_read<short>();
        value.Clear();
        if (count < 0) TSArrayDetail::refuseStoredCount(handler);
        if (count < 1) return;
        value.Reserve(TSArrayDetail::storedReserve(count, handler));
        const bool loaded = TSArrayDetail::loadStoredElements(count, handler, [&] {
            const K key = GetKeyProvider().LoadValue(engine, handler, version);
            const V item = GetValueProvider().LoadValue(engine, handler, version);
            value.Add(key, item);
        });
        if (!loaded) value.Clear();
        value.SetUnsorted();
    }
    // Different counts: the second count minus the first; equal counts: the
    // first differing key decides (1 when a's is greater); values take no part.
    int Compare(const Map& a, const Map& b) override {
        if (a.GetCount() != b.GetCount()) return b.GetCount() - a.GetCount();
        a.Sort();
        b.Sort();
        const C compare;
        for (int i = 0; i < a.GetCount(); ++i) {
            const int c = compare(a.GetKey(i), b.GetKey(i));
            if (c != 0) return c > 0 ? 1 : -1;
        }
        return 0;
    }
};
