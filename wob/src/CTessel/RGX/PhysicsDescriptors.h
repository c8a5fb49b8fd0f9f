#pragma once
// How the table's surfaces behave under the ball: one material object per
// surface material and one table physics descriptor naming the materials
// of the fixed material slots (2 to 20), the physics slice, the solver
// iterations, the gravity space and the contact speed that vibrates the
// device. Plain value holders: the table copies them into the physics
// table at start-up (TableFactoryInterface::SetPhysicsParameters,
// TSTable::InitPhysics).
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "CTessel/RGX/Sound/SampleBase.h"

// Logic type "MaterialPhysicsDescriptor".
class MaterialPhysicsDescriptor : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

#define RGX_MATERIAL_FIELD(Type, Name) \
    void Set##Name(Type const& v) { m_##Name = v; }
    RGX_MATERIAL_FIELD(TSStr, collisionParticleFxName)
    RGX_MATERIAL_FIELD(f32, collisionParticleThresholdVelocity)
    RGX_MATERIAL_FIELD(f32, RestitutionCoefficient)
    RGX_MATERIAL_FIELD(f32, StaticFriction)
    RGX_MATERIAL_FIELD(f32, KineticFriction)
    RGX_MATERIAL_FIELD(SampleBase*, ContactSound_A)
    RGX_MATERIAL_FIELD(SampleBase*, ContactSound_B)
    RGX_MATERIAL_FIELD(SampleBase*, ContactSound_C)
    RGX_MATERIAL_FIELD(f32, SfxMinVelocity)
    RGX_MATERIAL_FIELD(f32, SfxMaxVelocity)
    RGX_MATERIAL_FIELD(f32, SfxMinVolume)
    RGX_MATERIAL_FIELD(SampleBase*, RollingSfx)
    RGX_MATERIAL_FIELD(f32, RollingSfxVelocityDotNormalMax)
    RGX_MATERIAL_FIELD(f32, RollingSfxMinVelocity)
    RGX_MATERIAL_FIELD(f32, RollingSfxVolumeDelta)
    RGX_MATERIAL_FIELD(f32, RollingSfxMaxVolume)
    RGX_MATERIAL_FIELD(f32, RollingSfxPitchOffset)
    RGX_MATERIAL_FIELD(f32, RollingSfxPitchMultiplier)
    RGX_MATERIAL_FIELD(f32, RollingSfxContactNormalYMax)
    RGX_MATERIAL_FIELD(f32, RollingSfxDecayCounter)
#undef RGX_MATERIAL_FIELD

    TSStr m_collisionParticleFxName;
    f32 m_collisionParticleThresholdVelocity = 0.0f;
    f32 m_RestitutionCoefficient = 0.15f;
    f32 m_StaticFriction = 0.12f;
    f32 m_KineticFriction = 0.1f;
    SampleBase* m_ContactSound_A = nullptr;
    SampleBase* m_ContactSound_B = nullptr;
    SampleBase* m_ContactSound_C = nullptr;
    f32 m_SfxMinVelocity = 0.05f;
    f32 m_SfxMaxVelocity = 2.0f;
    f32 m_SfxMinVolume = 0.05f;
    SampleBase* m_RollingSfx = nullptr;
    f32 m_RollingSfxVelocityDotNormalMax = 0.05f;
    f32 m_RollingSfxMinVelocity = 0.2f;
    f32 m_RollingSfxVolumeDelta = 1.0f;
    f32 m_RollingSfxMaxVolume = 0.6f;
    f32 m_RollingSfxPitchOffset = -0.4f;
    f32 m_RollingSfxPitchMultiplier = 0.8f;
    f32 m_RollingSfxContactNormalYMax = -0.5f;
    f32 m_RollingSfxDecayCounter = 100.0f;

    // The material slot the table gave it; -1 until then (the later of two
    // when two properties name it).
    s32 m_Slot = -1;
};

// A reference to a material (type text "MaterialPhysicsDescriptor").
struct TSObjectPVPMaterialPhysicsDescriptor : TSObjectPVP<MaterialPhysicsDescriptor*> {
    TSObjectPVPMaterialPhysicsDescriptor() : TSObjectPVP<MaterialPhysicsDescriptor*>("MaterialPhysicsDescriptor") {}
};

// Logic type "TablePyhicsDescriptor" (the name tables use), one per table.
class TablePyhicsDescriptor : public TSTarget {
public:
    static constexpr int kFirstMaterialSlot = 2;
    static constexpr int kMaterialCount = 19;
    // The material properties in slot order: slot 2 + i.
    static const char* const kMaterialNames[kMaterialCount];

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Setgravity(const TSStr& v) { m_gravity = v; }
    void SetMaterial(u16 slot, MaterialPhysicsDescriptor* const& v) { m_Materials[slot] = v; }
    MaterialPhysicsDescriptor*& GetMaterial(u16 slot) { return m_Materials[slot]; }
    void SetPhysicsSlice(const f32& v) { m_PhysicsSlice = v; }
    void SetNSnappingIterations(const s64& v) { m_NSnappingIterations = v; }
    void SetNBluntIterations(const s64& v) { m_NBluntIterations = v; }
    void SetNSeparationIterations(const s64& v) { m_NSeparationIterations = v; }
    void SetBallCollisionNudgeLimit(const f32& v) { m_BallCollisionNudgeLimit = v; }

    TSStr m_gravity;
    MaterialPhysicsDescriptor* m_Materials[kMaterialCount] = {};
    f32 m_PhysicsSlice = 0.0012f;
    s64 m_NSnappingIterations = 3;
    s64 m_NBluntIterations = 3;
    s64 m_NSeparationIterations = 3;
    f32 m_BallCollisionNudgeLimit = 1.5f;
};
