#pragma once
// The value provider of references to logic objects the logic makes while it
// runs (live messages, their timers): they are not the engine's objects, so
// the saved state carries them inline, with their type and name, and makes
// them again on load. An object held by several references in one save pass
// is written once; the later references write "00" and its id.
//
// Ids number the objects in the order a pass first writes them (1, 2, ...),
// so two live objects never share one. The id tables are process-wide, one
// per referenced class, and begin afresh with every save or load pass of an
// engine (its save-pass number). The tables hold no references: within a
// pass every object read is held by the value that read it, and a new pass
// only forgets the old entries.
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/Common/TSMemory.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"

namespace TSDynObjectDetail {

// The ids of one pass: objects written (save) or made (load).
struct PassTable {
    u64 pass = 0;
    bool saving = false;
    u32 nextId = 1;
    Qe::DynamicArray<const TSTarget*> saved; // id - 1 -> object
    Qe::DynamicArray<u32> loadedIds;
    Qe::DynamicArray<TSTarget*> loaded; // held by the values that read them
    void Begin(u64 passId, bool save);
    void Clear();
};

// Runs `cleanup` with the logic's global memory clean-up (once per class).
void registerCleanup(void (*cleanup)());

// Whether the "[Type]name = ..." text names a registered type that is a
// `typeName`.
bool typeAccepted(const Qe::PureString& text, const char* typeName);

// Writes one object (0xFF, 00 + id, or 01 + id + type + name + state). The
// object's state is written between its PreSave and its PostSave, so a
// relative time it saves is absolute again once it is written.
void save(PassTable& table, DataBufferIOHandler& handler, TSTarget* object, unsigned version);
// Reads one object written by save. Null for none, an unknown back
// reference, or a type that is not registered or not a `typeName` (logged;
// the rest of the buffer is then skipped, since its layout is unknown; all
// but none mark the handler refused). While the engine checks a state
// (TSEngine::CheckState) the object is read through and dropped, so the
// check makes nothing that lasts (null).
TSTarget* load(PassTable& table, TSEngine* engine, DataBufferIOHandler& handler, unsigned version,
               const char* typeName);

} // namespace TSDynObjectDetail

template <class T>
class TSDynObjectPVP : public TSPropertyValueProvider<TSPtr<T>> {
    using Base = TSPropertyValueProvider<TSPtr<T>>;

public:
    TS_PROVIDER_OVERLOADS(Base);

    explicit TSDynObjectPVP(const char* typeName) : Base(TSPtr<T>(), TSPtr<T>()), m_TypeName(typeName) {
        this->m_Signature = TSStr(typeName);
        Qe::String definition;
        definition.format("DynObject(%n)", Qe::PureString(typeName));
        this->m_Definition = TSBlockAllocator::GetGlobalAllocator().Allocate(definition);
        Table();
    }

    bool IsObject() const override { return true; }

    TSStr ToString(TSEngine* engine, const TSPtr<T>& value) override {
        if (!value) return TSStr("None");
        return TSPropertyValueProviderBase::MakeText(engine, value->ToString());
    }
    // The type is checked before anything is made: an object of another
    // class is never created (its initialisation could enter it in the
    // table's registries).
    TSPtr<T> ParseValue(TSEngine* engine, const Qe::PureString& text) override {
        this->ClearError();
        if (text == "None") return TSPtr<T>();
        if (!TSDynObjectDetail::typeAccepted(text, m_TypeName)) {
            Qe::String error;
            error.format("\"%n\" names no %n", text, Qe::PureString(m_TypeName));
            this->SetError(error);
            return TSPtr<T>();
        }
        return TSPtr<T>(static_cast<T*>(TSTarget::Parse(engine, text)));
    }
    void SaveValue(DataBufferIOHandler& handler, const TSPtr<T>& value, unsigned version) override {
        TSDynObjectDetail::save(Table(), handler, value.Get(), version);
    }
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, TSPtr<T>& value, unsigned version) override {
        value = static_cast<T*>(TSDynObjectDetail::load(Table(), engine, handler, version, m_TypeName));
    }
    // The same object 0; only the first none 1, only the second -1; else the
    // names in byte order.
    int Compare(const TSPtr<T>& a, const TSPtr<T>& b) override {
        if (a.Get() == b.Get()) return 0;
        if (!a) return 1;
        if (!b) return -1;
        return a->GetName().Compare(b->GetName());
    }

    // Kept to the end of the process; emptied by the global memory clean-up.
    static TSDynObjectDetail::PassTable& Table() {
        static TSDynObjectDetail::PassTable* table = [] {
            TSDynObjectDetail::registerCleanup(&CleanupGlobalMemory);
            return new TSDynObjectDetail::PassTable;
        }();
        return *table;
    }
    static void CleanupGlobalMemory() { Table().Clear(); }

private:
    const char* m_TypeName;
};

// Maps keyed by counted references order them by the objects' addresses.
template <class T>
struct TSDefaultCompare<TSPtr<T>> {
    int operator()(const TSPtr<T>& a, const TSPtr<T>& b) const { return TSDefaultCompare<T*>()(a.Get(), b.Get()); }
};
