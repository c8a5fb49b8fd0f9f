/*
 * Checks how an event finds its handlers: an event class owns a static record, and Trigger runs
 * the handler list inside that record. A local root and child pair shows the order of handlers,
 * what registering again does, and that a derived event keeps to its own list. Other cases find
 * records by name, create and destroy an object through its record, and raise the common events
 * from shell hooks. The records are static and outlive a case, so the fixture takes its listeners
 * off them after each one.
 */
#include "Events/CommonEvents.h"
#include "Events/EventEmitterRTIClass.h"
#include "shell/ShellHooks.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

// A test pair: the child's record lists the root as its parent.
class cSchemeTestRootEvent {
    QE_EVENT_CLASS(cSchemeTestRootEvent)
public:
    virtual ~cSchemeTestRootEvent() = default;
    int m_Value = 1;
};
QE_EVENT_RECORD(cSchemeTestRootEvent, nullptr);

class cSchemeTestChildEvent : public cSchemeTestRootEvent {
    QE_EVENT_CLASS(cSchemeTestChildEvent)
};
// The record learns its parent in this callback, apart from the C++ base class named above, so the
// two have to be kept in step by hand.
QE_EVENT_RECORD(cSchemeTestChildEvent, [](tChildRTIClass& rti) { rti.AddParent<cSchemeTestRootEvent>(); });

// Has a record of the plain kind, without a handler list, so the emitter lookups must give null
// for it even though the record exists.
class cSchemeTestPlain {
public:
    static tClassRTI<cSchemeTestPlain> s_ClassRTI;
};
tClassRTI<cSchemeTestPlain> cSchemeTestPlain::s_ClassRTI("cSchemeTestPlain");

// Collects the tags of the handlers in the order they ran. It grows over all triggers of one case,
// so a second trigger appends to the first one's text.
std::string g_Trace;

struct Listener {
    explicit Listener(char t) : tag(t) {}
    char tag;
    cEventEmitter::EventType* addOnCall = nullptr;
    Listener* toAdd = nullptr;
    // Still names the event after the handler returns but does not keep it alive; the
    // derived-event case therefore triggers a named local and not a temporary before it reads
    // this.
    cObjectPtr last;
    void OnEvent(cObjectPtr event)
    {
        g_Trace += tag;
        last = event;
        // One shot: the pointer is cleared after the registration, so a later trigger does not
        // register toAdd again.
        if (addOnCall) {
            addOnCall->Register<Listener, &Listener::OnEvent>(toAdd);
            addOnCall = nullptr;
        }
    }
};

// Every case leaves the records without handlers.
class EventScheme : public ::testing::Test {
protected:
    void SetUp() override { g_Trace.clear(); }
    void TearDown() override
    {
        // Takes the listeners off whether or not the case registered them. A failed ASSERT leaves
        // a case early, and the static records would otherwise keep pointers to destroyed
        // listeners.
        for (Listener* l : {&a, &b, &c}) {
            cSchemeTestRootEvent::s_ClassRTI.m_Event.UnregisterEventHandler(l);
            cSchemeTestChildEvent::s_ClassRTI.m_Event.UnregisterEventHandler(l);
            cTablesChangedEvent::s_ClassRTI.m_Event.UnregisterEventHandler(l);
            cStartupFinishedEvent::s_ClassRTI.m_Event.UnregisterEventHandler(l);
            cProfileChangedLiteEvent::s_ClassRTI.m_Event.UnregisterEventHandler(l);
        }
    }
    Listener a{'a'};
    Listener b{'b'};
    Listener c{'c'};
    cEventEmitter::EventType& root = cSchemeTestRootEvent::s_ClassRTI.m_Event;
};

TEST_F(EventScheme, HandlersRunInRegistrationOrderAndARegistrationAgainMovesToTheEnd)
{
    root.Register<Listener, &Listener::OnEvent>(&a);
    root.Register<Listener, &Listener::OnEvent>(&b);
    cSchemeTestRootEvent().Trigger();
    EXPECT_EQ(g_Trace, "ab");
    // a is already first in the list; it moves behind b and the count stays 2, so the next trigger
    // adds "ba" to "ab".
    root.Register<Listener, &Listener::OnEvent>(&a);
    EXPECT_EQ(root.GetDelegateCount(), 2);
    cSchemeTestRootEvent().Trigger();
    EXPECT_EQ(g_Trace, "abba");
}

