// Launchers and ball savers.
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/Sensor/TSSensor.h"
#include "CTessel/RGX/TSTable.h"
#include "physics/Sensor.h"

#include <algorithm>
#include <bit>

namespace {
// Upper limit for waiting requests; IncLaunchReq drops what goes beyond it.
constexpr s32 kMaxLaunchRequests = 5;

// The owner's private timer "<owner>.<suffix>", made once.
Timer* MakeTimer(TSTarget& owner, const char* format) {
    // The result is null without an engine or when no Timer comes back, so users of the pointer
    // have to check it before each call.
    TSEngine* engine = owner.GetEngine();
    if (!engine) return nullptr;
    Qe::String name;
    // The format holds the suffix: an owner named Lane with "%n._Timer" gets the timer
    // "Lane._Timer". Launchers and savers use different suffixes.
    name.format(format, owner.GetName().view());
    const TSStr timerName = engine->GetAllocator().Allocate(name);
    // The dynamic_cast turns both a missing object and an object of another type into null, which
    // leads to the one warning below.
    auto* timer = dynamic_cast<Timer*>(engine->AddObject(TSStr("Timer"), timerName, timerName, true));
    if (!timer)
        log_ts.write(Qe::WARNING, "%n %n: no timer could be made", owner.GetTypeName().view(), owner.GetName().view());
    return timer;
}
} // namespace

// ---- LauncherBase ------------------------------------------------------------------------

TSTargetDesc* LauncherBase::GetDescStatic() {
    return TSDescribeClassOnce<LauncherBase>(TSTarget::GetDescStatic(), "LauncherBase");
}

void LauncherBase::Describe(TSTargetDesc& desc) {
    static TSBoolPVP autoLaunch;
    static TSIntPVP requests;
    static TSIntEnumPVP state;
    static TSObjectPVPTSSensor house;
    autoLaunch.SetDefaultValue(false);
    requests.SetDefaultValue(0);
    state.SetDefaultValue(0);
    desc.AddProperty("AutoLaunch", TSBindSetter<&LauncherBase::SetAutoLaunch>(),
                     TSBindGetter<&LauncherBase::m_AutoLaunch>(), &autoLaunch, 2);
    desc.AddProperty("launchReq", TSBindSetter<&LauncherBase::SetlaunchReq>(),
                     TSBindGetter<&LauncherBase::m_LaunchRequests>(), &requests, 2);
    // The property LaunchSequenceInitiated is m_State: 0 is idle, 1 means that a ball from the
    // house has been asked for, 2 that a ball is ready, and 3, used by Launcher only, that a ready
    // ball has left the lane.
    desc.AddProperty("LaunchSequenceInitiated", TSBindSetter<&LauncherBase::SetLaunchSequenceInitiated>(),
                     TSBindGetter<&LauncherBase::m_State>(), &state, 2);
    desc.AddProperty("ballHouse", TSBindSetter<&LauncherBase::SetballHouse>(),
                     TSBindGetter<&LauncherBase::m_BallHouse>(), &house, 2);
}

// Four requests become five, and five stay five.
void LauncherBase::IncLaunchReq() { m_LaunchRequests = std::min(m_LaunchRequests + 1, kMaxLaunchRequests); }

// These three readers return 0 for a missing sensor or one without its physics part, so callers
// can treat that like an empty sensor. The result is a set of bits, which BallsInHouse counts.
u32 LauncherBase::Inside(const TSSensor* sensor) {
    return sensor && sensor->m_PhysicsSensor ? sensor->m_PhysicsSensor->inside() : 0u;
}
u32 LauncherBase::Entered(const TSSensor* sensor) {
    return sensor && sensor->m_PhysicsSensor ? sensor->m_PhysicsSensor->entered() : 0u;
}
u32 LauncherBase::Leaved(const TSSensor* sensor) {
    return sensor && sensor->m_PhysicsSensor ? sensor->m_PhysicsSensor->leaved() : 0u;
}

// Resets the launch sequence only. The sensors and the saver keep their pointers.
void LauncherBase::Clear() {
    m_AutoLaunch = false;
    m_LaunchRequests = 0;
    m_State = 0;
}

