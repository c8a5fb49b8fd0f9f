/*
 * Turns events into what the display shows and reports their ends back to them. ProcessEvent shows
 * an event (score, lamp, sound, animation, message) or, while the channel is busy, queues or
 * forwards it. m_AnimEnd and m_MsgEnd remember which event is owed an end report; ProcessDMI pays
 * these as movies and messages run out, Clear pays them early. m_Depth is raised during Clear and
 * ForwardEvent, so events fired by their reports take the busy path instead of being shown
 * halfway. End entries are copied before they are reported, because a receiver can call back into
 * the channel.
 */
#include "CTessel/RGX/DotMatrix/DMInterface.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "CTessel/RGX/DotMatrix/MessageBase.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/TSTable.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixMovie.h"

// Holds its real value once Describe has run; ProcessDMI emits through it.
unsigned DMInterface::SignalfinishedIndex = 0;

TSTargetDesc* DMInterface::GetDescStatic() {
    return TSDescribeClassOnce<DMInterface>(*DMInterfaceBase::GetDescStatic(), "DMInterface");
}

void DMInterface::Describe(TSTargetDesc& desc) {
    // The descriptor is given the addresses of these providers, so they are static and outlive
    // this call.
    static TSEventListPVP cleared;
    static TSDotmatrixAnimationListPVP anims;
    static TSMessageListPVP messages;
    static TSAnimSoundsPlayedPVP soundsPlayed;
    static TSAnimEndPVP animEnd;
    static TSMsgEndPVP msgEnd;
    static TSBoolPVP clearIfNotVisible;
    static TSBoolPVP usingEventQueue;
    static const bool defaults = [] {
        clearIfNotVisible.SetDefaultValue(true);
        return true;
    }();
    (void)defaults;
    desc.AddProperty("Cleared", TSBindSetter<&DMInterface::SetCleared>(), TSBindGetter<&DMInterface::m_Cleared>(),
                     &cleared, 3);
    desc.AddProperty("Anims", TSBindSetter<&DMInterface::SetAnims>(), TSBindGetter<&DMInterface::m_Anims>(), &anims, 3);
    desc.AddProperty("Messages", TSBindSetter<&DMInterface::SetMessages>(), TSBindGetter<&DMInterface::m_Messages>(),
                     &messages, 3);
    desc.AddProperty("AnimSoundsPlayed", TSBindSetter<&DMInterface::SetAnimSoundsPlayed>(),
                     TSBindGetter<&DMInterface::m_AnimSoundsPlayed>(), &soundsPlayed, 3);
    desc.AddProperty("AnimEnd", TSBindSetter<&DMInterface::SetAnimEnd>(), TSBindGetter<&DMInterface::m_AnimEnd>(),
                     &animEnd, 3);
    desc.AddProperty("MsgEnd", TSBindSetter<&DMInterface::SetMsgEnd>(), TSBindGetter<&DMInterface::m_MsgEnd>(),
                     &msgEnd, 3);
    desc.AddProperty("ClearIfNotVisible", TSBindSetter<&DMInterface::SetClearIfNotVisible>(),
                     TSBindGetter<&DMInterface::m_ClearIfNotVisible>(), &clearIfNotVisible, 2);
    desc.AddProperty("usingEventQueue", TSBindSetter<&DMInterface::SetusingEventQueue>(),
                     TSBindGetter<&DMInterface::m_UsingEventQueue>(), &usingEventQueue, 2);
    desc.AddSlot("clearWithoutMessageQueue", TSBindSlot<&DMInterface::SlotHandlerclearWithoutMessageQueue>(), "void");
    desc.AddSlot("clear", TSBindSlot<&DMInterface::SlotHandlerclear>(), "void");
    SignalfinishedIndex = unsigned(desc.AddSignal("finished", "void"));
}

// ---- life cycle ---------------------------------------------------------------------------

