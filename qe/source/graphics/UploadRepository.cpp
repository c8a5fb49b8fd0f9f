// Budgeted uploads of a stage's resources to the graphics contexts, and the
// load events that let textures reach the contexts while loading goes on.
#include "qe/BitmapRepository.h"
#include "qe/Fatal.h"
#include "qe/Texture.h"
#include "qe/UploadRepository.h"

#include <utility>

namespace Qe {

// Tracks which resource has reached which graphics context and moves them there in slices of time.
// Bit j of a resource's mask stands for contexts[j]; upload sets missing bits and removeFrom
// clears set ones, so either can stop when its budget is spent and carry on at the next call. The
// load events throttle a loader by the main memory in use, while uploadTextures drains the
// finished queue and frees that memory.
void UploadRepository::addGraphicsContext(GraphicsContext& context)
{
    if (contextCount >= MaxContexts)
        fatal("UploadRepository: more graphics contexts than the masks hold");
    contexts[contextCount++] = &context;
}

void UploadRepository::add(GraphicsResource& resource)
{
    // The two arrays run in parallel, so they must grow and empty together.
    resources.add(&resource);
    uploadedMasks.add(0);
}

bool UploadRepository::upload(SmallTime budget, bool flag)
{
    const BigTime start = BigTime::uptime();
    // Three contexts give 0b111; a resource with mask 0b001 then misses 0b110. A context added
    // later shows up as a missing bit in the resources already listed.
    const unsigned all = (1u << contextCount) - 1;
    // Indices, not pointers: an upload may list further resources.
    for (int i = 0; i < resources.count; ++i) {
        const unsigned missing = all & ~unsigned(uploadedMasks[i]);
        if (!missing)
            continue;
        for (int j = 0; j < contextCount; ++j) {
            if (!(missing & (1u << j)))
                continue;
            // Marked first: the resource's upload may look at its own mask.
            uploadedMasks[i] = static_cast<u8>(uploadedMasks[i] | (1u << j));
            resources[i]->upload(*contexts[j], flag);
            // A negative budget means no limit. The clock is read after the upload, so a call gets
            // at least one done if any is missing; false can therefore follow even the last one.
            if (budget.value >= 0 && (BigTime::uptime() - start).value > budget.value)
                return false;
        }
    }
    return true;
}

bool UploadRepository::removeFrom(SmallTime budget)
{
    const BigTime start = BigTime::uptime();
    for (int i = 0; i < resources.count; ++i) {
        for (int j = 0; j < contextCount; ++j) {
            if (!(uploadedMasks[i] & (1u << j)))
                continue;
            uploadedMasks[i] = static_cast<u8>(uploadedMasks[i] & ~(1u << j));
            resources[i]->removeFrom(*contexts[j]);
            if (budget.value >= 0 && (BigTime::uptime() - start).value > budget.value)
                return false;
        }
    }
    return true;
}

// The four fields move as one, since a mask means nothing without the context order it was made
// with.
void UploadRepository::swap(UploadRepository& other)
{
    std::swap(contexts, other.contexts);
    std::swap(contextCount, other.contextCount);
    std::swap(resources, other.resources);
    std::swap(uploadedMasks, other.uploadedMasks);
}

// Only forgets the resources; nothing is taken off the contexts, which is removeFrom's work and
// needs the masks dropped here.
void UploadRepository::removeAllResources()
{
    resources.removeAll();
    uploadedMasks.removeAll();
}

void LoadEvents_Uploader::initialize()
{
    MutexLock lock(finishedMutex);
    finished.removeAll();
    cancelRequested = false;
}

void LoadEvents_Uploader::onTextureLoadBegin(int)
{
    // Holds the loader back until memory use falls below the limit or loading is cancelled. The
    // lock is released before sleeping, or uploadTextures could not take it to free anything.
    for (;;) {
        int held;
        {
            MutexLock lock(memoryMutex);
            held = bitmapRepository.sizeInMainMemory();
        }
        if (held < memoryLimit || cancelRequested)
            return;
        sleepFunction(waitInterval.toBigTime());
    }
}

void LoadEvents_Uploader::onTextureLoadFinished(int textureIndex)
{
    if (memoryLimit == NoMemoryLimit)
        return;
    MutexLock lock(finishedMutex);
    finished.add(textureIndex);
}

void LoadEvents_Uploader::uploadTextures(GraphicsContext* const* contexts, int contextCount)
{
    for (;;) {
        int index;
        {
            MutexLock lock(finishedMutex);
            if (finished.isEmpty())
                return;
            // The newest entry is taken first, and the lock is held only for that, so the loader
            // can queue more during the upload.
            index = finished.last();
            finished.remove();
        }
        bitmapRepository.updateBitmapManagers();
        Texture* texture = bitmapRepository.texture(index);
        if (!texture)
            continue;
        for (int j = 0; j < contextCount; ++j) {
            texture->upload(*contexts[j], false);
            uploaded.add(index);
        }
        // Freed under the mutex that onTextureLoadBegin holds while it adds up the memory in use.
        MutexLock lock(memoryMutex);
        texture->freeFromMainMemory();
    }
}

} // namespace Qe
