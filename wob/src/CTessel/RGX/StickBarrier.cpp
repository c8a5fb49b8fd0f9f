/*
 * Finds balls that are stuck or lost and has them replaced. Initialize gathers the bodies and
 * sensors that excuse a resting ball and makes one timer per ball; Process then runs once a frame,
 * reading sensor bits, contacts and smoothed positions to start, cancel or act on those timers.
 * Both ways of losing a ball end in Escape. The timer, reference and smoothed arrays grow together
 * and share the ball index, so Initialize has to come before Process.
 */
#include "CTessel/RGX/StickBarrier.h"

#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/RGX/Arm/TSArm.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/Button/Collider.h"
#include "CTessel/RGX/ElementSupport.h"
#include "CTessel/RGX/Sensor/TSSensor.h"
#include "CTessel/RGX/TSTable.h"
#include "Events/TelemetryHandler.h"
#include "physics/Ball.h"
#include "physics/RigidBody.h"
#include "physics/Sensor.h"
#include "table/Bodies.h"

namespace {
// A ball that moved less than this (squared, table units) since the
// reference stands still.
constexpr f32 kStillDistanceSquared = 1e-5f;

// The mask keeps the shift below 32, where it is defined. With at most 32 balls in a table each
// index has its own bit: ball 3 gives 8.
u32 StickBit(int i) { return 1u << (u32(i) & 31u); }
// A sensor that is not set, or has no physics sensor, reads as holding no ball, so callers need no
// null test.
u32 SensorInside(const TSSensor* s) { return s && s->m_PhysicsSensor ? s->m_PhysicsSensor->inside() : 0u; }
u32 SensorLeft(const TSSensor* s) { return s && s->m_PhysicsSensor ? s->m_PhysicsSensor->leaved() : 0u; }
} // namespace

unsigned StickBarrier::SignalEscapedIndex = TSTarget::kNotFound;

TSTargetDesc* StickBarrier::GetDescStatic() {
    return TSDescribeClassOnce<StickBarrier>(TSTarget::GetDescStatic(), "StickBarrier");
}

void StickBarrier::Describe(TSTargetDesc& desc) {
    using S = StickBarrier;
    // Static, so the addresses handed to AddProperty stay valid after this function returns. The
    // five sensor properties share one.
    static TSBoolPVP autoEscape;
    static TSFloatPVP timeOut;
    static TSObjectPVPTSSensor sensor;
    autoEscape.SetDefaultValue(true);
    timeOut.SetDefaultValue(7.0f);
    desc.AddProperty("autoEscapeHandle", TSBindSetter<&S::SetautoEscapeHandle>(),
                     TSBindGetter<&S::m_AutoEscapeHandle>(), &autoEscape, 2);
    desc.AddProperty("stickTimeOut", TSBindSetter<&S::SetstickTimeOut>(), TSBindGetter<&S::m_StickTimeOut>(), &timeOut,
                     2);
    desc.AddProperty("Aura", TSBindSetter<&S::SetAura>(), TSBindGetter<&S::m_Aura>(), &sensor, 2);
    desc.AddProperty("LegalSensor_1", TSBindSetter<&S::SetLegalSensor_1>(), TSBindGetter<&S::m_LegalSensor1>(), &sensor,
                     2);
    desc.AddProperty("LegalSensor_2", TSBindSetter<&S::SetLegalSensor_2>(), TSBindGetter<&S::m_LegalSensor2>(), &sensor,
                     2);
    desc.AddProperty("LegalSensor_3", TSBindSetter<&S::SetLegalSensor_3>(), TSBindGetter<&S::m_LegalSensor3>(), &sensor,
                     2);
    desc.AddProperty("LegalSensor_4", TSBindSetter<&S::SetLegalSensor_4>(), TSBindGetter<&S::m_LegalSensor4>(), &sensor,
                     2);
    desc.AddSlot("resetBallStickTimer", TSBindSlot<&S::SlotHandlerresetBallStickTimer>(), "Qe::s64");
    desc.AddSlot("setStickTimeout", TSBindSlot<&S::SlotHandlersetStickTimeout>(), "float");
    SignalEscapedIndex = unsigned(desc.AddSignal("Escaped", "Qe::s64"));
}