void DMInterface::Initialize() {
    // The base looks up m_Root, which the sort at the end needs, so it runs first.
    DMInterfaceBase::Initialize();
    m_Depth = 0;
    m_Cleared.removeAll();
    // An owner's priority plus the delta wins: owner 100 and delta 5 give 105. Without an owner a
    // non-zero delta is the priority itself. The sum is made in unsigned 32-bit arithmetic, so an
    // overflow wraps instead of being undefined.
    if (m_Owner) {
        m_Priority = s32(u32(u64(m_Owner->GetPriority())) + u32(u64(m_PriorityDelta)));
    } else if (m_PriorityDelta != 0) {
        m_Priority = s32(u32(u64(m_PriorityDelta)));
    } else {
        // The default is written to the delta as well, so a second Initialize without an owner
        // takes the branch above and arrives at 25 again.
        m_PriorityDelta = 25;
        m_Priority = 25;
    }
    // m_Priority was written directly, past SetPriority and its sort, so a running channel has to
    // be sorted here.
    if (m_Run && m_Root) m_Root->SortDMIs();
}

// Empties the channel without any end report, which is the difference from Clear. The root is set
// first because Off unregisters from it.
void DMInterface::DMInit(DotMatrix* root) {
    m_Root = root;
    m_Cleared.removeAll();
    AnimsReset();
    m_Messages.removeAll();
    m_AnimSoundsPlayed.Clear();
    m_AnimEnd.Clear();
    m_MsgEnd.Clear();
    Off();
}

void DMInterface::Reset() { DMInit(m_Root); }

// Unlinks this channel from the animations it lists before the load; PostLoad links it to those in
// the loaded list.
void DMInterface::PreLoad() {
    for (DotmatrixAnimation* anim : m_Anims)
        if (anim) anim->RemoveDMI(this);
}

bool DMInterface::PostLoad() {
    DMInterfaceBase::PostLoad();
    // A saved list may name objects that are no animations (none) or hold a
    // message that did not load: they are dropped.
    for (int i = m_Anims.count - 1; i >= 0; --i)
        if (!m_Anims[i]) m_Anims.removeAt(i);
    // Walked from the back, so a removal does not shift entries that are still to be checked.
    for (int i = m_Messages.count - 1; i >= 0; --i)
        if (!m_Messages[i]) m_Messages.removeAt(i);
    // No null check is needed here, since the first loop has removed the null entries.
    for (DotmatrixAnimation* anim : m_Anims) anim->AddDMI(this);
    return m_Engine && m_Engine->IsHotseatSaveMode();
}

// ---- state ------------------------------------------------------------------------------------

s32 DMInterface::GetState() {
    // A running clear or forward hides the contents. Otherwise the two parts add up: one animation
    // and two messages give 1 + 2 = 3, because the counts themselves do not matter.
    if (m_Depth > 0) return 4;
    return (m_Anims.count > 0 ? 1 : 0) + (m_Messages.count > 0 ? 2 : 0);
}

// Owed end reports count as contents too, so a channel with both lists empty is not empty while an
// event still waits for its end.
bool DMInterface::IsEmpty() {
    return m_Anims.count == 0 && m_Messages.count == 0 && m_AnimEnd.GetCount() == 0 && m_MsgEnd.GetCount() == 0;
}

// Tells whether another channel of at least this priority holds the display with something to
// show. With an own priority of 25, a shown channel at 24 never counts as busy, while one at 25 is
// looked into.
bool DMInterface::ShownInterfaceIsBusy() const {
    DMInterfaceBase* shown = m_Root ? m_Root->GetShownInterface() : nullptr;
    if (!shown || shown == this || shown->GetPriority() < m_Priority) return false;
    // For another queue channel only the two lists are asked; its owed end reports, which IsEmpty
    // would count, do not make it busy. The type test also makes the cast valid.
    if (shown->IsInstanceOf(TSStr("DMInterface"))) {
        const DMInterface* other = static_cast<const DMInterface*>(shown);
        return other->m_Anims.count > 0 || other->m_Messages.count > 0;
    }
    return !shown->IsEmpty();
}

// ---- events -----------------------------------------------------------------------------------

void DMInterface::AddScore(Event* event, TSUcs2& data) {
    // Filled before the early returns below, so the message and the reports get the score text
    // even when there is no score board.
    if (data.IsEmpty()) data = Point2Str(m_Engine, (unsigned long long)event->m_Score, true);
    if (!m_Engine) return;
    auto* board = static_cast<ScoreBoard*>(m_Engine->GetSingleton("ScoreBoard", false));
    if (!board) return;
    TSTable* table = TSTable::Of(m_Engine);
    // Without a table or a geometry name the score is added with a null space.
    Qe::Fp::Space* space = table && !event->m_ScoreGeometry.IsEmpty()
                               ? table->FindSpaceByName(event->m_ScoreGeometry.view())
                               : nullptr;
    board->AddScore(event->m_Score, space, true);
}

