#pragma once
// The playfield elements' tests: a table rig on the sample model (its
// col_* and sen_* spaces) with a game mode "mode" the test activates,
// pauses and continues, the probes' journal, contacts made by hand and the
// logic state saved and loaded in memory.
#include "CTessel/Common/TSData.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/Sensor/TSSensor.h"
#include "CTessel/RGX/TSTable.h"
#include "physics/PhysicsTypes.h"
#include "physics/Sensor.h"
#include "rig/TableCalls.h"
#include "rig/TableRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct PlayfieldRig {
    explicit PlayfieldRig(const std::string& description, bool sampleModels = true, int engineParameter = 1)
        : rig(TableRig::Minimal() + "mode = ResourceOwner()\n" + description, options(sampleModels, engineParameter)) {
        EXPECT_TRUE(rig.Table().IsLoaded());
        rig.Start();
        journal.Take();
    }

    static TableRig::Options options(bool sampleModels, int engineParameter) {
        TableRig::Options o;
        o.sampleModels = sampleModels;
        o.engineParameter = engineParameter;
        return o;
    }

    // A physics sensor of the test's own for a plain "Sensor" (the sensor
    // deletes it), with both masks as given.
    static Physics::SensorBase* GiveSensor(TSSensor* sensor, u32 previous = 0, u32 current = 0) {
        if (!sensor->m_PhysicsSensor) sensor->m_PhysicsSensor = new Physics::Sensor();
        sensor->m_PhysicsSensor->m_Previous = previous;
        sensor->m_PhysicsSensor->m_Current = current;
        return sensor->m_PhysicsSensor;
    }

    TSResourceOwner* Mode() { return static_cast<TSResourceOwner*>(rig.Find("mode")); }
    void Activate() { Call(Mode(), "activate"); }
    TSTarget* Find(const char* shortId) { return rig.Find(shortId); }
    template <class T>
    T* Get(const char* shortId) {
        return rig.Get<T>(shortId);
    }
    // The probes' lines since the last call.
    std::vector<std::string> Take() { return journal.Take(); }

    // The logic state as TSEngine::Save writes it, and read back.
    std::vector<u8> Save() {
        std::vector<u8> bytes(1 << 16);
        DataBufferIOHandler out(bytes.data(), int(bytes.size()));
        rig.Table().TSEngine::Save(out, false);
        bytes.resize(size_t(out.GetPosition()));
        return bytes;
    }
    bool Load(std::vector<u8> bytes) {
        DataBufferIOHandler in(bytes.data(), int(bytes.size()));
        return rig.Table().TSEngine::Load(in, false, true);
    }

    TableRig rig;
    ProbeJournal journal;
};

inline Physics::Contact MakeContact(Physics::Ball* ball, f32 normalVelocity, f32 distanceSquared = 0.0f) {
    Physics::Contact contact;
    contact.ball = ball;
    contact.normalVelocity = normalVelocity;
    contact.distanceSquared = distanceSquared;
    return contact;
}

using Lines = std::vector<std::string>;
