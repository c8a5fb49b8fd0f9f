#pragma once
// The spinner (logic type "Spinner"): binds one spinner of the description
// to its physics body and holds its springs and limits, which the spinner
// interfaces switch on and off. A resource: game modes reach it through a
// "SpinnerInterface" or "SpinnerInterfaceNG".
#include "CTessel/Common/TSResource.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

class Spinner;

class TSSpinner : public TSResourceTarget {
public:
    // Springs and limits an object holds at most (its instance count).
    static constexpr int kEntries = 8;
    // An angle at or below this was left at its default: not installed.
    static constexpr f32 kUnsetAngle = -1.7014117e38f;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~TSSpinner() override;

    // Creates the body, copies the parameters and installs the springs and
    // limits whose angle is set (all switched off). A node the model lacks
    // leaves the spinner without a body.
    void InitializeGeometry() override;
    void DestroyGeometry() override;
    // Body at rest, every spring and limit off; the lock stays.
    void Reset() override;

    void OnsetFriction0(const f32& v);
    void OnsetFriction1(const f32& v);
    void OnsetFriction2(const f32& v);

    Spinner* GetBody() const { return m_Body; }
    // The springs and limits this object has: its instance count, at most 8.
    int EntryCount() const;

    void Setgeometry(const TSStr& v) { m_Geometry = v; }
    void Setmass(const f32& v) { m_Mass = v; }
    void Setfriction0(const f32& v) { m_Friction0 = v; }
    void Setfriction1(const f32& v) { m_Friction1 = v; }
    void Setfriction2(const f32& v) { m_Friction2 = v; }
    void SetMomentOfInertiaInverse(const f32& v) { m_MomentOfInertiaInverse = v; }
    void SetCenterOfMass(const f32& v) { m_CenterOfMass = v; }
    void SetcontactRegistrationVelocity(const f32& v) { m_ContactRegistrationVelocity = v; }
    void SetSpringAngle(u16 i, const f32& v) { m_SpringAngle[i & 7] = v; }
    void SetSpringStrength(u16 i, const f32& v) { m_SpringStrength[i & 7] = v; }
    void SetLimitAngle(u16 i, const f32& v) { m_LimitAngle[i & 7] = v; }
    void SetLimitBounce(u16 i, const f32& v) { m_LimitBounce[i & 7] = v; }
    f32& GetSpringAngle(u16 i) { return m_SpringAngle[i & 7]; }
    f32& GetSpringStrength(u16 i) { return m_SpringStrength[i & 7]; }
    f32& GetLimitAngle(u16 i) { return m_LimitAngle[i & 7]; }
    f32& GetLimitBounce(u16 i) { return m_LimitBounce[i & 7]; }

    TSStr m_Geometry;
    f32 m_Mass = 10.0f;
    f32 m_Friction0 = 1.5f;
    f32 m_Friction1 = 0.0f;
    f32 m_Friction2 = 0.015f;
    f32 m_MomentOfInertiaInverse = 20000.0f;
    f32 m_CenterOfMass = 0.005f;
    f32 m_ContactRegistrationVelocity = 0.02f;
    f32 m_SpringAngle[kEntries] = {};
    f32 m_SpringStrength[kEntries] = {};
    f32 m_LimitAngle[kEntries] = {};
    f32 m_LimitBounce[kEntries] = {};

private:
    Spinner* m_Body = nullptr;
};

class TSObjectPVPTSSpinner : public TSObjectPVP<TSSpinner*> {
public:
    TSObjectPVPTSSpinner() : TSObjectPVP<TSSpinner*>("Spinner") {}
};

// Reports the whole turns of a spinner ("rotate" with the turns since the
// last report) while its owner runs and it is switched on.
class SpinnerInterface : public TSResourceInterfaceRo {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override {}
    void Reset() override;
    void Pause(bool release) override;
    // Switches back as before the pause; turns made meanwhile are dropped.
    void Continue() override;
    // Nothing without a resource to read.
    void EnableProcess() override;
    void Process(float dt) override;

    virtual void Onset(const bool& on);
    void OngetRotation();

    void SetLastProcessEnabled(const bool& v) { m_LastProcessEnabled = v; }
    void SetLast(const s64& v) { m_Last = v; }
    void SetResource(TSSpinner* const& v) { m_Resource = v; }

    static unsigned Signalrotate, SignalRotationPosition;

