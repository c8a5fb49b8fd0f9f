#pragma once
// A ramp shot (logic type "Ramp"): a ball that enters the head sensor and
// reaches the tail sensor within the threshold time makes "hit" and
// "hitWithBall"; the off sensor cancels a ball's run. A sensor listener of
// one game mode: it registers with its sensors while switched on and counts
// only while its owner runs.
#include "CTessel/RGX/Sensor/TSSensor.h"

#include <cfloat>

class Ramp : public TSSensorInterfaceBase {
public:
    // No run under way.
    static constexpr f32 kNoRun = -FLT_MAX;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    // Off, every run cleared; still registered with its sensors.
    void Reset() override;
    void EnteredCB(TSSensor* sensor, int mask) override;
    // Never processed.
    void EnableProcess() override {}
    void DisableProcess() override {}
    void Deallocate(TSResource* resource) override;
    void Pause(bool release) override;
    void Continue() override { Onset(m_State); }

    // "set": State = on; registers or unregisters while the owner runs.
    virtual void Onset(const bool& on);
    void OnsetOn();
    void OnsetOff();

    void SetEnteredTimes(const Qe::DynamicArray<f32>& v) { m_EnteredTimes = v; }
    void SetState(const bool& v) { m_State = v; }
    void Sethead(TSSensor* const& v) { m_Head = v; }
    void Settail(TSSensor* const& v) { m_Tail = v; }
    void Setoff(TSSensor* const& v) { m_Off = v; }
    void Setthreshold(const f32& v) { m_Threshold = v; }

    static unsigned Signalhit, SignalhitWithBall;

    Qe::DynamicArray<f32> m_EnteredTimes;
    bool m_State = false;
    TSSensor* m_Head = nullptr;
    TSSensor* m_Tail = nullptr;
    TSSensor* m_Off = nullptr;
    f32 m_Threshold = 3.0f;

private:
    void registerWith(bool on);
    void SlotSetOn(const s64&) { OnsetOn(); }
    void SlotSetOff(const s64&) { OnsetOff(); }
    void SlotReset(const s64&) { Reset(); }
};