TEST_F(EventScheme, AHandlerAddedDuringATriggerRunsInIt)
{
    // a registers b on the very list that is being run, and the same trigger must still reach the
    // new last entry.
    a.addOnCall = &root;
    a.toAdd = &b;
    root.Register<Listener, &Listener::OnEvent>(&a);
    cSchemeTestRootEvent().Trigger();
    EXPECT_EQ(g_Trace, "ab");
}

TEST_F(EventScheme, ADerivedEventReachesOnlyTheHandlersOfItsOwnRecord)
{
    root.Register<Listener, &Listener::OnEvent>(&a);
    cSchemeTestChildEvent::s_ClassRTI.m_Event.Register<Listener, &Listener::OnEvent>(&b);
    cSchemeTestChildEvent child;
    child.Trigger();
    EXPECT_EQ(g_Trace, "b");
    // The handle names the object and its own record, and reads the base's
    // data through it.
    EXPECT_EQ(b.last.GetObject(), &child);
    EXPECT_EQ(b.last.GetClass(), &cSchemeTestChildEvent::s_ClassRTI);
    ASSERT_NE(b.last.Get<cSchemeTestChildEvent>(), nullptr);
    EXPECT_EQ(b.last.Get<cSchemeTestChildEvent>()->m_Value, 1);
    // The root's own event goes to a alone, which turns "b" into "ba": neither record hands its
    // events to the other.
    cSchemeTestRootEvent().Trigger();
    EXPECT_EQ(g_Trace, "ba");
}

TEST_F(EventScheme, RecordsAreFoundByTheirExactNameAndOnlyEmitterRecordsCarryAList)
{
    EXPECT_EQ(cEventEmitter::FindRecord("cTablesChangedEvent"), &cTablesChangedEvent::s_ClassRTI);
    EXPECT_EQ(cEventEmitter::FindRecord("cStartupFinishedEvent"), &cStartupFinishedEvent::s_ClassRTI);
    EXPECT_EQ(cEventEmitter::FindRecord("cProfileChangedLiteEvent"), &cProfileChangedLiteEvent::s_ClassRTI);
    EXPECT_EQ(cEventEmitter::FindRecord("CTablesChangedEvent"), nullptr);
    EXPECT_EQ(cEventEmitter::FindRecord("cSchemeTestPlain"), nullptr);
    EXPECT_EQ(cEventEmitter::EventOf(&cSchemeTestPlain::s_ClassRTI), nullptr);
    EXPECT_EQ(cEventEmitter::EventOf(nullptr), nullptr);
    EXPECT_EQ(cEventEmitter::EventOf(cEventEmitter::FindRecord("cTablesChangedEvent")),
              &cTablesChangedEvent::s_ClassRTI.m_Event);
}

TEST_F(EventScheme, RecordsCreateAndDestroyTheirEvents)
{
    cObjectPtr made = cTablesChangedEvent::s_ClassRTI.CreateObject();
    ASSERT_FALSE(made.IsNull());
    EXPECT_EQ(made.GetClass(), &cTablesChangedEvent::s_ClassRTI);
    // Destroying also empties the handle passed in, so both its object and its class read as null
    // afterwards.
    cTablesChangedEvent::s_ClassRTI.DestroyObject(made);
    EXPECT_TRUE(made.IsNull());
    EXPECT_EQ(made.GetClass(), nullptr);
}

TEST_F(EventScheme, TheShellsMomentsRaiseTheCommonEvents)
{
    installCommonEvents();
    installCommonEvents();  // once is enough: no second registration
    cStartupFinishedEvent::s_ClassRTI.m_Event.Register<Listener, &Listener::OnEvent>(&a);
    cProfileChangedLiteEvent::s_ClassRTI.m_Event.Register<Listener, &Listener::OnEvent>(&b);
    // The hooks pass no event themselves; the installed functions raise one each, and a repeated
    // tag in the trace would show a doubled installation.
    shellHooks.onStartupFinished();
    shellHooks.onProfileChanged();
    EXPECT_EQ(g_Trace, "ab");
    removeCommonEvents();
    EXPECT_TRUE(shellHooks.onStartupFinished.isEmpty());
    EXPECT_TRUE(shellHooks.onProfileChanged.isEmpty());
}

} }  // namespace QE_TEST_FILE_SCOPE
