#pragma once
// The contact choice of the elements that report what their body touched:
// one contact per ball, the one with the greatest normal velocity (a later
// contact replaces the kept one only when strictly greater), the balls in
// the order of their first contact, at most kMaxBalls of them. The choice
// lives on the stack: nothing is allocated per frame.
#include "CTessel/Common/TSTarget.h"
#include "physics/PhysicsTypes.h"
#include "qe/Array.h"

namespace Physics {
class RigidBodyBase;
}

class ContactChoice {
public:
    static constexpr int kMaxBalls = 128;

    // Chooses among `count` contacts; the chosen ones stay pointers into
    // `contacts`, so an element hands on the body's own records.
    void Choose(const Physics::Contact* contacts, int count);
    void Choose(const Qe::DynamicArray<Physics::Contact>& contacts) { Choose(contacts.items, contacts.count); }

    int Count() const { return m_Count; }
    const Physics::Contact& At(int i) const { return *m_Chosen[i]; }

    // Chooses among a body's recorded contacts and emits `signal` of
    // `emitter` once per chosen contact, in choice order, with the body's
    // record as the payload ("Physics::Contact").
    static void EmitChosen(TSTarget* emitter, unsigned signal, const Physics::RigidBodyBase& body);

private:
    const Physics::Contact* m_Chosen[kMaxBalls];
    int m_Count = 0;
};
