/*
 * Decides which message box is on screen. Each channel keeps one current box and a queue sorted by
 * priority, lower numbers first, and looks up the layer interface that can show the box. Hiding
 * may take several frames, so a closed or displaced box stays current until OnWork finds the
 * interface no longer visible; only then does the next box leave the queue. The processes that
 * opened the boxes read the outcome from m_Open and m_Result, so the two must be kept in step. The
 * handler passes its calls on to the channels.
 */
#include "WOB_GUI/MsgBox/GUIMsgBoxHandler.h"

#include "GUI/GUI.h"
#include "GUI/GUILog.h"
#include "qe/Fatal.h"

tAbstractClassRTI<cGUIMsgBoxHandlerInterface> cGUIMsgBoxHandlerInterface::s_ClassRTI("cGUIMsgBoxHandlerInterface");

tAbstractClassRTI<cGUIDefaultMsgBoxHandlerInterface> cGUIDefaultMsgBoxHandlerInterface::s_ClassRTI(
    "cGUIDefaultMsgBoxHandlerInterface",
    [](tChildRTIClass& rti) { rti.AddParent<cGUIMsgBoxHandlerInterface>(); });

namespace {

// The interface of the first layer, in the root's order, that offers the
// record; null when none does.
cGUIMsgBoxHandlerInterface* FindShowingInterface(cClassRTIBase* record) {
    if (!record) return nullptr;
    const GUI::GUILayerList& layers = GUI::gGUI.GetLayers();
    for (int i = 0; i < layers.count; ++i) {
        GUI::cGUILayer* layer = layers[i].get();
        if (!layer) continue;
        cClassRTIBase* layerClass = layer->GetClass();
        const cObjectPtr view = layerClass->GetInterface(cObjectPtr(layer, layerClass), record);
        // The cast is unchecked, so the record must belong to cGUIMsgBoxHandlerInterface or to a
        // class whose object can be read as one.
        if (!view.IsNull()) return static_cast<cGUIMsgBoxHandlerInterface*>(view.m_Object);
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- channel

cGUIMsgBoxHandlerInstance::cGUIMsgBoxHandlerInstance() : Process("cGUIMsgBoxHandlerInstance", true) {}

cGUIMsgBoxHandlerInstance::~cGUIMsgBoxHandlerInstance() = default;

void cGUIMsgBoxHandlerInstance::Enqueue(cGUIMsgBoxInstance* instance) {
    // Behind every box of the same priority: within one priority the first
    // opened is the first shown.
    int at = m_Queue.count;
    while (at > 0 && m_Queue[at - 1]->m_Priority > instance->m_Priority) --at;
    // With priorities 1, 3, 3, 5 in the queue, a new 3 goes in at index 3, behind both threes.
    m_Queue.addAt(at, PlatformLib::RCOReference<cGUIMsgBoxInstance>(instance));
}

void cGUIMsgBoxHandlerInstance::OpenMsgBox(cGUIMsgBoxInstance* instance) {
    if (!instance) return;
    // A channel that is not working would never get round to showing the box, so it is marked
    // closed at once instead of queued.
    if (GetState() != PlatformLib::eProcessState::Working) {
        instance->m_Result = cGUIMsgBoxInstance::ResultClosed;
        return;
    }
    instance->m_Open = true;
    if (!m_Current) {
        ActivateInstance(instance);
        return;
    }
    // Queued even when it is about to displace the current box, because that one has to leave the
    // screen first.
    Enqueue(instance);
    cGUIMsgBoxInstance* shown = m_Current.Get();
    const cGUIMsgBoxInstance* first = m_Queue[0].Get();
    // An equal number is enough to displace: a shown 5 gives way to a 5 or a 3, but not to a 7.
    // The pending check keeps an answered box from being queued again, and a box already on its
    // way out from being queued twice.
    if (shown->m_Priority >= first->m_Priority && shown->m_Result == cGUIMsgBoxInstance::ResultPending &&
        !(shown->m_Flags & cGUIMsgBoxInstance::FlagNotDisplaceable)) {
        // Must be set before DeactivateInstance, which reads it to choose between queueing and
        // closing.
        shown->m_Result = cGUIMsgBoxInstance::ResultDisplaced;
        DeactivateInstance();
    }
}

void cGUIMsgBoxHandlerInstance::ActivateInstance(cGUIMsgBoxInstance* instance) {
    m_Current = instance;
    // Also resets a displaced box on its return, so that it can be answered again and a wait box
    // goes on counting its time.
    instance->m_Result = cGUIMsgBoxInstance::ResultPending;
    instance->m_Visible = true;
    m_ShowingInterface = FindShowingInterface(instance->m_HandlerInterface);
    if (!m_ShowingInterface) {
        // Kept current it would hold IsActive true (and a table paused) with
        // nothing on screen: the box ends at once, unanswered.
        GUI::log_gui.write(Qe::WARNING, "message box: no layer offers %n; the box is closed",
                           instance->m_HandlerInterface ? instance->m_HandlerInterface->GetClassName()
                                                        : Qe::PureString("no interface"));
        instance->m_Result = cGUIMsgBoxInstance::ResultClosed;
        instance->m_Open = false;
        instance->m_Visible = false;
        m_Current.Clear();
        return;
    }
    m_ShowingInterface->ActivateInstance(instance);
}

void cGUIMsgBoxHandlerInstance::DeactivateInstance() {
    cGUIMsgBoxInstance* current = m_Current.Get();
    if (!current) return;
    // A displaced box goes back to the queue still open, so its process keeps waiting. In both
    // cases m_Current stays set until the interface has hidden the box.
    if (current->m_Result == cGUIMsgBoxInstance::ResultDisplaced)
        Enqueue(current);
    else
        current->m_Open = false;
    if (m_ShowingInterface) m_ShowingInterface->DeactivateInstance(current);
}

void cGUIMsgBoxHandlerInstance::CloseMsgBox(cGUIMsgBoxInstance* instance) {
    if (!instance) return;
    // Held: the queue may hold the last reference.
    PlatformLib::RCOReference<cGUIMsgBoxInstance> keep(instance);
    instance->m_Open = false;
    // An answer already stored is kept. A displaced result has to be replaced, or
    // DeactivateInstance below would put the box back in the queue.
    if (instance->m_Result == cGUIMsgBoxInstance::ResultPending ||
        instance->m_Result == cGUIMsgBoxInstance::ResultDisplaced)
        instance->m_Result = cGUIMsgBoxInstance::ResultClosed;
    for (int i = 0; i < m_Queue.count; ++i)
        if (m_Queue[i].Get() == instance) {
            m_Queue.removeAt(i);
            break;
        }
    // Not an alternative to the queue search: a displaced box that is still hiding is both queued
    // and current.
    if (m_Current.Get() == instance) DeactivateInstance();
}

// Unlike CloseMsgBox this does not wait for the interface to finish hiding; the current box is
// dropped at once.
void cGUIMsgBoxHandlerInstance::CloseAll() {
    for (int i = 0; i < m_Queue.count; ++i) {
        m_Queue[i]->m_Open = false;
        m_Queue[i]->m_Result = cGUIMsgBoxInstance::ResultClosed;
    }
    m_Queue.removeAll();
    if (m_Current) {
        if (m_ShowingInterface) m_ShowingInterface->DeactivateInstance(m_Current.Get());
        m_Current->m_Open = false;
        m_Current->m_Visible = false;
        if (m_Current->m_Result == cGUIMsgBoxInstance::ResultPending ||
            m_Current->m_Result == cGUIMsgBoxInstance::ResultDisplaced)
            m_Current->m_Result = cGUIMsgBoxInstance::ResultClosed;
    }
    DropCurrent();
}

void cGUIMsgBoxHandlerInstance::DropCurrent() {
    m_Current.Clear();
    m_ShowingInterface = nullptr;
}

void cGUIMsgBoxHandlerInstance::ShowNext() {
    // A box no layer can show ends at once; the next one is tried.
    while (!m_Current && m_Queue.count > 0) {
        // The local reference keeps the box alive between leaving the queue and becoming
        // m_Current.
        PlatformLib::RCOReference<cGUIMsgBoxInstance> next = m_Queue[0];
        m_Queue.removeAt(0);
        ActivateInstance(next.Get());
    }
}

bool cGUIMsgBoxHandlerInstance::OnWork(double) {
    if (!m_Current) {
        ShowNext();
        return false;
    }
    // Holds the next box back while the interface is still visible, even if the current one has
    // already been answered or closed.
    if (m_ShowingInterface && m_ShowingInterface->IsVisible()) return false;
    CurrentGone();
    ShowNext();
    return false;
}

void cGUIMsgBoxHandlerInstance::CurrentGone() {
    cGUIMsgBoxInstance* gone = m_Current.Get();
    if (!gone) return;
    // A displaced box is already back in the queue and must stay open. Any other box ends here, as
    // closed if no answer came.
    if (gone->m_Result != cGUIMsgBoxInstance::ResultDisplaced) {
        gone->m_Open = false;
        if (gone->m_Result == cGUIMsgBoxInstance::ResultPending) gone->m_Result = cGUIMsgBoxInstance::ResultClosed;
    }
    gone->m_Visible = false;
    DropCurrent();
}

// For an interface that is going away: a pointer left in m_ShowingInterface would be called by the
// next OnWork.
void cGUIMsgBoxHandlerInstance::ForgetInterface(cGUIMsgBoxHandlerInterface* showing) {
    // The next frame shows the next box on whichever layer is left.
    if (showing && m_ShowingInterface == showing) CurrentGone();
}

bool cGUIMsgBoxHandlerInstance::OnCancel(double) {
    if (m_Current) {
        m_Current->m_Result = cGUIMsgBoxInstance::ResultClosed;
        DropCurrent();
    }
    return true;
}

bool cGUIMsgBoxHandlerInstance::OnStop(double dt) { return OnCancel(dt); }

// ---------------------------------------------------------------- handler

cGUIMsgBoxHandler::cGUIMsgBoxHandler() {
    for (PlatformLib::RCOReference<cGUIMsgBoxHandlerInstance>& channel : m_Channels)
        channel = new cGUIMsgBoxHandlerInstance();
}

cGUIMsgBoxHandler::~cGUIMsgBoxHandler() {
    for (PlatformLib::RCOReference<cGUIMsgBoxHandlerInstance>& channel : m_Channels) {
        // Comes before Cancel because OnCancel handles only the current box; queued ones would
        // stay marked open and their processes would go on waiting.
        channel->CloseAll();
        channel->Cancel();
    }
}

cGUIMsgBoxHandlerInstance* cGUIMsgBoxHandler::GetChannel(int channel) const {
    // Stops here because OpenMsgBox uses the returned channel without a check.
    if (channel < 0 || channel >= ChannelCount) Qe::fatal("cGUIMsgBoxHandler: channel out of range");
    return m_Channels[channel].Get();
}

void cGUIMsgBoxHandler::OpenMsgBox(cGUIMsgBoxInstance* instance, int channel) {
    GetChannel(channel)->OpenMsgBox(instance);
}

// The caller does not name a channel, so each one is asked. A channel that does not hold the box
// touches just its m_Open and m_Result.
void cGUIMsgBoxHandler::CloseMsgBox(cGUIMsgBoxInstance* instance) {
    for (const PlatformLib::RCOReference<cGUIMsgBoxHandlerInstance>& channel : m_Channels)
        channel->CloseMsgBox(instance);
}

void cGUIMsgBoxHandler::ForgetInterface(cGUIMsgBoxHandlerInterface* showing) {
    // With no handler left there is no channel to clear, so Get is not called.
    if (!PlatformLib::Singleton<cGUIMsgBoxHandler>::Exists()) return;
    for (const PlatformLib::RCOReference<cGUIMsgBoxHandlerInstance>& channel : Get()->m_Channels)
        channel->ForgetInterface(showing);
}

// Stays true while a closed box is still being hidden, since it is current until then; boxes that
// are only queued do not count.
bool cGUIMsgBoxHandler::IsActive() const {
    for (const PlatformLib::RCOReference<cGUIMsgBoxHandlerInstance>& channel : m_Channels)
        if (channel->GetCurrent()) return true;
    return false;
}
