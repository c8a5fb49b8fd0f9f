#pragma once
// Call records of logic functions and their value providers.
//
// A function keeps the call it runs ("CallInProgress") and the calls that
// wait ("Queue") as FCStackEntry values: the caller that made the call and
// the argument. Records have no text form a description could give; they are
// printed for dumps ("Ramp calls(1.500)") and travel in saved states as the
// caller's object index and the argument in its provider's saved form.
#include "CTessel/Common/TSString.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Array.h"
#include "qe/Types.h"

#include <type_traits>

class FunctionCallerBase;

// The caller of a call record: a reference to any function caller.
class TSObjectPVPFunctionCallerBase : public TSObjectPVP<FunctionCallerBase*> {
public:
    TSObjectPVPFunctionCallerBase() : TSObjectPVP<FunctionCallerBase*>("FunctionCallerBase") {}
};

template <class T>
struct FCStackEntry {
    FCStackEntry() = default;
    FCStackEntry(FunctionCallerBase* c, const T& a) : caller(c) { Store(argument, a); }
    FCStackEntry(const FCStackEntry& other) : caller(other.caller) { Store(argument, other.argument); }
    FCStackEntry& operator=(const FCStackEntry& other) {
        caller = other.caller;
        Store(argument, other.argument);
        return *this;
    }

    FunctionCallerBase* caller = nullptr;
    T argument = T();

    // A record keeps its text: what a slot handed over may be a temporary.
    static void Store(T& field, const T& value) {
        if constexpr (std::is_same_v<T, TSUcs2>) {
            if (&field != &value) field.Set(value.view());
        } else {
            field = value;
        }
    }
};

namespace FCStackEntryDetail {
// "caller calls(argument)", cut to the 2048-byte buffer (at a character
// boundary) and kept in the engine's block allocator.
TSStr Format(TSEngine* engine, const TSStr& caller, const TSStr& argument);
// The shared caller-reference provider of every record provider.
TSObjectPVPFunctionCallerBase& CallerProvider();
// Why a record's text is refused: records are not read from text.
Qe::String RefusalText(const Qe::PureString& text);
} // namespace FCStackEntryDetail

// The value provider of FCStackEntry<T>, P being T's provider. Records are
// equal when they name the same caller; the arguments take no part, so a
// function's "CallInProgress" is saved exactly while it has a caller.
template <class T, class P>
class TSFCStackEntryPVP : public TSPropertyValueProvider<FCStackEntry<T>> {
    using Entry = FCStackEntry<T>;
    using Base = TSPropertyValueProvider<Entry>;

public:
    TS_PROVIDER_OVERLOADS(Base);

    TSFCStackEntryPVP() : Base(Entry(), Entry()) {
        this->m_Definition = TSStr("FCStackEntry");
        this->m_Signature = TSStr("FCStackEntry");
    }

    TSStr ToString(TSEngine* engine, const Entry& value) override {
        return FCStackEntryDetail::Format(engine, FCStackEntryDetail::CallerProvider().ToString(engine, value.caller),
                                          m_Argument.ToString(engine, value.argument));
    }
    Entry ParseValue(TSEngine* engine, const Qe::PureString& text) override {
        (void)engine;
        this->SetError(FCStackEntryDetail::RefusalText(text));
        return this->m_Invalid;
    }
    void SaveValue(DataBufferIOHandler& handler, const Entry& value, unsigned version) override {
        FCStackEntryDetail::CallerProvider().SaveValue(handler, value.caller, version);
        m_Argument.SaveValue(handler, value.argument, version);
    }
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, Entry& value, unsigned version) override {
        FunctionCallerBase* caller = nullptr;
        FCStackEntryDetail::CallerProvider().LoadValue(engine, handler, caller, version);
        T argument = T();
        m_Argument.LoadValue(engine, handler, argument, version);
        value.caller = caller;
        Entry::Store(value.argument, argument);
    }
    int Compare(const Entry& a, const Entry& b) override {
        if (a.caller == b.caller) return 0;
        return a.caller < b.caller ? -1 : 1;
    }

private:
    P m_Argument;
};

// "queueType": where a waiting call goes. "STACK" (0) serves the last call
// first, "QUEUE" (1, the default) the first.
struct TSQueueTypeList {
    static unsigned GetCount() { return 2; }
    static const char* GetLabel(unsigned index) { return index == 0 ? "STACK" : "QUEUE"; }
    static int GetValue(unsigned index) { return int(index); }
    static int GetDefault() { return 1; }
};
using TSQueueTypePVP = TSEnumPVP<TSQueueTypeList, int>;

// The waiting calls of a function. Their text is only ever "{}" (with blanks
// as the tokenizer needs them): any other token, "None" included, is a
// record's text and refused.
template <class T, class P>
class TSFCQueuePVP : public TSArrayPVP<FCStackEntry<T>, TSFCStackEntryPVP<T, P>> {
    using Array = Qe::DynamicArray<FCStackEntry<T>>;
    using Base = TSArrayPVP<FCStackEntry<T>, TSFCStackEntryPVP<T, P>>;

public:
    TS_PROVIDER_OVERLOADS(Base);

    Array ParseValue(TSEngine* engine, const Qe::PureString& text) override {
        return this->ParseValueInternal(engine, text);
    }
    // A signed 16-bit count, then the records. Every record starts with its
    // caller's two bytes, so a forged count reads no more records than the
    // bytes left can hold.
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, Array& value, unsigned version) override {
        const int count = handler.se_read<short>();
        value.removeAll();
        if (count < 1) return;
        value.reserve(TSArrayDetail::storedReserve(count, handler));
        for (int i = 0; i < count; ++i) {
            if (handler.GetRemaining() < 2) {
                TSArrayDetail::refuseStoredCount(handler);
                return;
            }
            value.add(Base::GetElementProvider().LoadValue(engine, handler, version));
        }
    }
};
