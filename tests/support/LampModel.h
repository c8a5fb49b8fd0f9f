#pragma once
// A table model of lamp spaces for the lamp logic's tests and benchmark:
// each lamp a small disc with an effect material of its own whose "amount"
// the lamp writes, and bare spaces where a test wants a point.
#include "qemodel/QemWriter.h"
#include "table_sample/SampleTable.h"

#include <string>
#include <vector>

namespace LampModel {

struct Space {
    std::string name;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool lamp = true;  // a disc with a lamp material, else a bare space
};

// The model file's bytes.
inline std::string Write(const std::vector<Space>& spaces) {
    QeModel::Model m;
    QeModel::EffectMaterialDesc effect;
    effect.name = "lamp";
    effect.sourceBlock = SampleTable::kLampEffectBlock;
    effect.vectors = {{"tint", {1, 1, 1, 1}}, {"amount", {0, 0, 0, 0}}};
    m.materials.push_back({QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(effect)});
    SampleTable::addEffectSources(m);
    m.root.name = "root";
    QeModel::PrimitiveDesc disc;
    disc.shape = QeModel::PrimitiveDesc::Disc;
    disc.size[0] = 0.008f;
    disc.segments = 8;
    for (const Space& s : spaces) {
        QeModel::Node n;
        n.name = s.name;
        n.matrix[12] = s.x;
        n.matrix[13] = s.y;
        n.matrix[14] = s.z;
        if (s.lamp) {
            n.type = QeModel::Transformable_Mesh;
            n.mesh = uint32_t(m.meshes.size());
            m.meshes.push_back(QeModel::QemWriter::primitiveMesh(disc));
        }
        m.root.children.push_back(n);
    }
    const QeModel::Bytes bytes = QeModel::QemWriter::write(m);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace LampModel