void LauncherBase::FindSaverAndReport(bool needsLane, TSSensor* lane) {
    TSEngine* engine = GetEngine();
    // Cleared before the search, so a pointer from an earlier initialisation does not survive when
    // no saver is found now.
    m_BallSaver = nullptr;
    if (engine) {
        TSTypeManager::Iterator it = engine->GetIterator(TSStr("BallSaverBase"));
        TSTarget* object = nullptr;
        // The first saver the iterator yields is taken and further ones are ignored. The
        // static_cast relies on the iterator giving only objects of the type it was asked for.
        if (it.GetNext(object)) m_BallSaver = static_cast<BallSaverBase*>(object);
    }
    // Reported at the first initialisation only (table resets run it again).
    if (m_Reported) return;
    m_Reported = true;
    if (!m_BallSaver)
        log_ts.write(Qe::WARNING, "%n %n: the table has no ball saver; no ball is saved", GetTypeName().view(),
                     GetName().view());
    if (!m_BallHouse)
        log_ts.write(Qe::WARNING, "%n %n: ballHouse names no sensor; the ball house reads empty", GetTypeName().view(),
                     GetName().view());
    // Only Launcher asks for this check; PlungerLauncher works without a lane sensor and passes
    // false.
    if (needsLane && !lane)
        log_ts.write(Qe::WARNING, "%n %n: ballin_sensor names no sensor; the lane reads empty", GetTypeName().view(),
                     GetName().view());
}

// The launcher passes its time step on to the saver, and this is how the saver notices that its
// timer has run out. Every Process of a launcher must therefore reach this call.
void LauncherBase::SaverProcess(float dt) {
    if (m_BallSaver) m_BallSaver->Process(dt);
}

void LauncherBase::SaverStartOnce() {
    if (m_BallSaver) m_BallSaver->SaveBallOnce(m_BallSaver->m_DefaultTime);
}

void LauncherBase::SlotHandlerlaunchManual(const s64&) {
    IncLaunchReq();
    // There is one flag for all waiting requests, so the latest call decides: a manual request
    // after two automatic ones makes all three manual.
    m_AutoLaunch = false;
}

void LauncherBase::SlotHandlerlaunchAuto(const s64&) {
    IncLaunchReq();
    m_AutoLaunch = true;
}

// ---- PlungerLauncher ---------------------------------------------------------------------

unsigned PlungerLauncher::SignalprepareBallIndex = TSTarget::kNotFound;
unsigned PlungerLauncher::SignalAutoLaunchIndex = TSTarget::kNotFound;
unsigned PlungerLauncher::SignalautoLaunchNeedIndex = TSTarget::kNotFound;
unsigned PlungerLauncher::SignalmaunualLaunchNeedIndex = TSTarget::kNotFound;

TSTargetDesc* PlungerLauncher::GetDescStatic() {
    return TSDescribeClassOnce<PlungerLauncher>(*LauncherBase::GetDescStatic(), "PlungerLauncher");
}

void PlungerLauncher::Describe(TSTargetDesc& desc) {
    desc.AddSlot("ballPrepared", TSBindSlot<&PlungerLauncher::SlotHandlerballPrepared>(), "void");
    desc.AddSlot("launchManual", TSBindSlot<&PlungerLauncher::SlotHandlerlaunchManual>(), "void");
    desc.AddSlot("ballLaunched", TSBindSlot<&PlungerLauncher::SlotHandlerballLaunched>(), "void");
    desc.AddSlot("launchAuto", TSBindSlot<&PlungerLauncher::SlotHandlerlaunchAuto>(), "void");
    desc.AddSlot("getAutoLaunch", TSBindSlot<&PlungerLauncher::SlotHandlergetAutoLaunch>(), "void");
    SignalprepareBallIndex = unsigned(desc.AddSignal("prepareBall", "void"));
    SignalAutoLaunchIndex = unsigned(desc.AddSignal("AutoLaunch", "bool"));
    SignalautoLaunchNeedIndex = unsigned(desc.AddSignal("autoLaunchNeed", "void"));
    SignalmaunualLaunchNeedIndex = unsigned(desc.AddSignal("maunualLaunchNeed", "void"));
}

void PlungerLauncher::Initialize() {
    Clear();
    FindSaverAndReport(false, nullptr);
}

// Each set bit counts as one ball: a reading of binary 101 gives 2.
int PlungerLauncher::BallsInHouse() { return std::popcount(Inside(m_BallHouse)); }

void PlungerLauncher::Process(float dt) {
    // A launch starts only from idle, so prepareBall is sent once per launch even though the ball
    // stays in the house for several steps. The next one has to wait until OnballLaunched sets the
    // state back to 0.
    if (m_State == 0 && m_LaunchRequests >= 1 && Inside(m_BallHouse) != 0) {
        // Set before the signal: a slot that answers at once with ballPrepared must already find
        // state 1, or its answer would be ignored.
        m_State = 1;
        EmitVoid(SignalprepareBallIndex);
    }
    SaverProcess(dt);
}

