#pragma once
// The menus' configuration cache: every GUI configuration file the object
// builder, the GUI root or the menus read is parsed once and shared while it
// is in use. Entries are counted; a tree nobody holds stays cached until the
// next CloseCached(false) (every menu object calls it once it is up, so trees
// needed only while layers were built go then) or CloseCached(true) at exit.
//
// Every operation is under the cache's own mutex: the stage switcher builds
// menus on its loader thread while the main thread may read files too.
#include "GUI/RTISystem/ConfigSerializer.h"
#include "qe/Array.h"
#include "qe/String.h"
#include "qe/Thread.h"

class cWOBGUIConfigLoader : public cGUIDefaultConfigLoader {
public:
    struct sCFGEntry {
        s32 refCount = 0;
        Qe::String name;  // exactly as requested: names differing in case are two entries
        Qe::Config* tree = nullptr;
    };

    cWOBGUIConfigLoader() = default;
    // Frees every cached tree.
    ~cWOBGUIConfigLoader() override;
    cWOBGUIConfigLoader(const cWOBGUIConfigLoader&) = delete;
    cWOBGUIConfigLoader& operator=(const cWOBGUIConfigLoader&) = delete;

    Qe::Config* LoadConfig(Qe::PureString path, Qe::FileSystem* fs) override;
    // 0 loaded or found in the cache (one more holder); 1 missing or
    // unreadable; 2 parsed with messages (nothing cached, no tree).
    int TryLoadConfig(Qe::PureString path, Qe::Config*& out, Qe::FileSystem* fs) override;
    // One holder less; the tree stays cached at 0. A tree the cache does not
    // hold changes nothing.
    void ReleaseConfig(Qe::Config& config) override;

    // All: frees every tree. Otherwise frees the trees nobody holds, keeping
    // the others in their order.
    void CloseCached(bool all);
    // The entry of exactly that name, or -1.
    int FindCFG(Qe::PureString name) const;

    // For tests and the benchmark: the number of entries, one entry's count.
    int GetCachedCount() const;
    int GetRefCount(Qe::PureString name) const;

private:
    int FindCFG_(Qe::PureString name) const;

    mutable Qe::Mutex m_Lock;
    Qe::DynamicArray<sCFGEntry> m_Cache;
};