// Shows the event now, or hands it to the queue or to ForwardEvent. It works on its own copy of
// the text, because AddScore may fill it and the later steps must see the filled text.
void DMInterface::ProcessEvent(Event* event, const TSUcs2& dataIn) {
    if (!event) return;
    TSUcs2 data;
    data.Set(dataIn.view());
    // A non-empty queue counts as busy even at depth 0, so a new event cannot overtake the ones
    // already waiting.
    if (m_Depth > 0 || m_EventQueue.count > 0) {
        if (m_UsingEventQueue)
            m_EventQueue.add(DMIEventEntry(event, data));
        else
            ForwardEvent(event, data);
        return;
    }
    // Forwarding rather than dropping keeps the score and the end signals of an event that cannot
    // be seen.
    if (event->m_OnlyShowIfAvailable && ShownInterfaceIsBusy()) {
        ForwardEvent(event, data);
        return;
    }
    // Showing an event ends the current chain of forwards, so the list that stops repeats starts
    // afresh.
    m_Cleared.removeAll();
    On();
    if (event->m_Score > 0) AddScore(event, data);
    if (event->m_Lamp) event->m_Lamp->Onactivate();
    if (event->m_Sound) event->m_Sound->Play();
    if (DotmatrixAnimation* anim = event->m_Animation) {
        // An end is owed only when something listens for it. The animation is the key, so playing
        // it again puts the new event in place of the earlier one.
        if (event->IsConnected(Event::Signalanim_endIndex)) m_AnimEnd.Replace(anim, DMIEventEntry(event, data));
        Play(anim);
    }
    if (event->m_Msg) {
        TSPtr<MsgBase> message = event->m_Msg->GetMsg(event->m_Animation, event->m_MessageClip, data);
        if (message) {
            // The message object may still owe an end to an earlier event. That event is told
            // first, as an end that is not natural, because Replace would lose its entry.
            if (event->IsConnected(Event::Signalmsg_endIndex) || event->IsConnected(Event::Signallast_message_endIndex)) {
                const int at = m_MsgEnd.Find(message);
                if (at >= 0) {
                    const DMIEventEntry earlier = m_MsgEnd.GetValue(at);
                    ProcessMsgEnd(earlier, false, false);
                }
                m_MsgEnd.Replace(message, DMIEventEntry(event, data));
            }
            AddMsg(message);
        }
    }
    event->Report(Event::SignalemittedIndex, this, data);
}

// Stands in for showing: the score is added and the animation and message ends are reported at
// once as natural, so rules that wait for them go on.
bool DMInterface::ForwardEvent(Event* event, const TSUcs2& dataIn) {
    if (!event) return false;
    if (event->m_DisableForward) {
        event->EmitVoid(Event::SignaleventSkippedIndex);
        return false;
    }
    TSUcs2 data;
    data.Set(dataIn.view());
    // An empty m_Cleared marks the start of a chain of forwards; waiting events and the last ended
    // entry are then dropped.
    if (m_Cleared.count == 0) {
        m_EventQueue.removeAll();
        m_LastEnded.m_Event = nullptr;
    }
    // Stored before the repeat check, so a repeated event also becomes the last forwarded one.
    m_LastForwarded = DMIEventEntry(event, data);
    // Breaks cycles: if A's reports fire B and B's fire A again, the second A is found here and
    // skipped, which ends the recursion.
    for (Event* cleared : m_Cleared)
        if (cleared == event) {
            event->EmitVoid(Event::SignaleventSkippedIndex);
            return false;
        }
    m_Cleared.add(event);
    // From here until the decrement, events fired by the reports below find the channel busy in
    // ProcessEvent.
    ++m_Depth;
    event->Report(Event::SignalemittedIndex, this, data);
    if (event->m_AlwaysPlaySound) {
        if (event->m_Sound) event->m_Sound->Play();
        if (event->m_Animation && event->m_Animation->m_Sound) event->m_Animation->m_Sound->Play();
    }
    if (event->m_Score != 0) AddScore(event, data);
    if (event->m_Animation) ProcessAnimEnd(DMIEventEntry(event, data), true);
    // lastCheck is false because the whole chain sends a single last_message_end below.
    if (event->m_Msg) ProcessMsgEnd(DMIEventEntry(event, data), false, true);
    // Only the outermost forward gets here with 0. If A's reports forward B and then C, the depth
    // runs 1, 2, 1, 2, 1, 0 and last_message_end goes to C alone.
    if (--m_Depth == 0) {
        m_Cleared.removeAll();
        // A copy, since a receiver of the report may forward another event and overwrite
        // m_LastForwarded.
        const DMIEventEntry last = m_LastForwarded;
        if (last.m_Event && !last.m_Event->m_EndReportOnlyNaturalDeath)
            last.m_Event->Report(Event::Signallast_message_endIndex, this, last.m_Text);
    }
    ProcessEventQueue();
    return true;
}

