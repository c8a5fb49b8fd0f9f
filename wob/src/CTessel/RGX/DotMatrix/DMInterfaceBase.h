#pragma once
// The base of every dot-matrix display channel: a priority (from a game
// mode's priority and a delta, when it has an owner), whether it is on (in
// the table's channel list), whether it ends the composition walk, whether
// it paints after the others, whether the clearer may clear it, and the
// channel operations the dot-matrix root drives.
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSResource.h"

class DotMatrix;
class DotmatrixAnimation;
class Event;

class DMInterfaceBase : public StateHolder {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // The setPriority slot: the value cut to 32 bits.
    virtual void OnsetPriority(const s64& value);
    virtual void DMInit(DotMatrix* root) { (void)root; }
    // Draws; true ends the composition walk here.
    virtual bool Display(DotMatrix* root) {
        (void)root;
        return false;
    }
    virtual void ProcessDMI() {}
    virtual void ProcessEvent(Event* event, const TSUcs2& data) {
        (void)event;
        (void)data;
    }
    virtual void AnimsReset() {}
    virtual void AnimsAdd(DotmatrixAnimation* anim) { (void)anim; }
    virtual void AnimsRemove(DotmatrixAnimation* anim) { (void)anim; }
    virtual void Clear() {}
    virtual bool IsEmpty() { return false; }
    virtual bool ClearIfNotVisible() { return false; }
    virtual void DumpInterface() {}

    // Finds the root; post-load order 42.
    void Initialize() override;
    // List membership follows the loaded Run.
    bool PostLoad() override;

    // Priority := value; the list is re-sorted while the channel is on.
    void SetPriority(const s32& value);
    // Switches the channel on (listed) when it is off.
    void On();
    // Switches it off (unlisted) when it is on.
    void Off();
    s32 GetPriority() const { return m_Priority; }
    bool GetRun() const { return m_Run; }
    DotMatrix* GetRoot() const { return m_Root; }

    void SetRun(const bool& v) { m_Run = v; }
    void SetOwner(TSResourceOwnerBase* const& v) { m_Owner = v; }
    void SetpriorityDelta(const s64& v) { m_PriorityDelta = v; }
    void SetuserClearAllowed(const bool& v) { m_UserClearAllowed = v; }
    void SetstopProcess(const bool& v) { m_StopProcess = v; }
    void SetdelayedPaint(const bool& v) { m_DelayedPaint = v; }

    s32 m_Priority = 0;
    bool m_Run = false;
    TSResourceOwnerBase* m_Owner = nullptr;
    s64 m_PriorityDelta = 0;
    bool m_UserClearAllowed = false;
    bool m_StopProcess = true;
    bool m_DelayedPaint = false;

protected:
    DotMatrix* m_Root = nullptr;

private:
    void SlotsetPriority(const s64& value) { OnsetPriority(value); }
};

struct TSObjectPVPDMInterfaceBase : TSObjectPVP<DMInterfaceBase*> {
    TSObjectPVPDMInterfaceBase() : TSObjectPVP<DMInterfaceBase*>("DMInterfaceBase") {}
};
