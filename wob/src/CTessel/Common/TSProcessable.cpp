/*
 * Keeps an object's wish to be processed in step with its place in a queue. Enabling sets the flag
 * in force, asks the engine to queue the object and marks it active; disabling only clears the two
 * marks. A queue's pass runs the active members and afterwards sweeps out those still inactive.
 * Positions follow the list order, and -1 means not queued.
 */
#include "CTessel/Common/TSProcessable.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"

// ---- TSProcessableBase -----------------------------------------------------------------

void TSProcessableBase::ResetProcess() {
    if (m_InResetProcess) return;
    m_InResetProcess = true;
    GetProcessEnabledRef() = false;
    m_Active = false;
    // The queue position is untouched here, so an object that is still queued keeps its place.
    // Should EnableProcess call back into this method, the guard ends that call.
    if (GetOriginalProcessEnabledRef()) EnableProcess();
    m_InResetProcess = false;
}

void TSProcessableBase::RegisterProcessable() {
    GetOriginalProcessEnabledRef() = GetProcessEnabledRef();
    if (m_PostLoadRegistered) return;
    if (TSEngine* engine = GetEngine()) {
        engine->RegisterPostLoadDelegate(this);
        m_PostLoadRegistered = true;
    }
}

void TSProcessableBase::EnableProcessInternal() {
    GetProcessEnabledRef() = true;
    // Add refuses an active object, so the queue request has to come before m_Active goes up; the
    // other way round the object would not join.
    if (TSEngine* engine = GetEngine()) engine->AddToQueue(this);
    m_Active = true;
}

void TSProcessableBase::DisableProcessInternal() {
    GetProcessEnabledRef() = false;
    m_Active = false;
}

void TSProcessableBase::SpecPostLoad() {
    if (GetProcessEnabledRef())
        EnableProcess();
    else
        DisableProcess();
}

// ---- ProcessableQueue ---------------------------------------------------------------------

void ProcessableQueue::Add(TSProcessableBase* object) {
    if (!object || object->m_Active || object->m_QueuePosition >= 0) return;
    object->m_QueuePosition = m_Items.count;
    m_Items.add(object);
}

void ProcessableQueue::Process(float dt) {
    m_Noted.removeAll();
    // The count is read again at every step: objects enabled by an earlier
    // object's Process join this very pass.
    for (int i = 0; i < m_Items.count; ++i) {
        // Queues hold objects scattered over the engine's blocks: ask for
        // one a few places ahead while this one runs.
        if (i + kPrefetchDistance < m_Items.count) __builtin_prefetch(m_Items[i + kPrefetchDistance]);
        TSProcessableBase* object = m_Items[i];
        if (object->m_Active)
            object->Process(dt);
        else
            m_Noted.add(object);
    }
    if (m_Noted.count == 0) return;
    // A noted object may have been enabled again by a later member, hence the second look at
    // m_Active. With A, B, C queued and B off, B gets -1, kept ends at 2 and C is renumbered from
    // 2 to 1.
    bool removed = false;
    for (TSProcessableBase* object : m_Noted)
        if (!object->m_Active && object->m_QueuePosition >= 0) {
            object->m_QueuePosition = -1;
            removed = true;
        }
    if (!removed) return;
    int kept = 0;
    for (int i = 0; i < m_Items.count; ++i)
        if (m_Items[i]->m_QueuePosition >= 0) m_Items[kept++] = m_Items[i];
    m_Items.chop(kept);
    renumber();
}

void ProcessableQueue::Clear() {
    for (TSProcessableBase* object : m_Items) {
        // Only the queue state is reset; the flag in force stays as it was.
        object->m_QueuePosition = -1;
        object->m_Active = false;
    }
    m_Items.removeAll();
    m_Noted.removeAll();
}

void ProcessableQueue::Remove(TSProcessableBase* object) {
    if (!object || object->m_QueuePosition < 0) return;
    for (int i = 0; i < m_Items.count; ++i)
        if (m_Items[i] == object) {
            m_Items.removeAt(i);
            break;
        }
    object->m_QueuePosition = -1;
    renumber();
}

void ProcessableQueue::renumber() {
    for (int i = 0; i < m_Items.count; ++i) m_Items[i]->m_QueuePosition = i;
}

void ProcessableQueue::Dump() const {
    log_ts.write(Qe::INFO, "queue %n: %n objects", m_Type, m_Items.count);
    for (const TSProcessableBase* object : m_Items) {
        TSTarget* target = const_cast<TSProcessableBase*>(object)->GetProcessableTarget();
        log_ts.write(Qe::INFO, "  %n %n%n", object->m_QueuePosition, target ? target->GetName().view() : Qe::PureString("?"),
                     object->m_Active ? Qe::PureString("") : Qe::PureString(" (inactive)"));
    }
}