void DMInterface::CallEvent(const Qe::PureString& name, const TSUcs2& data) {
    Event* event = m_Root ? m_Root->GetEvent(name) : nullptr;
    if (!event) return;
    DMInterfaceBase* target = event->m_Target ? event->m_Target : this;
    target->ProcessEvent(event, data);
}

// While a clear, a forward or a queue is pending nothing is cleared, and the event takes the busy
// path of ProcessEvent if this channel is its target.
void DMInterface::TopEvent(const Qe::PureString& name, const TSUcs2& data) {
    if (m_Depth == 0 && m_EventQueue.count == 0) Clear();
    CallEvent(name, data);
}

void DMInterface::ProcessEventQueue() {
    if (m_EventQueue.count == 0) return;
    // The queue is copied and emptied before the walk. Left filled, it would make ProcessEvent see
    // a busy channel and queue or forward each entry instead of showing it.
    Qe::DynamicArray<DMIEventEntry> taken = m_EventQueue;
    m_EventQueue.removeAll();
    for (const DMIEventEntry& entry : taken) ProcessEvent(entry.m_Event, entry.m_Text);
}

// Picks between two signals: an event that reports only natural ends gets anim_cleared when its
// animation is cut short, and anim_end otherwise.
void DMInterface::ProcessAnimEnd(const DMIEventEntry& entry, bool natural) {
    Event* event = entry.m_Event;
    if (!event) return;
    const bool end = natural || !event->m_EndReportOnlyNaturalDeath;
    event->Report(end ? Event::Signalanim_endIndex : Event::Signalanim_clearedIndex, this, entry.m_Text);
}

void DMInterface::ProcessMsgEnd(const DMIEventEntry& entry, bool lastCheck, bool natural) {
    Event* event = entry.m_Event;
    if (!event) return;
    // Returning here also keeps last_message_end from an event that wants natural ends only.
    if (!natural && event->m_EndReportOnlyNaturalDeath) {
        event->Report(Event::Signalmsg_clearedIndex, this, entry.m_Text);
        return;
    }
    event->Report(Event::Signalmsg_endIndex, this, entry.m_Text);
    // Callers that pass lastCheck have already taken the message out of m_Messages, so a count of
    // 0 means that it was the last one.
    if (lastCheck && m_Messages.count == 0) event->Report(Event::Signallast_message_endIndex, this, entry.m_Text);
}

// Reports the owed ends as not natural, then empties the lists and switches off. The raised depth
// keeps events fired by those reports from being shown in a channel that is about to be emptied.
void DMInterface::Clear() {
    ++m_Depth;
    if (m_EventQueue.count == 0) m_LastEnded.m_Event = nullptr;
    // The reports run over a copy of the map, so receivers that change m_AnimEnd do not disturb
    // the walk.
    const AnimEndMap anims = m_AnimEnd;
    m_AnimEnd.Clear();
    for (int i = 0; i < anims.GetCount(); ++i) ProcessAnimEnd(anims.GetValue(i), false);
    const MsgEndMap messages = m_MsgEnd;
    m_MsgEnd.Clear();
    for (int i = 0; i < messages.GetCount(); ++i) {
        ProcessMsgEnd(messages.GetValue(i), false, false);
        m_LastEnded = messages.GetValue(i);
    }
    m_Messages.removeAll();
    m_AnimSoundsPlayed.Clear();
    AnimsReset();
    Off();
    // A Clear called from inside another clear or forward stops here; the outermost one reports
    // last_message_end for the last ended message and then starts the waiting events at depth 0,
    // where they can be shown.
    if (--m_Depth == 0) {
        m_Cleared.removeAll();
        const DMIEventEntry last = m_LastEnded;
        if (last.m_Event && !last.m_Event->m_EndReportOnlyNaturalDeath)
            last.m_Event->Report(Event::Signallast_message_endIndex, this, last.m_Text);
        ProcessEventQueue();
    }
}

