#pragma once
// The event scheme. Every event class owns one static class record, its
// emitter record, which besides the usual class data keeps the handlers
// interested in that class. Raising an event builds the object on the stack
// where the thing happened and calls its Trigger: every handler registered
// on the class's own record runs at once, in registration order, with a
// non-owning handle to the object. A derived event never fires its bases'
// records, so a listener that wants a family registers on each record.
//
//   class cThingHappenedEvent {
//       QE_EVENT_CLASS(cThingHappenedEvent)
//   };
//   QE_EVENT_RECORD(cThingHappenedEvent, nullptr);
//   ...
//   cThingHappenedEvent().Trigger();
//
// Listening: take the record (cThingHappenedEvent::s_ClassRTI, or by name
// through cEventEmitter::FindRecord) and register a delegate on its m_Event. One
// delegate per listener object: registering the same object again moves it
// to the end.
#include "GUI/RTISystem/ClassRTI.h"
#include "Process/PlatformLib/Event.h"

// The handler list every emitter record carries, as a base of its own so a
// listener that found a record by name can tell whether it has one.
class cEventEmitter {
public:
    using EventType = PlatformLib::Event<void(cObjectPtr)>;

    virtual ~cEventEmitter() = default;

    EventType m_Event;

    // The handler list of a record: null when the record is not an emitter
    // record (a plain or abstract record, or null).
    static EventType* EventOf(cClassRTIBase* record);
    // The emitter record registered under exactly this name (case
    // included); null when no class bears it or its record has no list.
    static cClassRTIBase* FindRecord(Qe::PureString className);
};

template <class T>
class tEventEmitterRTIClass : public tClassRTI<T>, public cEventEmitter {
public:
    explicit tEventEmitterRTIClass(const char* className, tChildRTIClass::Initializer initializer = nullptr)
        : tClassRTI<T>(className, initializer)
    {
    }
    // The handler list is the later base, so it goes first and detaches its
    // handler objects before the record leaves the registry.
    ~tEventEmitterRTIClass() override = default;
};

// Declares the record, GetClass and Trigger of an event class. Trigger
// fires the class's own record only.
#define QE_EVENT_CLASS(Name)                                                                        \
public:                                                                                             \
    static tEventEmitterRTIClass<Name> s_ClassRTI;                                                  \
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }                                 \
    virtual void Trigger() { Name::s_ClassRTI.m_Event.Trigger(cObjectPtr(static_cast<void*>(this), &Name::s_ClassRTI)); } \
                                                                                                    \
private:

// Defines the record of an event class; `initializer` adds parents and
// properties (nullptr for none).
#define QE_EVENT_RECORD(Name, initializer) tEventEmitterRTIClass<Name> Name::s_ClassRTI(#Name, initializer)
