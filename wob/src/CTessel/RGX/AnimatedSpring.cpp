/*
 * Describes the spring's properties and slots to the type system and manages the physics body
 * behind them. The properties live in the target itself, so they outlast any one body, and
 * InitializeGeometry copies them into each new one. The strength and acceleration slots write both
 * the property and the body, while a target position goes to the body alone and is dropped when
 * there is none.
 */
#include "CTessel/RGX/AnimatedSpring.h"

#include "CTessel/RGX/ElementSupport.h"
#include "CTessel/RGX/TSTable.h"
#include "table/AnimatedSpring.h"
#include "table/PlayTable.h"

TSTargetDesc* TSAnimatedSpring::GetDescStatic() {
    return TSDescribeClassOnce<TSAnimatedSpring>(*TSResourceTarget::GetDescStatic(), "AnimatedSpring");
}

void TSAnimatedSpring::Describe(TSTargetDesc& desc) {
    desc.m_Flags = 0;
    TSResourceTarget::DeclareResource<TSAnimatedSpring>(desc);
    static TSGeometryPVPTable geometry;
    static TSFloatPVP strength;
    strength.SetDefaultValue(4.0f);
    static TSFloatPVP accleration;
    accleration.SetDefaultValue(16.0f);
    static TSObjectPVPTSAnimation mecha;
    using S = TSAnimatedSpring;
    desc.AddProperty("geometry", TSBindSetter<&S::Setgeometry>(), TSBindGetter<&S::m_Geometry>(), &geometry, 2);
    desc.AddProperty("strength", TSBindSetter<&S::Setstrength>(), TSBindGetter<&S::m_Strength>(), &strength, 2);
    desc.AddProperty("accleration", TSBindSetter<&S::Setaccleration>(), TSBindGetter<&S::m_Accleration>(),
                     &accleration, 2);
    desc.AddProperty("mecha", TSBindSetter<&S::Setmecha>(), TSBindGetter<&S::m_Mecha>(), &mecha, 2);
    desc.AddSlot("setTargetPosition", TSBindSlot<&S::OnsetTargetPosition>(), "float");
    desc.AddSlot("setStrength", TSBindSlot<&S::OnsetStrength>(), "float");
    desc.AddSlot("setAcceleration", TSBindSlot<&S::OnsetAcceleration>(), "float");
}

TSAnimatedSpring::~TSAnimatedSpring() { delete m_Body; }

void TSAnimatedSpring::InitializeGeometry() {
    DuplicateCheck(m_Geometry);
    // A repeated call replaces the body; on the first call the pointer is null and the delete does
    // nothing.
    delete m_Body;
    m_Body = new AnimatedSpring();
    TSTable* table = TSTableOf(this);
    PlayTable* physics = table ? table->m_PhysicsTable : nullptr;
    // The space is looked up only once the play table has accepted the body under this name. If
    // either step fails, the body is still set up below.
    if (physics && physics->add(m_Geometry.view(), *m_Body))
        if (Qe::Fp::Space* space = table->GetSpaceByName(m_Geometry.view())) m_Body->setSpace(*space);
    // Without a player the body reports itself once and stays still.
    if (m_Mecha && m_Mecha->GetPlayer()) m_Body->setAnimationPlayer(*m_Mecha->GetPlayer());
    // The property setters only store their values, so a described strength reaches the body here;
    // later changes have to come through the slots.
    m_Body->m_Strength = m_Strength;
    m_Body->m_Acceleration = m_Accleration;
    m_Body->initialize();
    m_Body->postInitialize();
}

void TSAnimatedSpring::DestroyGeometry() {
    delete m_Body;
    // Null marks the spring as having no body: the slots test for it, and a later delete does
    // nothing.
    m_Body = nullptr;
}

void TSAnimatedSpring::OnsetTargetPosition(const f32& p) {
    if (m_Body) m_Body->setTargetPosition(p);
}

void TSAnimatedSpring::OnsetStrength(const f32& v) {
    m_Strength = v;
    if (m_Body) m_Body->m_Strength = v;
}

void TSAnimatedSpring::OnsetAcceleration(const f32& v) {
    m_Accleration = v;
    if (m_Body) m_Body->m_Acceleration = v;
}

namespace {
const bool registeredAnimatedSpring = TSTypeInitializer::Get().Add(&TSAnimatedSpring::GetDescStatic);
}
