/*
 * Writes and reads run-time objects inline in a state buffer, storing an object shared by several
 * references once per pass. Both directions first bring the pass table to the engine's current
 * pass, then either find the object there or enter it before handling its state. That order lets a
 * reference back to the object from within its own state resolve to its id.
 */
#include "CTessel/RGX/DotMatrix/TSDynObjectPVP.h"

namespace TSDynObjectDetail {

void PassTable::Begin(u64 passId, bool save) {
    // The direction is part of the key: a load under the same pass number as a save must not see
    // the save's entries.
    if (passId == pass && saving == save) return;
    Clear();
    pass = passId;
    saving = save;
}

void PassTable::Clear() {
    saved.removeAll();
    loadedIds.removeAll();
    loaded.removeAll();
    nextId = 1;
    pass = 0;
}

bool typeAccepted(const Qe::PureString& text, const char* typeName) {
    const char* p = text.data();
    const int n = p ? text.length() : 0;
    if (n < 2 || p[0] != '[') return false;
    int close = 1;
    while (close < n && p[close] != ']') ++close;
    // For "[Msg]a" the bracket closes at index 4, so the type is the 3 characters from index 1. A
    // close at 1 means an empty type.
    if (close >= n || close == 1) return false;
    TSStr type;
    type.Set(Qe::PureString(p + 1, close - 1));
    TSTargetDesc* desc = nullptr;
    int count = 0;
    return TSTarget::FindType(type, desc, count) && desc && TSTarget::IsInstanceOf(desc, TSStr(typeName));
}

void registerCleanup(void (*cleanup)()) { TSGlobalMemoryHolderManager::Get().Register(cleanup); }

void save(PassTable& table, DataBufferIOHandler& handler, TSTarget* object, unsigned version) {
    if (!object) {
        handler.WriteU8(0xFF);
        return;
    }
    TSEngine* engine = object->GetEngine();
    table.Begin(engine ? engine->GetSavePassID() : 0, true);
    for (int i = 0; i < table.saved.count; ++i)
        if (table.saved[i] == object) {
            handler.WriteU8(0x00);
            handler.se_write<u32>(u32(i + 1));
            return;
        }
    const u32 id = table.nextId++;
    table.saved.add(object);
    object->PreSave();
    handler.WriteU8(0x01);
    handler.se_write<u32>(id);
    handler.Write_str(object->GetTypeName().view());
    handler.Write_str(object->GetName().view());
    object->Save(handler, version);
    object->PostSave();
}

namespace {

// The rest of the buffer is not read: its layout is unknown.
TSTarget* refuse(DataBufferIOHandler& handler, const char* why, const Qe::PureString& what) {
    Qe::String text;
    text.format("saved run-time object %n: %n; the rest of the state is not read", what, Qe::PureString(why));
    log_ts.write(Qe::ERROR, text);
    handler.Skip(handler.GetRemaining());
    handler.Refuse();
    return nullptr;
}

} // namespace

TSTarget* load(PassTable& table, TSEngine* engine, DataBufferIOHandler& handler, unsigned version,
               const char* typeName) {
    const u8 kind = handler.ReadU8();
    // The 0xFF that save writes for no object ends here, before the table is touched or an id is
    // read.
    if (kind & 0x80) return nullptr;
    table.Begin(engine ? engine->GetSavePassID() : 0, false);
    if (handler.GetRemaining() < 4) return refuse(handler, "cut short", Qe::PureString("(no id)"));
    const u32 id = handler.se_read<u32>();
    if (kind == 0) {
        for (int i = 0; i < table.loadedIds.count; ++i)
            if (table.loadedIds[i] == id) return table.loaded[i];
        // No object of this pass has the id: not this engine's writing.
        handler.Refuse();
        return nullptr;
    }
    TSStr type;
    // States up to version 5 hold the type as a 16-bit index, later ones as a name. An index with
    // no type leaves the name empty, which is refused below.
    if (version <= 5) {
        const TSTargetDesc* desc = TSTarget::GetTypeByOldIndex(handler.se_read<u16>());
        if (desc) type = desc->m_Name;
    } else {
        { const Qe::String text = handler.Read_str(); type.Set(Qe::PureString(text)); }
    }
    TSStr name;
    { const Qe::String text = handler.Read_str(); name.Set(Qe::PureString(text)); }
    TSTargetDesc* desc = nullptr;
    int count = 0;
    if (type.IsEmpty() || !TSTarget::FindType(type, desc, count) || !desc)
        return refuse(handler, "its type is not registered", type.view());
    // LoadValue casts the result to its class unchecked, so another type must be stopped here,
    // before the object is made.
    if (!TSTarget::IsInstanceOf(desc, TSStr(typeName))) return refuse(handler, "of a type not expected here", type.view());
    TSTarget* object = TSTarget::Create(engine, type, name, true);
    if (!object) return refuse(handler, "could not be made", type.view());
    if (engine && engine->IsCheckingState()) {
        // Read through and dropped: only the id stays, for back references.
        const TSPtr<TSTarget> held(object);
        table.loadedIds.add(id);
        // The null entry lets a later back reference find the id and return null instead of being
        // refused as unknown.
        table.loaded.add(nullptr);
        object->Skim(handler, version);
        return nullptr;
    }
    // The caller's reference keeps it for the rest of the pass; the table
    // holds none (its objects may live in an engine that is gone by the
    // next pass, which only forgets them).
    table.loadedIds.add(id);
    table.loaded.add(object);
    object->PreLoad();
    object->Load(handler, version);
    // PostPostLoad runs only if PostLoad returns true; the object is returned either way.
    if (object->PostLoad()) object->PostPostLoad();
    return object;
}

} // namespace TSDynObjectDetail
