#pragma once
// Getting a stage's graphics resources onto the graphics contexts without
// stopping the frame loop. An UploadRepository lists the resources of one
// stage and uploads them to every registered context a few at a time, under
// a time budget per call; at a stage switch it removes them again. The
// LoadEvents_Uploader is the stage switcher's load-events object: it can
// hold the loader thread back while too many texture pixels sit in main
// memory, and lets the main thread upload finished textures early.
#include "qe/Array.h"
#include "qe/Bitmap.h"
#include "qe/LoadEvents.h"
#include "qe/System.h"
#include "qe/Thread.h"
#include "qe/Time.h"

namespace Qe {

class UploadRepository {
public:
    static constexpr int MaxContexts = 8;

    UploadRepository() = default;
    UploadRepository(const UploadRepository&) = delete;
    UploadRepository& operator=(const UploadRepository&) = delete;

    void addGraphicsContext(GraphicsContext& context);
    void removeAllGraphicsContexts() { contextCount = 0; }
    // Lists the resource (not owned) with no context done; a resource added
    // twice is listed twice.
    void add(GraphicsResource& resource);
    // Uploads what is missing, in list order, each resource to each context
    // in order. True once every resource is on every context; false when the
    // time since the call began exceeded the budget after an upload (at least
    // one upload happens per call). A negative budget means no limit.
    bool upload(SmallTime budget, bool flag);
    // The reverse, with the same budget rule.
    bool removeFrom(SmallTime budget);
    void swap(UploadRepository& other);
    // Empties the resource and mask lists; the contexts stay.
    void removeAllResources();

    GraphicsContext* contexts[MaxContexts] = {};
    int contextCount = 0;
    DynamicArray<GraphicsResource*> resources;
    // Bit j of entry i: resource i is on context j.
    DynamicArray<u8> uploadedMasks;
};

class LoadEvents_Uploader : public LoadEvents {
public:
    // No limit: nothing is queued and nothing waits.
    static constexpr int NoMemoryLimit = 0x7FFFFFFF;

    LoadEvents_Uploader() = default;
    ~LoadEvents_Uploader() override = default;

    // At the start of every switch: the queue emptied, the cancel cleared.
    void initialize();
    // Loader thread: waits, `waitInterval` at a time, while the bitmap
    // repository holds `memoryLimit` bytes or more in main memory, until the
    // main thread has uploaded and freed enough or a cancel comes.
    void onTextureLoadBegin(int textureIndex) override;
    // Loader thread: queues the texture for `uploadTextures` when a limit is set.
    void onTextureLoadFinished(int textureIndex) override;
    // Main thread: uploads every queued texture (last queued first) to the
    // contexts and frees its main-memory copy.
    void uploadTextures(GraphicsContext* const* contexts, int contextCount);

    Mutex finishedMutex;
    Mutex memoryMutex;
    DynamicArray<int> finished;
    SmallTime waitInterval{0x6000};
    int memoryLimit = NoMemoryLimit;
    // One entry per texture and context uploaded by `uploadTextures`; the
    // stage switcher takes the list over at each switch.
    DynamicArray<int> uploaded;
    // How the throttle waits; tests count the waits instead.
    void (*sleepFunction)(BigTime duration) = &Qe::sleep;
};

} // namespace Qe
