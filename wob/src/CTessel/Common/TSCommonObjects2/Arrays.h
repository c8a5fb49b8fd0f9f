#pragma once
// Arrays and state arrays.
//
// An array keeps a row of n items (the instance count, at most 256) and a
// pointer that moves around the row as a ring: "set" writes at the pointer
// and steps on, "get" reads and steps on, "pop" steps back, reads and
// clears, "idx" reads anywhere; every move reports "pointer", and a wrap
// past either end "underflow" or "overflow". An array of no items answers
// reads with "noItem" and ignores writes and moves. Other classes use any
// array through ArrayBase's item operations.
//
// A state array holds up to 32 items from the description and emits, on
// "get", the one a state holder's state selects.
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

// Logic type "ArrayBase": "Pointer", the slots and the signals; its slots do
// nothing, and its item operations answer empty values.
class ArrayBase : public TSTarget {
public:
    static constexpr int kRoom = 256;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // A loaded pointer outside the row is brought into the ring.
    bool PostLoad() override;

    virtual void Onidx(const s64& i) { (void)i; }
    virtual void OnsetPointer(const s64& v) { (void)v; }
    virtual void Onget() {}
    virtual void Onpop() {}
    virtual void OnshiftUp() {}
    virtual void OnshiftDown() {}
    virtual void OndeleteItem(const s64& i) { (void)i; }
    // Item i (0-based) converted; an index outside the row reads the empty
    // item, and writes to one change nothing. The text answer lives until
    // the next call of GetItemAsStr on this array.
    virtual s64 GetItemAsInt(unsigned i) {
        (void)i;
        return 0;
    }
    virtual f32 GetItemAsFloat(unsigned i) {
        (void)i;
        return 0.0f;
    }
    virtual const TSUcs2& GetItemAsStr(unsigned i);
    // Items 0 to n-1 as GetItemAsFloat answers them, in one call (a choice
    // reads every weight on each draw).
    virtual void GetItemsAsFloat(f32* out, int n) {
        for (int i = 0; i < n; ++i) out[i] = GetItemAsFloat(unsigned(i));
    }
    virtual void SetItemAsInt(unsigned i, int v) {
        (void)i;
        (void)v;
    }
    virtual void SetItemAsFloat(unsigned i, float v) {
        (void)i;
        (void)v;
    }
    virtual void SetItemAsStr(unsigned i, const TSUcs2& v) {
        (void)i;
        (void)v;
    }

    void SetPointer(const s64& v) { m_Pointer = v; }
    s64 GetPointer() const { return m_Pointer; }
    // Items in use: the instance count, at most the room.
    int ItemsInUse() const { return m_InstanceCount < kRoom ? int(m_InstanceCount) : kRoom; }

    static unsigned SignalnoItemIndex, SignaloutOfRangeIndex, SignalunderflowIndex, SignaloverflowIndex,
        SignalpointerIndex;

    s64 m_Pointer = 0;

protected:
    // The pointer as an index into the row (0 for an empty row).
    int at() const;
    // pointer = v on the ring; "pointer", then "underflow" (v < 0) or
    // "overflow" (v >= n). Nothing for an empty row.
    void movePointer(s64 v);

    TSUcs2 m_Text; // the answer of GetItemAsStr

private:
    void SlotHandlerget(const s64&) { Onget(); }
    void SlotHandlerpop(const s64&) { Onpop(); }
    void SlotHandlershiftUp(const s64&) { OnshiftUp(); }
    void SlotHandlershiftDown(const s64&) { OnshiftDown(); }
};

// A reference to an array of any of the array types.
class TSObjectPVPArrayBase : public TSObjectPVP<ArrayBase*> {
public:
    TSObjectPVPArrayBase() : TSObjectPVP<ArrayBase*>("ArrayBase") {}
};

template <class Payload>
class TSArray : public ArrayBase {
public:
    using Value = typename Payload::Value;

    static void Describe(TSTargetDesc& desc);

    // Keeps the description's items for Reset; the pointer starts at 0.
    void Initialize() override;
    void Reset() override;

    void Onidx(const s64& i) override;
    void OnsetPointer(const s64& v) override { movePointer(v); }
    void Onget() override;
    void Onpop() override;
    void OnshiftUp() override;
    void OnshiftDown() override;
    void OndeleteItem(const s64& i) override;
    void Onset(const Value& v);

    s64 GetItemAsInt(unsigned i) override;
    f32 GetItemAsFloat(unsigned i) override;
    void GetItemsAsFloat(f32* out, int n) override;
    const TSUcs2& GetItemAsStr(unsigned i) override;
    void SetItemAsInt(unsigned i, int v) override;
    void SetItemAsFloat(unsigned i, float v) override;
    void SetItemAsStr(unsigned i, const TSUcs2& v) override;

    void SetItem(unsigned k, const Value& v) {
        if (k < unsigned(kRoom)) TSStorePayload(m_Items[k], v);
    }
    Value& GetItem(u16 k) { return m_Items[k < kRoom ? k : 0]; }

    static unsigned SignalitemIndex() { return m_ItemIndex; }

    Value m_Items[kRoom] = {};
    Value m_InitialItems[kRoom] = {};

private:
    void emitItem(const Value& item);
    const Value& itemOrEmpty(unsigned i);
    static inline unsigned m_ItemIndex = 0;
};

class ArrayINT : public TSArray<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ArrayFLOAT : public TSArray<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ArraySTRING : public TSArray<TSPayloadSTRING> {
public:
    static TSTargetDesc* GetDescStatic();
};

// Logic type "StateArrayBase" (kept out of the per-type index).
class StateArrayBase : public TSTarget {
public:
    static constexpr int kRoom = 32;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Reports a state array that names no holder: its "get" does nothing.
    void Initialize() override;
    virtual void Onget() {}

    void SetStateHolder(StateHolder* const& v) { m_StateHolder = v; }
    StateHolder* GetStateHolder() const { return m_StateHolder; }

    static unsigned SignalnoItemIndex, SignaloutOfRangeIndex;

    StateHolder* m_StateHolder = nullptr;

private:
    void SlotHandlerget(const s64&) { Onget(); }
};

template <class Payload>
class TSStateArray : public StateArrayBase {
public:
    using Value = typename Payload::Value;

    static void Describe(TSTargetDesc& desc);
    void Onget() override;

    void SetItem(unsigned k, const Value& v) {
        if (k < unsigned(kRoom)) TSStorePayload(m_Items[k], v);
    }
    Value& GetItem(u16 k) { return m_Items[k < kRoom ? k : 0]; }

    Value m_Items[kRoom] = {};

private:
    static inline unsigned m_ItemIndex = 0;
};

class StateArrayINT : public TSStateArray<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateArrayFLOAT : public TSStateArray<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class StateArraySTRING : public TSStateArray<TSPayloadSTRING> {
public:
    static TSTargetDesc* GetDescStatic();
};