void DMInterface::SlotHandlerclearWithoutMessageQueue(const s64&) {
    // With the flag off, events fired by the end reports are forwarded at once instead of waiting.
    // The earlier value is put back, so a channel that does not use the queue stays that way.
    const bool queue = m_UsingEventQueue;
    m_UsingEventQueue = false;
    Clear();
    m_UsingEventQueue = queue;
}

// ---- messages -----------------------------------------------------------------------------------

void DMInterface::AddMsg(const TSPtr<MsgBase>& message) {
    if (!message) return;
    // Marks the message as new until the next ProcessDMI, so that messages added in the same step
    // do not push each other out.
    message->m_First = true;
    for (int i = 0; i < m_Messages.count;) {
        // A copy, because after removeAt a reference would name the next entry.
        const TSPtr<MsgBase> queued = m_Messages[i];
        // The same key means replacement: the old message goes and its owed end is dropped without
        // a report. The index stays, as the next entry has moved into this place.
        if (queued->m_Key == message->m_Key) {
            m_Messages.removeAt(i);
            m_MsgEnd.Remove(queued);
            continue;
        }
        // A message from the same step stays, and a ReplaceOnly message leaves those with other
        // keys alone. Any other queued message is ended below.
        if (queued->m_First || message->m_ReplaceOnly) {
            ++i;
            continue;
        }
        const DMIEventEntry entry = RemoveMsg(queued);
        ProcessMsgEnd(entry, true, false);
        // The walk goes on at the same place, which an end signal may have
        // emptied: it never reads past the list.
    }
    m_Messages.add(message);
}

// Takes the message out of the list and returns the end it owed. When none was owed the entry has
// no event, which ProcessMsgEnd ignores.
DMIEventEntry DMInterface::RemoveMsg(const TSPtr<MsgBase>& message) {
    for (int i = 0; i < m_Messages.count; ++i)
        if (m_Messages[i] == message) {
            m_Messages.removeAt(i);
            break;
        }
    DMIEventEntry entry;
    const int at = m_MsgEnd.Find(message);
    if (at >= 0) {
        entry = m_MsgEnd.GetValue(at);
        m_MsgEnd.RemoveAt(at);
    }
    return entry;
}

// ---- animations -------------------------------------------------------------------------------

void DMInterface::AnimsAdd(DotmatrixAnimation* anim) {
    if (!anim) return;
    // The list holds an animation once, but AddDMI is called even when it was already listed.
    bool listed = false;
    for (DotmatrixAnimation* a : m_Anims) listed = listed || a == anim;
    if (!listed) m_Anims.add(anim);
    anim->AddDMI(this);
}

void DMInterface::AnimsRemove(DotmatrixAnimation* anim) {
    if (!anim) return;
    for (int i = 0; i < m_Anims.count; ++i)
        if (m_Anims[i] == anim) {
            m_Anims.removeAt(i);
            break;
        }
    anim->RemoveDMI(this);
}

void DMInterface::AnimsReset() {
    // Leaves the sound and end maps alone; DMInit and Clear empty those themselves.
    for (DotmatrixAnimation* anim : m_Anims)
        if (anim) anim->RemoveDMI(this);
    m_Anims.removeAll();
}

// The animation must not be null here; Play checks that first. A subtitle goes in as an ordinary
// message without an end entry, so nobody is told when it ends.
void DMInterface::RegisterAnimation(DotmatrixAnimation* anim) {
    AnimsAdd(anim);
    if (anim->m_Subtitle && m_Root && m_Root->GetSubtitles())
        AddMsg(anim->m_Subtitle->GetMsg(anim, nullptr, TSUcs2()));
    // Forgetting the played sound lets it sound again at its cue frame.
    m_AnimSoundsPlayed.Remove(anim);
}

