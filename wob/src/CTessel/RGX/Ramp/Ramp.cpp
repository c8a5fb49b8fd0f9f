/*
 * Times balls between two sensors and emits signals when one gets from head to tail quickly
 * enough. Onset stores State and, while the owner runs, puts the ramp on its sensors' listener
 * lists; the sensors then call EnteredCB, which keeps one start time per ball index in
 * m_EnteredTimes. Pause takes the ramp off those lists but leaves State alone, so Continue can
 * hand it back to Onset. Describe fills in the signal ids and has to run before they are used.
 */
#include "CTessel/RGX/Ramp/Ramp.h"

#include "CTessel/Common/TSEngine.h"

unsigned Ramp::Signalhit = 0;
unsigned Ramp::SignalhitWithBall = 0;

namespace {
// An engine parameter above this keeps setOn and setOff from switching a
// ramp whose owner does not run.
constexpr int kLastParameterSwitchingWhilePaused = 5;
// From this engine parameter on, releasing a sensor also unregisters from it.
constexpr int kFirstParameterReleasingSensors = 2;
} // namespace

TSTargetDesc* Ramp::GetDescStatic() {
    return TSDescribeClassOnce<Ramp>(*TSSensorInterfaceBase::GetDescStatic(), "Ramp");
}

void Ramp::Describe(TSTargetDesc& desc) {
    static TSArrayPVP<f32, TSFloatPVP> times;
    static TSBoolPVP state;
    static TSObjectPVPTSSensor head, tail, off;
    static TSFloatPVP threshold;
    // Same 3.0 as the initialiser of m_Threshold; change both together.
    threshold.SetDefaultValue(3.0f);
    desc.AddProperty("EnteredTimes", TSBindSetter<&Ramp::SetEnteredTimes>(), TSBindGetter<&Ramp::m_EnteredTimes>(),
                     &times, 3);
    desc.AddProperty("State", TSBindSetter<&Ramp::SetState>(), TSBindGetter<&Ramp::m_State>(), &state, 3);
    desc.AddProperty("head", TSBindSetter<&Ramp::Sethead>(), TSBindGetter<&Ramp::m_Head>(), &head, 0);
    desc.AddProperty("tail", TSBindSetter<&Ramp::Settail>(), TSBindGetter<&Ramp::m_Tail>(), &tail, 0);
    desc.AddProperty("off", TSBindSetter<&Ramp::Setoff>(), TSBindGetter<&Ramp::m_Off>(), &off, 0);
    desc.AddProperty("threshold", TSBindSetter<&Ramp::Setthreshold>(), TSBindGetter<&Ramp::m_Threshold>(), &threshold,
                     0);
    desc.AddSlot("setOn", TSBindSlot<&Ramp::SlotSetOn>(), "void");
    desc.AddSlot("setOff", TSBindSlot<&Ramp::SlotSetOff>(), "void");
    desc.AddSlot("set", TSBindSlot<&Ramp::Onset>(), "bool");
    desc.AddSlot("Reset", TSBindSlot<&Ramp::SlotReset>(), "void");
    Signalhit = unsigned(desc.AddSignal("hit", "void"));
    SignalhitWithBall = unsigned(desc.AddSignal("hitWithBall", "Qe::s64"));
}

void Ramp::registerWith(bool on) {
    // A null entry is skipped, which makes the off sensor optional. A sensor used in two roles
    // registers once, since AddListener refuses duplicates.
    for (TSSensor* sensor : {m_Head, m_Tail, m_Off}) {
        if (!sensor) continue;
        if (on)
            sensor->AddListener(this);
        else
            sensor->RemoveListener(this);
    }
}

void Ramp::Onset(const bool& on) {
    if (!m_Head || !m_Tail || !GetOwner()) return;
    // Stored even while the owner does not run; Continue then registers according to it.
    m_State = on;
    if (OwnerRuns()) registerWith(on);
}

void Ramp::OnsetOn() {
    if (OwnerRuns() || m_Engine->GetLogicVersion() <= kLastParameterSwitchingWhilePaused) Onset(true);
}

void Ramp::OnsetOff() {
    if (OwnerRuns() || m_Engine->GetLogicVersion() <= kLastParameterSwitchingWhilePaused) Onset(false);
}

void Ramp::EnteredCB(TSSensor* sensor, int mask) {
    if (!m_Head || !m_Tail || !OwnerRuns()) return;
    const f32 now = m_Engine->GetLogicTime();
    for (int bit = 0; bit < 32; ++bit) {
        // The array grows up to this ball's slot first: ball 5 on an empty array fills slots 0 to
        // 5 with kNoRun.
        if (!(u32(mask) & (1u << bit))) continue;
        while (m_EnteredTimes.count <= bit) m_EnteredTimes.add(kNoRun);
        f32& entered = m_EnteredTimes[bit];
        if (sensor == m_Head) {
            entered = now;
        } else if (sensor == m_Tail) {
            // With a threshold of 3.0, head at 10.0 and tail at 12.5 is a hit; tail at 13.0 is
            // not, and the start time stays.
            if (entered != kNoRun && now - entered < m_Threshold) {
                // Cleared before the signals go out, so a second tail entry needs a new head
                // entry.
                entered = kNoRun;
                EmitVoid(Signalhit);
                EmitInt(SignalhitWithBall, bit);
            }
        } else if (sensor == m_Off) {
            entered = kNoRun;
        }
    }
}

void Ramp::Initialize() {
    m_EnteredTimes.reserve(4);
    Reset();
}

void Ramp::Reset() {
    m_State = false;
    for (int i = 0; i < m_EnteredTimes.count; ++i) m_EnteredTimes[i] = kNoRun;
    ResetProcess();
}

void Ramp::Deallocate(TSResource* resource) {
    TSSensorInterfaceBase::Deallocate(resource);
    if (m_Engine->GetLogicVersion() < kFirstParameterReleasingSensors || !resource) return;
    TSTarget* object = resource->GetTSTarget();
    // The type check must come before the downcast, as the resource may be something other than a
    // sensor.
    if (object && object->IsInstanceOf(TSStr("Sensor"))) static_cast<TSSensor*>(object)->RemoveListener(this);
}

void Ramp::Pause(bool) { registerWith(false); }
