/*
 * Turns a contact record into the simpler payloads that rules take, or fans it out to several
 * receivers. On registration each class adds its slot and signal to its description and keeps the
 * signal number in a static member shared by its objects. When a contact arrives, the slot handler
 * works out the value and emits it under that number before returning. The handlers keep nothing
 * between calls, so the order of contacts does not matter to them, but Describe must have run
 * before the first one.
 */
#include "CTessel/RGX/Button/ContactCasts.h"

#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/TSTable.h"
#include "physics/Ball.h"
#include "qe/Print.h"
#include "qe/String.h"

#include <cmath>

// Finds the logic ball by comparing physics ball pointers. Empty entries are skipped but still
// counted, so the result is the position in m_Balls: in a list of A, null, B a contact of B's ball
// gives 2.
s64 ContactBallIndex(TSEngine* engine, const Physics::Contact& contact) {
    TSTable* table = TSTable::Of(engine);
    if (!table) return -1;
    const Qe::DynamicArray<TSBall*>& balls = table->m_Balls;
    for (int i = 0; i < balls.count; ++i)
        if (balls[i] && balls[i]->m_Ball == contact.ball) return i;
    return -1;
}

f32 ContactDepth(const Physics::Contact& contact) {
    const f32 radius = contact.ball ? contact.ball->m_Radius : 0.0f;
    return radius - std::sqrt(contact.distanceSquared);
}

namespace {

// The one-slot, one-signal vocabulary every cast shares.
template <class C, void (C::*Handler)(const Physics::Contact&)>
unsigned describeCast(TSTargetDesc& desc, const char* slot, const char* signal, const char* payload) {
    // Handler is a template argument, so a slot with another parameter type than Physics::Contact
    // fails to compile. The caller must store the returned signal number, since the handlers emit
    // by number and not by name.
    desc.AddSlot(slot, TSBindSlot<Handler>(), "Physics::Contact");
    return unsigned(desc.AddSignal(signal, payload));
}

// Emits even when no ball is found, so receivers must expect -1 and must not use the payload as an
// index unchecked.
void emitIndex(TSTarget* self, unsigned signal, const Physics::Contact& contact) {
    self->EmitInt(signal, ContactBallIndex(self->GetEngine(), contact));
}

} // namespace

// The zeros are only starting values; each Describe overwrites its own with the number the
// description assigned.
unsigned Cast_Contact_VOID::SignalSignal = 0;
unsigned Cast_Contact_INT::SignalSignal = 0;
unsigned Contact2BallIdx::SignalballIdx = 0;
unsigned Cast_Contact_FLOAT::SignalSignal = 0;
unsigned Contact2Velocity::Signalvelocity = 0;
unsigned Cast_Contact_STRING::SignalSignal = 0;
unsigned Contact2Depth::Signaldepth = 0;
unsigned ReplicatorContact::SignalFirst = 0;

TSTargetDesc* Cast_Contact_VOID::GetDescStatic() {
    return TSDescribeClassOnce<Cast_Contact_VOID>(TSTarget::GetDescStatic(), "Cast_Contact_VOID");
}
void Cast_Contact_VOID::Describe(TSTargetDesc& desc) {
    SignalSignal = describeCast<Cast_Contact_VOID, &Cast_Contact_VOID::Oncast>(desc, "cast", "signal", "void");
}
// The record is dropped; only the fact that a contact happened goes on.
void Cast_Contact_VOID::Oncast(const Physics::Contact&) { EmitVoid(SignalSignal); }

TSTargetDesc* Cast_Contact_INT::GetDescStatic() {
    return TSDescribeClassOnce<Cast_Contact_INT>(TSTarget::GetDescStatic(), "Cast_Contact_INT");
}
void Cast_Contact_INT::Describe(TSTargetDesc& desc) {
    SignalSignal = describeCast<Cast_Contact_INT, &Cast_Contact_INT::Oncast>(desc, "cast", "signal", "Qe::s64");
}
void Cast_Contact_INT::Oncast(const Physics::Contact& contact) { emitIndex(this, SignalSignal, contact); }