void DMInterface::Play(DotmatrixAnimation* anim) {
    if (!anim) return;
    RegisterAnimation(anim);
    anim->ReInit();
    // An animation without a movie is still listed, and the next ProcessDMI treats it as ended.
    if (anim->m_Movie) {
        anim->m_Movie->reset();
        anim->m_Movie->playForward(0);
    }
}

// ---- per step -----------------------------------------------------------------------------------

void DMInterface::ProcessDMI() {
    // Ended animations are collected first and handled afterwards, because removing them or
    // reporting their end changes m_Anims during the walk.
    m_EndedAnims.removeAll();
    for (DotmatrixAnimation* anim : m_Anims) {
        if (!anim) continue;
        if (!anim->m_Movie || !anim->m_Movie->isPlaying()) {
            m_EndedAnims.add(anim);
            continue;
        }
        if (anim->m_LockedFrame >= 0) anim->m_Movie->playForward(anim->m_LockedFrame);
        // The map entry makes the sound play once per run; without it, a cue frame that lasts
        // several steps would start it again at each step.
        if (anim->m_Sound && m_AnimSoundsPlayed.Find(anim) < 0 && anim->FrameIndex() == anim->CueFrame()) {
            anim->m_Sound->Play();
            m_AnimSoundsPlayed.Replace(anim, true);
        }
    }
    for (DotmatrixAnimation* ended : m_EndedAnims) {
        // The report for an earlier animation may already have removed this one, so it is looked
        // up again.
        bool listed = false;
        for (DotmatrixAnimation* a : m_Anims) listed = listed || a == ended;
        if (listed) AnimsRemove(ended);
        DMIEventEntry entry;
        // The entry leaves the map before the report, so a receiver that plays the same animation
        // again can record a new one.
        const int at = m_AnimEnd.Find(ended);
        if (at >= 0) {
            entry = m_AnimEnd.GetValue(at);
            m_AnimEnd.RemoveAt(at);
        }
        m_AnimSoundsPlayed.Remove(ended);
        if (entry.m_Event) ProcessAnimEnd(entry, true);
    }
    m_EndedAnims.removeAll();

    m_EndedMessages.removeAll();
    for (const TSPtr<MsgBase>& message : m_Messages) {
        // From now on a later AddMsg may push this message out.
        message->m_First = false;
        if (message->End()) m_EndedMessages.add(message);
    }
    for (const TSPtr<MsgBase>& ended : m_EndedMessages) {
        const DMIEventEntry entry = RemoveMsg(ended);
        ProcessMsgEnd(entry, true, true);
    }
    m_EndedMessages.removeAll();

    // Tested after the reports, since a receiver may have shown something new. Only a channel that
    // is still empty goes off and emits finished.
    if (m_Messages.count > 0 || m_Anims.count > 0) {
        On();
    } else {
        Off();
        EmitVoid(SignalfinishedIndex);
    }
}

// Draws in three layers, each over the one before: animations that are not m_Top, then messages,
// then m_Top animations. Movies without frames are passed over, as there is no frame to fetch.
bool DMInterface::Display(DotMatrix* root) {
    DotMatrix* own = m_Root ? m_Root : root;
    DotMatrixDevice* device = own ? own->GetDevice() : nullptr;
    if (device) {
        for (DotmatrixAnimation* anim : m_Anims)
            if (anim && !anim->m_Top && anim->m_Movie && anim->m_Movie->isPlaying() && anim->m_Movie->frameCount() > 0)
                device->drawImage(&anim->m_Movie->frame(anim->FrameIndex()), 0, 0, 0, 0, 128, 32);
    }
    for (int i = 0; i < m_Messages.count; ++i) {
        const TSPtr<MsgBase> message = m_Messages[i];
        message->Display(own);
    }
    if (device) {
        for (DotmatrixAnimation* anim : m_Anims)
            if (anim && anim->m_Top && anim->m_Movie && anim->m_Movie->isPlaying() && anim->m_Movie->frameCount() > 0)
                device->drawImage(&anim->m_Movie->frame(anim->FrameIndex()), 0, 0, 0, 0, 128, 32);
    }
    // The result is the stopProcess setting, whether or not anything was drawn.
    return m_StopProcess;
}

namespace {
const bool registeredDMInterface = TSTypeInitializer::Get().Add(&DMInterface::GetDescStatic);
}
