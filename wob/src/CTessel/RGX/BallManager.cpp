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

namespace {
const bool registeredBallManager = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    return types.Add(&BallManager::GetDescStatic);
}();
} // namespace
