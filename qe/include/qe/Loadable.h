#pragma once
// Loadables and the load repository. Every resource a stage reads from a
// file (models, animations, sounds, fonts, images) is a Loadable; while the
// stage is prepared its owner names each one into a LoadRepository, and one
// loading run (`load_`, on the loader thread) resolves the names against the
// search paths and lets each loadable read its file, in name order, pass
// after pass until no loadable names further ones. The repository only
// lists the loadables for that run; their creators own them.
#include "qe/Array.h"
#include "qe/IString.h"
#include "qe/LoadEvents.h"
#include "qe/String.h"
#include "qe/Thread.h"

namespace Qe {

class InputStream;

class Loadable {
public:
    Loadable() = default;
    virtual ~Loadable() = default;
    Loadable(const Loadable&) = delete;
    Loadable& operator=(const Loadable&) = delete;

    // For runs that may fail: true hands the loadable a stream opened on the
    // file, false a copy of the whole file in memory (unpacked).
    virtual bool loadableCanHandleLoadError() const { return false; }
    // A loadable without a name builds itself. The base cannot (fatal).
    virtual bool loadableLoad(LoadEvents* events);
    // Reads the resource from the stream opened for `path`. The base cannot
    // (fatal).
    virtual bool loadableLoad(const PureString& path, InputStream& stream, LoadEvents* events);
    // Undoes a successful load when a later load of the same run failed.
    virtual void loadableDestroy() = 0;
    virtual int loadSize(int size) { return size; }
    // Called each time the loadable is added to a repository.
    virtual void addExternal() {}

    // File name relative to the search paths (or a package member path);
    // null for a loadable that builds itself.
    IString name;
};

class LoadRepository {
public:
    LoadRepository() = default;
    LoadRepository(const LoadRepository&) = delete;
    LoadRepository& operator=(const LoadRepository&) = delete;

    // Appends a copy unless an equal path is listed already.
    void addSearchPath(const PureString& path);
    // Lists the loadable for the next run (fatal while locked).
    void add(Loadable& loadable);
    // Names the loadable (a view without data clears its name), then lists it.
    void add(const PureString& name, Loadable& loadable);
    // Forgets the listed loadables; nothing is destroyed, the paths stay.
    void removeAll();

    // Loads everything listed; the list is empty afterwards. True when all
    // loaded or the run was cancelled (events' flag, checked after each
    // loadable). With canFail a failure undoes the loads of the run and
    // gives false; without, it is a fatal error that names the file.
    bool load_(LoadEvents* events, bool canFail);

    DynamicArray<String> searchPaths;
    DynamicArray<Loadable*> loadables;
    bool locked = false;
    // For owners that share the repository between threads; the repository's
    // own operations do not take it.
    Mutex mutex;

private:
    // Search path + name: the first path under which the file exists, the
    // last path untested; a package member's path as it is.
    String resolve_(const IString& name) const;
    bool loadOne_(Loadable& loadable, LoadEvents* events, bool canFail);
};

} // namespace Qe
