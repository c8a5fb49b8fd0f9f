// The loader list and the load entry points; the three loader objects are
// made here, in one unit, so their registration order (and so the probing
// order among equal priorities) is fixed.
#include "qe/BitmapLoader.h"

#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "qe/Texture.h"

namespace Qe {

// Keeps the loaders in a doubly linked list of falling priority and loads a texture with the first
// one whose canLoad accepts the stream. Constructors link loaders in, destructors take them out.
// The path overload opens the file, passes the stream on and closes it. Both list ends are null
// before any constructor runs, because they are constant-initialized.
BitmapLoader* BitmapLoader::m_loaders = nullptr;
BitmapLoader* BitmapLoader::m_loadersTail = nullptr;

BitmapLoader::BitmapLoader(ConstString const& name_, int priority_) : name(name_), priority(priority_)
{
    BitmapLoader* at = m_loaders;
    // Stops at the first loader of equal or lower priority, so a newcomer goes ahead of its
    // equals: with 5, 3, 3 in the list a new 3 lands right after the 5.
    while (at && at->priority > priority)
        at = at->next;
    if (at) {
        next = at;
        previous = at->previous;
        if (previous)
            previous->next = this;
        else
            m_loaders = this;
        at->previous = this;
    } else {
        // Reached when the list is empty or all its loaders have a higher priority.
        previous = m_loadersTail;
        if (previous)
            previous->next = this;
        else
            m_loaders = this;
        m_loadersTail = this;
    }
}

BitmapLoader::~BitmapLoader()
{
    if (previous)
        previous->next = next;
    else if (m_loaders == this)
        m_loaders = next;
    if (next)
        next->previous = previous;
    else if (m_loadersTail == this)
        m_loadersTail = previous;
    previous = next = nullptr;
}

Texture* BitmapLoader::sloadTexture(InputStream& stream, VMemoryAllocator_Raw* objectAllocator,
                                    VMemoryAllocator_Raw* pixelAllocator)
{
    for (BitmapLoader* loader = m_loaders; loader; loader = loader->next)
        if (loader->canLoad(stream))
            return loader->loadTexture(stream, objectAllocator, pixelAllocator);
    return nullptr;
}

Texture* BitmapLoader::sloadTexture(PureString const& path, VMemoryAllocator_Raw* objectAllocator,
                                    VMemoryAllocator_Raw* pixelAllocator)
{
    log_bitmap.write(INFO, "Load texture: %n", path);
    InputStream* stream = fileSystem->eopen(path);
    if (!stream)
        return nullptr;
    Texture* texture = sloadTexture(*stream, objectAllocator, pixelAllocator);
    // Closed before the result is looked at, so a failed load closes the stream too.
    fileSystem->close(*stream);
    if (!texture) {
        log_bitmap.write(WARNING, "Texture not loaded: %n", path);
        return nullptr;
    }
    log_bitmap.write(INFO, "Texture loaded: %n", path);
    texture->name = path;
    return texture;
}

BitmapLoader_Dds bitmapLoader_dds;
BitmapLoader_Qe bitmapLoader_qe;
BitmapLoader_Tga bitmapLoader_tga;

} // namespace Qe