void PlungerLauncher::OnballLaunched() {
    // The lower bound of 0 covers a ball that was launched without a request.
    m_LaunchRequests = std::max(m_LaunchRequests - 1, 0);
    m_State = 0;
    // Only a manual launch starts the ball saver; an automatic one leaves the saver as it is.
    if (!m_AutoLaunch) PostManualLaunch();
}

void PlungerLauncher::PostManualLaunch() { SaverStartOnce(); }

void PlungerLauncher::SlotHandlerballPrepared(const s64&) {
    // In idle state the message is ignored, so a stray ballPrepared cannot mark a ball as ready. A
    // repeated one changes nothing.
    if (m_State == 1 || m_State == 2) m_State = 2;
}

// ---- PlungerLauncer_preNG ----------------------------------------------------------------

unsigned PlungerLauncer_preNG::SignalstartBallSaverAfterLaunchIndex = TSTarget::kNotFound;

TSTargetDesc* PlungerLauncer_preNG::GetDescStatic() {
    return TSDescribeClassOnce<PlungerLauncer_preNG>(*PlungerLauncher::GetDescStatic(), "PlungerLauncer_preNG");
}

void PlungerLauncer_preNG::Describe(TSTargetDesc& desc) {
    SignalstartBallSaverAfterLaunchIndex = unsigned(desc.AddSignal("startBallSaverAfterLaunch", "void"));
}

void PlungerLauncer_preNG::OnballLaunched() {
    // Unlike the base class, this launcher starts the saver only if a request was waiting. With no
    // request and manual launch, the base class would call PostManualLaunch and this one does not.
    if (m_LaunchRequests >= 1) {
        --m_LaunchRequests;
        if (!m_AutoLaunch) PostManualLaunch();
    } else {
        m_LaunchRequests = 0;
    }
    m_State = 0;
}

// ---- Launcher ----------------------------------------------------------------------------

unsigned Launcher::SignallaunchIndex = TSTarget::kNotFound;
unsigned Launcher::SignalballLaunchedManualyIndex = TSTarget::kNotFound;
unsigned Launcher::SignalstartBallCamIndex = TSTarget::kNotFound;

TSTargetDesc* Launcher::GetDescStatic() {
    return TSDescribeClassOnce<Launcher>(*LauncherBase::GetDescStatic(), "Launcher");
}

void Launcher::Describe(TSTargetDesc& desc) {
    static TSBoolPVP pushBack;
    static TSFloatPVP timeOut;
    static TSObjectPVPTSSensor lane;
    pushBack.SetDefaultValue(true);
    timeOut.SetDefaultValue(1.0f);
    desc.AddProperty("handlePushBack", TSBindSetter<&Launcher::SethandlePushBack>(),
                     TSBindGetter<&Launcher::m_HandlePushBack>(), &pushBack, 2);
    desc.AddProperty("launchTimeOut", TSBindSetter<&Launcher::SetlaunchTimeOut>(),
                     TSBindGetter<&Launcher::m_LaunchTimeOut>(), &timeOut, 2);
    desc.AddProperty("ballin_sensor", TSBindSetter<&Launcher::Setballin_sensor>(), TSBindGetter<&Launcher::m_BallIn>(),
                     &lane, 2);
    desc.AddSlot("ballPrepared", TSBindSlot<&Launcher::SlotHandlerballPrepared>(), "void");
    desc.AddSlot("launchButtonPressed", TSBindSlot<&Launcher::SlotHandlerlaunchButtonPressed>(), "void");
    desc.AddSlot("launchManual", TSBindSlot<&Launcher::SlotHandlerlaunchManual>(), "void");
    desc.AddSlot("ballLaunched", TSBindSlot<&Launcher::SlotHandlerballLaunched>(), "void");
    desc.AddSlot("launchAuto", TSBindSlot<&Launcher::SlotHandlerlaunchAuto>(), "void");
    desc.AddSlot("getAutoLaunch", TSBindSlot<&Launcher::SlotHandlergetAutoLaunch>(), "void");
    SignallaunchIndex = unsigned(desc.AddSignal("launch", "void"));
    SignalballLaunchedManualyIndex = unsigned(desc.AddSignal("ballLaunchedManualy", "void"));
    SignalstartBallCamIndex = unsigned(desc.AddSignal("startBallCam", "void"));
}

