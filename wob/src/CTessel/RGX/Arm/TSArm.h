#pragma once
// The flipper (logic type "Arm"): binds one flipper of the description to
// its physics body, turns the rules' power commands into the body's hold and
// stroke flags, and tells the rules when it is powered and released. A tilt
// switches it off through Tiltable.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "CTessel/RGX/Tiltable.h"
#include "qe/Types.h"

class Arm;

class TSArm : public TSTarget, public Tiltable {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~TSArm() override;

    // Creates the body, binds it to the geometry node and copies the motion
    // parameters into it. A node the model lacks leaves the flipper without
    // a body (the table reports the name once).
    void InitializeGeometry() override;
    void DestroyGeometry() override;
    void Initialize() override { m_Enabled = true; }
    void Reset() override { TiltEnable(); }

    // Power to the body: the hold flag follows p > 0.5, which also starts a
    // stroke; the body ends the stroke itself at the top.
    virtual void SetPower(float power);
    void TiltEnable() override;
    void TiltDisable() override;

    // Slots.
    void OnPowerOn();
    void OnPowerOff();
    void OnsetPower(const bool& on);
    void OnforceSetPower(const bool& on);

    Arm* GetBody() const { return m_Body; }
    float GetPower() const { return m_Power; }

    void SetEnabled(const bool& v) { m_Enabled = v; }
    void Setgeometry(const TSStr& v) { m_Geometry = v; }
    void Setangle(const f32& v) { m_Angle = v; }
    void SetvelocityMax(const f32& v) { m_VelocityMax = v; }
    void SetaccelerationUp(const f32& v) { m_AccelerationUp = v; }
    void SetaccelerationUpRandomness(const f32& v) { m_AccelerationUpRandomness = v; }
    void SetaccelerationUpDelta(const f32& v) { m_AccelerationUpDelta = v; }
    void SetaccelerationDown(const f32& v) { m_AccelerationDown = v; }
    void SetMomentOfInertiaInverse(const f32& v) { m_MomentOfInertiaInverse = v; }
    void SetMomentOfInertiaInverseRandomness(const f32& v) { m_MomentOfInertiaInverseRandomness = v; }
    void SetmoveUpOnTilt(const bool& v) { m_MoveUpOnTilt = v; }

    static unsigned SignalPowerOn, SignalPowerOff;

    bool m_Enabled = false;
    TSStr m_Geometry;
    f32 m_Angle = 0.9599311f;
    f32 m_VelocityMax = 120.0f;
    f32 m_AccelerationUp = 9000.0f;
    f32 m_AccelerationUpRandomness = 0.1f;
    f32 m_AccelerationUpDelta = 6000.0f;
    f32 m_AccelerationDown = 150.0f;
    f32 m_MomentOfInertiaInverse = 6000.0f;
    f32 m_MomentOfInertiaInverseRandomness = 0.0f;
    bool m_MoveUpOnTilt = false;

private:
    void SlotPowerOn(const s64&) { OnPowerOn(); }
    void SlotPowerOff(const s64&) { OnPowerOff(); }

    Arm* m_Body = nullptr;
    // Not a property and not saved: a load keeps the value the object had.
    float m_Power = 0.0f;
};

// A reference to a flipper.
class TSObjectPVPTSArm : public TSObjectPVP<TSArm*> {
public:
    TSObjectPVPTSArm() : TSObjectPVP<TSArm*>("Arm") {}
};
