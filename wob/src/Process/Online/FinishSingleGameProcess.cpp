/*
 * Turns the end of a single-player game into score list entries, trophy unlocks and a score
 * submission. The process owns an array of states: OnStart initialises them, OnWork runs them in
 * order, and OnStop calls Finish on each before deleting them and writing the profile. The states
 * share the process's score counter, and the order matters: the first one validates the wizard
 * score that the trophy state then reads. A cancel deletes the states without Finish, so combined
 * scores, trophies and submission are left out.
 */
#include "Process/Online/FinishSingleGameProcess.h"

#include "Catalogue/TableInfoHolder.h"
#include "Process/Online/AchievementHandler.h"
#include "Process/Online/SubmitScoreProcess.h"
#include "qe/Log.h"
#include "shell/UserProfile.h"

#include <climits>

namespace {

Qe::Log log_finish(Qe::log, "gameend", Qe::INFO);

// The reference keeps the last process alive until Create replaces it or ClearLast drops it.
PlatformLib::RCOReference<cPinballFinishSingleGameProcess>& finishLastProcess()
{
    static PlatformLib::RCOReference<cPinballFinishSingleGameProcess> last;
    return last;
}

constexpr int kFinishSuperScoreBoard = 900001;
constexpr int kFinishWizardScoreBoard = 900002;

} // namespace

// A null process gives a null counter, which the derived states test before working. The stored
// reference makes a cycle, since the process owns its states; DestroyStates breaks it.
void cPinballFinishSingleGameProcessState::Init(cPinballFinishSingleGameProcess* process)
{
    m_Process = process;
    m_Counter = process ? &process->GetScoreCounter() : nullptr;
}

void cFinishSingleGameBaseState::Init(cPinballFinishSingleGameProcess* process)
{
    cPinballFinishSingleGameProcessState::Init(process);
    // A null process ends here too, through its null counter, so `process` can be used below. A
    // positive m_LegalState keeps the score out of the list.
    if (!m_Counter || m_Counter->m_LegalState > 0) return;
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(m_Counter->m_ContextId);
    // A table the catalogue does not know has no leaderboard to record;
    // the combined scores still are.
    if (!entry) {
        log_finish.write(Qe::WARNING, "table %n is not in the catalogue; its score is not recorded",
                         m_Counter->m_ContextId);
        return;
    }
    userProfile.scoreList().AddEntry(entry->m_AllTimeLBID, m_Counter->m_Score, process->GetExtraBuffer(), INT_MIN);
}

void cFinishSingleGameBaseState::Finish()
{
    if (!m_Counter) return;
    // Has to happen in this state, because cCheckVPAchievements finishes later and awards nothing
    // for an unvalidated score.
    if (!m_Counter->m_Validated) m_Counter->ValidateWizardScore();
    ScoreListHandler& list = userProfile.scoreList();
    if (m_Counter->m_LegalState <= 0) {
        const cPinballSuperScore super = cPinballSuperScore::FromNative(m_Counter->m_NativeSuperScore);
        // Combined scores below 1 are not recorded.
        if (m_Counter->m_Initialised && super.GetPublicValue() >= 1)
            list.AddEntry(kFinishSuperScoreBoard, super.GetScoreboardValue(),
                          PlatformLib::RCOReference<PlatformLib::DataBuffer>(), INT_MIN);
        if (m_Counter->m_Validated && m_Counter->m_WizardScore >= 1)
            list.AddEntry(kFinishWizardScoreBoard, m_Counter->m_WizardScore,
                          PlatformLib::RCOReference<PlatformLib::DataBuffer>(), INT_MIN);
    }
    // Outside the legality test: entries already waiting in the list are submitted even when this
    // game added none.
    if (list.GetCount() > 0 && !m_Process.IsNull()) m_Process->SetSubmitScoreProcess(cSubmitScoreProcess::Create().Get());
}