void Launcher::Initialize() {
    // Initialisation can run again after a table reset, and the timer made the first time is kept.
    if (!m_Timer) m_Timer = MakeTimer(*this, "%n._Timer");
    Clear();
    FindSaverAndReport(true, m_BallIn);
}

int Launcher::BallsInHouse() { return std::popcount(Inside(m_BallHouse)); }

void Launcher::arm() {
    // The time allowed is launchTimeOut, by default 1. Without a timer the launcher still works,
    // but no timeout ever comes.
    if (m_Timer) m_Timer->OnsetAlarmDelta(m_LaunchTimeOut);
}

void Launcher::cancel() {
    if (m_Timer) m_Timer->Oncancel();
}

void Launcher::Process(float dt) {
    // At most one branch of this chain runs in a step, and a ball leaving the lane comes first.
    // From state 2 the ball may still roll back, so the launcher waits in state 3 with the timer
    // armed; from any other state the sequence simply ends.
    if (Leaved(m_BallIn) != 0 && m_HandlePushBack) {
        if (m_State == 2) {
            m_State = 3;
            arm();
        } else {
            m_State = 0;
            cancel();
        }
    } else if (m_State != 0 && m_LaunchRequests >= 1 && Inside(m_BallHouse) != 0) {
        // Deliberately not taken from state 0: an idle Launcher starts from
        // the lane (the branch below) or from the ball that rolls back.
        m_State = 1;
        // The timer belonged to the ball before, so it must not end the sequence of the new one.
        cancel();
        EmitVoid(SignallaunchIndex);
    } else if (m_LaunchRequests == 0 && Inside(m_BallIn) != 0) {
        // A ball lying in the lane without a request is taken on as if one had been made. Setting
        // the count to 1 keeps this branch from running again in the next step and gives
        // ballLaunched something to take off.
        m_State = 2;
        arm();
        m_LaunchRequests = 1;
        EmitVoid(SignallaunchIndex);
    }
    // A ball that enters the lane is sent off again automatically. State 1 is left out, because
    // there the ball has just been called from the house and its arrival is expected.
    if (Entered(m_BallIn) != 0 && m_HandlePushBack && m_State != 1) {
        // Cuts the waiting requests to one: three become 1, while none stays 0.
        m_LaunchRequests = std::min(m_LaunchRequests, 1);
        m_AutoLaunch = true;
        EmitVoid(SignallaunchIndex);
    }
    // When the time is up, a ball still in the lane gets another full period. If the lane is empty
    // the ball is gone for good, and the launcher returns to idle.
    if (m_Timer && m_Timer->IsAlarmed() && m_HandlePushBack) {
        if (Inside(m_BallIn) != 0) {
            arm();
        } else {
            m_State = 0;
            cancel();
        }
    }
    SaverProcess(dt);
}

void Launcher::SlotHandlerballPrepared(const s64&) {
    // Only a launch in progress can be prepared; in states 0 and 3 the message is dropped.
    if (m_State != 1 && m_State != 2) return;
    m_State = 2;
    // An automatic launch goes on at once. A manual one starts the ball camera signal and then
    // waits for the launch button, which is accepted because the state is now 2.
    EmitVoid(m_AutoLaunch ? SignallaunchIndex : SignalstartBallCamIndex);
}

void Launcher::SlotHandlerlaunchButtonPressed(const s64&) {
    if (m_State != 2) return;
    EmitVoid(SignallaunchIndex);
    EmitVoid(SignalballLaunchedManualyIndex);
    // The state stays 2 here, since ballLaunched ends the sequence. The saver is started after
    // both signals, so it begins with the button press.
    SaverStartOnce();
}

void Launcher::SlotHandlerballLaunched(const s64&) {
    // This launcher does not start the saver here, as PlungerLauncher does, because the button
    // handler has already done so.
    m_LaunchRequests = std::max(m_LaunchRequests - 1, 0);
    m_State = 0;
    cancel();
}

// ---- BallSaverBase -----------------------------------------------------------------------

unsigned BallSaverBase::SignalonIndex = TSTarget::kNotFound;
unsigned BallSaverBase::SignaloffIndex = TSTarget::kNotFound;
unsigned BallSaverBase::SignalballSavedIndex = TSTarget::kNotFound;

TSTargetDesc* BallSaverBase::GetDescStatic() {
    return TSDescribeClassOnce<BallSaverBase>(TSTarget::GetDescStatic(), "BallSaverBase");
}

