/*
 * Checks in which order an Event calls its subscribers, and what happens when subscribers or the
 * event itself go away. There are two kinds: delegates registered on the event, one per object,
 * and EventHandler objects that attach themselves. Listeners append to one shared trace string, so
 * the expected order of calls can be read as text.
 */
#include "Process/PlatformLib/Event.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

namespace {
// Shared by the tests, so each one that reads it clears it first.
std::string g_Trace;

// Writes its tag and the value as one digit, so values must stay within 0 to 9. With leaveOnCall
// set, event must point to the event it is registered on.
struct Listener {
    char tag;
    Event<void(int)>* event = nullptr;
    bool leaveOnCall = false;
    void OnEvent(int value) {
        g_Trace += tag;
        g_Trace += static_cast<char>('0' + value);
        if (leaveOnCall) event->UnregisterEventHandler(this);
    }
    void Other(int) { g_Trace += '*'; }
};

struct Watcher {
    std::string log;
    void Registered(void*, Qe::Delegate<void(int)>::Wrapper) { log += "+"; }
    void Unregistered(void*, Qe::Delegate<void(int)>::Wrapper) { log += "-"; }
};

using Del = Qe::Delegate<void(int)>;
} // namespace

TEST(Event, CallsDelegatesThenHandlersInOrder) {
    g_Trace.clear();
    Event<void(int)> event;
    Listener a{'a'}, b{'b'}, h{'h'};
    EventHandler<void(int)> handler(Del::create<Listener, &Listener::OnEvent>(&h));
    // Attached before the delegates are registered, yet expected last: the kind of subscriber
    // counts before the order of joining.
    handler.Attach(&event);
    event.Register<Listener, &Listener::OnEvent>(&a);
    event.Register<Listener, &Listener::OnEvent>(&b);
    event.Trigger(1);
    EXPECT_EQ(g_Trace, "a1b1h1");
}

TEST(Event, ASecondDelegateOfTheSameObjectReplacesTheFirstAtTheEnd) {
    g_Trace.clear();
    Event<void(int)> event;
    Watcher watcher;
    event.SetOnRegister(Event<void(int)>::Notification::create<Watcher, &Watcher::Registered>(&watcher));
    event.SetOnUnregister(Event<void(int)>::Notification::create<Watcher, &Watcher::Unregistered>(&watcher));
    Listener a{'a'}, b{'b'};
    event.Register<Listener, &Listener::OnEvent>(&a);
    event.Register<Listener, &Listener::OnEvent>(&b);
    // A new delegate for a known object first removes the old one and then joins at the end, hence
    // the log "++-+" and the order b, a. The star in the trace shows that the new method ran.
    event.Register<Listener, &Listener::Other>(&a);
    EXPECT_EQ(watcher.log, "++-+");
    ASSERT_EQ(event.GetDelegateCount(), 2);
    EXPECT_EQ(event.GetDelegate(1).getObject(), &a);
    event.Trigger(2);
    EXPECT_EQ(g_Trace, "b2*");
}

TEST(Event, ASubscriberThatLeavesDuringTriggerDoesNotMakeTheNextOneBeSkipped) {
    g_Trace.clear();
    Event<void(int)> event;
    Listener a{'a'}, b{'b'}, c{'c'};
    a.event = b.event = c.event = &event;
    // When b leaves, c moves up into its place. A loop that simply went on to the next index would
    // miss c, so the first trace must still contain c1.
    b.leaveOnCall = true;
    event.Register<Listener, &Listener::OnEvent>(&a);
    event.Register<Listener, &Listener::OnEvent>(&b);
    event.Register<Listener, &Listener::OnEvent>(&c);
    event.Trigger(1);
    EXPECT_EQ(g_Trace, "a1b1c1");
    event.Trigger(2);
    EXPECT_EQ(g_Trace, "a1b1c1a2c2");
}

// Handler objects: the first removes itself and the one after the next;
// the one in between still runs, the removed one does not.
TEST(Event, HandlerObjectsRemovedDuringTriggerLeaveTheOthersTheirTurn) {
    g_Trace.clear();
    Event<void(int)> event;
    // The pointers are filled in later because the handlers need this object's address before they
    // exist themselves.
    struct Leaver {
        EventHandler<void(int)>* self;
        EventHandler<void(int)>* other;
        void OnEvent(int) {
            g_Trace += 'x';
            self->Detach();
            other->Detach();
        }
    } leaver{};
    Listener b{'b'}, c{'c'};
    EventHandler<void(int)> first(Del::create<Leaver, &Leaver::OnEvent>(&leaver));
    EventHandler<void(int)> second(Del::create<Listener, &Listener::OnEvent>(&b));
    EventHandler<void(int)> third(Del::create<Listener, &Listener::OnEvent>(&c));
    leaver.self = &first;
    leaver.other = &third;
    first.Attach(&event);
    second.Attach(&event);
    third.Attach(&event);
    event.Trigger(3);
    // The third handler was detached before its turn and stays silent, while the second runs
    // although the one before it has gone.
    EXPECT_EQ(g_Trace, "xb3");
    EXPECT_EQ(event.GetHandlerCount(), 1);
}

TEST(Event, DestroyingTheEventDetachesItsHandlers) {
    Listener h{'h'};
    EventHandler<void(int)> first(Del::create<Listener, &Listener::OnEvent>(&h));
    // Both handlers serve the same object and both stay attached; the rule of one per object holds
    // for registered delegates only.
    EventHandler<void(int)> second(Del::create<Listener, &Listener::OnEvent>(&h));
    {
        Event<void(int)> event;
        first.Attach(&event);
        second.Attach(&event);
        EXPECT_EQ(event.GetHandlerCount(), 2);
        EXPECT_EQ(first.GetEvent(), &event);
    }
    // Had a handler kept its pointer, its own destructor would later reach for an event that no
    // longer exists.
    EXPECT_EQ(first.GetEvent(), nullptr);
    EXPECT_EQ(second.GetEvent(), nullptr);
}

TEST(Event, AHandlerLeavesItsEventWhenDestroyed) {
    g_Trace.clear();
    Event<void(int)> event;
    Listener h{'h'};
    {
        EventHandler<void(int)> handler(Del::create<Listener, &Listener::OnEvent>(&h));
        handler.Attach(&event);
    }
    // The opposite order of destruction: the handler goes first and must take itself off the list,
    // or the next Trigger would call a dead object.
    EXPECT_EQ(event.GetHandlerCount(), 0);
    event.Trigger(1);
    EXPECT_EQ(g_Trace, "");
}

} }  // namespace QE_TEST_FILE_SCOPE
