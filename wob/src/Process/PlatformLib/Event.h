#pragma once
// A synchronous multicast event with two kinds of subscribers: delegates (at
// most one per object) and handler objects. Trigger calls the delegates, then
// the handlers, in registration order. Not locked: one thread per event.
#include "qe/Array.h"
#include "qe/Delegate.h"

namespace PlatformLib {

template <class Sig>
class EventHandler;

template <class Sig>
class EventBase {
public:
    virtual ~EventBase() = default;
    virtual void RegisterEventHandler(EventHandler<Sig>* handler) = 0;
    virtual void UnregisterEventHandler(EventHandler<Sig>* handler) = 0;
};

// A subscriber object: knows the event it is attached to and leaves it when
// destroyed.
template <class Sig>
class EventHandler {
public:
    using DelegateType = Qe::Delegate<Sig>;

    EventHandler() = default;
    explicit EventHandler(DelegateType d) : m_Delegate(d) {}
    virtual ~EventHandler() { Detach(); }
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    void Attach(EventBase<Sig>* event) {
        Detach();
        if (event) event->RegisterEventHandler(this);
    }
    void Detach() {
        if (m_Event) m_Event->UnregisterEventHandler(this);
        m_Event = nullptr;
    }
    void SetDelegate(DelegateType d) { m_Delegate = d; }
    const DelegateType& GetDelegate() const { return m_Delegate; }
    EventBase<Sig>* GetEvent() const { return m_Event; }

private:
    template <class>
    friend class Event;

    EventBase<Sig>* m_Event = nullptr;
    DelegateType m_Delegate;
};

template <class Sig>
class Event;

template <class... Args>
class Event<void(Args...)> : public EventBase<void(Args...)> {
public:
    using Sig = void(Args...);
    using DelegateType = Qe::Delegate<Sig>;
    using Handler = EventHandler<Sig>;
    // Told of the object and function of a delegate being added or removed.
    using Notification = Qe::Delegate<void(void*, typename DelegateType::Wrapper)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Detaches every handler; delegates are dropped without notification.
    ~Event() override {
        m_Destroying = true;
        Qe::DynamicArray<Handler*> copy(m_Handlers);
        for (int i = 0; i < copy.count; ++i) {
            Handler* h = copy.items[i];
            if (h->m_Event) {
                h->m_Event->UnregisterEventHandler(h);
                h->m_Event = nullptr;
            }
        }
    }

    // An object holds at most one delegate per event: a second registration
    // replaces the first and moves it to the end.
    void RegisterEventHandler(DelegateType d) {
        UnregisterEventHandler(d.getObject());
        m_Delegates.add(d);
        if (m_OnRegister.getObject()) m_OnRegister(d.getObject(), d.getWrapper());
    }

    void UnregisterEventHandler(void* object) {
        for (int i = 0; i < m_Delegates.count; ++i) {
            if (m_Delegates.items[i].getObject() != object) continue;
            const DelegateType d = m_Delegates.items[i];
            if (m_OnUnregister.getObject()) m_OnUnregister(object, d.getWrapper());
            // Looked up again: the notification may have changed the list.
            for (int k = 0; k < m_Delegates.count; ++k)
                if (m_Delegates.items[k] == d) {
                    m_Delegates.removeAt(k);
                    removedAt_(k, false);
                    break;
                }
            return;
        }
    }

    template <class C, void (C::*Method)(Args...)>
    void Register(C* object) {
        RegisterEventHandler(DelegateType::template create<C, Method>(object));
    }

    void RegisterEventHandler(Handler* h) override {
        if (!h) return;
        UnregisterEventHandler(h);
        if (m_Destroying) return;
        if (h->m_Event && h->m_Event != this) h->m_Event->UnregisterEventHandler(h);
        m_Handlers.add(h);
        h->m_Event = this;
    }

    void UnregisterEventHandler(Handler* h) override {
        for (int i = 0; i < m_Handlers.count; ++i)
            if (m_Handlers.items[i] == h) {
                m_Handlers.removeAt(i);
                removedAt_(i, true);
                if (h->m_Event == this) h->m_Event = nullptr;
                return;
            }
    }

    // The counts are read again after every call, so subscribers may come
    // and go during a trigger: one added behind the current position is
    // called in this trigger, one removed is not called afterwards, and
    // every other one registered before the trigger is called once, in
    // order (a removal before the position moves the position back with
    // the entries).
    void Trigger(Args... args) {
        int i = 0;
        Cursor cursor{&i, false, m_Cursors};
        m_Cursors = &cursor;
        for (; i < m_Delegates.count; ++i) {
            const DelegateType d = m_Delegates.items[i];
            if (d.getObject()) d(args...);
        }
        cursor.handlers = true;
        for (i = 0; i < m_Handlers.count; ++i) {
            const DelegateType d = m_Handlers.items[i]->m_Delegate;
            if (d.getObject()) d(args...);
        }
        m_Cursors = cursor.next;
    }
    void operator()(Args... args) { Trigger(args...); }

    void SetOnRegister(Notification n) { m_OnRegister = n; }
    void SetOnUnregister(Notification n) { m_OnUnregister = n; }

    int GetDelegateCount() const { return m_Delegates.count; }
    const DelegateType& GetDelegate(int i) const { return m_Delegates.items[i]; }
    int GetHandlerCount() const { return m_Handlers.count; }

private:
    // The position of a trigger under way (triggers may nest).
    struct Cursor {
        int* index;
        bool handlers;
        Cursor* next;
    };

    void removedAt_(int at, bool handlers) {
        for (Cursor* c = m_Cursors; c; c = c->next)
            if (c->handlers == handlers && at <= *c->index) --*c->index;
    }

    Cursor* m_Cursors = nullptr;
    bool m_Destroying = false;
    Qe::DynamicArray<DelegateType> m_Delegates;
    Qe::DynamicArray<Handler*> m_Handlers;
    Notification m_OnRegister;
    Notification m_OnUnregister;
};

} // namespace PlatformLib
