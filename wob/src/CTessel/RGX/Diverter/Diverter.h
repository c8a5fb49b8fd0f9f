#pragma once
// The diverter: a flap hinged about one axis whose two sides the rules
// block and open (logic type "Diverter", the resource that owns the physics
// body and mirrors its side flags in saved properties), and the resource
// interface through which a game mode drives it and hears each ball that
// touched it (logic type "DiverterInterface").
#include "CTessel/Common/TSResource.h"

class Diverter;

class TSDiverter : public TSResourceTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~TSDiverter() override;

    // The body with its parameters, both sides open: State0 and State1 of
    // a description take effect only when a saved state is loaded.
    void InitializeGeometry() override;
    void DestroyGeometry() override;
    // The loaded State0 and State1 into the body.
    bool PostLoad() override;

    // Side `side` blocked or open, in the body and in State0/State1.
    void SetSide(int side, bool blocked);
    Diverter* GetBody() const { return m_Body; }

    void SetState0(const bool& v) { m_State0 = v; }
    void SetState1(const bool& v) { m_State1 = v; }
    void Setgeometry(const TSStr& v) { m_Geometry = v; }
    void Setmass(const f32& v) { m_Mass = v; }
    void Setfriction0(const f32& v) { m_Friction0 = v; }
    void Setfriction1(const f32& v) { m_Friction1 = v; }
    void Setfriction2(const f32& v) { m_Friction2 = v; }
    void SetMomentOfInertiaInverse(const f32& v) { m_MomentOfInertiaInverse = v; }
    void SetCenterOfMass(const f32& v) { m_CenterOfMass = v; }
    void SetContactRegistrationVelocity(const f32& v) { m_ContactRegistrationVelocity = v; }

    bool m_State0 = false;
    bool m_State1 = false;
    TSStr m_Geometry;
    f32 m_Mass = 10.0f;
    f32 m_Friction0 = 0.0f;
    f32 m_Friction1 = 3.0f;
    f32 m_Friction2 = 0.1f;
    f32 m_MomentOfInertiaInverse = 200000.0f;
    f32 m_CenterOfMass = 0.005f;
    f32 m_ContactRegistrationVelocity = 0.0f;

private:
    Diverter* m_Body = nullptr;
};

class TSObjectPVPTSDiverter : public TSObjectPVP<TSDiverter*> {
public:
    TSObjectPVPTSDiverter() : TSObjectPVP<TSDiverter*>("Diverter") {}
};

// Queue 2. Without a Resource or an Owner its slots, Reset, Continue and
// processing leave the diverter alone.
class DiverterInterface : public TSResourceInterface {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Both sides open, in the interface, the diverter and the body; then the
    // configured processing.
    void Reset() override;
    // The interface's own Blocked0/Blocked1 into the diverter and the body.
    void Continue() override;
    void EnableProcess() override;
    // One "contact" per ball that touched the flap this frame.
    void Process(float dt) override;

    void SetBlocked0(const bool& v) { m_Blocked0 = v; }
    void SetBlocked1(const bool& v) { m_Blocked1 = v; }
    void SetResource(TSDiverter* const& v) { m_Resource = v; }

    bool m_Blocked0 = false;
    bool m_Blocked1 = false;
    TSDiverter* m_Resource = nullptr;

    static unsigned SignalContact;

private:
    void side(int index, bool blocked);
    void Onside0_Open(const s64&) { side(0, false); }
    void Onside0_Block(const s64&) { side(0, true); }
    void Onside1_Open(const s64&) { side(1, false); }
    void Onside1_Block(const s64&) { side(1, true); }
    void OnsetOn(const s64&) { EnableProcess(); }
    void OnsetOff(const s64&) { DisableProcess(); }
};
