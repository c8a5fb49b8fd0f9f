// The global texture table and the per-context bitmap managers.
#include "qe/BitmapRepository.h"

#include "qe/BitmapLoader.h"
#include "qe/Fatal.h"
#include "qe/FileSystem.h"
#include "qe/LoadEvents.h"
#include "qe/MaterialRepository.h"
#include "qe/Print.h"
#include "qe/System.h"
#include "qe/Texture.h"
#include "qe/TypeInfo.h"

namespace Qe {

// Keeps a table of textures addressed by index, where an entry may start with just a name and get
// its texture later in loadTextures_. Entry 0 holds the missing texture; name searches and load
// passes start after it, at staticCount. Each filled entry owns one reference to its texture.
// Registered managers hold one node per entry and are resized as the table grows, at once or by
// updateBitmapManagers. The helpers newEntry_, setTexture_, findDynamic_ and searchPathEntry_ take
// no lock and expect the caller to hold the mutex.
BitmapRepository bitmapRepository;

namespace {

// Materials first: they hold textures, which the bitmap repository's
// shutdown then finds released.
void shutdownRepositories()
{
    materialRepository.shutdown();
    bitmapRepository.shutdown();
}

void startRepository(void*)
{
    bitmapRepository.initialize();
    System::shutdownGraphics = &shutdownRepositories;
}

// The static object's constructor passes startRepository to addAtStart during static
// initialization.
struct StartHook {
    StartHook() { addAtStart(&startRepository, nullptr, 200); }
} startHook;

} // namespace

// ---- managers -----------------------------------------------------------------

BitmapManager::BitmapManager(GraphicsContext& context_) : context(&context_)
{
    bitmapRepository.registerBitmapManager(*this);
}

BitmapManager::~BitmapManager()
{
    // Unregistered first, so the repository's list no longer leads to this manager when its nodes
    // go.
    bitmapRepository.unregisterBitmapManager(*this);
    nodes.destroy();
}

void BitmapManager::setNBitmaps(int count)
{
    if (count < 0)
        count = 0;
    while (nodes.count < count)
        nodes.add(Node{});
    if (nodes.count > count)
        nodes.count = count;
}

void BitmapManager::allBitmapsDeleted()
{
    if (nodes.count > 0)
        nodes.destroy();
}

void BitmapRepository::registerBitmapManager(BitmapManager& manager)
{
    manager.previous = managersTail;
    manager.next = nullptr;
    if (managersTail)
        managersTail->next = &manager;
    else
        managersHead = &manager;
    managersTail = &manager;
    // A manager made after textures were added starts with a node for each existing entry.
    manager.setNBitmaps(entries.count);
}

void BitmapRepository::unregisterBitmapManager(BitmapManager& manager)
{
    if (manager.previous)
        manager.previous->next = manager.next;
    else if (managersHead == &manager)
        managersHead = manager.next;
    if (manager.next)
        manager.next->previous = manager.previous;
    else if (managersTail == &manager)
        managersTail = manager.previous;
    // With both links cleared, a second call for the same manager changes nothing.
    manager.previous = manager.next = nullptr;
}

void BitmapRepository::resizeManagers_()
{
    for (BitmapManager* m = managersHead; m; m = m->next)
        m->setNBitmaps(entries.count);
}

// Catches up after additions made with updateManagers false, which can leave the managers shorter
// than the table; a batch of additions can so resize them once at its end.
void BitmapRepository::updateBitmapManagers()
{
    MutexLock lock(mutex);
    resizeManagers_();
}

// ---- entries --------------------------------------------------------------------

namespace {

// Drops one reference and destroys the texture if that was the last; releaseReference is taken to
// return the count from before the drop. The allocator must match how the texture was made: with
// one, the destructor is called by hand and the block goes back there; null means plain delete.
void releaseTexture(Texture* texture, VMemoryAllocator_Raw* objectAllocator)
{
    if (!texture || texture->releaseReference() != 1)
        return;
    if (objectAllocator) {
        texture->~Texture();
        objectAllocator->free(texture);
    } else {
        delete texture;
    }
}

} // namespace

void BitmapRepository::initialize()
{
    MutexLock lock(mutex);
    // A filled table means that this has already run.
    if (entries.count > 0)
        return;
    entries.add();
    missingTexture = new PlaneTexture;
    missingTexture->name = "MissingTexture";
    missingTexture->width = 16;
    missingTexture->height = 16;
    missingTexture->mipmapCount = 1;
    missingTexture->format = RGBA8888;
    missingTexture->repositoryIndex = 0;
    setTexture_(0, missingTexture);
    // From here on name searches, load passes and cleanup skip index 0.
    staticCount = 1;
}

void BitmapRepository::shutdown()
{
    MutexLock lock(mutex);
    for (BitmapManager* m = managersHead; m; m = m->next)
        m->allBitmapsDeleted();
    for (int i = 0; i < entries.count; ++i) {
        Texture* texture = entries[i].texture;
        entries[i].texture = nullptr;
        entries[i].name.clear();
        // Failed loads can put the missing texture into several entries while its index stays 0,
        // so only the entry it names as its own resets it.
        if (texture && texture->repositoryIndex == i)
            texture->repositoryIndex = -1;
        // The missing texture comes from plain new, so it is released without the allocator, once
        // for each entry that holds it.
        releaseTexture(texture, texture == missingTexture ? nullptr : objectAllocator);
    }
    entries.destroy();
    searchPaths.destroy();
    releaseTexture(m_specularTable, nullptr);
    m_specularTable = nullptr;
    missingTexture = nullptr;
    staticCount = 0;
}

// Matches the name of the loaded texture or the name the entry was requested under. The second
// still finds an entry that holds the missing texture after a failed load.
bool BitmapRepository::matches_(int index, PureString const& name) const
{
    const Entry& entry = entries[index];
    if (entry.texture && entry.texture->name == name)
        return true;
    return !entry.name.isEmpty() && entry.name == name;
}

int BitmapRepository::findDynamic_(PureString const& name) const
{
    for (int i = staticCount; i < entries.count; ++i)
        if (matches_(i, name))
            return i;
    return -1;
}

// Reuses the first entry with neither texture nor name, so indices freed by remove and cleanup
// come back while the others never shift. The entry still counts as free until the caller gives it
// a name or a texture, which has to happen under the same lock.
int BitmapRepository::newEntry_(bool updateManagers)
{
    for (int i = 0; i < entries.count; ++i)
        if (!entries[i].texture && entries[i].name.isEmpty())
            return i;
    entries.add();
    if (updateManagers)
        resizeManagers_();
    return entries.count - 1;
}

void BitmapRepository::setTexture_(int index, Texture* texture)
{
    // Taken before the old reference is dropped, so setting the same texture again cannot delete
    // it.
    if (texture)
        texture->addReference();
    Texture* old = entries[index].texture;
    entries[index].texture = texture;
    releaseTexture(old, old == missingTexture ? nullptr : objectAllocator);
}

// Returns the entry for the name, or makes one without a texture, which loadTextures_ fills later.
int BitmapRepository::addTexture(PureString const& name, bool updateManagers)
{
    MutexLock lock(mutex);
    const int found = findDynamic_(name);
    if (found >= 0)
        return found;
    const int index = newEntry_(updateManagers);
    entries[index].name = name;
    return index;
}

int BitmapRepository::findTexture(PureString const& name)
{
    MutexLock lock(mutex);
    return findDynamic_(name);
}

// Looks up the joined names in the table before it asks the file system, so a texture already
// listed under a later path wins over a file under an earlier one. Path and name are joined
// without a separator: "tex/" and "a.tga" give "tex/a.tga".
int BitmapRepository::searchPathEntry_(PureString const& name, bool updateManagers, bool& found)
{
    found = true;
    String text;
    for (int i = 0; i < searchPaths.count; ++i) {
        text.format("%n%n", searchPaths[i], name);
        const int index = findDynamic_(text);
        if (index >= 0)
            return index;
    }
    for (int i = 0; i < searchPaths.count; ++i) {
        text.format("%n%n", searchPaths[i], name);
        if (fileSystem->eexists(text) == 0) {
            const int index = newEntry_(updateManagers);
            entries[index].name = text;
            return index;
        }
    }
    found = false;
    return -1;
}

// An entry for the full path, or a file there, is used as it stands. Otherwise the search paths
// are tried with the name, and if they fail too the bare name is entered. Without search paths the
// file is not checked.
int BitmapRepository::addTexture(PureString const& path, PureString const& name, bool updateManagers)
{
    MutexLock lock(mutex);
    const int found = findDynamic_(path);
    if (found >= 0)
        return found;
    if (searchPaths.count > 0 && fileSystem->eexists(path) != 0) {
        bool located;
        const int index = searchPathEntry_(name, updateManagers, located);
        // The nested call locks the mutex again on the same thread, so the mutex has to allow
        // that.
        return located ? index : addTexture(name, updateManagers);
    }
    return addTexture(path, updateManagers);
}

// Has no fallback to the bare name: a miss is fatal, after the file system's error handler, if
// set, has been told.
int BitmapRepository::addTexture_searchPath(PureString const& name, bool updateManagers)
{
    MutexLock lock(mutex);
    bool located;
    const int index = searchPathEntry_(name, updateManagers, located);
    if (!located) {
        if (fileSystem->m_errorHandler)
            fileSystem->m_errorHandler->onError();
        fatal("texture not found along the search paths");
    }
    return index;
}

// The entry gets no name of its own and is found by the texture's. The index stored in the texture
// is what remove goes by.
int BitmapRepository::add(Texture& texture, bool updateManagers)
{
    MutexLock lock(mutex);
    const int index = newEntry_(updateManagers);
    setTexture_(index, &texture);
    texture.repositoryIndex = index;
    return index;
}

void BitmapRepository::remove(Texture& texture)
{
    MutexLock lock(mutex);
    const int index = texture.repositoryIndex;
    // Fails for a texture that was never added or is already removed.
    if (index < 0 || index >= entries.count || entries[index].texture != &texture)
        fatal("BitmapRepository::remove: texture not in the table");
    entries[index].name.clear();
    entries[index].texture = nullptr;
    texture.repositoryIndex = -1;
    // Comes last, since it may delete the texture.
    releaseTexture(&texture, objectAllocator);
}

// Counts free and unloaded entries too, so it is the bound for indices, not the number of loaded
// textures.
int BitmapRepository::nTextures()
{
    MutexLock lock(mutex);
    return entries.count;
}

bool BitmapRepository::hasTexture(int index)
{
    MutexLock lock(mutex);
    return index >= 0 && index < entries.count && entries[index].texture;
}

// Null stands for an index out of range as well as for an entry without a texture. No reference is
// added for the caller.
Texture* BitmapRepository::texture(int index)
{
    MutexLock lock(mutex);
    return index >= 0 && index < entries.count ? entries[index].texture : nullptr;
}

int BitmapRepository::sizeInMainMemory()
{
    MutexLock lock(mutex);
    int sum = 0;
    for (int i = staticCount; i < entries.count; ++i)
        if (entries[i].texture)
            sum += entries[i].texture->sizeInMainMemory();
    return sum;
}

// Held outside the table with a reference of its own. It is released with plain delete, so the
// texture has to come from new; null just drops the old one.
void BitmapRepository::setSpecularTableTexture(Texture* texture)
{
    MutexLock lock(mutex);
    if (texture)
        texture->addReference();
    releaseTexture(m_specularTable, nullptr);
    m_specularTable = texture;
}

// ---- loading ------------------------------------------------------------------

bool BitmapRepository::loadTextures_(LoadEvents* events, bool useMissingTexture)
{
    DynamicArray<int> order;
    DynamicArray<String> names;
    {
        // The names are copied under the lock and the files loaded without it, so other threads
        // can use the table during slow reads.
        MutexLock lock(mutex);
        // Indexed by entry, so the sort can look names up by the indices it moves.
        names.resize(entries.count);
        for (int i = staticCount; i < entries.count; ++i)
            if (!entries[i].texture && !entries[i].name.isEmpty()) {
                order.add(i);
                names[i] = entries[i].name;
            }
    }
    order.quickSort([&](int a, int b) { return directoryExtensionFilenameCompare(names[a], names[b]) < 0; });

    bool result = true;
    bool cancelled = false;
    for (int k = 0; k < order.count; ++k) {
        const int index = order[k];
        Texture* texture = nullptr;
        bool announced = false;
        if (events && (cancelled || events->cancelRequested.load())) {
            // Sticks for the rest of the pass, even if the request is withdrawn.
            cancelled = true;
            texture = new PlaneTexture;
            texture->repositoryIndex = index;
        } else {
            if (events) {
                events->onTextureLoadBegin(index);
                announced = true;
            }
            texture = BitmapLoader::sloadTexture(names[index], objectAllocator, pixelAllocator);
            if (texture) {
                texture->repositoryIndex = index;
            } else if (useMissingTexture) {
                result = false;
                // Shared between entries, so its repositoryIndex is not set to this one.
                texture = missingTexture;
            }
        }
        if (texture) {
            MutexLock lock(mutex);
            setTexture_(index, texture);
        }
        // Without the missing texture a failed entry stays named and
        // unloaded; the next pass tries it again.
        if (announced)
            events->onTextureLoadFinished(index);
    }
    materialRepository.resolveBitmapReferences();
    return result;
}

// Drops textures that only the table still refers to: a count of 1 is the entry's own reference.
// The entries become free but the table does not shrink, so other indices stay valid.
void BitmapRepository::cleanup()
{
    for (int i = staticCount; i < entries.count; ++i) {
        Texture* texture = entries[i].texture;
        if (!texture || texture->getReferenceCount() != 1)
            continue;
        entries[i].name.clear();
        entries[i].texture = nullptr;
        texture->repositoryIndex = -1;
        releaseTexture(texture, objectAllocator);
    }
}

} // namespace Qe
