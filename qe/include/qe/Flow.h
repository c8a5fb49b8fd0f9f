#pragma once
// Stages and the stage switcher. The application is a sequence of stages
// (boot, menus, a table); the switcher moves from the current stage to the
// next without stopping the frame loop: a loader thread lets the new stage
// name its resources and loads them while the current stage keeps running,
// the main thread uploads the new stage's resources a slice per frame, and
// only then the old stage is destroyed and the new one becomes current.
#include "qe/Array.h"
#include "qe/Loadable.h"
#include "qe/Thread.h"
#include "qe/Time.h"
#include "qe/UploadRepository.h"

#include <atomic>

namespace Qe {

class GraphicsContext;

// A stage. The switcher owns it once it is handed to `change`.
class FlowObject {
public:
    FlowObject() = default;
    virtual ~FlowObject() = default;
    FlowObject(const FlowObject&) = delete;
    FlowObject& operator=(const FlowObject&) = delete;

    // Loader thread: names the stage's loadables; non-zero = the stage
    // cannot be built.
    virtual int addTo(LoadRepository& repository) = 0;
    // Loader thread: builds the stage from the loaded data and lists its
    // graphics resources.
    virtual void initialize(UploadRepository& uploads) = 0;
    // Main thread, once the resources are on the contexts.
    virtual void upload() {}
    // Main thread, the last step before the stage becomes current.
    virtual void postInitialize() = 0;
    // Releases what `upload` made.
    virtual void removeFrom() {}
    // Frees the stage's data; the switcher deletes the object next.
    virtual void destroy() = 0;
};

class FlowManager {
public:
    static constexpr int MaxContexts = 4;

    enum State : int {
        Idle = 0,           // no loader thread
        Loading = 1,        // the thread runs addTo and the loads
        AddFailed = 2,      // addTo refused; the thread has ended
        Cancelled = 3,      // a cancel was seen; the thread has ended
        Loaded = 4,         // the thread waits for go
        Initializing = 5,   // the thread runs initialize
        Initialized = 6,    // initialize returned; the thread has ended
        Uploading = 7,      // the main thread uploads under the budget
    };

    // What `process` reports.
    enum Progress : int {
        NoChange = 0,
        Changing = 1,
        Changed = 2,
        ChangeAddFailed = 3,
        ChangeCancelled = 4,
    };

    FlowManager() = default;
    // Stops a switch under way (a loader waiting for go ends without
    // initializing), joins the loader and destroys both stages.
    virtual ~FlowManager();
    FlowManager(const FlowManager&) = delete;
    FlowManager& operator=(const FlowManager&) = delete;

    void addGraphicsContext(GraphicsContext& context);
    void removeAllGraphicsContexts();

    // Starts a switch to `next` (owned from here on). Not while isChanging().
    // When the loader thread cannot start, the reason is logged, `next` is
    // destroyed and the switcher stays idle.
    void change(FlowObject& next);
    bool isChanging();
    // Asks the loader to stop; a switch past loading completes.
    void stopChange();
    // Once per frame step on the main thread: a Progress value.
    int process();

    GraphicsContext* contexts[MaxContexts] = {};
    int contextCount = 0;
    int state = Idle;
    Mutex stateMutex;
    // The main thread's go to the loader waiting in state 4; a go given
    // before the loader waits is kept.
    SimpleSyncEvent go;
    LoadEvents_Uploader uploader;
    Thread loaderThread;
    LoadRepository loadRepository;
    UploadRepository incomingUploads;
    UploadRepository currentUploads;
    SmallTime uploadBudget{0x1000000};
    s64 addToError = 0;
    bool uploadFlag = true;
    // Textures the uploader put on the contexts early in the previous switch.
    DynamicArray<int> previousTextures;
    FlowObject* current = nullptr;
    FlowObject* incoming = nullptr;

protected:
    // Starts the loader thread; the thread library's error code (0 = started).
    virtual int startLoader_();

private:
    static void loaderEntry_(void* self);
    void loaderBody_();
    int readState_();
    void setState_(int value);
    void joinLoader_();
    void dropIncoming_();
    void updateManagers_();

    bool m_loaderStarted = false;
    // Set with a go when the switcher goes away: the loader ends instead of
    // initializing.
    std::atomic<bool> m_quit{false};
};

} // namespace Qe