    bool m_LastProcessEnabled = false;
    s64 m_Last = 0;
    TSSpinner* m_Resource = nullptr;

private:
    Spinner* body() const;
    void SlotSetOn(const s64&) { Onset(true); }
    void SlotSetOff(const s64&) { Onset(false); }
    void SlotGetRotation(const s64&) { OngetRotation(); }
};

// Follows a spinner's rotation frame by frame: start and direction, every
// full turn, the stop and the fastest frame; passes on its contacts,
// switches its springs and limits and locks it. Returns to the
// description's values at every reset.
class SpinnerInterfaceNG : public TSResourceInterfaceRo {
public:
    static constexpr int kEntries = 8;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~SpinnerInterfaceNG() override;

    void Initialize() override;
    bool PostLoad() override { return m_LastProcessEnabled; }
    void PostPostLoad() override;
    void Reset() override;
    void Pause(bool release) override;
    void Continue() override { Onset(m_LastProcessEnabled); }
    // Every property the object saves back to the description's value.
    virtual void PreReset();
    // Nothing without a resource to read.
    void EnableProcess() override;
    void Process(float dt) override;

    virtual void Onset(const bool& on);
    // Indices outside 0-7 (descriptions, saved states) are ignored.
    void OnenableSpring(const s64& i);
    void OndisableSpring(const s64& i);
    void OnenableLimit0(const s64& i);
    void OndisableLimit0(const s64& i);
    void OnenableLimit1(const s64& i);
    void OndisableLimit1(const s64& i);
    void Onlock();
    void Onunlock();
    void OnisLocked();
    void OngetAngle();

    void SetLastProcessEnabled(const bool& v) { m_LastProcessEnabled = v; }
    void SetLastRot(const f32& v) { m_LastRot = v; }
    void SetLastDelta(const f32& v) { m_LastDelta = v; }
    void SetMaxDelta(const f32& v) { m_MaxDelta = v; }
    void SetSummedRotation(const f32& v) { m_SummedRotation = v; }
    void SetResource(TSSpinner* const& v) { m_Resource = v; }
    void SetautoAngleReport(const bool& v) { m_AutoAngleReport = v; }
    void SetdeltaLimit(const f32& v) { m_DeltaLimit = v; }
    void SetstopDeltaLimit(const f32& v) { m_StopDeltaLimit = v; }
    void SetSpringEnable(u16 i, const bool& v) { m_SpringEnable[i & 7] = v; }
    void SetLimitEnable0(u16 i, const bool& v) { m_LimitEnable0[i & 7] = v; }
    void SetLimitEnable1(u16 i, const bool& v) { m_LimitEnable1[i & 7] = v; }
    bool& GetSpringEnable(u16 i) { return m_SpringEnable[i & 7]; }
    bool& GetLimitEnable0(u16 i) { return m_LimitEnable0[i & 7]; }
    bool& GetLimitEnable1(u16 i) { return m_LimitEnable1[i & 7]; }

    static unsigned SignalAngle, SignalRotationStopped, SignalRotationStoppedWithSpeed, SignalRotationStartForward,
        SignalRotationStartBackward, SignalTurnAround, SignalContact, SignalLocked;

    f32 m_LastRot = 0.0f;
    f32 m_LastDelta = 0.0f;
    f32 m_MaxDelta = 0.0f;
    f32 m_SummedRotation = 0.0f;
    bool m_LastProcessEnabled = false;
    TSSpinner* m_Resource = nullptr;
    bool m_AutoAngleReport = false;
    f32 m_DeltaLimit = 0.01f;
    f32 m_StopDeltaLimit = 0.001f;
    bool m_SpringEnable[kEntries] = {};
    bool m_LimitEnable0[kEntries] = {};
    bool m_LimitEnable1[kEntries] = {};

private:
    Spinner* body() const;
    // Index of a slot argument, or -1 outside 0-7.
    static int entry(s64 i);
    void SlotSetOn(const s64&) { Onset(true); }
    void SlotSetOff(const s64&) { Onset(false); }
    void SlotLock(const s64&) { Onlock(); }
    void SlotUnlock(const s64&) { Onunlock(); }
    void SlotIsLocked(const s64&) { OnisLocked(); }
    void SlotGetAngle(const s64&) { OngetAngle(); }

    // The description's saved properties, taken at Initialize.
    u8* m_Snapshot = nullptr;
    int m_SnapshotLength = 0;
};
