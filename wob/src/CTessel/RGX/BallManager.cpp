#include "CTessel/RGX/BallManager.h"

#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/StandInCalls.h"
#include "CTessel/RGX/TSTable.h"

// ---- BallManager -----------------------------------------------------------------------

unsigned BallManager::SignalRESETIndex = TSTarget::kNotFound;
unsigned BallManager::SignalshutdownSequenceInitiatedIndex = TSTarget::kNotFound;

TSTargetDesc* BallManager::GetDescStatic() {
    return TSDescribeClassOnce<BallManager>(TSTarget::GetDescStatic(), "BallManager");
}

void BallManager::Describe(TSTargetDesc& desc) {
    static TSBoolPVP run;
    static TSInt64PVP position;
    static TSObjectPVPLauncherBase launcher;
    position.SetDefaultValue(-1);
    desc.AddProperty("Run", TSBindSetter<&BallManager::SetRun>(), TSBindGetter<&BallManager::m_Run>(), &run, 2);
    desc.AddProperty("dotmatrixDefaultPosition", TSBindSetter<&BallManager::SetdotmatrixDefaultPosition>(),
                     TSBindGetter<&BallManager::m_DotmatrixDefaultPosition>(), &position, 0);
    desc.AddProperty("Launcher", TSBindSetter<&BallManager::SetLauncher>(),
                     TSBindGetter<&BallManager::m_Launcher>(), &launcher, 0);
    SignalRESETIndex = unsigned(desc.AddSignal("RESET", "void"));
    SignalshutdownSequenceInitiatedIndex = unsigned(desc.AddSignal("shutdownSequenceInitiated", "void"));
}

void BallManager::Start() { StandInCalls::Record("BallManager::Start"); }
void BallManager::InitialReset() { StandInCalls::Record("BallManager::InitialReset"); }
void BallManager::Process(float) { StandInCalls::Record("BallManager::Process"); }
bool BallManager::IsActive() { return m_Active; }
u64 BallManager::GetMaxScore() { return m_MaxScore; }
int BallManager::GetBallsLeftOnThePlayfield() { return m_BallsLeft; }
u32 BallManager::BallsInTable() { return m_BallsInTable; }

void BallManager::RegisterBalls() {
    for (bool found = true; found;) {
        found = false;
        for (int i = 0; i < m_PendingBalls.count; ++i) {
            TSBall* ball = m_PendingBalls[i];
            if (ball->m_Index != m_NextBallIndex) continue;
            for (int j = i; j + 1 < m_PendingBalls.count; ++j) m_PendingBalls[j] = m_PendingBalls[j + 1];
            m_PendingBalls.resize(m_PendingBalls.count - 1);
            ball->RegisterBall();
            ++m_NextBallIndex;
            found = true;
            break;
        }
    }
}

void BallManager::ReportPendingBalls() {
    for (int i = 0; i < m_PendingBalls.count; ++i) {
        TSBall* ball = m_PendingBalls[i];
        log_ts.write(Qe::ERROR,
                     "Ball \"%n\": index %n leaves a gap or repeats another ball's; it gets no physics ball",
                     ball->GetName().view(), ball->m_Index);
        ball->m_Refused = true;
    }
    m_PendingBalls.removeAll();
}

// ---- SlowBox ------------------------------------------------------------------------------

TSTargetDesc* SlowBox::GetDescStatic() {
    return TSDescribeClassOnce<SlowBox>(TSTarget::GetDescStatic(), "SlowBox");
}

void SlowBox::Describe(TSTargetDesc& desc) {
    static TSFloatPVP v;
    v.SetDefaultValue(0.0f);
    desc.AddProperty("v0", TSBindSetter<&SlowBox::Setv0>(), TSBindGetter<&SlowBox::m_V0>(), &v, 2);
    desc.AddProperty("v1", TSBindSetter<&SlowBox::Setv1>(), TSBindGetter<&SlowBox::m_V1>(), &v, 2);
    desc.AddProperty("v2", TSBindSetter<&SlowBox::Setv2>(), TSBindGetter<&SlowBox::m_V2>(), &v, 2);
}

// ---- Vacuum -----------------------------------------------------------------------------

TSTargetDesc* Vacuum::GetDescStatic() {
    return TSDescribeClassOnce<Vacuum>(TSTarget::GetDescStatic(), "Vacuum");
}

void Vacuum::Describe(TSTargetDesc& desc) {
    static TSInt64PVP priority;
    static TSBoolPVP enabled;
    priority.SetDefaultValue(0);
    enabled.SetDefaultValue(true);
    desc.AddProperty("priority", TSBindSetter<&Vacuum::Setpriority>(), TSBindGetter<&Vacuum::m_Priority>(),
                     &priority, 0);
    desc.AddProperty("processEnabled", TSBindSetter<&Vacuum::SetprocessEnabled>(),
                     TSBindGetter<&Vacuum::m_ProcessEnabled>(), &enabled, 2);
}

void Vacuum::InitVacuum() {
    if (StandInCalls::Recording())
        StandInCalls::Record("Vacuum::InitVacuum " + std::string(GetName().GetData(), GetName().GetLength()));
}

bool Vacuum::Process() {
    if (StandInCalls::Recording())
        StandInCalls::Record("Vacuum::Process " + std::string(GetName().GetData(), GetName().GetLength()));
    return m_Pulls;
}

namespace {
const bool registeredBallManager = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    return types.Add(&BallManager::GetDescStatic) && types.Add(&Vacuum::GetDescStatic) &&
           types.Add(&SlowBox::GetDescStatic);
}();
} // namespace
