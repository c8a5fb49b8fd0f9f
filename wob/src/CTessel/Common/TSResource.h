#pragma once
// Resources and game modes.
//
// A game mode (TSResourceOwner) drives table elements through resource
// interfaces: the element is a resource (TSResource), each game mode holds an
// interface of its own that names the element and the mode in its
// properties, commands through an interface act only while its owner runs,
// and a paused mode that continues lets each interface re-apply its own
// settings. Availability is the minimal rule: a resource is always
// available, so activating a mode always allocates its resources and no mode
// pauses another.
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Array.h"
#include "qe/Types.h"

class TSResourceInterfaceBase;
class TSResourceOwnerBase;

// The resource view of a logic object that game modes allocate.
class TSResource : public Interface<TSResource> {
public:
    ~TSResource() override = default;

    virtual TSTarget* GetTSTarget() = 0;
    // The owners that hold the resource, to the "TS" log.
    virtual void AutoDump();

    // The resource part of an object whose type offers it, else null.
    static TSResource* From(TSTarget* object);

    // Interfaces that name this resource (entered once each).
    void AddInterface(TSResourceInterfaceBase* resourceInterface);
    const Qe::DynamicArray<TSResourceInterfaceBase*>& GetInterfaces() const { return m_Interfaces; }
    // Owners that have the resource allocated (entered once each).
    void AddOwner(TSResourceOwnerBase* owner);
    void RemoveOwner(TSResourceOwnerBase* owner);
    const Qe::DynamicArray<TSResourceOwnerBase*>& GetOwners() const { return m_Owners; }

private:
    Qe::DynamicArray<TSResourceInterfaceBase*> m_Interfaces;
    Qe::DynamicArray<TSResourceOwnerBase*> m_Owners;
};

// A logic object offering TSResource (logic type "ResourceTarget"): the base
// of elements that game modes drive.
class TSResourceTarget : public TSTarget, public TSResource {
public:
    static TSTargetDesc* GetDescStatic();
    // Declares the "TSResource" interface on a derived class's descriptor.
    template <class C>
    static void DeclareResource(TSTargetDesc& desc) {
        desc.SetInterface(Interface<TSResource>::StaticGetInterfaceID(), &CastToResource<C>, "TSResource");
    }

    TSTarget* GetTSTarget() override { return this; }
    void AutoDump() override { TSResource::AutoDump(); }

private:
    template <class C>
    static void* CastToResource(TSTarget* object) {
        return static_cast<TSResource*>(static_cast<C*>(object));
    }
};

// One entry of an owner: a resource and the interface through which the
// owner holds it. The resource may be null: any object may append an entry
// to be told of the owner's changes.
struct TSResourceEntry {
    TSResource* resource = nullptr;
    TSResourceInterfaceBase* resourceInterface = nullptr;
};

// The processable part of a resource interface (queue 2).
class TSResourceInterfaceBase : public TSProcessable<kProcessGeneral> {
public:
    virtual TSTarget* GetTSTarget() = 0;
    // Registers the processable, switches processing off, and enters this
    // interface in the list of every resource its object properties name,
    // and each pair in its owner's entries. Without an owner nothing is
    // entered (a warning).
    virtual void InitializeResources();
    virtual void Allocate(TSResource* resource) { (void)resource; }
    // The owner switches the interface's processing off right after.
    virtual void Deallocate(TSResource* resource) { (void)resource; }
    virtual bool IsExclusive() { return true; }
    virtual void Pause(bool release) { (void)release; }
    virtual void Continue() {}

    // Processing goes on only while the owner runs; off at once.
    void EnableProcess() override;
    void DisableProcess() override { DisableProcessInternal(); }

    // The owner: found on first use as the object of the last property, in
    // descriptor order, that holds an instance of "ResourceOwnerBase"; kept
    // afterwards. Null when there is none.
    TSResourceOwnerBase* GetOwner();
    // The owner exists and runs.
    bool OwnerRuns();
    // The switch of interfaces that remember it across a pause: processing
    // follows `on` while the owner runs; otherwise only `remembered` keeps it.
    void SwitchProcess(bool on, bool& remembered);
    // The pause of such interfaces: remembers whether processing was on,
    // then switches it off.
    void PauseProcess(bool& remembered);

private:
    TSResourceOwnerBase* m_Owner = nullptr;
    bool m_OwnerSearched = false;
};

class TSObjectPVPTSResourceOwnerBase : public TSObjectPVP<TSResourceOwnerBase*> {
public:
    TSObjectPVPTSResourceOwnerBase() : TSObjectPVP<TSResourceOwnerBase*>("ResourceOwnerBase") {}
};

// The base of resource interfaces (logic type "ResourceInterface"):
// "originalProcessEnabled", "processEnabled", slots "enableProcess" and
// "disableProcess", then "Owner", "AutoOn" and "AutoOff".
class TSResourceInterface : public TSTarget, public TSResourceInterfaceBase {
public:
    static TSTargetDesc* GetDescStatic();
    // Declares the vocabulary above on a derived class's descriptor.
    static void DescribeResourceInterface(TSTargetDesc& desc);

    void PreInitialize() override { InitializeResources(); }
    void Reset() override { ResetProcess(); }

    TSTarget* GetTSTarget() override { return this; }
    TSTarget* GetProcessableTarget() override { return this; }
    TSEngine* GetEngine() override { return TSTarget::GetEngine(); }
    bool& GetOriginalProcessEnabledRef() override { return m_OriginalProcessEnabled; }
    bool& GetProcessEnabledRef() override { return m_ProcessEnabled; }

