#pragma once
// The contact casts: small objects between an element that reports contacts
// ("Physics::Contact" payloads) and rules that take a void, an integer, a
// float or a text; and ReplicatorContact, which hands one contact on to up to
// 32 slots (a signal feeds one slot only). They keep no state.
#include "CTessel/Common/TSTarget.h"
#include "physics/PhysicsTypes.h"
#include "qe/Types.h"

class TSEngine;

// The index under which the table registered the logic ball whose physics
// ball touched, or -1 (no such ball, no table, an empty ball list).
s64 ContactBallIndex(TSEngine* engine, const Physics::Contact& contact);
// The ball's radius less the distance from its centre to the contact point.
f32 ContactDepth(const Physics::Contact& contact);

// "Cast_Contact_VOID": "cast" emits "signal" without payload.
class Cast_Contact_VOID : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oncast(const Physics::Contact& contact);
    static unsigned SignalSignal;
};

// "Cast_Contact_INT" and "Contact2BallIdx": the ball index, or -1.
class Cast_Contact_INT : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oncast(const Physics::Contact& contact);
    static unsigned SignalSignal;
};
class Contact2BallIdx : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oncontact(const Physics::Contact& contact);
    static unsigned SignalballIdx;
};

// "Cast_Contact_FLOAT" and "Contact2Velocity": the normal velocity.
class Cast_Contact_FLOAT : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oncast(const Physics::Contact& contact);
    static unsigned SignalSignal;
};
class Contact2Velocity : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oncontact(const Physics::Contact& contact);
    static unsigned Signalvelocity;
};

// "Cast_Contact_STRING": "v: " and the normal velocity with six decimals.
class Cast_Contact_STRING : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oncast(const Physics::Contact& contact);
    static unsigned SignalSignal;
};

// "Contact2Depth": ContactDepth.
class Contact2Depth : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oncontact(const Physics::Contact& contact);
    static unsigned Signaldepth;
};

// "ReplicatorContact": "input" goes out on Signal1 .. Signal32 in order
// (an object of count n offers the first n), each slot run to completion
// before the next signal.
class ReplicatorContact : public TSTarget {
public:
    static constexpr int kOutputs = 32;
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oninput(const Physics::Contact& contact);
    static unsigned SignalFirst;
};
