#pragma once
// Per-frame processing: a logic object that needs a call every step joins the
// engine's queue of its kind while its processing is enabled. The table runs
// the queues in a fixed order each logic step.
//
// Enabling and disabling are cheap and may happen during a pass: an object
// enabled during a pass is processed in that pass, and one disabled leaves
// its queue only at the end of a pass, so a disable followed by an enable
// keeps its place.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Array.h"
#include "qe/Types.h"

class TSEngine;

// The queues. The table runs 5, 7, 6, 4, 0, 2, 3 in that order; 1 and 8 are
// never run.
enum TSProcessableType : int {
    kProcessLightControllers = 0,
    kProcessDebugKeys = 1,
    kProcessGeneral = 2, // resource interfaces, delayers, buttons, dot-matrix objects
    kProcessSamples = 3,
    kProcessElements = 4, // bumpers, slingshots, interpolators
    kProcessControllers = 5,
    kProcessSensors = 6,
    kProcessTimers = 7,
    kProcessMechanisms = 8,
    kProcessableTypeCount = 9,
};

// The queues a table's logic step runs, in its order (queues 1 and 8 are
// never run).
inline constexpr int kTableQueueOrder[] = {kProcessControllers, kProcessTimers,  kProcessSensors, kProcessElements,
                                           kProcessLightControllers, kProcessGeneral, kProcessSamples};

class TSProcessableBase {
public:
    // Processing off, then on again when the configured flag says so. A call
    // made from inside the EnableProcess it triggers does nothing.
    virtual void ResetProcess();
    virtual TSEngine* GetEngine() = 0;
    // The configured flag (set from the description at registration).
    virtual bool& GetOriginalProcessEnabledRef() = 0;
    // The flag in force.
    virtual bool& GetProcessEnabledRef() = 0;
    virtual ~TSProcessableBase() = default;
    virtual int GetProcessableType() const = 0;
    virtual TSTarget* GetProcessableTarget() = 0;
    virtual void EnableProcess() { EnableProcessInternal(); }
    virtual void DisableProcess() { DisableProcessInternal(); }
    virtual void Process(float dt) { (void)dt; }

    // Makes the description's processEnabled the configured flag and asks the
    // engine to re-apply the flag after every load. Calling it again copies
    // the flag again but registers nothing more.
    void RegisterProcessable();
    void EnableProcessInternal();
    void DisableProcessInternal();
    // After a load: the loaded processEnabled decides the queue membership.
    void SpecPostLoad();

    bool IsActive() const { return m_Active; }
    s32 GetQueuePosition() const { return m_QueuePosition; }

private:
    friend class ProcessableQueue;

    bool m_InResetProcess = false;
    bool m_Active = false;
    bool m_PostLoadRegistered = false;
    s32 m_QueuePosition = -1;
};

template <int N>
class TSProcessable : public TSProcessableBase {
public:
    int GetProcessableType() const override { return N; }
};

// The objects of one processing type, in the order they joined.
class ProcessableQueue {
public:
    explicit ProcessableQueue(int type = 0) : m_Type(type) {}

    // Appends an object that is neither active nor in the queue already.
    void Add(TSProcessableBase* object);
    // Process(dt) on every active member, including members added during the
    // pass; members found inactive and still inactive at the end leave.
    void Process(float dt);
    // Every member leaves, inactive.
    void Clear();
    // Takes out one member at once (an object going away).
    void Remove(TSProcessableBase* object);
    // The members, one line each, to the "TS" log.
    void Dump() const;

    int GetCount() const { return m_Items.count; }
    TSProcessableBase* GetAt(int i) const { return m_Items[i]; }
    int GetType() const { return m_Type; }

private:
    static constexpr int kPrefetchDistance = 4;

    void renumber();

    int m_Type;
    Qe::DynamicArray<TSProcessableBase*> m_Items;
    Qe::DynamicArray<TSProcessableBase*> m_Noted; // kept between passes: no allocation per step
};

// Declares the processing vocabulary on the descriptor of a class C that
// keeps the two flags (m_OriginalProcessEnabled, m_ProcessEnabled, with
// their setters) and the two slot handlers (OnEnableProcess,
// OnDisableProcess); the providers carry the class's defaults.
template <class C>
void TSDescribeProcessing(TSTargetDesc& desc, TSBoolPVP& original, TSBoolPVP& enabled) {
    desc.AddProperty("originalProcessEnabled", TSBindSetter<&C::SetOriginalProcessEnabled>(),
                     TSBindGetter<&C::m_OriginalProcessEnabled>(), &original, 3);
    desc.AddProperty("processEnabled", TSBindSetter<&C::SetProcessEnabled>(), TSBindGetter<&C::m_ProcessEnabled>(),
                     &enabled, 2);
    desc.AddSlot("enableProcess", TSBindSlot<&C::OnEnableProcess>(), "void");
    desc.AddSlot("disableProcess", TSBindSlot<&C::OnDisableProcess>(), "void");
}

// A logic object processed in queue N. Its Initialize registers it; its
// processing flags are the properties "originalProcessEnabled" and
// "processEnabled", and the slots "enableProcess" and "disableProcess"
// switch it (DescribeProcessing declares the four).
template <int N>
class TSProcessableTarget : public TSTarget, public TSProcessable<N> {
public:
    void Initialize() override { this->RegisterProcessable(); }

    void EnableProcess() override { this->EnableProcessInternal(); }
    void DisableProcess() override { this->DisableProcessInternal(); }
    TSTarget* GetProcessableTarget() override { return this; }
    TSEngine* GetEngine() override { return TSTarget::GetEngine(); }
    bool& GetOriginalProcessEnabledRef() override { return m_OriginalProcessEnabled; }
    bool& GetProcessEnabledRef() override { return m_ProcessEnabled; }
    void Process(float dt) override { (void)dt; }

    // Declares the processing vocabulary on a class's descriptor; the
    // providers carry the class's defaults.
    static void DescribeProcessing(TSTargetDesc& desc, TSBoolPVP& original, TSBoolPVP& enabled) {
        TSDescribeProcessing<TSProcessableTarget>(desc, original, enabled);
    }

    void SetOriginalProcessEnabled(const bool& value) { m_OriginalProcessEnabled = value; }
    void SetProcessEnabled(const bool& value) { m_ProcessEnabled = value; }
    void OnEnableProcess(const s64&) { EnableProcess(); }
    void OnDisableProcess(const s64&) { DisableProcess(); }

    bool m_OriginalProcessEnabled = false;
    bool m_ProcessEnabled = false;
};