    void SetOriginalProcessEnabled(const bool& value) { m_OriginalProcessEnabled = value; }
    void SetProcessEnabled(const bool& value) { m_ProcessEnabled = value; }
    void SetOwner(TSResourceOwnerBase* const& owner) { m_OwnerProperty = owner; }
    void SetAutoOn(const bool& value) { m_AutoOn = value; }
    void SetAutoOff(const bool& value) { m_AutoOff = value; }
    void OnEnableProcess(const s64&) { EnableProcess(); }
    void OnDisableProcess(const s64&) { DisableProcess(); }

    bool m_OriginalProcessEnabled = false;
    bool m_ProcessEnabled = false;
    TSResourceOwnerBase* m_OwnerProperty = nullptr;
    bool m_AutoOn = false;
    bool m_AutoOff = false;
};

// A resource interface whose exclusiveness is a property (logic type
// "ResourceInterfaceRo").
class TSResourceInterfaceRo : public TSResourceInterface {
public:
    static TSTargetDesc* GetDescStatic();
    static void DescribeExclusive(TSTargetDesc& desc);

    bool IsExclusive() override { return m_Exclusive; }
    void SetExclusive(const bool& value) { m_Exclusive = value; }

    bool m_Exclusive = false;
};

// A resource owner (logic type "ResourceOwnerBase"): property "priority"
// (s64) and the list of entries.
class TSResourceOwnerBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void DescribePriority(TSTargetDesc& desc);

    virtual bool IsActivated() { return false; }
    virtual bool IsRunning() { return true; }
    virtual bool IsPaused() { return false; }
    // The owner's state and entries to the "TS" log.
    virtual void Dump(bool withEntries);

    // Appends an entry (no check for doubles: an interface may hold several
    // resources, and a pair named twice is held twice).
    void AddEntry(TSResource* resource, TSResourceInterfaceBase* resourceInterface);
    const Qe::DynamicArray<TSResourceEntry>& GetEntries() const { return m_Entries; }

    s64 GetPriority() const { return m_Priority; }
    void SetPriority(const s64& value) { m_Priority = value; }

    s64 m_Priority = 0;

protected:
    Qe::DynamicArray<TSResourceEntry> m_Entries;
};

// An owner that is always running (logic type "FakeResourceOwner").
class FakeResourceOwner : public TSResourceOwnerBase {
public:
    static TSTargetDesc* GetDescStatic();
};

// A game mode (logic type "ResourceOwner"). Slots "activate" and
// "deactivate"; signals "started", "delayedStart", "beforePause", "Paused",
// "continued", "beforeStopped" and "stoped". Its state ("activated",
// "paused", "allocated", "startedEmitted") is saved with the logic, so modes
// survive a suspended game and the players' snapshots.
class TSResourceOwner : public TSResourceOwnerBase {
public:
    // At most this many distinct interfaces are told of one pause or continue.
    static constexpr int kMaxDistinctInterfaces = 1024;

    static TSTargetDesc* GetDescStatic();
    static void DescribeOwner(TSTargetDesc& desc);

    bool IsActivated() override { return m_Activated; }
    bool IsRunning() override { return m_Activated && !m_Paused; }
    bool IsPaused() override { return m_Paused; }
    void Dump(bool withEntries) override;

    // Slot "activate": nothing when activated already. Allocates, emits
    // "started" and switches the AutoOn interfaces on.
    void Activate();
    // Slot "deactivate": nothing unless activated (nor when re-entered).
    // Emits "beforeStopped", switches the AutoOff interfaces off, releases
    // every resource and emits "stoped".
    void Ondeactivate();
    // Allocate(resource) on the interface of every entry.
    void Allocate();
    // Deallocate(resource), then DisableProcess(), on the interface of every entry.
    void Deallocate();
    // Nothing when paused; only the mark when not activated. Otherwise emits
    // "beforePause", marks itself paused (interfaces see IsRunning false),
    // pauses each distinct interface once, releases its resources with
    // `release`, and emits "Paused".
    void Pause(bool release);
    // Nothing unless paused. Clears the mark; an activated, allocated owner
    // allocates again, emits "started" if it has not in this activation,
    // continues each distinct interface once and emits "continued"; one
    // activated without its resources activates anew.
    void Continue();

    // Activated at least once since the object was made (not saved, not reset).
    bool WasUsed() const { return m_Used; }

    void OnActivate(const s64&) { Activate(); }
    void OnDeactivate(const s64&) { Ondeactivate(); }
    void SetActivated(const bool& v) { m_Activated = v; }
    void SetPaused(const bool& v) { m_Paused = v; }
    void SetAllocated(const bool& v) { m_Allocated = v; }
    void SetStartedEmitted(const bool& v) { m_StartedEmitted = v; }

    bool m_Activated = false;
    bool m_Paused = false;
    bool m_Allocated = false;
    bool m_StartedEmitted = false;

    static unsigned SignalStarted, SignalDelayedStart, SignalBeforePause, SignalPaused, SignalContinued,
        SignalBeforeStopped, SignalStoped;

private:
    bool resourcesAvailable() const { return true; }
    void emitStarted();
    // Calls the slot `slot` of every distinct interface whose bool property
    // `flag` is true.
    void switchInterfaces(const char* flag, const char* slot);
    // The distinct interfaces of the entries, in list order (at most
    // kMaxDistinctInterfaces); their count.
    int distinctInterfaces(TSResourceInterfaceBase** out) const;

    bool m_Used = false;
    bool m_InDeactivate = false;
};
