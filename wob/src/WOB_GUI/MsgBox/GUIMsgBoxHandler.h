#pragma once
// The message-box service: every question the game asks goes through one
// handler with five channels. A channel shows one box at a time, queues the
// others by priority (smaller is more urgent, first come first shown within
// one priority), lets a more urgent box displace the shown one and shows the
// next once the layer reports the last one gone. The handler draws nothing:
// the first GUI layer offering the interface a box names shows it, and the
// player's answer is written back into the box, where its creator reads it.
//
// Main thread only: boxes are opened and closed from processes, input
// handlers and screens, and the channels are processes ticked there.
#include "GUI/RTISystem/ClassRTI.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "Process/PlatformLib/Singleton.h"
#include "qe/Array.h"
#include "qe/Types.h"
#include "qe/Ucs2.h"

#include <type_traits>

class cGUIMsgBoxInstance : public PlatformLib::ReferenceCountedObject {
public:
    // What `m_Result` holds besides a button index.
    static constexpr u8 ResultPending = 255;
    static constexpr u8 ResultClosed = 6;
    static constexpr u8 ResultDisplaced = 7;
    // `m_Flags`: another box may not take this one's place.
    static constexpr u8 FlagNotDisplaceable = 0x1;

    // `handlerInterface`: the record of the interface a layer must offer to
    // show this box.
    explicit cGUIMsgBoxInstance(cClassRTIBase* handlerInterface) : m_HandlerInterface(handlerInterface) {}
    ~cGUIMsgBoxInstance() override = default;

    bool IsOpen() const { return m_Open; }
    bool IsVisible() const { return m_Visible; }
    // Whoever changes a shown box's content raises the counter: the layer
    // lays the box out again when it differs from what it laid out.
    void Changed() { ++m_ChangeCounter; }

    // The finished text, filled by the creator before the box opens.
    Qe::Ucs2 m_Text;
    // Set while queued, shown or displaced; once clear the result is final.
    bool m_Open = false;
    // Set while a channel shows the box, until its layer reports it gone.
    bool m_Visible = false;
    u8 m_Flags = 0;
    // 255 no answer yet, a button index, 6 closed without a button, 7
    // displaced and waiting to be shown again.
    u8 m_Result = ResultPending;
    s8 m_Priority = 1;
    s32 m_ChangeCounter = 0;
    // Chosen by the creator; travels with the box, read by no one here.
    u32 m_Category = 0;
    cClassRTIBase* m_HandlerInterface;
};

// What a GUI layer offers to show boxes. A layer offers a derived interface
// (the default boxes', the pop-up screens') in its class record; the
// definition's cast must hand out the object as this base (see
// MakeMsgBoxHandlerInterface).
class cGUIMsgBoxHandlerInterface {
public:
    static tAbstractClassRTI<cGUIMsgBoxHandlerInterface> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cGUIMsgBoxHandlerInterface() = default;
    virtual void ActivateInstance(cGUIMsgBoxInstance* instance) = 0;
    virtual void DeactivateInstance(cGUIMsgBoxInstance* instance) = 0;
    // True while the layer still shows something of the box, its closing
    // animation included.
    virtual bool IsVisible() const = 0;
};

// The interface of the layer that shows ordinary boxes (buttons and a
// text). Its record lives here because the default boxes name it; the
// message-box layer of the menus implements it.
class cGUIDefaultMsgBoxHandlerInterface : public cGUIMsgBoxHandlerInterface {
public:
    static tAbstractClassRTI<cGUIDefaultMsgBoxHandlerInterface> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};

