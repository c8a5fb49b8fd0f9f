#pragma once
// Pop bumpers and slingshots (queue 4): each binds kicking effectors to
// spaces of the table model, hands them the kick parameters and, every
// logic step, turns what the physics recorded into its "hit" signal, a
// short controller vibration, its animation clip and calls to the
// interfaces registered with it. Both take part in tilt handling.
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/Bumper/SBInterface.h"
#include "CTessel/RGX/Tiltable.h"

class AnimationPlayer;
class Bumper;
class HalfSlingShot;

// The interfaces an element calls, kept in registration order without
// doubles, and the pass over a copy (an interface may register or
// unregister during a call without disturbing the pass).
class SBCallbacks {
public:
    void Register(SBInterfaceBase* item);
    void Unregister(SBInterfaceBase* item);
    void CallActivated();
    void CallContact(Physics::Contact& contact);

    Qe::DynamicArray<SBInterfaceBase*> m_Callbacks;

private:
    // Emptied, not freed, between passes.
    Qe::DynamicArray<SBInterfaceBase*> m_CallList;
};

// Logic type "Bumper".
class TSBumper : public TSProcessableTarget<kProcessElements>, public TSResource, public Tiltable {
public:
    static constexpr f32 kTiltThreshold = 99999.0f;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~TSBumper() override;

    // The player of Animation; none for an empty or unsafe name.
    void AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) override;
    void PreInitialize() override;
    void InitializeGeometry() override;
    void DestroyGeometry() override;
    void Reset() override;
    void AutoDump() override { TSResource::AutoDump(); }
    TSTarget* GetTSTarget() override { return this; }
    void TiltEnable() override;
    void TiltDisable() override;
    void Process(float dt) override;

    void RegisterInterface(SBInterfaceBase* item) { m_Calls.Register(item); }
    void UnregisterInterface(SBInterfaceBase* item) { m_Calls.Unregister(item); }
    // The captured parameters back, while enabled.
    void RestoreOriginalSettings();
    bool IsEnabled() const { return m_Enabled; }
    Bumper* GetBody() const { return m_Body; }
    AnimationPlayer* GetPlayer() const { return m_Player; }

    // Ignored while tilted; otherwise stored and written into the body.
    void Setvelocity(const f32& v);
    void Setstrength(const f32& v);
    void Setrandomness(const f32& v);

    void SetCallbacks(const Qe::DynamicArray<SBInterfaceBase*>& v) { m_Calls.m_Callbacks = v; }
    void SetorigVelocity(const f32& v) { m_OrigVelocity = v; }
    void SetorigStrength(const f32& v) { m_OrigStrength = v; }
    void SetorigRandomness(const f32& v) { m_OrigRandomness = v; }
    void SettiltAutoDisable(const bool& v) { m_TiltAutoDisable = v; }
    void Setgeometry(const TSStr& v) { m_Geometry = v; }
    void SetAnimation(const TSStr& v) { m_Animation = v; }
    void SetClipname(const TSStr& v) { m_Clipname = v; }
    Qe::DynamicArray<SBInterfaceBase*>& GetCallbacks() { return m_Calls.m_Callbacks; }

    SBCallbacks m_Calls;
    f32 m_OrigVelocity = 0.0f;
    f32 m_OrigStrength = 0.0f;
    f32 m_OrigRandomness = 0.0f;
    bool m_TiltAutoDisable = true;
    TSStr m_Geometry;
    f32 m_Velocity = 0.01f;
    f32 m_Strength = 0.3f;
    f32 m_Randomness = 6.0f;
    TSStr m_Animation;
    TSStr m_Clipname;

    static unsigned SignalHit;

private:
    void thresholds(f32 value);

    Bumper* m_Body = nullptr;
    AnimationPlayer* m_Player = nullptr;
    s32 m_Clip = -1;
    bool m_Enabled = true;
};

class TSObjectPVPTSBumper : public TSObjectPVP<TSBumper*> {
public:
    TSObjectPVPTSBumper() : TSObjectPVP<TSBumper*>("Bumper") {}
};

// Logic type "SlingShot": two faces, one hit per step however many faces
// struck.
class SlingShot : public TSProcessableTarget<kProcessElements>, public TSResource, public Tiltable {
public:
    static constexpr f32 kDisabledKick = 9999.0f;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~SlingShot() override;

    void AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) override;
    void InitializeGeometry() override;
    void DestroyGeometry() override;
    // No interfaces, enabled, the configured processing, and the player at
    // the start of its clip (the rest pose).
    void Reset() override;
    void AutoDump() override { TSResource::AutoDump(); }
    TSTarget* GetTSTarget() override { return this; }
    void Process(float dt) override;
    // Both faces kick from velocity again.
    void TiltEnable() override;
    // Neither face kicks; every contact is still recorded.
    void TiltDisable() override;

    void RegisterInterface(SBInterfaceBase* item) { m_Calls.Register(item); }
    void UnregisterInterface(SBInterfaceBase* item) { m_Calls.Unregister(item); }
    HalfSlingShot* GetFace(int i) const { return m_Faces[i]; }
    AnimationPlayer* GetPlayer() const { return m_Player; }

    void SetCallbacks(const Qe::DynamicArray<SBInterfaceBase*>& v) { m_Calls.m_Callbacks = v; }
    void SetActVelocity(const f32& v) { m_ActVelocity = v; }
    void Setgeometry1(const TSStr& v) { m_Geometry1 = v; }
    void Setgeometry2(const TSStr& v) { m_Geometry2 = v; }
    void Setvelocity(const f32& v) { m_Velocity = v; }
    void Setstrength(const f32& v) { m_Strength = v; }
    void Setbase_strength(const f32& v) { m_BaseStrength = v; }
    void Setrandomness(const f32& v) { m_Randomness = v; }
    void SetAnimation(const TSStr& v) { m_Animation = v; }
    void SetClipname(const TSStr& v) { m_Clipname = v; }
    Qe::DynamicArray<SBInterfaceBase*>& GetCallbacks() { return m_Calls.m_Callbacks; }

    SBCallbacks m_Calls;
    f32 m_ActVelocity = 0.0f;
    TSStr m_Geometry1;
    TSStr m_Geometry2;
    f32 m_Velocity = 0.001f;
    f32 m_Strength = 0.8f;
    f32 m_BaseStrength = 0.8f;
    f32 m_Randomness = 3.0f;
    TSStr m_Animation;
    TSStr m_Clipname;

    static unsigned SignalHit;

private:
    void OnDisable(const s64&) { TiltDisable(); }
    void OnEnable(const s64&) { TiltEnable(); }

    AnimationPlayer* m_Player = nullptr;
    s32 m_Clip = -1;
    HalfSlingShot* m_Faces[2] = {nullptr, nullptr};
};

class TSObjectPVPSlingShot : public TSObjectPVP<SlingShot*> {
public:
    TSObjectPVPSlingShot() : TSObjectPVP<SlingShot*>("SlingShot") {}
};
