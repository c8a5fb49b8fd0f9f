#include "CTessel/Common/TSCommonObjects2/Arrays.h"

#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Below this a float item is empty for "get" (and at it, for "pop").
constexpr f32 kEmptyBelow = -1.7014117e38f;

template <class Value>
Value emptyItem() {
    if constexpr (std::is_same_v<Value, TSUcs2>)
        return TSUcs2();
    else if constexpr (std::is_same_v<Value, f32>)
        return TSPayloadFLOAT::kNotSet;
    else
        return TSPayloadINT::kNotSet;
}

// Emptiness as each read sees it.
enum class Read { kIdx, kGet, kPop };
template <class Value>
bool isEmpty(const Value& v, Read read) {
    if constexpr (std::is_same_v<Value, TSUcs2>) {
        (void)read;
        return v.IsEmpty();
    } else if constexpr (std::is_same_v<Value, f32>) {
        switch (read) {
        case Read::kIdx: return v == TSPayloadFLOAT::kNotSet;
        case Read::kGet: return v < kEmptyBelow;
        case Read::kPop: return v <= kEmptyBelow;
        }
        return false;
    } else {
        (void)read;
        return v == TSPayloadINT::kNotSet;
    }
}

std::string narrow(const TSUcs2& text) {
    std::string out;
    for (unsigned i = 0; i < text.GetLength(); ++i) {
        const u16 unit = text.GetData()[i];
        out += unit < 0x80 ? char(unit) : '?';
    }
    return out;
}

// Decimal text read as a signed 32-bit number (leading blanks, a sign, the
// digits that follow; nothing readable gives 0, beyond the range the limit).
s64 readInt(const TSUcs2& text) {
    const std::string s = narrow(text);
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v;
}

f32 readFloat(const TSUcs2& text) {
    const std::string s = narrow(text);
    return std::strtof(s.c_str(), nullptr);
}

void print(TSUcs2& out, s64 v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(v));
    out.SetWidened(Qe::PureString(buffer));
}

void print(TSUcs2& out, f32 v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", double(v));
    out.SetWidened(Qe::PureString(buffer));
}

// A text item is a key of the host's string tables: it goes out as the
// host's text for it, under the localisation rule; the item stays the key.
void emitLocalised(TSTarget* sender, unsigned signal, const TSUcs2& key) {
    const TSUcs2 text = TSInterface::m_Instance
                            ? TSInterface::m_Instance->GetStringU16(key.view(), TSEnglishOnly(sender->GetEngine()))
                            : key;
    sender->EmitText(signal, text);
}

} // namespace

// ---- ArrayBase --------------------------------------------------------------------------

unsigned ArrayBase::SignalnoItemIndex = 0;
unsigned ArrayBase::SignaloutOfRangeIndex = 0;
unsigned ArrayBase::SignalunderflowIndex = 0;
unsigned ArrayBase::SignaloverflowIndex = 0;
unsigned ArrayBase::SignalpointerIndex = 0;

TSTargetDesc* ArrayBase::GetDescStatic() {
    return TSDescribeClassOnce<ArrayBase>(TSTarget::GetDescStatic(), "ArrayBase");
}

void ArrayBase::Describe(TSTargetDesc& desc) {
    static TSInt64PVP pointer;
    pointer.SetDefaultValue(0);
    desc.AddProperty("Pointer", TSBindSetter<&ArrayBase::SetPointer>(), TSBindGetter<&ArrayBase::m_Pointer>(), &pointer,
                     2);
    desc.AddSlot("idx", TSBindSlot<&ArrayBase::Onidx>(), "Qe::s64");
    desc.AddSlot("setPointer", TSBindSlot<&ArrayBase::OnsetPointer>(), "Qe::s64");
    desc.AddSlot("get", TSBindSlot<&ArrayBase::SlotHandlerget>(), "void");
    desc.AddSlot("pop", TSBindSlot<&ArrayBase::SlotHandlerpop>(), "void");
    desc.AddSlot("shiftUp", TSBindSlot<&ArrayBase::SlotHandlershiftUp>(), "void");
    desc.AddSlot("shiftDown", TSBindSlot<&ArrayBase::SlotHandlershiftDown>(), "void");
    desc.AddSlot("deleteItem", TSBindSlot<&ArrayBase::OndeleteItem>(), "Qe::s64");
    SignalnoItemIndex = unsigned(desc.AddSignal("noItem", "void"));
    SignaloutOfRangeIndex = unsigned(desc.AddSignal("outOfRange", "void"));
    SignalunderflowIndex = unsigned(desc.AddSignal("underflow", "void"));
    SignaloverflowIndex = unsigned(desc.AddSignal("overflow", "void"));
    SignalpointerIndex = unsigned(desc.AddSignal("pointer", "Qe::s64"));
}

