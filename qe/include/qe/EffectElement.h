#pragma once
// Effect elements: the scene nodes through which model files carry visual
// effects. The particle element owns a particle emitter, drives it every
// frame with its world matrix and pre-simulates it (the warm-up) after
// loading and on reset. The 3D-sprite element carries a single textured
// quad that this platform cannot draw: it loads, copies and keeps its
// material, but never enters a scene.
#include "qe/ParticleEmitter.h"
#include "qe/Space.h"

namespace Qe {
namespace Fp {

class EffectElement : public TypeInfoableDerived<EffectElement, SpaceDerivedInfo, Transformable> {
    using Base = TypeInfoableDerived<EffectElement, SpaceDerivedInfo, Transformable>;

public:
    static constexpr u32 TypeId = 0x4000;

    EffectElement() = default;
    EffectElement(InputStream& stream, ModelMeta& meta) : Base(stream, meta) {}
};

class EffectElement_ParticleEmitter
    : public TypeInfoableDerived<EffectElement_ParticleEmitter, SpaceDerivedInfo, EffectElement>,
      public Processable {
    using Base = TypeInfoableDerived<EffectElement_ParticleEmitter, SpaceDerivedInfo, EffectElement>;

public:
    static constexpr u32 TypeId = 0x4001;
    // Warm-ups longer than this many steps finish in one last step.
    static constexpr int MaxWarmUpSteps = 4096;

    EffectElement_ParticleEmitter() = default;
    // The transformable record, then the emitter's payload; then the warm-up.
    EffectElement_ParticleEmitter(InputStream& stream, ModelMeta& meta);

    ParticleEmitter* emitter() const { return static_cast<ParticleEmitter*>(renderable.get()); }

    // Without flags bit 2 the copy shares the emitter; with it the copy gets
    // its own (bit 1 also clones its meshes; all bits clone the material).
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    void addTo(ModelMeta& meta) override;
    // Also resolves the emitter's force fields; a bad reference makes the
    // node malformed (`readFailed`).
    void resolveReferences(ModelMeta& meta) override;
    // An emitter of its own takes the copy's force fields in place of the
    // source model's, which may die first.
    void resolveCopyReferences(const ModelMeta& from, ModelMeta& to) override;
    using Space::addTo;

    void reset() override;
    void process(float dt) override;
    // Runs the emitter for its warm-up time in warm-up steps.
    void warmUp();

    bool ownsEmitter = true;
};

// A quad surface with a material and two stored values.
class Sprite3D : public RenderableSurface, public Renderable {
public:
    Material* material() const override { return m_material.get(); }
    void setMaterial(Material& material) override { m_material = SharedPointer<Material>(&material); }
    void upload(GraphicsContext& context, bool freeAfter) override;
    void removeFrom(GraphicsContext& context) override;
    // Drawing needs immediate mode, which this platform lacks: fatal. A
    // sprite never enters a scene, so nothing draws it.
    void render(Graphics& graphics, PassParameters_* pass, float const* matrices, unsigned flags) const override;
    int nSurfaces() const override { return 1; }
    const RenderableSurface* surface(int) const override { return this; }
    RenderableSurface* surface(int) override { return this; }
    void removeSurface(int index) override;
    void getBoundingSphere(Space const& space, BoundingSphere_float& out) const override;
    int bound(Space const& space, Camera const& camera) override;
    int bound(Frustum const&, Matrix_float const&) const override { return 3; }
    float intersectSegmentMin(Space const&, Point3_float const&, Vector3_float const&,
                              RenderableSurface const*&) const override
    {
        return 2.0f;
    }
    void addTo(Space&, Scene&) override {}
    void removeFrom(Space&, Scene&) override {}

    // The material index, then the two values; false when malformed.
    bool load(InputStream& stream, ModelMeta& meta);

    SharedPointer<Material> m_material;
    u32 spriteWidth = 0;
    u32 spriteHeight = 0;
};

class EffectElement_Sprite3D : public TypeInfoableDerived<EffectElement_Sprite3D, SpaceDerivedInfo, EffectElement> {
    using Base = TypeInfoableDerived<EffectElement_Sprite3D, SpaceDerivedInfo, EffectElement>;

public:
    static constexpr u32 TypeId = 0x4002;

    EffectElement_Sprite3D();
    // The transformable record, then the sprite's payload.
    EffectElement_Sprite3D(InputStream& stream, ModelMeta& meta);
    ~EffectElement_Sprite3D() override;

    // The copy shares the material and copies the two values.
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    void addTo(ModelMeta& meta) override;
    using Space::addTo;

    Sprite3D sprite;
};

} // namespace Fp

} // namespace Qe
