/*
 * Builds contacts by hand, moves a table's logic state to and from a byte buffer, and implements a
 * logic type that notes the contacts it receives. All recorders write to one static journal that
 * lasts for the whole run, so a test must empty it before relying on its content.
 */
#include "rig/ElementRig.h"

#include <cstdio>

Physics::Contact BallContact(int ball, f32 normalVelocity) {
    static Physics::Ball balls[4];
    Physics::Contact contact;
    // The mask keeps the index within the four balls: ball 5 uses balls[1], while ballIndex stays
    // 5.
    contact.ball = &balls[ball & 3];
    contact.ballIndex = ball;
    contact.normalVelocity = normalVelocity;
    return contact;
}

std::vector<u8> SaveLogic(TableRig& rig) {
    std::vector<u8> bytes(1 << 16);
    DataBufferIOHandler out(bytes.data(), int(bytes.size()));
    rig.Table().TSEngine::Save(out, false);
    // Cut the 64 KiB buffer down to what was written; the state has to fit into it.
    bytes.resize(size_t(out.GetPosition()));
    return bytes;
}

bool LoadLogic(TableRig& rig, std::vector<u8> bytes) {
    DataBufferIOHandler in(bytes.data(), int(bytes.size()));
    return rig.Table().TSEngine::Load(in, false, true);
}

TSTargetDesc* ContactRecorder::GetDescStatic() {
    return TSDescribeClassOnce<ContactRecorder>(TSTarget::GetDescStatic(), "ContactRecorder");
}

void ContactRecorder::Describe(TSTargetDesc& desc) {
    desc.AddSlot("contact", TSBindSlot<&ContactRecorder::OnContact>(), "Physics::Contact");
}

std::vector<std::string>& ContactRecorder::Journal() {
    static std::vector<std::string> journal;
    return journal;
}

void ContactRecorder::OnContact(const Physics::Contact& contact) {
    char text[96];
    std::snprintf(text, sizeof text, "%.*s:%d@%g", int(GetName().GetLength()), GetName().GetData(), contact.ballIndex,
                  double(contact.normalVelocity));
    Journal().push_back(text);
}

namespace {
// Runs during static initialisation, so the type is registered before any test builds a table that
// names it.
const bool registeredElementRig = TSTypeInitializer::Get().Add(&ContactRecorder::GetDescStatic);
}
