#pragma once
// Point magnets: a resource that owns a physics magnet pulling balls to the
// origin of a space of the table model, and the resource interface through
// which a game mode switches it, sets its strength and picks the balls.
// Nothing runs per frame: every effect is immediate.
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/Tiltable.h"

namespace Physics {
class PointMagnet;
}

// Logic type "PointMagnet".
class TSPointMagnet : public StateHolder, public TSResource, public Tiltable {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~TSPointMagnet() override;

    // The physics magnet: strength 0, factor 0.5, every ball; live. A space
    // the model lacks leaves it out of the scene (reported by the binder),
    // so it never pulls.
    void InitializeGeometry() override;
    void DestroyGeometry() override;
    // Off when live.
    void Reset() override;
    void AutoDump() override { TSResource::AutoDump(); }
    TSTarget* GetTSTarget() override { return this; }
    // Pulling: the strength this object applied last is above 0.
    s32 GetState() override { return m_AppliedStrength > 0.0f ? 1 : 0; }
    f32 GetStateF() override { return m_AppliedStrength > 0.0f ? 1.0f : 0.0f; }
    void TiltEnable() override;
    void TiltDisable() override;

    // What the interface does: strength (when live) and mask.
    void ApplyOn(f32 strength, u32 mask);
    void ApplyOff();
    bool IsLive() const { return m_Live; }
    Physics::PointMagnet* GetMagnet() const { return m_Magnet; }
    f32 GetAppliedStrength() const { return m_AppliedStrength; }

    void SetBallAttractBitsSave(const s64& v) { m_BallAttractBitsSave = v; }
    void SettiltAutoDisable(const bool& v) { m_TiltAutoDisable = v; }
    void SettiltAutoEnable(const bool& v) { m_TiltAutoEnable = v; }
    void Setgeometry(const TSStr& v) { m_Geometry = v; }

    s64 m_BallAttractBitsSave = 0;
    bool m_TiltAutoDisable = true;
    bool m_TiltAutoEnable = false;
    TSStr m_Geometry;

private:
    void setStrength(f32 strength);

    Physics::PointMagnet* m_Magnet = nullptr;
    f32 m_AppliedStrength = 0.0f;
    bool m_Live = false;
};

class TSObjectPVPTSPointMagnet : public TSObjectPVP<TSPointMagnet*> {
public:
    TSObjectPVPTSPointMagnet() : TSObjectPVP<TSPointMagnet*>("PointMagnet") {}
};

// Logic type "PointMagnetInterface". Without a Resource every slot only
// changes the interface's own properties.
class PointMagnetInterface : public TSResourceInterface {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    void Reset() override;
    void Deallocate(TSResource* resource) override;
    void Pause(bool release) override;
    void Continue() override;

    void On();
    void Off();

    void SetState(const bool& v) { m_State = v; }
    void SetballAttractBits(const s64& v) { m_BallAttractBits = v; }
    void SetResource(TSPointMagnet* const& v) { m_Resource = v; }
    void Setstrength(const f32& v) { m_Strength = v; }

    bool m_State = false;
    s64 m_BallAttractBits = 255;
    TSPointMagnet* m_Resource = nullptr;
    f32 m_Strength = 1.0f;
    f32 m_InitialStrength = 1.0f;
    s64 m_InitialBallBits = 255;

private:
    void setBits(u32 bits);
    void OnsetBallAttractBits(const s64& v) { setBits(u32(v)); }
    void OnsetAttractOnBall(const s64& v);
    void OnunsetAttractOnBall(const s64& v);
    void OnsetStrength(const f32& v);
    void OnOn(const s64&) { On(); }
    void OnOff(const s64&) { Off(); }
};
