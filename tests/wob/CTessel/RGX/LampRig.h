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
#include "qemodel/QemWriter.h"
#include "rig/TableCalls.h"
#include "rig/TableRig.h"
#include "table/Lights.h"
#include "table_sample/SampleTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LampTest {

inline constexpr float kDt = 1.0f / 60.0f;

struct SpaceAt {
    std::string name;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool lamp = true;  // a disc with a lamp material, else a bare space
};

// Lamps lA to lE one unit apart along x from the origin, and a bare space
// "centre" at the origin and "two" 2 units along z.
inline std::vector<SpaceAt> Row() {
    return {{"lA", 0, 0, 0}, {"lB", 1, 0, 0}, {"lC", 2, 0, 0}, {"lD", 3, 0, 0}, {"lE", 4, 0, 0},
            {"centre", 0, 0, 0, false}, {"two", 0, 0, 2, false}};
}

inline std::string Model(const std::vector<SpaceAt>& spaces) {
    QeModel::Model m;
    QeModel::EffectMaterialDesc effect;
    effect.name = "lamp";
    effect.sourceBlock = SampleTable::kLampEffectBlock;
    effect.vectors = {{"tint", {1, 1, 1, 1}}, {"amount", {0, 0, 0, 0}}};
    m.materials.push_back({QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(effect)});
    SampleTable::addEffectSources(m);
    m.root.name = "root";
    for (const SpaceAt& s : spaces) {
        QeModel::Node n;
        n.name = s.name;
        n.matrix[12] = s.x;
        n.matrix[13] = s.y;
        n.matrix[14] = s.z;
        if (s.lamp) {
            QeModel::PrimitiveDesc disc;
            disc.shape = QeModel::PrimitiveDesc::Disc;
            disc.size[0] = 0.02f;
            disc.segments = 8;
            n.type = QeModel::Transformable_Mesh;
            n.mesh = uint32_t(m.meshes.size());
            m.meshes.push_back(QeModel::QemWriter::primitiveMesh(disc));
        }
        m.root.children.push_back(n);
    }
    const QeModel::Bytes bytes = QeModel::QemWriter::write(m);
    return std::string(bytes.begin(), bytes.end());
}

inline TableRig::Options Options(const std::vector<SpaceAt>& spaces, int logicVersion = 1) {
    TableRig::Options o;
    o.tesselVersion = logicVersion;
    o.sampleModels = true;
    o.tableModel = Model(spaces);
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
