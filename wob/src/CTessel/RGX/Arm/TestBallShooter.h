#pragma once
// A development object a description may declare beside its flippers
// (logic type "TestBallShooter"): it carries its vocabulary so that such
// descriptions load, connect, save and restore like any other, and does
// nothing at all. It never joins a processing queue and emits nothing.
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/Common/TSTarget.h"
#include "qe/Types.h"

class TSArm;
class TSFont;

class TestBallShooter : public TSProcessableTarget<kProcessElements> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void PreInitialize() override {}
    void Initialize() override {}
    void PostInitialize() override {}
    void Reset() override {}
    // Does nothing: the shooter is never processed.
    void EnableProcess() override {}
    void Process(float) override {}

    void SetENABLED(const bool& v) { m_Enabled = v; }
    void SetPos_X(const f32& v) { m_PosX = v; }
    void SetPos_Y(const f32& v) { m_PosY = v; }
    void SetPos_Z(const f32& v) { m_PosZ = v; }
    void SetPos_X_RND(const f32& v) { m_RndX = v; }
    void SetPos_Y_RND(const f32& v) { m_RndY = v; }
    void SetPos_Z_RND(const f32& v) { m_RndZ = v; }
    void Setarm(TSArm* const& v) { m_Arm = v; }
    void Setball_idx(const s64& v) { m_BallIdx = v; }
    void Setmindelay(const s64& v) { m_MinDelay = v; }
    void Setmin_frame(const s64& v) { m_MinFrame = v; }
    void Setmax_frame(const s64& v) { m_MaxFrame = v; }
    void SetDecKeys(const TSStr& v) { m_DecKeys = v; }
    void SetIncKeys(const TSStr& v) { m_IncKeys = v; }
    void SetTestKeys(const TSStr& v) { m_TestKeys = v; }
    void SetFullTestKeys(const TSStr& v) { m_FullTestKeys = v; }
    void SetoverideOtherDebugKeys(const bool& v) { m_OverrideOtherDebugKeys = v; }
    void SetdisableRND(const bool& v) { m_DisableRnd = v; }
    void SetspeedLimit(const f32& v) { m_SpeedLimit = v; }
    void SettestRepeat(const s64& v) { m_TestRepeat = v; }
    void Setfont(TSFont* const& v) { m_Font = v; }
    void SetdisablePhysics(const bool& v) { m_DisablePhysics = v; }

    bool m_Enabled = false;
    f32 m_PosX = 0.0f, m_PosY = 0.0f, m_PosZ = 0.0f;
    f32 m_RndX = 0.0f, m_RndY = 0.0f, m_RndZ = 0.0f;
    TSArm* m_Arm = nullptr;
    s64 m_BallIdx = 0;
    s64 m_MinDelay = 30;
    s64 m_MinFrame = 9;
    s64 m_MaxFrame = 41;
    TSStr m_DecKeys, m_IncKeys, m_TestKeys, m_FullTestKeys;
    bool m_OverrideOtherDebugKeys = false;
    bool m_DisableRnd = false;
    f32 m_SpeedLimit = 0.5f;
    s64 m_TestRepeat = 3;
    TSFont* m_Font = nullptr;
    bool m_DisablePhysics = true;

private:
    void OnNothing(const s64&) {}
};