void BallSaverBase::Describe(TSTargetDesc& desc) {
    static TSBoolPVP once;
    static TSFloatPVP time;
    once.SetDefaultValue(false);
    time.SetDefaultValue(0.0f);
    desc.AddProperty("Once", TSBindSetter<&BallSaverBase::SetOnce>(), TSBindGetter<&BallSaverBase::m_Once>(), &once,
                     2);
    desc.AddProperty("defaultTime", TSBindSetter<&BallSaverBase::SetdefaultTime>(),
                     TSBindGetter<&BallSaverBase::m_DefaultTime>(), &time, 2);
    desc.AddSlot("saveBall", TSBindSlot<&BallSaverBase::SlotHandlersaveBall>(), "void");
    desc.AddSlot("saveBallOnce", TSBindSlot<&BallSaverBase::SlotHandlersaveBallOnce>(), "void");
    desc.AddSlot("saveBallOff", TSBindSlot<&BallSaverBase::SlotHandlersaveBallOff>(), "void");
    // A second name for saveBallOnce: both slots run the same handler.
    desc.AddSlot("manualLaunch", TSBindSlot<&BallSaverBase::SlotHandlersaveBallOnce>(), "void");
    desc.AddSlot("setDefaultTime", TSBindSlot<&BallSaverBase::SlotHandlersetDefaultTime>(), "float");
    SignalonIndex = unsigned(desc.AddSignal("on", "void"));
    SignaloffIndex = unsigned(desc.AddSignal("off", "void"));
    SignalballSavedIndex = unsigned(desc.AddSignal("ballSaved", "void"));
}

void BallSaverBase::PreInitialize() {
    if (!m_Timer) m_Timer = MakeTimer(*this, "%n._SaveTimer");
}

f32 BallSaverBase::StartTime(float seconds) const {
    // Zero, negative and NaN times all fall back to the default, because the comparison fails for
    // them. The table's factor then scales either choice: with a default of 10 and a factor of
    // 1.5, a request of 0 gives 15 and a request of 8 gives 12.
    const f32 t = seconds > 0.0f ? seconds : m_DefaultTime;
    const TSTable* table = TSTable::Of(GetEngine());
    return t * (table ? table->m_BallSaverTimeFactor : 1.0f);
}

bool BallSaverBase::TimerRunning() const {
    // Running: armed and the alarm time not yet passed.
    return m_Timer && m_Timer->IsRunning() && !m_Timer->IsAlarmed() && m_Timer->Remaining() > 0.0f;
}
f32 BallSaverBase::TimerRemaining() const { return m_Timer ? m_Timer->Remaining() : 0.0f; }
bool BallSaverBase::TimerAlarmed() const { return m_Timer && m_Timer->IsAlarmed(); }
void BallSaverBase::Arm(f32 t) {
    if (m_Timer) m_Timer->OnsetAlarmDelta(t);
}
void BallSaverBase::Cancel() {
    if (m_Timer) m_Timer->Oncancel();
}

// ---- BallSaver ---------------------------------------------------------------------------

TSTargetDesc* BallSaver::GetDescStatic() {
    return TSDescribeClassOnce<BallSaver>(*BallSaverBase::GetDescStatic(), "BallSaver");
}

void BallSaver::Describe(TSTargetDesc& desc) {
    static TSBoolPVP run;
    run.SetDefaultValue(false);
    desc.AddProperty("Run", TSBindSetter<&BallSaver::SetRun>(), TSBindGetter<&BallSaver::m_Run>(), &run, 2);
}

void BallSaver::SaveBall(float seconds) {
    // Starts the timed mode, in which every ball is saved until the time is up, and ends a single
    // save that may be pending.
    m_Once = false;
    Arm(StartTime(seconds));
    EmitVoid(SignalonIndex);
}

void BallSaver::SaveBallOnce(float seconds) {
    const f32 t = StartTime(seconds);
    // If the timer is already running, only its time is set anew. The mode stays as it was, so a
    // timed saver is not reduced to a single save, and no second "on" is sent.
    if (TimerRunning()) {
        Arm(t);
        return;
    }
    Arm(t);
    m_Once = true;
    EmitVoid(SignalonIndex);
}

bool BallSaver::Save() {
    // A single save does not look at the timer. It is used up by this ball, so the saver goes off
    // right after ballSaved. In timed mode the saver stays on for further balls.
    if (m_Once) {
        EmitVoid(SignalballSavedIndex);
        OnsaveBallOff();
        return true;
    }
    if (TimerRunning()) {
        EmitVoid(SignalballSavedIndex);
        return true;
    }
    return false;
}

