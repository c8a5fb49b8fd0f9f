// Loadables and the load repository: one loading run resolves every listed
// name against the search paths and lets the loadable read its file, in
// path order, pass after pass.
#include "qe/Fatal.h"
#include "qe/FileSystem.h"
#include "qe/Loadable.h"
#include "qe/Log.h"
#include "qe/Qez.h"
#include "qe/Stream.h"

#include <string>

namespace Qe {

Log log_load(log_qe, "load", NOTICE);

bool Loadable::loadableLoad(LoadEvents*)
{
    fatal("Loadable: this loadable cannot load without a file");
}

bool Loadable::loadableLoad(const PureString&, InputStream&, LoadEvents*)
{
    fatal("Loadable: this loadable cannot load from a file");
}

void LoadRepository::addSearchPath(const PureString& path)
{
    for (const String& listed : searchPaths)
        if (listed == path)
            return;
    searchPaths.add(String(path));
}

void LoadRepository::add(Loadable& loadable)
{
    if (locked)
        fatal("LoadRepository: a loadable added while the repository is locked");
    loadables.add(&loadable);
    loadable.addExternal();
}

void LoadRepository::add(const PureString& name, Loadable& loadable)
{
    if (name.data())
        loadable.name = name;
    else
        loadable.name = IString();
    add(loadable);
}

void LoadRepository::removeAll()
{
    loadables.removeAll();
}

String LoadRepository::resolve_(const IString& name) const
{
    // A package member's path ("PACKAGE|MEMBER") names its file in full: no
    // search path goes before it.
    if (searchPaths.isEmpty() || PureString(name.view()).firstIndexOf("|") >= 0)
        return String(name.view());
    for (int i = 0; i + 1 < searchPaths.count; ++i) {
        String path(searchPaths[i]);
        path += name.view();
        if (fileSystem->exists(path))
            return path;
    }
    String path(searchPaths.last());
    path += name.view();
    return path;
}

bool LoadRepository::loadOne_(Loadable& loadable, LoadEvents* events, bool canFail)
{
    if (loadable.name.isNull())
        return loadable.loadableLoad(events);

    const String path = resolve_(loadable.name);
    if (!canFail) {
        InputStream& stream = *fileSystem->open(path);
        const bool loaded = loadable.loadableLoad(path, stream, events);
        fileSystem->close(stream);
        if (!loaded) {
            // The run may not fail: a stage cannot be built without this
            // file. Stop in order, naming it.
            const std::string message = "LoadRepository: " + std::string(path.data(), path.length()) +
                                        " could not be loaded";
            log_load.write(ERROR, "%n could not be loaded", path);
            fatal(message.c_str());
        }
        return true;
    }

    if (loadable.loadableCanHandleLoadError()) {
        InputStream* stream = fileSystem->eopen(path);
        if (!stream) {
            log_load.write(WARNING, "%n not found", path);
            return false;
        }
        const bool loaded = loadable.loadableLoad(path, *stream, events);
        fileSystem->close(*stream);
        return loaded;
    }

    FileSystem::FileContent content;
    if (!fileSystem->readFileContent(path, content)) {
        log_load.write(WARNING, "%n could not be read", path);
        return false;
    }
    MemoryInputStream memory(content.data, content.byteCount);
    if (content.flags & 7) {
        QezInputStream unpacked;
        unpacked.setStream(memory, content.unpackedSize, static_cast<unsigned>(content.flags));
        return loadable.loadableLoad(path, unpacked, events);
    }
    return loadable.loadableLoad(path, memory, events);
}

namespace {

bool comesBefore(Loadable* a, Loadable* b)
{
    if (a->name.isNull() || b->name.isNull())
        return a->name.isNull() && !b->name.isNull();
    return directoryExtensionFilenameCompare(a->name, b->name) < 0;
}

} // namespace

bool LoadRepository::load_(LoadEvents* events, bool canFail)
{
    // Entries [0, done) belong to earlier passes and are loaded; a pass sorts
    // and loads what the previous one added.
    int done = 0;
    while (loadables.count > done) {
        loadables.quickSort(done, loadables.count - 1, comesBefore);
        const int passEnd = loadables.count;
        for (int i = done; i < passEnd; ++i) {
            if (!loadOne_(*loadables[i], events, canFail)) {
                if (loadables[i]->name.isNull())
                    log_load.write(WARNING, "a loadable without a file failed");
                else
                    log_load.write(WARNING, "%n failed to load", loadables[i]->name);
                // Everything before the failing entry was loaded in list
                // order; undo it the same way.
                for (int j = 0; j < i; ++j)
                    loadables[j]->loadableDestroy();
                loadables.removeAll();
                return false;
            }
            if (events && events->cancelRequested) {
                loadables.removeAll();
                return true;
            }
        }
        done = passEnd;
    }
    loadables.removeAll();
    return true;
}

} // namespace Qe
