/*
 * Reduces a body's recorded contacts to the strongest one per ball and emits these, using pointers
 * into the contact array, which must stay in place until the last receiver returns.
 */
#include "CTessel/RGX/Button/ContactChoice.h"

#include "physics/RigidBody.h"

void ContactChoice::Choose(const Physics::Contact* contacts, int count) {
    m_Count = 0;
    for (int i = 0; i < count; ++i) {
        const Physics::Contact& contact = contacts[i];
        // Ends equal to m_Count when the ball has no entry yet.
        int kept = 0;
        while (kept < m_Count && m_Chosen[kept]->ball != contact.ball) ++kept;
        if (kept < m_Count) {
            // Strictly greater only: of equal contacts the earlier stays.
            if (contact.normalVelocity > m_Chosen[kept]->normalVelocity) m_Chosen[kept] = &contact;
        } else if (m_Count < kMaxBalls) {
            // A 129th ball is left out, while later contacts of balls already kept still compete.
            m_Chosen[m_Count++] = &contact;
        }
    }
}

void ContactChoice::EmitChosen(TSTarget* emitter, unsigned signal, const Physics::RigidBodyBase& body) {
    if (body.m_Contacts.count == 0) return;
    ContactChoice choice;
    choice.Choose(body.m_Contacts);
    for (int i = 0; i < choice.Count(); ++i) emitter->GetConnection(signal)._Call(emitter, &choice.At(i));
}