TSTargetDesc* Contact2BallIdx::GetDescStatic() {
    return TSDescribeClassOnce<Contact2BallIdx>(TSTarget::GetDescStatic(), "Contact2BallIdx");
}
void Contact2BallIdx::Describe(TSTargetDesc& desc) {
    SignalballIdx =
        describeCast<Contact2BallIdx, &Contact2BallIdx::Oncontact>(desc, "contact", "ballIdx", "Qe::s64");
}
void Contact2BallIdx::Oncontact(const Physics::Contact& contact) { emitIndex(this, SignalballIdx, contact); }

TSTargetDesc* Cast_Contact_FLOAT::GetDescStatic() {
    return TSDescribeClassOnce<Cast_Contact_FLOAT>(TSTarget::GetDescStatic(), "Cast_Contact_FLOAT");
}
void Cast_Contact_FLOAT::Describe(TSTargetDesc& desc) {
    SignalSignal = describeCast<Cast_Contact_FLOAT, &Cast_Contact_FLOAT::Oncast>(desc, "cast", "signal", "float");
}
// The velocity goes out as recorded, with its sign and without rounding or a threshold.
void Cast_Contact_FLOAT::Oncast(const Physics::Contact& contact) { EmitFloat(SignalSignal, contact.normalVelocity); }

TSTargetDesc* Contact2Velocity::GetDescStatic() {
    return TSDescribeClassOnce<Contact2Velocity>(TSTarget::GetDescStatic(), "Contact2Velocity");
}
void Contact2Velocity::Describe(TSTargetDesc& desc) {
    Signalvelocity =
        describeCast<Contact2Velocity, &Contact2Velocity::Oncontact>(desc, "contact", "velocity", "float");
}
void Contact2Velocity::Oncontact(const Physics::Contact& contact) {
    EmitFloat(Signalvelocity, contact.normalVelocity);
}

TSTargetDesc* Cast_Contact_STRING::GetDescStatic() {
    return TSDescribeClassOnce<Cast_Contact_STRING>(TSTarget::GetDescStatic(), "Cast_Contact_STRING");
}
void Cast_Contact_STRING::Describe(TSTargetDesc& desc) {
    SignalSignal = describeCast<Cast_Contact_STRING, &Cast_Contact_STRING::Oncast>(desc, "cast", "signal", "TSStr");
}
void Cast_Contact_STRING::Oncast(const Physics::Contact& contact) {
    Qe::String text;
    // A normal velocity of 1.5 becomes "v: 1.500000".
    text.format("v: %n", Qe::ffloat(contact.normalVelocity, ".6f"));
    TSStr payload;
    payload.Set(text.data(), unsigned(text.length()));
    // The payload is a local whose address is handed over, so a receiver that wants the text after
    // the call must copy it.
    GetConnection(SignalSignal)._Call(this, &payload);
}

TSTargetDesc* Contact2Depth::GetDescStatic() {
    return TSDescribeClassOnce<Contact2Depth>(TSTarget::GetDescStatic(), "Contact2Depth");
}
void Contact2Depth::Describe(TSTargetDesc& desc) {
    Signaldepth = describeCast<Contact2Depth, &Contact2Depth::Oncontact>(desc, "contact", "depth", "float");
}
void Contact2Depth::Oncontact(const Physics::Contact& contact) { EmitFloat(Signaldepth, ContactDepth(contact)); }

TSTargetDesc* ReplicatorContact::GetDescStatic() {
    return TSDescribeClassOnce<ReplicatorContact>(TSTarget::GetDescStatic(), "ReplicatorContact");
}
void ReplicatorContact::Describe(TSTargetDesc& desc) {
    desc.AddSlot("input", TSBindSlot<&ReplicatorContact::Oninput>(), "Physics::Contact");
    // Registers the outputs as one run of consecutive numbers and keeps only the first: Signal1 is
    // SignalFirst, Signal32 is SignalFirst + 31. Oninput relies on this when it adds k.
    SignalFirst = unsigned(desc.AddSignalRun("Signal", 1, kOutputs, "Physics::Contact"));
}
void ReplicatorContact::Oninput(const Physics::Contact& contact) {
    // Every receiver gets the same copy, whatever an earlier one did to the
    // record it was handed.
    const Physics::Contact copy = contact;
    // The receivers get a pointer to the local copy, valid only until this handler returns.
    for (int k = 0; k < kOutputs; ++k) GetConnection(SignalFirst + unsigned(k))._Call(this, &copy);
}
