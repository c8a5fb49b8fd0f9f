#pragma once
// The particle emitter: a fixed pool of short-lived particles spawned from
// an emitter shape, aged, moved under force fields and curves of its own,
// and drawn as camera-facing or velocity-stretched quads, or as small copies
// of a mesh. Every random draw comes from the emitter's own generator,
// seeded from the file, so `reset()` replays the same particles.
//
// Emitters arrive in downloaded models: `load` checks every count and index
// against the data and the model's tables and returns false (logged) on a
// malformed payload; nothing here stops the program on bad data.
#include "qe/Animatable.h"
#include "qe/Display.h"
#include "qe/ForceField.h"
#include "qe/Mesh.h"
#include "qe/ParticleEmitterShape.h"
#include "qe/Renderable.h"

namespace Qe {

class Graphics;

namespace Fp {

// sin(i × 2π / 1024); the cosine of entry k is entry (k + 256) & 1023.
extern float psSinTable[1024];
extern bool psSinTableInitialized;

class ParticleEmitter : public RenderableSurface, public Renderable, public Animatable {
public:
    // Bits of `flags`.
    static constexpr u32 RandomFlipU = 0x2;
    static constexpr u32 RandomFlipV = 0x4;
    static constexpr u32 Looping = 0x10000;
    static constexpr u32 LocalSpace = 0x20000;
    static constexpr u32 RandomSpinSign = 0x40000;
    static constexpr u32 EmissionStopped = 0x80000;
    static constexpr u32 TextureAnimationMask = 0x300000;
    static constexpr int TextureAnimationShift = 20;
    static constexpr u32 ParticleKindMask = 0x6000000;
    static constexpr int ParticleKindShift = 25;
    static constexpr u32 InterpolateSpawnMatrix = 0x10000000;

    enum Kind { Billboard = 0, VelocityAligned = 1, MeshKind = 2 };

    // Curve slots of `parameters`.
    enum Slot {
        EmissionRate,
        LifetimeMin,
        LifetimeMax,
        SpeedMin,
        SpeedMax,
        SizeMin = 9,
        SizeMax,
        SpinMin,
        SpinMax,
        SizeXOverLife,
        SizeYOverLife,
        RotationOverLife,
        RedOverLife,
        GreenOverLife,
        BlueOverLife,
        AlphaOverLife,
        SpeedOverLife,
        AccelerationX,
        AccelerationY,
        AccelerationZ,
        SlotCount
    };

    // Key cursors kept per particle, in this order.
    static constexpr int CursorSlots[3] = {AlphaOverLife, SizeXOverLife, SizeYOverLife};

    // The shared quad index buffer draws at most this many particles.
    static constexpr int MaxPool = 16384;

    // Empty; takes a slot in the mesh-surface repository.
    ParticleEmitter();
    // Gives the slot back; releases meshes, material and name.
    ~ParticleEmitter() override;
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    // Reads the payload; false on malformed data (logged). Force-field
    // entries hold space indices until `resolveForceFields`.
    bool load(InputStream& stream, ModelMeta& meta);
    // Replaces the space indices by the model's force fields; false (logged)
    // for an index outside the table, a node that is no force field or a
    // field that cannot act.
    bool resolveForceFields(const ModelMeta& meta);
    // Follows the fields of `forceFields`: a field that dies leaves the list
    // (called wherever the list is set).
    void watchForceFields();
    // Copies the emitter's state into `target` (not its GPU side); with
    // copyMaterial the target gets a clone of the material.
    void cloneInto(bool copyMaterial, ParticleEmitter& target) const;

    void reset();
    // One step of dt seconds with the emitter's world matrix.
    void process(float dt, Matrix_float const& world);
    // Chooses the sprite fill variant.
    void setOptimizeType();

    int kind() const { return static_cast<int>((flags & ParticleKindMask) >> ParticleKindShift); }
    int textureAnimationMode() const { return static_cast<int>((flags & TextureAnimationMask) >> TextureAnimationShift); }
    ParticleArray liveParticles() { return ParticleArray(particles.items, particleCount); }