const TSUcs2& ArrayBase::GetItemAsStr(unsigned i) {
    (void)i;
    m_Text.Clear();
    return m_Text;
}

int ArrayBase::at() const {
    const s64 n = ItemsInUse();
    if (n == 0) return 0;
    const s64 r = m_Pointer % n;
    return int(r < 0 ? r + n : r);
}

bool ArrayBase::PostLoad() {
    m_Pointer = at();
    return false;
}

void ArrayBase::movePointer(s64 v) {
    const s64 n = ItemsInUse();
    if (n == 0) return;
    const s64 r = v % n;
    m_Pointer = r < 0 ? r + n : r;
    EmitInt(SignalpointerIndex, m_Pointer);
    if (v < 0) EmitVoid(SignalunderflowIndex);
    if (v >= n) EmitVoid(SignaloverflowIndex);
}

// ---- typed arrays -----------------------------------------------------------------------

template <class Payload>
void TSArray<Payload>::Describe(TSTargetDesc& desc) {
    static typename Payload::Provider item;
    if constexpr (!std::is_same_v<Value, TSUcs2>) item.SetDefaultValue(emptyItem<Value>());
    // Items went into the saved state from version 8 on.
    desc.AddPropertyRun("Item", 0, kRoom, TSBindSetter<&TSArray::SetItem>(), TSBindGetter<&TSArray::GetItem>(), &item,
                        2, 8);
    desc.AddSlot("set", TSBindSlot<&TSArray::Onset>(), Payload::kTypeText);
    m_ItemIndex = unsigned(desc.AddSignal("item", Payload::kTypeText));
    if constexpr (std::is_same_v<Value, f32>)
        desc.SetMultiSizes({8, 16, 24, 32, 64, 128, 256});
    else
        desc.SetMultiSizes({8, 16, 24, 32, 64});
}

template <class Payload>
void TSArray<Payload>::Initialize() {
    if constexpr (std::is_same_v<Value, TSUcs2>) {
        if (TSInterface* host = TSInterface::m_Instance)
            for (int i = 0; i < ItemsInUse(); ++i) host->RegisterStringU16(m_Items[i].view());
    }
    for (int i = 0; i < kRoom; ++i) m_InitialItems[i] = m_Items[i];
    m_Pointer = 0;
}

template <class Payload>
void TSArray<Payload>::Reset() {
    for (int i = 0; i < kRoom; ++i) m_Items[i] = m_InitialItems[i];
    m_Pointer = 0;
}

template <class Payload>
void TSArray<Payload>::emitItem(const Value& item) {
    if constexpr (std::is_same_v<Value, TSUcs2>) {
        emitLocalised(this, m_ItemIndex, item);
    } else {
        const Value copy = item;
        GetConnection(m_ItemIndex)._Call(this, &copy);
    }
}

template <class Payload>
void TSArray<Payload>::Onidx(const s64& i) {
    if (i < 0 || i >= ItemsInUse()) {
        EmitVoid(SignaloutOfRangeIndex);
        return;
    }
    if (isEmpty(m_Items[i], Read::kIdx))
        EmitVoid(SignalnoItemIndex);
    else
        emitItem(m_Items[i]);
}

template <class Payload>
void TSArray<Payload>::Onget() {
    if (ItemsInUse() == 0) {
        EmitVoid(SignalnoItemIndex);
        return;
    }
    const int p = at();
    if (isEmpty(m_Items[p], Read::kGet))
        EmitVoid(SignalnoItemIndex);
    else
        emitItem(m_Items[p]);
    movePointer(s64(at()) + 1);
}

