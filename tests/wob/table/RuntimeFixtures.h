#pragma once
// Pieces the table-runtime tests build their models from: animations
// written by the clip writer and loaded, model nodes made in code, a mesh
// stand-in with one surface, effect materials with named parameters, and
// textures placed in the bitmap repository as a loading pass would.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "qe/Animation.h"
#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/Model.h"
#include "qe/Renderable.h"
#include "qe/Space.h"
#include "qe/Stream.h"
#include "qe/Texture.h"
#include "qe/TypeInfo.h"
#include "qeanim/QeaWriter.h"
#include "table_sample/StandInMesh.h"

namespace RuntimeTest {

inline QeAnim::Channel keyed(uint32_t type, std::vector<std::vector<float>> rows) {
    QeAnim::Channel c;
    c.type = type;
    c.rows = std::move(rows);
    return c;
}

// A channel on the model's animatable `key` (its position in the table).
inline QeAnim::Node bound(int32_t key, int32_t valueIndex, QeAnim::Channel channel) {
    QeAnim::Node n;
    n.key = key;
    n.name = "";
    n.valueIndex = valueIndex;
    n.channel = std::move(channel);
    return n;
}

inline void load(const QeAnim::Animation& description, Qe::Fp::Animation& animation) {
    Qe::TypeInfo::update();
    QeAnim::Bytes bytes;
    std::string error;
    ASSERT_TRUE(QeAnim::QeaWriter::write(description, bytes, &error)) << error;
    Qe::MemoryInputStream in(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(animation.loadableLoad("test.qea", in, nullptr));
}

// A node of the model, listed as its next space and animatable (the model
// deletes it).
inline Qe::Fp::Transformable* addNode(Qe::Fp::Model& model, const char* name) {
    auto* node = new Qe::Fp::Transformable;
    node->name = Qe::IString(name);
    model.spaces.add(node);
    model.animatables.add(node);
    model.transformables.add(node);
    return node;
}

inline f32 x(const Qe::Fp::Space& node) { return node.getWorldMatrix().getTranslation().x; }

// An effect material with float parameters of those names, in order.
inline Qe::EffectMaterial* effect(std::initializer_list<const char*> parameters) {
    auto* m = new Qe::EffectMaterial;
    m->name = Qe::IString("lamp");
    for (const char* name : parameters) {
        Qe::EffectMaterial::Parameter& p = m->parameters.add();
        p.name = Qe::IString(name);
    }
    return m;
}

inline f32 value(const Qe::EffectMaterial& m, const char* parameter) {
    return m.parameters[m.findParameterIndexByName(parameter)].floatValue(0);
}

using Surface = TableSample::StandInSurface;
using Mesh = TableSample::StandInMesh;

// A node drawn with `material`.
inline Qe::Fp::Transformable* addMeshNode(Qe::Fp::Model& model, const char* name, Qe::Material& material) {
    Qe::Fp::Transformable* node = addNode(model, name);
    auto* mesh = new Mesh;
    mesh->m_Surface.setMaterial(material);
    node->renderable = mesh;
    return node;
}

// A 1 x 1 texture in the repository entry of that name, as if loaded.
inline Qe::Texture* placeTexture(const char* name) {
    const int index = Qe::bitmapRepository.addTexture(Qe::PureString(name), false);
    auto* texture = new Qe::PlaneTexture;
    texture->addReference();
    Qe::bitmapRepository.entries[index].texture = texture;
    return texture;
}

} // namespace RuntimeTest
