#pragma once
// The queue channel of the dot-matrix display (logic type "DMInterface"):
// the table's rules fire events into it; it turns each into a live message,
// an animation, a score, a lamp and a sound, or forwards it (applies it
// without showing it) while it is busy, remembers which end signals it owes
// each shown event, and reports every end back to the event that caused it.
#include "CTessel/RGX/DotMatrix/DMIEventEntry.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/DotMatrix/MsgBase.h"

class DMInterface : public DMInterfaceBase {
public:
    using MessageList = Qe::DynamicArray<TSPtr<MsgBase>>;
    using AnimList = Qe::DynamicArray<DotmatrixAnimation*>;
    using EventList = Qe::DynamicArray<Event*>;
    using SoundsPlayed = TSMap<DotmatrixAnimation*, bool>;
    using AnimEndMap = TSMap<DotmatrixAnimation*, DMIEventEntry>;
    using MsgEndMap = TSMap<TSPtr<MsgBase>, DMIEventEntry>;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // ---- the channel operations ---------------------------------------------------------
    void DMInit(DotMatrix* root) override;
    bool Display(DotMatrix* root) override;
    void ProcessDMI() override;
    void ProcessEvent(Event* event, const TSUcs2& data) override;
    void AnimsReset() override;
    void AnimsAdd(DotmatrixAnimation* anim) override;
    void AnimsRemove(DotmatrixAnimation* anim) override;
    // Ends everything the channel shows (with the end signals) and switches it off.
    void Clear() override;
    bool IsEmpty() override;
    bool ClearIfNotVisible() override { return m_ClearIfNotVisible; }

    // 4 during a clear or a forward; else 1 with an animation plus 2 with a message.
    s32 GetState() override;
    f32 GetStateF() override { return f32(GetState()); }

    void Initialize() override;
    void PreLoad() override;
    // A restored hot-seat snapshot asks for PostPostLoad, which clears.
    bool PostLoad() override;
    void PostPostLoad() override { Clear(); }
    void Reset() override;

    // ---- events ------------------------------------------------------------------------------
    // Applies an event without showing it; false when it was skipped.
    bool ForwardEvent(Event* event, const TSUcs2& data);
    // The event of that name, shown by its target (or this channel).
    void CallEvent(const Qe::PureString& name, const TSUcs2& data);
    // Clears first when nothing is running or waiting, then CallEvent.
    void TopEvent(const Qe::PureString& name, const TSUcs2& data);

    // ---- messages and animations -------------------------------------------------------------
    void AddMsg(const TSPtr<MsgBase>& message);
    DMIEventEntry RemoveMsg(const TSPtr<MsgBase>& message);
    void Play(DotmatrixAnimation* anim);
    void RegisterAnimation(DotmatrixAnimation* anim);
    void ProcessAnimEnd(const DMIEventEntry& entry, bool natural);
    void ProcessMsgEnd(const DMIEventEntry& entry, bool lastCheck, bool natural);
    void ProcessEventQueue();

    int GetAnimCount() const { return m_Anims.count; }
    int GetMessageCount() const { return m_Messages.count; }

    void SetCleared(const EventList& v) { m_Cleared = v; }
    void SetAnims(const AnimList& v) { m_Anims = v; }
    void SetMessages(const MessageList& v) { m_Messages = v; }
    void SetAnimSoundsPlayed(const SoundsPlayed& v) { m_AnimSoundsPlayed = v; }
    void SetAnimEnd(const AnimEndMap& v) { m_AnimEnd = v; }
    void SetMsgEnd(const MsgEndMap& v) { m_MsgEnd = v; }
    void SetClearIfNotVisible(const bool& v) { m_ClearIfNotVisible = v; }
    void SetusingEventQueue(const bool& v) { m_UsingEventQueue = v; }

    static unsigned SignalfinishedIndex;

    EventList m_Cleared;
    AnimList m_Anims;
    MessageList m_Messages;
    SoundsPlayed m_AnimSoundsPlayed;
    AnimEndMap m_AnimEnd;
    MsgEndMap m_MsgEnd;
    bool m_ClearIfNotVisible = true;
    bool m_UsingEventQueue = false;

    s32 m_Depth = 0;
    DMIEventEntry m_LastEnded;
    DMIEventEntry m_LastForwarded;
    Qe::DynamicArray<DMIEventEntry> m_EventQueue;

private:
    void SlotHandlerclear(const s64&) { Clear(); }
    void SlotHandlerclearWithoutMessageQueue(const s64&);
    // The score of an event: fills an empty data text with the score text
    // and adds the score at the event's score space.
    void AddScore(Event* event, TSUcs2& data);
    bool ShownInterfaceIsBusy() const;

    Qe::DynamicArray<DotmatrixAnimation*> m_EndedAnims;
    MessageList m_EndedMessages;
};

struct TSObjectPVPDMInterface : TSObjectPVP<DMInterface*> {
    TSObjectPVPDMInterface() : TSObjectPVP<DMInterface*>("DMInterface") {}
};