void StickBarrier::Initialize() {
    m_LegalMask = 0;
    // Taken before the table test, so RestartTimeout has the starting value to go back to after
    // setStickTimeout has changed it.
    m_InitialTimeOut = m_StickTimeOut;
    TSTable* t = TSTable::Of(GetEngine());
    if (!t) return;

    // Emptied first, so a second initialisation does not list a body twice.
    m_WatchedBodies.removeAll();
    for (TSTypeManager::Iterator it = t->GetIterator(TSStr("Arm"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        if (Physics::RigidBodyBase* body = static_cast<TSArm*>(object)->GetBody()) m_WatchedBodies.add(body);
    }
    // Marks where the flippers end: with 2 flipper bodies and 3 colliders this is 2, and the
    // colliders sit at 2 to 4. Process relies on this order to leave the flippers out.
    m_FlipperBodies = m_WatchedBodies.count;
    for (TSTypeManager::Iterator it = t->GetIterator(TSStr("Collider"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        auto* collider = static_cast<TSCollider*>(object);
        if (collider->m_IncludeStickChecking && collider->GetBody()) m_WatchedBodies.add(collider->GetBody());
    }

    m_LegalSensors.removeAll();
    for (TSSensor* sensor : {m_LegalSensor1, m_LegalSensor2, m_LegalSensor3, m_LegalSensor4})
        if (sensor) m_LegalSensors.add(sensor);

    // A second initialisation (a table started again) keeps the timers made.
    for (int i = m_StickTimers.count; i < t->m_Balls.count && i < TSTable::kMaxBalls; ++i) {
        Qe::String name;
        name.format("%n_BallStickTimer%n", GetName().view(), i);
        // Added even when null, so that the place in the array stays equal to the ball index.
        m_StickTimers.add(TSMakeOwnTimer(*this, name));  // without one the ball is not watched
        m_ReferencePositions.add(Qe::Vector3_float());
        m_SmoothedPositions.add(Qe::Vector3_float());
    }
}

void StickBarrier::Process() {
    TSTable* t = TSTable::Of(GetEngine());
    if (!t) return;
    // A ball registered after Initialize has no timer: 5 balls with 4 timers gives 4, which keeps
    // the indexes below inside both arrays.
    const int balls = t->m_Balls.count < m_StickTimers.count ? t->m_Balls.count : m_StickTimers.count;
    // Gives null for an empty ball slot as well as for a ball without a physics ball.
    auto physical = [&](int i) -> Physics::Ball* { return t->m_Balls[i] ? t->m_Balls[i]->m_Ball : nullptr; };
    // Once the last ball has ended (while the initials are entered) the
    // ball lying in the drain is no stuck ball: given back as a saved one
    // it played, and scored, after the game. A timer left running would
    // fire at the next game's start.
    if (const BallManager* manager = t->m_BallManager; manager && manager->m_EndingGame) {
        for (int i = 0; i < balls; ++i)
            if (Timer* timer = m_StickTimers[i]; timer && timer->GetAlarmTime() != 0.0f) timer->Oncancel();
        return;
    }

    // Leaving the Aura is acted on at once, without waiting for the timer, but only for an active
    // ball.
    const u32 left = SensorLeft(m_Aura);
    if (left)
        for (int i = 0; i < balls; ++i)
            if ((left & StickBit(i)) && physical(i) && physical(i)->m_Active) Escape(t->m_Balls[i]);

    // Rebuilt from zero each time: balls 0 and 2 inside legal sensors give 1 | 4 = 5. The timers
    // of these balls are cancelled, so a ball that comes out gets the full time again.
    m_LegalMask = 0;
    for (int k = 0; k < m_LegalSensors.count; ++k) {
        const u32 inside = SensorInside(m_LegalSensors[k]);
        for (int i = 0; i < balls; ++i) {
            if (!(inside & StickBit(i))) continue;
            m_LegalMask |= StickBit(i);
            Timer* timer = m_StickTimers[i];
            if (timer && timer->GetAlarmTime() != 0.0f) timer->Oncancel();
        }
    }

    // A tilted table's flippers are dead: a ball resting on one would rest
    // there for good.
    const bool tilted = t->m_NudgeManager && t->m_NudgeManager->IsTilted();
    u32 touching = 0;
    // Starting at m_FlipperBodies skips the flippers on a tilted table. A touch does not cancel a
    // timer as a legal sensor does; it just keeps the ball from being judged in this frame.
    for (int k = tilted ? m_FlipperBodies : 0; k < m_WatchedBodies.count; ++k) {
        const Qe::DynamicArray<Physics::Contact>& contacts = m_WatchedBodies[k]->m_Contacts;
        for (int c = 0; c < contacts.count; ++c)
            if (contacts[c].ball) touching |= StickBit(contacts[c].ball->index());
    }

    for (int i = 0; i < balls; ++i) {
        TSBall* ball = t->m_Balls[i];
        Physics::Ball* body = physical(i);
        Timer* timer = m_StickTimers[i];
        if (!body || !timer) continue;
        Qe::Vector3_float& smoothed = m_SmoothedPositions[i];
        const Qe::Point3_float& p = body->m_Position;
        // Smoothing damps the jitter of a resting ball. A coordinate going from 0 to a steady 1
        // reads 0.3, 0.51, 0.657 in the first three frames.
        smoothed = Qe::Vector3_float(0.7f * smoothed.x + 0.3f * p.x, 0.7f * smoothed.y + 0.3f * p.y,
                                     0.7f * smoothed.z + 0.3f * p.z);
        const Qe::Vector3_float step = smoothed - m_ReferencePositions[i];
        // Compared squared, which saves a root; the limit is a distance of about 0.0032. As the
        // reference stays put until it is passed, slow creep adds up: at 0.001 a frame the fourth
        // frame counts as moved.
        const bool moved = dot(step, step) > kStillDistanceSquared;
        const bool watched = !(m_LegalMask & StickBit(i)) && !ball->m_Captured && !(touching & StickBit(i)) &&
                             body->m_Active;
        if (watched) {
            if (moved) {
                // Movement is tested before the alarm, so a ball that gets going in the frame its
                // timer fires is not taken away.
                if (timer->GetAlarmTime() != 0.0f) timer->Oncancel();
            } else if (timer->IsAlarmed()) {
                Escape(ball);
            } else if (!timer->IsRunning()) {
                // Set only when the timer is not running yet; setting it in each still frame would
                // put the alarm off for good.
                timer->OnsetAlarmDelta(m_StickTimeOut);
            }
        }
        // Done for unwatched balls too, so that a ball which becomes watched again is measured
        // from a recent place.
        if (moved) m_ReferencePositions[i] = smoothed;
    }
}

// Needs a ball with its physics ball; both calls in Process have tested that. Telemetry and the
// Escaped signal go out even when autoEscapeHandle is off, and just the hiding and the new launch
// depend on it.
void StickBarrier::Escape(TSBall* ball) {
    const Qe::Point3_float& p = ball->m_Ball->m_Position;
    PlatformLib::Singleton<TelemetryHandler>::Get()->OnBallSearch(Qe::Vector3_float(p.x, p.y, p.z));
    EmitInt(SignalEscapedIndex, ball->m_Index);
    if (!m_AutoEscapeHandle) return;
    TSTable* t = TSTable::Of(GetEngine());
    BallManager* manager = t ? t->m_BallManager : nullptr;
    if (!manager) return;
    // Emitted on the ball manager, not on the barrier, and before the launcher is asked, so the
    // hide signal for the old ball goes out ahead of the request for the new one.
    manager->EmitInt(BallManager::SignalhideBallIndex, ball->m_Index);
    if (LauncherBase* launcher = manager->GetLauncher()) launcher->RequestAutoLaunch();
}

void StickBarrier::OnresetBallStickTimer(const s64& ball) {
    // Outside data may name any index: only the table's balls have timers.
    if (ball < 0 || ball >= m_StickTimers.count || !m_StickTimers[int(ball)]) return;
    m_StickTimers[int(ball)]->Oncancel();
}

// Timers that run or have fired are set again with the new time; the others pick it up when
// Process next starts them. m_InitialTimeOut is left alone, so a table reset undoes the change.
void StickBarrier::OnsetStickTimeout(const f32& seconds) {
    m_StickTimeOut = seconds;
    for (int i = 0; i < m_StickTimers.count; ++i) {
        Timer* timer = m_StickTimers[i];
        if (timer && (timer->IsRunning() || timer->IsAlarmed())) timer->OnsetAlarmDelta(seconds);
    }
}

namespace {
// The constant exists for its initialiser, which registers the type before the program makes a
// table.
const bool registeredStickBarrier = TSTypeInitializer::Get().Add(&StickBarrier::GetDescStatic);
}
