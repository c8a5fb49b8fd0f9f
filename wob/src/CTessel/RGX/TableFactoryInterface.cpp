/*
 * Connects logic objects to the physics table in two ways: it looks up named spaces and reports
 * missing ones, and it fills the table's materials from a physics descriptor. The material pass
 * walks the descriptor's properties and hands each material it finds to the single-material
 * function, which copies the values into one slot. Both ways go through m_PhysicsTable; while that
 * is null a lookup gives null and the other calls change nothing, so the table has to be set
 * before the materials are copied.
 */
#include "CTessel/RGX/TableFactoryInterface.h"

#include "CTessel/RGX/PhysicsDescriptors.h"
#include "qe/Log.h"
#include "table/PlayTable.h"

#include <cmath>
#include <string>

Qe::Fp::Space* TableFactoryInterface::GetSpaceByName(const Qe::PureString& name) { return FindSpaceByName(name); }

Qe::Fp::Space* TableFactoryInterface::FindSpaceByName(const Qe::PureString& name) {
    return m_PhysicsTable ? m_PhysicsTable->findSpace(name) : nullptr;
}

void TableFactoryInterface::ReportMissingSpace(const TSTarget* object, const Qe::PureString& name) const {
    if (!m_PhysicsTable) return;
    std::string who("logic object \"");
    // A null object is allowed; the quotes in the message then stay empty.
    if (object) who.append(object->GetName().GetData(), object->GetName().GetLength());
    who += '"';
    m_PhysicsTable->reportMissing(who.c_str(), name);
}

void TableFactoryInterface::SetPhysicsParameters() {
    TablePyhicsDescriptor* descriptor = m_PhysicsDescriptor;
    if (!descriptor) return;
    const TSTargetDesc* desc = descriptor->GetDesc();
    int slot = TablePyhicsDescriptor::kFirstMaterialSlot;
    for (int i = 0; i < desc->m_Properties.count; ++i) {
        const TSPropertyDesc& property = desc->m_Properties[i];
        if (!property.provider || property.provider->GetSignature().view() != Qe::PureString("MaterialPhysicsDescriptor"))
            continue;
        // The getter yields the address of the pointer field, hence the double pointer. The cast
        // relies on the signature test above, which lets only material properties through.
        auto* value = static_cast<MaterialPhysicsDescriptor**>(property.getter.fn(descriptor, property.getter.bound));
        SetPhysicsParameter(value ? *value : nullptr, slot);
        // The slot advances even when the property holds no material, so later materials keep
        // their numbers: with slots starting at 2 and the second of three unset, the third still
        // lands in slot 4.
        ++slot;
    }
}

void TableFactoryInterface::SetPhysicsParameter(MaterialPhysicsDescriptor* material, int slot) {
    if (!material || !m_PhysicsTable) return;
    material->m_Slot = slot;
    Physics::MaterialProperties& p = m_PhysicsTable->material(slot);
    p.restitution = material->m_RestitutionCoefficient;
    p.staticFriction = material->m_StaticFriction;
    p.kineticFriction = material->m_KineticFriction;
    int sounds = 0;
    for (SampleBase* sound : {material->m_ContactSound_A, material->m_ContactSound_B, material->m_ContactSound_C}) {
        if (!sound) continue;
        // Counted even when the slot's list is full, so the velocity and volume limits below are
        // still copied.
        ++sounds;
        if (p.contactSoundCount < Physics::kMaxSfxPerList) p.contactSounds[p.contactSoundCount++] = sound->GetSoundID();
    }
    if (sounds > 0) {
        p.soundMinVelocity = material->m_SfxMinVelocity;
        p.soundMaxVelocity = material->m_SfxMaxVelocity;
        p.soundMinVolume = material->m_SfxMinVolume;
        const f32 range = material->m_SfxMaxVelocity - material->m_SfxMinVelocity;
        // Limits of 0.5 and 2.5 give a range of 2 and an inverse of 0.5. Limits that practically
        // coincide give 0 instead of a division by zero.
        p.inverseVelocityRange = std::fabs(range) <= 1e-10f ? 0.0f : 1.0f / range;
    }
    if (material->m_RollingSfx) {
        p.rollingSound = material->m_RollingSfx->GetSoundID();
        p.rollingVelocityDotNormalMax = material->m_RollingSfxVelocityDotNormalMax;
        p.rollingMinVelocity = material->m_RollingSfxMinVelocity;
        p.rollingVolumeDelta = material->m_RollingSfxVolumeDelta;
        p.rollingMaxVolume = material->m_RollingSfxMaxVolume;
        p.rollingPitchOffset = material->m_RollingSfxPitchOffset;
        p.rollingPitchMultiplier = material->m_RollingSfxPitchMultiplier;
        p.rollingContactNormalYMax = material->m_RollingSfxContactNormalYMax;
        // Adding 0.5 before truncating rounds a non-negative count to the nearest whole number:
        // 2.6 becomes 3.1, then 3.
        p.rollingDecayCounter = s32(std::trunc(material->m_RollingSfxDecayCounter + 0.5f));
    }
}
