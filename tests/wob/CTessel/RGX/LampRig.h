#pragma once
// A rig table whose model holds a row of lamp spaces (one "amount" effect
// material each), with the table runtime's frames running, for the lamp
// logic's tests.
//
//   LampRig t("A = Light()\nA.geometry = \"lA\"\n");
//   t.Start();                  // Initialize and the first frame
//   t.Frames(3);                // three frames of kDt
//   t.Level("A")                // the lamp's level
#include "CTessel/Common/TSData.h"
#include "CTessel/RGX/RGXLight.h"
#include "qe/EffectMaterial.h"
#include "qe/Space.h"
#include "rig/TableCalls.h"
#include "support/LampModel.h"
#include "rig/TableRig.h"
#include "table/Lights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LampTest {

inline constexpr float kDt = 1.0f / 60.0f;

using SpaceAt = LampModel::Space;

// Lamps lA to lE one unit apart along x from the origin, and a bare space
// "centre" at the origin and "two" 2 units along z.
inline std::vector<SpaceAt> Row() {
    return {{"lA", 0, 0, 0}, {"lB", 1, 0, 0}, {"lC", 2, 0, 0}, {"lD", 3, 0, 0}, {"lE", 4, 0, 0},
            {"centre", 0, 0, 0, false}, {"two", 0, 0, 2, false}};
}

// A lamp `id` on the space `space`, with more of its description.
inline std::string LampOn(const char* id, const char* space, const char* extra = "") {
    return std::string(id) + " = Light()\n" + id + ".geometry = \"" + space + "\"\n" + extra;
}

// Lamps A, B, C ... on lA, lB, lC ...
inline std::string Lamps(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        const std::string id(1, char('A' + i));
        text += LampOn(id.c_str(), ("l" + id).c_str());
    }
    return text;
}

// Those lamps and a list "l" of them.
inline std::string List(int n) {
    std::string text = Lamps(n) + "l = LampListX8()\n";
    for (int i = 0; i < n; ++i) text += "l.Lamp_0" + std::to_string(i) + " = " + std::string(1, char('A' + i)) + "\n";
    return text;
}

inline TableRig::Options Options(const std::vector<SpaceAt>& spaces, int logicVersion = 1) {
    TableRig::Options o;
    o.engineParameter = logicVersion;
    o.sampleModels = true;
    o.tableModel = LampModel::Write(spaces);
    o.runtimeFrames = true;
    return o;
}

class LampRig {
public:
    explicit LampRig(const std::string& description, const std::vector<SpaceAt>& spaces = Row(),
                     int logicVersion = 1)
        : rig(TableRig::Minimal() + description, Options(spaces, logicVersion)) {}

    // Initialize, then the first frame (the background rearmed).
    void Start() {
        ASSERT_TRUE(rig.Table().IsLoaded());
        rig.Start();
        rig.Frame(kDt);
    }
    void Frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) rig.Frame(dt);
    }
    // Frames of kDt until `seconds` have passed (rounded to whole frames).
    void Run(float seconds) { Frames(int(seconds / kDt + 0.5f)); }

    template <class T>
    T* Get(const char* id) {
        return rig.Get<T>(id);
    }
    TSLight* Lamp(const char* id) { return rig.Get<TSLight>(id); }
    Light1* Runtime(const char* id) { return Lamp(id)->GetLamp(); }
    float Level(const char* id) { return Runtime(id)->m_Level; }
    bool Lit(const char* id) { return Level(id) == 1.0f; }
    // The levels of several lamps, as 0/1 where they are at an end.
    std::vector<float> Levels(std::initializer_list<const char*> ids) {
        std::vector<float> out;
        for (const char* id : ids) out.push_back(Level(id));
        return out;
    }
    // The brightness the lamp's material holds now.
    float Material(const char* id) {
        Light1* l = Runtime(id);
        return l->material(0)->parameters[l->brightnessParameter(0)].floatValue(0);
    }
    AllLightController& All() { return rig.Table().m_LightController; }

    // Calls a slot by name with an integer payload (ignored by "void" slots).
    void Slot(const char* id, const char* slot, s64 value = 0) { CallInt(rig.Find(id), slot, value); }

    // The whole logic state through the engine, and back.
    std::vector<u8> Save() {
        std::vector<u8> buffer(1 << 20);
        DataBufferIOHandler out(buffer.data(), int(buffer.size()));
        rig.Table().Save(out, false);
        buffer.resize(size_t(out.GetPosition()));
        return buffer;
    }
    bool Load(std::vector<u8> bytes) {
        DataBufferIOHandler in(bytes.data(), int(bytes.size()));
        return rig.Table().Load(in, false, false);
    }

    TableRig rig;
};

} // namespace LampTest