template <class Payload>
void TSArray<Payload>::Onset(const Value& v) {
    if (ItemsInUse() == 0) return;
    TSStorePayload(m_Items[at()], v);
    movePointer(s64(at()) + 1);
}

template <class Payload>
void TSArray<Payload>::Onpop() {
    if (ItemsInUse() == 0) {
        EmitVoid(SignalnoItemIndex);
        return;
    }
    movePointer(s64(at()) - 1);
    const int p = at();
    if (isEmpty(m_Items[p], Read::kPop)) {
        EmitVoid(SignalnoItemIndex);
        return;
    }
    emitItem(m_Items[p]);
    m_Items[p] = emptyItem<Value>();
}

template <class Payload>
void TSArray<Payload>::OndeleteItem(const s64& i) {
    if (i >= 0 && i < ItemsInUse()) m_Items[i] = emptyItem<Value>();
}

template <class Payload>
void TSArray<Payload>::OnshiftUp() {
    const int n = ItemsInUse();
    if (n > 1) std::rotate(m_Items, m_Items + n - 1, m_Items + n);
}

template <class Payload>
void TSArray<Payload>::OnshiftDown() {
    const int n = ItemsInUse();
    if (n > 1) std::rotate(m_Items, m_Items + 1, m_Items + n);
}

template <class Payload>
const typename TSArray<Payload>::Value& TSArray<Payload>::itemOrEmpty(unsigned i) {
    static const Value empty = emptyItem<Value>();
    return i < unsigned(ItemsInUse()) ? m_Items[i] : empty;
}

template <class Payload>
s64 TSArray<Payload>::GetItemAsInt(unsigned i) {
    const Value& item = itemOrEmpty(i);
    if constexpr (std::is_same_v<Value, TSUcs2>)
        return readInt(item);
    else if constexpr (std::is_same_v<Value, f32>)
        return TSTruncateToS64(item + 0.5f);
    else
        return item;
}

template <class Payload>
f32 TSArray<Payload>::GetItemAsFloat(unsigned i) {
    const Value& item = itemOrEmpty(i);
    if constexpr (std::is_same_v<Value, TSUcs2>)
        return readFloat(item);
    else
        return f32(item);
}

template <class Payload>
void TSArray<Payload>::GetItemsAsFloat(f32* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = TSArray::GetItemAsFloat(unsigned(i));
}

template <class Payload>
const TSUcs2& TSArray<Payload>::GetItemAsStr(unsigned i) {
    const Value& item = itemOrEmpty(i);
    if constexpr (std::is_same_v<Value, TSUcs2>) {
        if (&m_Text != &item) m_Text.Set(item.view());
    } else {
        print(m_Text, item);
    }
    return m_Text;
}

template <class Payload>
void TSArray<Payload>::SetItemAsInt(unsigned i, int v) {
    if (i >= unsigned(ItemsInUse())) return;
    if constexpr (std::is_same_v<Value, TSUcs2>)
        print(m_Items[i], s64(v));
    else
        m_Items[i] = Value(v);
}

template <class Payload>
void TSArray<Payload>::SetItemAsFloat(unsigned i, float v) {
    if (i >= unsigned(ItemsInUse())) return;
    if constexpr (std::is_same_v<Value, TSUcs2>)
        print(m_Items[i], f32(v));
    else if constexpr (std::is_same_v<Value, f32>)
        m_Items[i] = v;
    else
        m_Items[i] = TSTruncateToS64(v + 0.5f);
}

template <class Payload>
void TSArray<Payload>::SetItemAsStr(unsigned i, const TSUcs2& v) {
    if (i >= unsigned(ItemsInUse())) return;
    if constexpr (std::is_same_v<Value, TSUcs2>)
        TSStorePayload(m_Items[i], v);
    else if constexpr (std::is_same_v<Value, f32>)
        m_Items[i] = readFloat(v);
    else
        m_Items[i] = readInt(v);
}

template class TSArray<TSPayloadINT>;
template class TSArray<TSPayloadFLOAT>;
template class TSArray<TSPayloadSTRING>;