bool BallSaver::BallSaverIsOn() { return m_Once || TimerRunning(); }

void BallSaver::Process(float) {
    // The alarm ends both modes, including a single save that was never used.
    if (TimerAlarmed()) OnsaveBallOff();
}

void BallSaver::OnsaveBallOff() {
    // Cancelling the timer and clearing the flag come before the signal, so a slot that asks
    // BallSaverIsOn finds the saver off.
    Cancel();
    m_Once = false;
    EmitVoid(SignaloffIndex);
}

// ---- BallSaverNG -------------------------------------------------------------------------

unsigned BallSaverNG::SignalprepareOffIndex = TSTarget::kNotFound;

TSTargetDesc* BallSaverNG::GetDescStatic() {
    return TSDescribeClassOnce<BallSaverNG>(*BallSaverBase::GetDescStatic(), "BallSaverNG");
}

void BallSaverNG::Describe(TSTargetDesc& desc) {
    // Active has three values: 0 is off, 1 is on, and 2 means that switching off has begun and
    // offReady is awaited.
    static TSIntEnumPVP active;
    active.SetDefaultValue(0);
    desc.AddProperty("Active", TSBindSetter<&BallSaverNG::SetActive>(), TSBindGetter<&BallSaverNG::m_Active>(),
                     &active, 2);
    desc.AddSlot("saveBall_time", TSBindSlot<&BallSaverNG::SlotHandlersaveBall_time>(), "float");
    desc.AddSlot("offReady", TSBindSlot<&BallSaverNG::SlotHandleroffReady>(), "void");
    SignalprepareOffIndex = unsigned(desc.AddSignal("prepareOff", "void"));
}

void BallSaverNG::Initialize() {
    m_Once = false;
    m_Active = 0;
}

void BallSaverNG::SaveBall(float seconds) {
    m_Once = false;
    m_Active = 1;
    const f32 t = StartTime(seconds);
    // A new time can only lengthen the protection: with 8 remaining, a request of 5 leaves 8 and a
    // request of 10 sets 10. BallSaver, by contrast, takes the new time in either case.
    if (t > TimerRemaining()) Arm(t);
    EmitVoid(SignalonIndex);
}

void BallSaverNG::SaveBallOnce(float seconds) {
    const f32 t = StartTime(seconds);
    if (t > TimerRemaining()) Arm(t);
    // A saver that is already on keeps its mode and sends no second "on"; at most its time grows.
    // From state 2 it is switched on again, and a late offReady then has no effect.
    if (m_Active == 1) return;
    m_Once = true;
    EmitVoid(SignalonIndex);
    m_Active = 1;
}

bool BallSaverNG::Save() {
    // State 2 still saves, so a ball lost between prepareOff and offReady counts as saved.
    if (m_Active == 0) return false;
    EmitVoid(SignalballSavedIndex);
    if (m_Once) {
        // OnoffReady acts only in state 2, so the state is set by hand first. A used single save
        // thus goes off directly, without prepareOff.
        m_Active = 2;
        OnoffReady();
    }
    return true;
}

void BallSaverNG::Process(float) {
    // The alarm only begins the switching off; the saver is off when OnoffReady has run.
    if (TimerAlarmed()) OnsaveBallOff();
}

void BallSaverNG::OnsaveBallOff() {
    // Set before the signal, so a slot that answers prepareOff at once with offReady is accepted.
    m_Active = 2;
    EmitVoid(SignalprepareOffIndex);
}

void BallSaverNG::OnoffReady() {
    // Ignores an offReady that comes without a pending switch-off, for example after the saver has
    // been started again in the meantime.
    if (m_Active != 2) return;
    Cancel();
    m_Once = false;
    m_Active = 0;
    EmitVoid(SignaloffIndex);
}

namespace {
// Runs during static initialisation like the registration of the hooks. An Add that returns false
// stops the chain, so the types after it stay unregistered.
const bool registeredBallManagerLaunchers = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    return types.Add(&LauncherBase::GetDescStatic) && types.Add(&PlungerLauncher::GetDescStatic) &&
           types.Add(&PlungerLauncer_preNG::GetDescStatic) && types.Add(&Launcher::GetDescStatic) &&
           types.Add(&BallSaverBase::GetDescStatic) && types.Add(&BallSaver::GetDescStatic) &&
           types.Add(&BallSaverNG::GetDescStatic);
}();
} // namespace
