#include "CTessel/RGX/BallManager.h"

#include "CTessel/RGX/StandInCalls.h"
#include "CTessel/RGX/TSTable.h"

TSTargetDesc* ArcadeFX::GetDescStatic() {
    return TSDescribeClassOnce<ArcadeFX>(TSTarget::GetDescStatic(), "ArcadeFX");
}

// ---- TSBall ------------------------------------------------------------------------

TSTargetDesc* TSBall::GetDescStatic() {
    return TSDescribeClassOnce<TSBall>(*ArcadeFX::GetDescStatic(), "Ball");
}

void TSBall::Describe(TSTargetDesc& desc) {
    static TSInt64PVP index;
    index.SetDefaultValue(-1);
    desc.AddProperty("index", TSBindSetter<&TSBall::Setindex>(), TSBindGetter<&TSBall::m_Index>(), &index, 2);
}

void TSBall::Initialize() {
    if (TSTable* table = TSTable::Of(GetEngine())) table->RegisterBall(this);
}

// ---- LauncherBase --------------------------------------------------------------------

TSTargetDesc* LauncherBase::GetDescStatic() {
    return TSDescribeClassOnce<LauncherBase>(TSTarget::GetDescStatic(), "LauncherBase");
}

void LauncherBase::Describe(TSTargetDesc& desc) {
    static TSBoolPVP autoLaunch;
    autoLaunch.SetDefaultValue(true);
    desc.AddProperty("AutoLaunch", TSBindSetter<&LauncherBase::SetAutoLaunch>(),
                     TSBindGetter<&LauncherBase::m_AutoLaunch>(), &autoLaunch, 2);
}

void LauncherBase::IncLaunchReq() {
    StandInCalls::Record("LauncherBase::IncLaunchReq");
    if (m_LaunchRequests < 5) ++m_LaunchRequests;
}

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
const bool registered = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    return types.Add(&ArcadeFX::GetDescStatic) && types.Add(&TSBall::GetDescStatic) &&
           types.Add(&LauncherBase::GetDescStatic) && types.Add(&BallManager::GetDescStatic) &&
           types.Add(&Vacuum::GetDescStatic);
}();
} // namespace
