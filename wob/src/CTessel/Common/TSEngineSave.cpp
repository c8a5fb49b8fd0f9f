// The engine's saved state and the hashes that guard it.
//
// A saved state is positional: 32 bytes of instance hash (or zeros), the
// logic time as a raw little-endian f32, then each object's property mask and
// values in index order, with no counts or type tags. Only an engine with the
// same objects of the same types and counts can read it back, which is what
// the instance hash checks.
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"

#include <algorithm>

namespace {

void addText(TSHash& hash, const TSStr& text) {
    hash.Add(text.GetData(), text.GetLength());
    const u8 zero = 0;
    hash.Add(&zero, 1);
}

void addByte(TSHash& hash, u8 value) { hash.Add(&value, 1); }

void addU32(TSHash& hash, u32 value) {
    const u8 bytes[4] = {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
    hash.Add(bytes, 4);
}

u64 drawSavePassID() {
    const u64 low = Qe::goodRandom.getU32();
    const u64 high = Qe::goodRandom.getU32();
    return low | (high << 32);
}

} // namespace

TSHash TSEngine::GetTypeHash() {
    // Cached per registry size: types only ever join the registry.
    static TSHash cached;
    static int cachedCount = -1;
    TSTypeInitializer::InitializeTypes();
    const TSTypeRegistry& registry = TSTypeRegistry::GetGlobal();
    if (cachedCount == registry.GetCount()) return cached;
    TSHash hash;
    for (int t = 0; t < registry.GetCount(); ++t) {
        const TSTargetDesc* desc = registry.GetAt(t);
        addText(hash, desc->m_Name);
        for (const TSPropertyDesc& p : desc->m_Properties) {
            addText(hash, p.lookupName);
            addText(hash, p.typeText);
            addByte(hash, u8(p.flags & TSPropertyDesc::kFlagSaved));
        }
        addByte(hash, 1);
        for (const TSSlotDesc& s : desc->m_Slots) {
            addText(hash, s.lookupName);
            addText(hash, s.payloadType);
        }
        addByte(hash, 2);
        for (const TSSignalDesc& s : desc->m_Signals) {
            addText(hash, s.lookupName);
            addText(hash, s.payloadType);
        }
        addByte(hash, 3);
    }
    cached = hash;
    cachedCount = registry.GetCount();
    return hash;
}

TSHash TSEngine::GetSaveGameHash(unsigned version) {
    // The hash describes every registered type, engine or not: types still
    // waiting in the initializer would be missing from it.
    TSTypeInitializer::InitializeTypes();
    TSTypeInitializer::SetOldIndices(version);
    const TSTypeRegistry& registry = TSTypeRegistry::GetGlobal();
    TSHash hash;
    for (int t = 0; t < registry.GetCount(); ++t) {
        const TSTargetDesc* desc = registry.GetAt(t);
        if (version < desc->m_MinVersion || version > desc->m_MaxVersion) continue;
        addText(hash, desc->m_Name);
        for (const TSPropertyDesc& p : desc->m_Properties) {
            if (!p.IsSaved() || !p.HasVersion(version)) continue;
            addText(hash, p.lookupName);
            addText(hash, p.typeText);
            addU32(hash, u32(p.threshold));
        }
        addByte(hash, 1);
    }
    return hash;
}

TSHash TSEngine::GetInstanceHash() const {
    TSHash hash;
    const TSHash types = GetTypeHash();
    hash.Add(types.GetDigest(), TSHash::kSize);
    addU32(hash, m_SaveVersion);
    addU32(hash, u32(m_Objects.count));
    for (const TSTarget* object : m_Objects) {
        addText(hash, object->GetTypeName());
        const u16 count = object->GetInstanceCount();
        const u8 bytes[2] = {u8(count), u8(count >> 8)};
        hash.Add(bytes, 2);
    }
    return hash;
}

void TSEngine::Save(DataBufferIOHandler& handler, bool withHash) {
    m_SavePassID = drawSavePassID();
    for (int i = 0; i < m_Objects.count; ++i) m_Objects[i]->PreSave();
    if (withHash) {
        GetInstanceHash().Write(handler);
    } else {
        const u8 zeros[TSHash::kSize] = {};
        handler.WriteRaw(zeros, TSHash::kSize);
    }
    handler.WriteF32(m_LogicTime);
    for (int i = 0; i < m_Objects.count; ++i) m_Objects[i]->Save(handler, m_SaveVersion);
    for (int i = 0; i < m_Objects.count; ++i) m_Objects[i]->PostSave();
}

bool TSEngine::CheckState(const DataBufferIOHandler& handler) {
    DataBufferIOHandler probe = handler;
    probe.ClearRefused();
    probe.ReadF32();
    m_CheckingState = true;
    for (int i = 0; i < m_Objects.count && !probe.HasRefused(); ++i) m_Objects[i]->Skim(probe, m_SaveVersion);
    m_CheckingState = false;
    // Bytes left over mean the values were read from the wrong places (a
    // list one entry short reads the next value's bytes as its own).
    return !probe.HasRefused() && probe.GetRemaining() == 0;
}

bool TSEngine::Load(DataBufferIOHandler& handler, bool checkHash, bool loadTime) {
    m_SavePassID = drawSavePassID();
    // The hash is checked before anything changes, so a refused state leaves
    // the engine as it was.
    TSHash stored;
    stored.Read(handler);
    if (checkHash && !(stored == GetInstanceHash())) {
        log_ts.write(Qe::ERROR, "the saved logic state was written by an engine with other objects; not loaded");
        return false;
    }
    if (!CheckState(handler)) {
        log_ts.write(Qe::ERROR,
                     "the saved logic state ends early or late or holds a value its property cannot take; not loaded");
        return false;
    }
    // The check made run-time objects of its own: the load's ids begin afresh.
    m_SavePassID = drawSavePassID();
    ClearQueues();
    for (int i = 0; i < m_Objects.count; ++i) m_Objects[i]->PreLoad();
    const f32 time = handler.ReadF32();
    if (loadTime) m_LogicTime = time;
    for (int i = 0; i < m_Objects.count; ++i) m_Objects[i]->Load(handler, m_SaveVersion);
    // Queue membership follows the loaded flags before any PostLoad looks.
    for (int i = 0; i < m_PostLoadDelegates.count; ++i) m_PostLoadDelegates[i]->SpecPostLoad();

    Qe::DynamicArray<TSTarget*> later;
    for (int i = 0; i < m_Objects.count; ++i)
        if (m_Objects[i]->PostLoad()) later.add(m_Objects[i]);
    std::stable_sort(later.begin(), later.end(), [](const TSTarget* a, const TSTarget* b) {
        return a->GetPostLoadOrder() < b->GetPostLoadOrder();
    });
    for (TSTarget* object : later) object->PostPostLoad();
    return true;
}