// Needs a legal state of exactly 0, and the counter validated by the state before it.
void cCheckVPAchievements::Finish()
{
    if (!m_Counter || m_Counter->m_LegalState != 0 || !m_Counter->m_Validated) return;
    cPinballAchievementHandler* handler = cPinballAchievementHandler::Get();
    if (handler->GetSocialTrophyGrpCount() < 1) return;
    const cPinballSocialTrophyGroup& group = *handler->GetSocialTrophyGrp(0);
    const long long wizard = m_Counter->m_WizardScore;
    for (int i = 0; i < 3; ++i) {
        // The thresholds rise, so the first one missed ends the loop: a score of 1200 passes 100
        // and 1000, unlocks two trophies and stops at 5000. A score equal to a threshold counts.
        if (wizard < cPinballFinishSingleGameProcess::TrophyThresholds[i]) break;
        if (group.GetTrophyCount() <= i) break;
        handler->SetUnlockedIfNot(group.GetTrophy(i).systemId);
    }
}

cPinballFinishSingleGameProcess::cPinballFinishSingleGameProcess(int contextId, long long score, int legalState,
                                                                 bool flag)
    : Process("cPinballFinishSingleGameProcess", true), m_Flag(flag)
{
    // A negative legal state is passed on as 0.
    m_Counter.Init(contextId, score, legalState < 0 ? 0 : legalState);
    AddState(new cFinishSingleGameBaseState());
    AddState(new cCheckVPAchievements());
}

// Matters for a process that never started. After OnStart the states' references keep it alive
// until OnStop or OnCancel deletes them.
cPinballFinishSingleGameProcess::~cPinballFinishSingleGameProcess() { DestroyStates(); }

PlatformLib::RCOReference<cPinballFinishSingleGameProcess> cPinballFinishSingleGameProcess::Create(
    int contextId, long long score, int legalState, bool flag)
{
    PlatformLib::RCOReference<cPinballFinishSingleGameProcess> process(
        new cPinballFinishSingleGameProcess(contextId, score, legalState, flag));
    finishLastProcess() = process;
    return process;
}

PlatformLib::RCOReference<cPinballFinishSingleGameProcess> cPinballFinishSingleGameProcess::GetLast()
{
    return finishLastProcess();
}

void cPinballFinishSingleGameProcess::ClearLast() { finishLastProcess().Clear(); }

// Takes ownership of the state: one that does not fit in the array is deleted at once.
void cPinballFinishSingleGameProcess::AddState(cPinballFinishSingleGameProcessState* state)
{
    if (m_StateCount >= MaxStates) {
        delete state;
        return;
    }
    m_States[m_StateCount++] = state;
}

void cPinballFinishSingleGameProcess::DestroyStates()
{
    // The states hold the process; taken out first so their references go
    // while the process is still whole.
    for (int i = 0; i < m_StateCount; ++i) {
        cPinballFinishSingleGameProcessState* state = m_States[i];
        m_States[i] = nullptr;
        delete state;
    }
    m_StateCount = 0;
}

void cPinballFinishSingleGameProcess::SetSubmitScoreProcess(PlatformLib::Process* process) { m_Submit = process; }

bool cPinballFinishSingleGameProcess::OnStart(double)
{
    m_Current = 0;
    for (int i = 0; i < m_StateCount; ++i) m_States[i]->Init(this);
    return true;
}

// Moves on by at most one state per call. With two states that both finish immediately, the second
// call returns true.
bool cPinballFinishSingleGameProcess::OnWork(double dt)
{
    if (m_Current < m_StateCount && m_States[m_Current]->Process(static_cast<float>(dt))) ++m_Current;
    return m_Current >= m_StateCount;
}

bool cPinballFinishSingleGameProcess::OnStop(double)
{
    // Finish runs on all the states before any is deleted, and the profile is written last so that
    // it includes the new entries.
    for (int i = 0; i < m_StateCount; ++i) m_States[i]->Finish();
    // The states' references to this process go with them.
    DestroyStates();
    userProfile.forceWrite(true);
    return true;
}

// Only deletes the states. A table score that Init already added stays in the score list.
bool cPinballFinishSingleGameProcess::OnCancel(double)
{
    DestroyStates();
    return true;
}