// The definition through which class C offers interface I: C itself
// derives from I, or (with Member) its member object of a class deriving
// from I does. The view handed out is the object's
// cGUIMsgBoxHandlerInterface base, whatever I is, so the channel can call it
// knowing only the base.
template <class C, class I, auto Member = nullptr>
cInterfaceDefinitionBase* MakeMsgBoxHandlerInterface()
{
    return new cInterfaceDefinitionBase(&I::s_ClassRTI, [](cObjectPtr object) {
        C* owner = static_cast<C*>(object.m_Object);
        cGUIMsgBoxHandlerInterface* view;
        if constexpr (std::is_null_pointer_v<decltype(Member)>)
            view = static_cast<I*>(owner);
        else
            view = static_cast<I*>(&(owner->*Member));
        return cObjectPtr(static_cast<void*>(view), &I::s_ClassRTI);
    });
}

// One channel. Accepts boxes only while working; runs until the program
// ends.
class cGUIMsgBoxHandlerInstance : public PlatformLib::Process {
public:
    cGUIMsgBoxHandlerInstance();
    ~cGUIMsgBoxHandlerInstance() override;

    void OpenMsgBox(cGUIMsgBoxInstance* instance);
    // Removes the box wherever it is: from the queue at once, from the
    // screen through its closing animation.
    void CloseMsgBox(cGUIMsgBoxInstance* instance);
    void ActivateInstance(cGUIMsgBoxInstance* instance);
    void DeactivateInstance();
    // Every box of the channel ends unanswered (the service goes away).
    void CloseAll();
    // The layer behind `showing` goes away: a box it shows has vanished.
    void ForgetInterface(cGUIMsgBoxHandlerInterface* showing);

    bool OnWork(double dt) override;
    bool OnCancel(double dt) override;
    bool OnStop(double dt) override;

    cGUIMsgBoxInstance* GetCurrent() const { return m_Current.Get(); }
    int GetQueueLength() const { return m_Queue.count; }
    cGUIMsgBoxInstance* GetQueued(int index) const { return m_Queue[index].Get(); }

private:
    // Inserted behind every box of the same or a more urgent priority.
    void Enqueue(cGUIMsgBoxInstance* instance);
    void DropCurrent();
    // The current box is gone from the screen.
    void CurrentGone();
    void ShowNext();

    Qe::DynamicArray<PlatformLib::RCOReference<cGUIMsgBoxInstance>> m_Queue;
    PlatformLib::RCOReference<cGUIMsgBoxInstance> m_Current;
    cGUIMsgBoxHandlerInterface* m_ShowingInterface = nullptr;
};

class cGUIMsgBoxHandler {
public:
    static constexpr int ChannelCount = 5;
    // Boxes of the message-box processes and of pop-up screens.
    static constexpr int ChannelMsgBox = 1;
    static constexpr int ChannelPopupScreen = 0;

    // The one handler (created on first use).
    static cGUIMsgBoxHandler* Get() { return PlatformLib::Singleton<cGUIMsgBoxHandler>::Get(); }

    cGUIMsgBoxHandler();
    // Ends every box unanswered and cancels the channels.
    ~cGUIMsgBoxHandler();
    cGUIMsgBoxHandler(const cGUIMsgBoxHandler&) = delete;
    cGUIMsgBoxHandler& operator=(const cGUIMsgBoxHandler&) = delete;

    // A channel outside 0-4 is a programming error.
    void OpenMsgBox(cGUIMsgBoxInstance* instance, int channel);
    void CloseMsgBox(cGUIMsgBoxInstance* instance);
    // True while any channel has a current box.
    bool IsActive() const;
    // A layer that showed boxes goes away (its Destroy calls this); no
    // channel keeps its interface.
    static void ForgetInterface(cGUIMsgBoxHandlerInterface* showing);
    // The question the table asks every frame, false before the handler
    // exists (no box can be up then).
    static bool IsActiveNow() {
        return PlatformLib::Singleton<cGUIMsgBoxHandler>::Exists() && Get()->IsActive();
    }

    cGUIMsgBoxHandlerInstance* GetChannel(int channel) const;

private:
    PlatformLib::RCOReference<cGUIMsgBoxHandlerInstance> m_Channels[ChannelCount];
};
