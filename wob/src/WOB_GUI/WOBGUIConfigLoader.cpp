/*
 * Parses a configuration file when its name is first asked for and gives later callers the same
 * tree, counting them as holders. A release only lowers the count; deleting happens in CloseCached
 * alone. Each successful load therefore needs one ReleaseConfig with that tree, and the pointer
 * must not be used afterwards, because the next sweep may delete it.
 */
#include "WOB_GUI/WOBGUIConfigLoader.h"

cWOBGUIConfigLoader::~cWOBGUIConfigLoader()
{
    CloseCached(true);
}

Qe::Config* cWOBGUIConfigLoader::LoadConfig(Qe::PureString path, Qe::FileSystem* fs)
{
    Qe::Config* tree = nullptr;
    TryLoadConfig(path, tree, fs);
    return tree;
}

int cWOBGUIConfigLoader::TryLoadConfig(Qe::PureString path, Qe::Config*& out, Qe::FileSystem* fs)
{
    Qe::MutexLock lock(m_Lock);
    out = nullptr;
    const int found = FindCFG_(path);
    if (found >= 0) {
        sCFGEntry& entry = m_Cache[found];
        ++entry.refCount;
        out = entry.tree;
        return 0;
    }
    Qe::Config* tree = nullptr;
    // Parsing under the lock keeps two threads that want one file from each adding an entry for
    // it.
    const int result = cGUIDefaultConfigLoader::TryLoadConfig(path, tree, fs);
    // A result of 0 without a tree is passed on as 0 with a null out, so callers test both.
    if (result != 0 || !tree) return result;
    sCFGEntry& entry = m_Cache.add();
    entry.refCount = 1;
    entry.name = Qe::String(path);
    entry.tree = tree;
    out = tree;
    return 0;
}

void cWOBGUIConfigLoader::ReleaseConfig(Qe::Config& config)
{
    Qe::MutexLock lock(m_Lock);
    for (int i = 0; i < m_Cache.count; ++i)
        if (m_Cache[i].tree == &config) {
            if (m_Cache[i].refCount > 0) --m_Cache[i].refCount;
            return;
        }
}

void cWOBGUIConfigLoader::CloseCached(bool all)
{
    Qe::MutexLock lock(m_Lock);
    // Runs backwards so that removing an entry never shifts one still to be visited.
    for (int i = m_Cache.count - 1; i >= 0; --i)
        if (all || m_Cache[i].refCount <= 0) {
            delete m_Cache[i].tree;
            m_Cache.removeAt(i);
        }
}

int cWOBGUIConfigLoader::FindCFG(Qe::PureString name) const
{
    Qe::MutexLock lock(m_Lock);
    return FindCFG_(name);
}

// Takes no lock itself; callers already hold m_Lock.
int cWOBGUIConfigLoader::FindCFG_(Qe::PureString name) const
{
    for (int i = 0; i < m_Cache.count; ++i)
        if (Qe::PureString(m_Cache[i].name) == name) return i;
    return -1;
}

int cWOBGUIConfigLoader::GetCachedCount() const
{
    Qe::MutexLock lock(m_Lock);
    return m_Cache.count;
}

int cWOBGUIConfigLoader::GetRefCount(Qe::PureString name) const
{
    Qe::MutexLock lock(m_Lock);
    const int i = FindCFG_(name);
    return i >= 0 ? m_Cache[i].refCount : -1;
}
