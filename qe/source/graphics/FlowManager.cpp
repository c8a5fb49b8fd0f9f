// The stage switcher: a loader thread builds the next stage while the main
// thread keeps the current one running, then the main thread uploads the
// new stage a slice per frame and swaps.
#include "qe/BitmapRepository.h"
#include "qe/Fatal.h"
#include "qe/Flow.h"
#include "qe/GraphicsContext.h"
#include "qe/Log.h"
#include "qe/MaterialRepository.h"
#include "qe/Texture.h"

#include <utility>

namespace Qe {

// Replaces the running stage by a hand-over between two threads. change() takes ownership of the
// next stage and starts the loader, which loads it and then waits on go; process(), called again
// and again by the main thread, reads state and takes one step per call. It updates the managers,
// lets the loader run the stage's initialize, joins the loader, uploads in slices and at last
// makes incoming the current stage. The state, guarded by stateMutex, tells each thread when it is
// its turn to touch the stage.
extern Log log_load;

FlowManager::~FlowManager()
{
    // Raised before the join, so a loader still at work leaves at its next check of the flag.
    uploader.cancelRequested = true;
    if (m_loaderStarted) {
        // A loader waiting for go (or about to) takes the quit mark instead.
        m_quit = true;
        go.signal();
        joinLoader_();
    }
    if (incoming) {
        incoming->destroy();
        delete incoming;
        incoming = nullptr;
    }
    if (current) {
        current->destroy();
        delete current;
        current = nullptr;
    }
}

void FlowManager::addGraphicsContext(GraphicsContext& context)
{
    if (contextCount >= MaxContexts)
        fatal("FlowManager: more than four graphics contexts");
    contexts[contextCount++] = &context;
    incomingUploads.addGraphicsContext(context);
    currentUploads.addGraphicsContext(context);
}

void FlowManager::removeAllGraphicsContexts()
{
    contextCount = 0;
    incomingUploads.removeAllGraphicsContexts();
    currentUploads.removeAllGraphicsContexts();
}

int FlowManager::readState_()
{
    MutexLock lock(stateMutex);
    return state;
}

void FlowManager::setState_(int value)
{
    MutexLock lock(stateMutex);
    state = value;
}

int FlowManager::startLoader_()
{
    return loaderThread.create(&FlowManager::loaderEntry_, this);
}

void FlowManager::loaderEntry_(void* self)
{
    static_cast<FlowManager*>(self)->loaderBody_();
}

void FlowManager::joinLoader_()
{
    if (m_loaderStarted) {
        loaderThread.join();
        m_loaderStarted = false;
    }
}

void FlowManager::dropIncoming_()
{
    incoming->destroy();
    delete incoming;
    incoming = nullptr;
}

void FlowManager::updateManagers_()
{
    bitmapRepository.updateBitmapManagers();
    materialRepository.updateMaterialManagers();
}

void FlowManager::change(FlowObject& next)
{
    incoming = &next;
    uploader.initialize();
    previousTextures.removeAll();
    // The list was emptied just above, so the swap gives the uploader an empty one and keeps the
    // textures of the last change, which process() takes off the contexts after the swap of
    // stages.
    std::swap(previousTextures, uploader.uploaded);
    m_quit = false;
    const int error = startLoader_();
    // Without a thread nobody leaves Idle, so dropping the stage is enough to make isChanging()
    // false again.
    if (error != 0) {
        log_load.write(ERROR, "the loader thread could not start (error %n); the stage is dropped", error);
        dropIncoming_();
        return;
    }
    m_loaderStarted = true;
}

bool FlowManager::isChanging()
{
    // Both tests are needed: right after change() the state can still be Idle because the loader
    // has not run yet, but incoming is already set.
    return incoming != nullptr || readState_() != Idle;
}

void FlowManager::stopChange()
{
    // Raises the flag and returns at once. The loader looks at it after addTo and again after
    // loading; a later process() then drops the stage and reports ChangeCancelled.
    uploader.cancelRequested = true;
}

void FlowManager::loaderBody_()
{
    setState_(Loading);
    const int result = incoming->addTo(loadRepository);
    if (result != 0) {
        // Code and state change under one lock, so whoever sees AddFailed also finds its error
        // code.
        MutexLock lock(stateMutex);
        addToError = result;
        state = AddFailed;
        return;
    }
    if (uploader.cancelRequested) {
        setState_(Cancelled);
        return;
    }
    loadRepository.load_(&uploader, false);
    bitmapRepository.loadTextures_(&uploader, false);
    if (uploader.cancelRequested) {
        setState_(Cancelled);
        return;
    }
    setState_(Loaded);
    // Holds back the stage's initialize until process() has updated the managers. The destructor
    // signals too, with m_quit set, and then the stage is left untouched.
    go.wait();
    if (m_quit)
        return;
    incoming->initialize(incomingUploads);
    setState_(Initialized);
}

int FlowManager::process()
{
    const int now = readState_();
    switch (now) {
    case Idle:
        return NoChange;
    case Loading:
        uploader.uploadTextures(contexts, contextCount);
        return Changing;
    case AddFailed:
    case Cancelled:
        // The join comes first, because the loader must be done with incoming before it is
        // deleted.
        joinLoader_();
        // No entry may outlive its stage.
        loadRepository.removeAll();
        dropIncoming_();
        setState_(Idle);
        return now == Cancelled ? ChangeCancelled : ChangeAddFailed;
    case Loaded:
        // Every context gets slots for what was just loaded before the
        // stage's initialize may use them.
        updateManagers_();
        // Must precede the signal. The other way round, a quick loader could report Initialized
        // first, this line would overwrite it, and process() would stay in Initializing for good.
        setState_(Initializing);
        go.signal();
        return Changing;
    case Initializing:
        return Changing;
    case Initialized:
        joinLoader_();
        setState_(Uploading);
        updateManagers_();
        return Changing;
    case Uploading:
        break;
    default:
        fatal("FlowManager: impossible state");
    }

    // A false result means that something is left to upload; the state stays Uploading and the
    // next call goes on from there.
    if (!incomingUploads.upload(uploadBudget, uploadFlag))
        return Changing;
    for (int i = 0; i < contextCount; ++i)
        contexts[i]->unbind();
    currentUploads.removeFrom(SmallTime(-1));
    if (current) {
        current->removeFrom();
        current->destroy();
        delete current;
    }
    current = incoming;
    incoming = nullptr;
    // A listed index may have no texture any more, hence the test.
    for (int index : previousTextures)
        if (Texture* texture = bitmapRepository.texture(index))
            for (int i = 0; i < contextCount; ++i)
                texture->removeFrom(*contexts[i]);
    materialRepository.cleanup();
    bitmapRepository.cleanup();
    current->upload();
    current->postInitialize();
    updateManagers_();
    incomingUploads.upload(SmallTime(-1), uploadFlag);
    // After the swap currentUploads describes the new stage, ready for its removal at the next
    // change. The list emptied next is the old stage's, already taken off the contexts above.
    incomingUploads.swap(currentUploads);
    incomingUploads.removeAllResources();
    setState_(Idle);
    return Changed;
}

} // namespace Qe
