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

// One drawable surface with a material and nothing to draw.
class Surface : public Qe::Fp::RenderableSurface {
public:
    Qe::Material* material() const override { return m_Material.get(); }
    void setMaterial(Qe::Material& material) override { m_Material = &material; }
    void render(Qe::Graphics&, Qe::PassParameters_*, float const*, unsigned) const override {}
    void upload(Qe::GraphicsContext&, bool) override {}
    void removeFrom(Qe::GraphicsContext&) override {}

    Qe::SharedPointer<Qe::Material> m_Material;
};

class Mesh : public Qe::Fp::Renderable {
public:
    int nSurfaces() const override { return 1; }
    const Qe::Fp::RenderableSurface* surface(int) const override { return &m_Surface; }
    Qe::Fp::RenderableSurface* surface(int) override { return &m_Surface; }
    void removeSurface(int) override {}
    void getBoundingSphere(Qe::Fp::Space const&, Qe::BoundingSphere_float&) const override {}
    int bound(Qe::Fp::Space const&, Qe::Fp::Camera const&) override { return 1; }
    int bound(Qe::Fp::Frustum const&, Qe::Matrix_float const&) const override { return 1; }
    float intersectSegmentMin(Qe::Fp::Space const&, Qe::Point3_float const&, Qe::Vector3_float const&,
                              Qe::Fp::RenderableSurface const*&) const override {
        return 2.0f;
    }

    Surface m_Surface;
};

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
