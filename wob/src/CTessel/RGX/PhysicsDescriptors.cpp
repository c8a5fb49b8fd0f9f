/*
 * Describes two property classes to the object system: the values of one surface material, and the
 * table-wide physics values with a reference to a material for each slot. Each Describe ties a
 * property name to a setter, a member and a value provider that carries the default. The float and
 * integer defaults given here also stand as member initialisers in the header, so a changed
 * default has to be changed in both places.
 */
#include "CTessel/RGX/PhysicsDescriptors.h"


TSTargetDesc* MaterialPhysicsDescriptor::GetDescStatic() {
    return TSDescribeClassOnce<MaterialPhysicsDescriptor>(TSTarget::GetDescStatic(), "MaterialPhysicsDescriptor");
}

void MaterialPhysicsDescriptor::Describe(TSTargetDesc& desc) {
    using M = MaterialPhysicsDescriptor;
    // The providers are function statics because the description is handed their addresses, which
    // must stay valid after this call returns.
    static TSGeometryPVPBall particles;
    static TSObjectPVPSampleBase sound;
    static TSFloatPVP floats[16];
    // The default lives in the provider, so each float property needs an index of its own. Reusing
    // index 1 for StaticFriction, for example, would overwrite RestitutionCoefficient's 0.15 with
    // 0.12.
    auto addFloat = [&](int i, const char* name, f32 value, TSSetter setter, TSGetter getter) {
        floats[i].SetDefaultValue(value);
        desc.AddProperty(name, setter, getter, &floats[i], 0);
    };
// Expands to two arguments, setter and getter, so it fills both parameters of AddProperty or
// addFloat. The name is pasted into both, so a property, its setter and its member must share one
// spelling.
#define RGX_BIND(Name) TSBindSetter<&M::Set##Name>(), TSBindGetter<&M::m_##Name>()
    desc.AddProperty("collisionParticleFxName", RGX_BIND(collisionParticleFxName), &particles, 0);
    addFloat(0, "collisionParticleThresholdVelocity", 0.0f, RGX_BIND(collisionParticleThresholdVelocity));
    addFloat(1, "RestitutionCoefficient", 0.15f, RGX_BIND(RestitutionCoefficient));
    addFloat(2, "StaticFriction", 0.12f, RGX_BIND(StaticFriction));
    addFloat(3, "KineticFriction", 0.1f, RGX_BIND(KineticFriction));
    // All the sound references can share one provider, as no default of their own is set on it.
    desc.AddProperty("ContactSound_A", RGX_BIND(ContactSound_A), &sound, 0);
    desc.AddProperty("ContactSound_B", RGX_BIND(ContactSound_B), &sound, 0);
    desc.AddProperty("ContactSound_C", RGX_BIND(ContactSound_C), &sound, 0);
    addFloat(4, "SfxMinVelocity", 0.05f, RGX_BIND(SfxMinVelocity));
    addFloat(5, "SfxMaxVelocity", 2.0f, RGX_BIND(SfxMaxVelocity));
    addFloat(6, "SfxMinVolume", 0.05f, RGX_BIND(SfxMinVolume));
    desc.AddProperty("RollingSfx", RGX_BIND(RollingSfx), &sound, 0);
    addFloat(7, "RollingSfxVelocityDotNormalMax", 0.05f, RGX_BIND(RollingSfxVelocityDotNormalMax));
    addFloat(8, "RollingSfxMinVelocity", 0.2f, RGX_BIND(RollingSfxMinVelocity));
    addFloat(9, "RollingSfxVolumeDelta", 1.0f, RGX_BIND(RollingSfxVolumeDelta));
    addFloat(10, "RollingSfxMaxVolume", 0.6f, RGX_BIND(RollingSfxMaxVolume));
    addFloat(11, "RollingSfxPitchOffset", -0.4f, RGX_BIND(RollingSfxPitchOffset));
    addFloat(12, "RollingSfxPitchMultiplier", 0.8f, RGX_BIND(RollingSfxPitchMultiplier));
    addFloat(13, "RollingSfxContactNormalYMax", -0.5f, RGX_BIND(RollingSfxContactNormalYMax));
    addFloat(14, "RollingSfxDecayCounter", 100.0f, RGX_BIND(RollingSfxDecayCounter));
#undef RGX_BIND
}

// The position in this list is the index into m_Materials, so reordering names moves materials to
// other slots. "Plastic" at index 0 is slot 2, "SpecMat5" at index 18 is slot 20.
const char* const TablePyhicsDescriptor::kMaterialNames[kMaterialCount] = {
    "Plastic",     "Rubber",    "Arms",       "Glass",    "Metal",    "BluntPlastic", "BluntRubber",
    "BluntMetal",  "Blunt",     "Wood",       "BluntWood", "RampPlastic", "RampMetal",  "SuperRubber",
    "SpecMat1",    "SpecMat2",  "SpecMat3",   "SpecMat4", "SpecMat5",
};

TSTargetDesc* TablePyhicsDescriptor::GetDescStatic() {
    return TSDescribeClassOnce<TablePyhicsDescriptor>(TSTarget::GetDescStatic(), "TablePyhicsDescriptor");
}

void TablePyhicsDescriptor::Describe(TSTargetDesc& desc) {
    using D = TablePyhicsDescriptor;
    static TSGeometryPVPTable gravity;
    static TSObjectPVPMaterialPhysicsDescriptor material;
    static TSFloatPVP slice, nudgeLimit;
    static TSInt64PVP snapping, blunt, separation;
    slice.SetDefaultValue(0.0012f);
    nudgeLimit.SetDefaultValue(1.5f);
    // The three counts start at the same value but keep separate providers, so one default can
    // change without the others.
    for (TSInt64PVP* p : {&snapping, &blunt, &separation}) p->SetDefaultValue(3);
    desc.AddProperty("gravity", TSBindSetter<&D::Setgravity>(), TSBindGetter<&D::m_gravity>(), &gravity, 0);
    // One setter and getter pair serves all the material properties, with the index bound in:
    // "Metal", at i = 4, reads and writes m_Materials[4]. Neither accessor checks its index, so
    // this loop's bound is what keeps it in range.
    for (int i = 0; i < kMaterialCount; ++i)
        desc.AddProperty(kMaterialNames[i], TSBindSetter<&D::SetMaterial>(u16(i)), TSBindGetter<&D::GetMaterial>(u16(i)),
                         &material, 0);
    desc.AddProperty("PhysicsSlice", TSBindSetter<&D::SetPhysicsSlice>(), TSBindGetter<&D::m_PhysicsSlice>(), &slice, 0);
    desc.AddProperty("NSnappingIterations", TSBindSetter<&D::SetNSnappingIterations>(),
                     TSBindGetter<&D::m_NSnappingIterations>(), &snapping, 0);
    desc.AddProperty("NBluntIterations", TSBindSetter<&D::SetNBluntIterations>(),
                     TSBindGetter<&D::m_NBluntIterations>(), &blunt, 0);
    desc.AddProperty("NSeparationIterations", TSBindSetter<&D::SetNSeparationIterations>(),
                     TSBindGetter<&D::m_NSeparationIterations>(), &separation, 0);
    desc.AddProperty("BallCollisionNudgeLimit", TSBindSetter<&D::SetBallCollisionNudgeLimit>(),
                     TSBindGetter<&D::m_BallCollisionNudgeLimit>(), &nudgeLimit, 0);
}

namespace {
// Registered first among the table's own classes.
const bool registeredPhysicsDescriptors = TSTypeInitializer::Get().Add(&MaterialPhysicsDescriptor::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TablePyhicsDescriptor::GetDescStatic);
} // namespace
