#pragma once
// An animated spring (logic type "AnimatedSpring"): a kicker or pusher whose
// physics body drives its space along the player of a logic animation
// object. The logic hands the body its strength and acceleration and pulls
// it to a target position; the body does the motion. No per-frame work, no
// signals.
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/Mechanics.h"

class AnimatedSpring;

class TSAnimatedSpring : public TSResourceTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~TSAnimatedSpring() override;

    // The body on its space, bound to mecha's player, with strength and
    // acceleration. Without a space or a player (reported) the body stays
    // out of the scene or shows no motion.
    void InitializeGeometry() override;
    void DestroyGeometry() override;

    void Setgeometry(const TSStr& v) { m_Geometry = v; }
    void Setstrength(const f32& v) { m_Strength = v; }
    void Setaccleration(const f32& v) { m_Accleration = v; }
    void Setmecha(TSAnimation* const& v) { m_Mecha = v; }

    void OnsetTargetPosition(const f32& p);
    void OnsetStrength(const f32& v);
    void OnsetAcceleration(const f32& v);

    AnimatedSpring* GetBody() const { return m_Body; }

    TSStr m_Geometry;
    f32 m_Strength = 4.0f;
    f32 m_Accleration = 16.0f;
    TSAnimation* m_Mecha = nullptr;

private:
    AnimatedSpring* m_Body = nullptr;
};