    // Animatable: values set the emission-stopped flag.
    u32 animatableCategory() const override { return AnimatableCategory_ParticleEmitter; }
    IString animatableName() const override { return name; }
    using Animatable::animatableSet;
    void animatableSet(int valueIndex, bool value) override;
    void animatableSet(int valueIndex, float value) override;
    // The emitter, its material and (mesh kind) its meshes join the tables.
    void addTo(ModelMeta& meta);

    // Renderable: one surface, the emitter itself.
    int nSurfaces() const override { return 1; }
    const RenderableSurface* surface(int) const override { return this; }
    RenderableSurface* surface(int) override { return this; }
    void removeSurface(int index) override;
    void getBoundingSphere(Space const& space, BoundingSphere_float& out) const override;
    int bound(Space const& space, Camera const& camera) override;
    int bound(Frustum const& frustum, Matrix_float const& modelView) const override;
    float intersectSegmentMin(Space const& space, Point3_float const& start, Vector3_float const& vector,
                              RenderableSurface const*& hit) const override;
    // Only an emitter with a pool enters or leaves a render list.
    void addTo(Space& space, Scene& scene) override;
    void removeFrom(Space& space, Scene& scene) override;
    // Local space: the space's world matrix; world space: the identity.
    int getModelMatrix(Space const& space, Matrix_float& out) const override;

    // Surface: material and the GPU side.
    Material* material() const override { return m_material.get(); }
    void setMaterial(Material& material) override;
    void upload(GraphicsContext& context, bool freeAfter) override;
    void removeFrom(GraphicsContext& context) override;
    void freeFromMainMemory() override {}
    void render(Graphics& graphics, PassParameters_* pass, float const* matrices, unsigned flags) const override;

    // Writes four 36-byte vertices per live particle; the index count.
    int fillSpriteVertexBuffer(void* out, Matrix_float const& model, Matrix_float const& camera,
                               DisplayOrientation orientation) const;
    // The same with a chosen variant (0 is the general path).
    int fillSpriteVertexBuffer(int variant, void* out, Matrix_float const& model, Matrix_float const& camera,
                               DisplayOrientation orientation) const;
    // One particle's half-axes.
    void calculateXY(Vector3_float a, Vector3_float b, Vector3_float d, int index, Vector3_float& x,
                     Vector3_float& y, float sx, float sy) const;

    IString name;
    SharedPointer<Material> m_material;
    u32 seed = 0;
    float duration = 0.0f;
    float time = 0.0f;
    u32 flags = 0;
    s32 loopCount = 0;
    float spawnCarry = 0.0f;
    DynamicArray<Particle> particles;
    s32 particleCount = 0;
    s32 maxParticles = 0;
    ParticleEmitterShape* shape = nullptr;
    ParticleParameter parameters[SlotCount];
    float rotationMin = 0.0f, rotationMax = 0.0f;
    float stretchBase = 0.0f, stretchPerSpeed = 0.0f;
    float warmUpTime = 0.0f, warmUpStep = 0.0f;
    s32 atlasColumns = 0, atlasRows = 0;
    s32 frameCount = 0;
    float frameRate = 0.0f;
    s32 loopStartFrame = 0;
    s32 cyclesPerLife = 0;
    // Space indices while loading, then the fields (not owned).
    DynamicArray<ForceField*> forceFields;
    DynamicArray<s32> forceFieldIndices;
    DynamicArray<SharedPointer<Mesh>> meshes;
    FastRandom random;
    Matrix_float previousMatrix = Matrix_float::identity;
    s32 surfaceSlot = -1;
    mutable s32 currentBuffer = 0;
    s32 fillVariant = -1;

private:
    struct FieldLink;
    void unwatchForceFields();
    void forgetForceField(const Space& field);
    DynamicArray<FieldLink*> m_fieldLinks;

    void spawn(int i, int n, float u, float du, Matrix_float const& world, Matrix_float const& inverse);
    void renderSprite(Graphics& graphics, PassParameters_* pass, Matrix_float const& model) const;
    void renderMesh(Graphics& graphics, PassParameters_* pass, float const* matrices, unsigned flags) const;
    void wrapFrame(float& frame, float span) const;
};

} // namespace Fp
} // namespace Qe
