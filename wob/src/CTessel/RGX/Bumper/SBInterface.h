#pragma once
// The interfaces through which game modes use bumpers and slingshots: while
// its owner runs and it is switched on, an interface is registered with its
// element, which calls it for every accepted hit and every recorded contact;
// it turns those calls into its own "hit" and "contact" signals. A bumper
// interface also imposes its kick parameters on the bumper while on.
//
// An interface whose Resource names no element, or that has no owner,
// ignores every operation.
#include "CTessel/Common/TSResource.h"

namespace Physics {
struct Contact;
}
class TSBumper;
class SlingShot;

// Logic type "SBInterfaceBase".
class SBInterfaceBase : public TSResourceInterfaceRo {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Reset() override { DisableProcess(); }
    // While the owner runs, processing follows `on`; otherwise `on` is only
    // remembered in LastProcessEnabled.
    virtual void Onset(const bool& on) { SwitchProcess(on, m_LastProcessEnabled); }
    // Remembers whether it was on, then switches off.
    void Pause(bool release) override;
    void Continue() override { Onset(m_LastProcessEnabled); }
    virtual void Activated() {}
    virtual void Contact(Physics::Contact& contact) { (void)contact; }

    void SetLastProcessEnabled(const bool& v) { m_LastProcessEnabled = v; }

    bool m_LastProcessEnabled = false;

    void OnsetOn(const s64&) { Onset(true); }
    void OnsetOff(const s64&) { Onset(false); }
    void OnSet(const bool& v) { Onset(v); }

    static unsigned SignalHit;
};

class TSObjectPVPSBInterfaceBase : public TSObjectPVP<SBInterfaceBase*> {
public:
    TSObjectPVPSBInterfaceBase() : TSObjectPVP<SBInterfaceBase*>("SBInterfaceBase") {}
};

// Logic type "BumperInterface". Parameters left at the lowest float take
// the bumper's own values at start-up.
class BumperInterface : public SBInterfaceBase {
public:
    static constexpr f32 kUnset = -3.4028235e38f;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void PreInitialize() override;
    // Off, then the reset values written as by the parameter slots.
    void Reset() override;
    void Activated() override;
    void Contact(Physics::Contact& contact) override;
    void Deallocate(TSResource* resource) override;
    // On while the owner runs: registered, parameters imposed on an enabled
    // bumper.
    void EnableProcess() override;
    // Off; while the owner runs also unregistered and the bumper's captured
    // parameters back.
    void DisableProcess() override;

    void OnsetVelocity(const f32& v);
    void OnsetStrength(const f32& v);
    void OnsetRandomness(const f32& v);

    void Setvelocity(const f32& v) { m_Velocity = v; }
    void Setstrength(const f32& v) { m_Strength = v; }
    void Setrandomness(const f32& v) { m_Randomness = v; }
    void SetLocked(const bool& v) { m_Locked = v; }
    void SetResource(TSBumper* const& v) { m_Resource = v; }

    f32 m_Velocity = kUnset;
    f32 m_Strength = kUnset;
    f32 m_Randomness = kUnset;
    bool m_Locked = false;
    TSBumper* m_Resource = nullptr;
    f32 m_ResetVelocity = kUnset;
    f32 m_ResetStrength = kUnset;
    f32 m_ResetRandomness = kUnset;

    static unsigned SignalContact;

private:
    void restoreBumper();
};

// Logic type "SlingShotInterface".
class SlingShotInterface : public SBInterfaceBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Activated() override;
    void Contact(Physics::Contact& contact) override;
    // On and registered only while the owner runs.
    void EnableProcess() override;
    // Off and unregistered, whether or not the owner runs.
    void DisableProcess() override;

    void SetResource(SlingShot* const& v) { m_Resource = v; }

    SlingShot* m_Resource = nullptr;

    static unsigned SignalContact;
};