TSTargetDesc* ArrayINT::GetDescStatic() { return TSDescribeClassOnce<ArrayINT>(*ArrayBase::GetDescStatic(), "ArrayINT"); }
TSTargetDesc* ArrayFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<ArrayFLOAT>(*ArrayBase::GetDescStatic(), "ArrayFLOAT");
}
TSTargetDesc* ArraySTRING::GetDescStatic() {
    return TSDescribeClassOnce<ArraySTRING>(*ArrayBase::GetDescStatic(), "ArraySTRING");
}

// ---- state arrays -----------------------------------------------------------------------

unsigned StateArrayBase::SignalnoItemIndex = 0;
unsigned StateArrayBase::SignaloutOfRangeIndex = 0;

TSTargetDesc* StateArrayBase::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    return TSDescribeClass<StateArrayBase>(desc, done, TSTarget::GetDescStatic(), "StateArrayBase",
                                           [](TSTargetDesc& d) {
                                               Describe(d);
                                               d.m_Flags = TSTargetDesc::kNoTypeIndex;
                                           });
}

void StateArrayBase::Describe(TSTargetDesc& desc) {
    static TSObjectPVPStateHolder holder;
    desc.AddProperty("StateHolder", TSBindSetter<&StateArrayBase::SetStateHolder>(),
                     TSBindGetter<&StateArrayBase::m_StateHolder>(), &holder, 2);
    desc.AddSlot("get", TSBindSlot<&StateArrayBase::SlotHandlerget>(), "void");
    SignalnoItemIndex = unsigned(desc.AddSignal("noItem", "void"));
    SignaloutOfRangeIndex = unsigned(desc.AddSignal("outOfRange", "void"));
}

void StateArrayBase::Initialize() {
    if (!m_StateHolder) TSReportMissingStateHolder(this, "StateHolder");
}

template <class Payload>
void TSStateArray<Payload>::Describe(TSTargetDesc& desc) {
    static typename Payload::Provider item;
    if constexpr (!std::is_same_v<Value, TSUcs2>) item.SetDefaultValue(emptyItem<Value>());
    desc.AddPropertyRun("Item", 0, kRoom, TSBindSetter<&TSStateArray::SetItem>(),
                        TSBindGetter<&TSStateArray::GetItem>(), &item, 2);
    m_ItemIndex = unsigned(desc.AddSignal("item", Payload::kTypeText));
}

template <class Payload>
void TSStateArray<Payload>::Onget() {
    if (!m_StateHolder) return;
    const s32 state = m_StateHolder->GetState();
    // The integer array checks its count; the others only their storage.
    const s32 limit = std::is_same_v<Value, s64> ? std::min<s32>(m_InstanceCount, kRoom) : kRoom;
    if (state < 0 || state >= limit) {
        EmitVoid(SignaloutOfRangeIndex);
        return;
    }
    const Value& item = m_Items[state];
    // A float item at the empty limit counts as empty here, as for "pop".
    if (isEmpty(item, Read::kPop)) {
        EmitVoid(SignalnoItemIndex);
    } else if constexpr (std::is_same_v<Value, TSUcs2>) {
        emitLocalised(this, m_ItemIndex, item);
    } else {
        const Value copy = item;
        GetConnection(m_ItemIndex)._Call(this, &copy);
    }
}

template class TSStateArray<TSPayloadINT>;
template class TSStateArray<TSPayloadFLOAT>;
template class TSStateArray<TSPayloadSTRING>;

TSTargetDesc* StateArrayINT::GetDescStatic() {
    return TSDescribeClassOnce<StateArrayINT>(*StateArrayBase::GetDescStatic(), "StateArrayINT");
}
TSTargetDesc* StateArrayFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<StateArrayFLOAT>(*StateArrayBase::GetDescStatic(), "StateArrayFLOAT");
}
TSTargetDesc* StateArraySTRING::GetDescStatic() {
    return TSDescribeClassOnce<StateArraySTRING>(*StateArrayBase::GetDescStatic(), "StateArraySTRING");
}

namespace {
const bool registeredArrays =
    TSTypeInitializer::Get().Add(&ArrayBase::GetDescStatic) && TSTypeInitializer::Get().Add(&ArrayINT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ArrayFLOAT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ArraySTRING::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&StateArrayBase::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&StateArrayINT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&StateArrayFLOAT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&StateArraySTRING::GetDescStatic);
}
