#pragma once
// The payload types of the typed logic families (the suffixes VOID, BOOL,
// INT, FLOAT and STRING of their class names) and the conversions between
// them that the value objects share.
#include "CTessel/Common/TSString.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

// Each: the C++ value a handler receives, the payload type text of its
// slots and signals and, where the type can be a property, its provider.
// "void" travels as a zeroed 64-bit word.
struct TSPayloadVOID {
    using Value = s64;
    static constexpr const char* kTypeText = "void";
};
struct TSPayloadBOOL {
    using Value = bool;
    using Provider = TSBoolPVP;
    static constexpr const char* kTypeText = "bool";
};
struct TSPayloadINT {
    using Value = s64;
    using Provider = TSInt64PVP;
    static constexpr const char* kTypeText = "Qe::s64";
    // The provider's invalid value, which means "no value given".
    static constexpr s64 kNotSet = -9223372036854775807LL - 1;
};
struct TSPayloadFLOAT {
    using Value = f32;
    using Provider = TSFloatPVP;
    static constexpr const char* kTypeText = "float";
    static constexpr f32 kNotSet = -3.4028235e38f;
};
struct TSPayloadSTRING {
    using Value = TSUcs2;
    using Provider = TSUcs2PVP;
    static constexpr const char* kTypeText = "TSUcs2";
};

// Stores a value in an object's field. Texts are copied: what a setter or
// slot receives may be a temporary or a provider's scratch value.
template <class T>
void TSStorePayload(T& field, const T& value) {
    field = value;
}
inline void TSStorePayload(TSUcs2& field, const TSUcs2& value) {
    if (&field != &value) field.Set(value.view());
}

// A float cut toward zero to an integer of the range given, values beyond it
// giving the nearest limit and a NaN 0 (a plain conversion would be
// undefined for both).
s32 TSTruncateToS32(f32 value);
s64 TSTruncateToS64(f32 value);
