/*
 * Sends the scores waiting in the profile to the platform, one entry after another. The outer
 * process takes a snapshot of the list, starts a report process for an entry marked pending, waits
 * for it to finish and has the entry removed and the profile written only if the report ended
 * without error or cancel. A report process asks once, then waits for OnReported or its time
 * limit. A failed entry stays in the list and does not stop the ones after it.
 */
#include "Process/Online/SubmitScoreProcess.h"

#include "qe/Log.h"
#include "shell/UserProfile.h"

namespace {

Qe::Log log_submit(Qe::log, "submit", Qe::INFO);

constexpr int kSubmitSuperScoreBoard = 900001;

} // namespace

PlatformLib::RCOReference<cSubmitScoreProcess> cSubmitScoreProcess::Create()
{
    return PlatformLib::RCOReference<cSubmitScoreProcess>(new cMobileSubmitScoreProcess());
}

bool cMobileSubmitScoreProcess::OnWork(double)
{
    ScoreListHandler& list = userProfile.scoreList();
    if (m_Phase == 0) {
        if (list.GetCount() == 0) return true;
        m_Copy.destroy();
        // The index walks this copy, because RemoveEntrySafe works on the live list during the
        // run.
        for (int i = 0; i < list.GetCount(); ++i) m_Copy.add(list.GetEntry(i));
        m_Index = 0;
        m_Phase = 1;
    }
    if (m_Phase == 1) {
        // Two entries with nothing to report take five calls: the first copies the list and
        // prepares entry 0, the second closes it, the third and fourth do the same for entry 1,
        // and the fifth finds index 2 of 2 and finishes.
        if (m_Index >= m_Copy.count) return true;
        m_Masks.destroy();
        m_SubProcesses.destroy();
        m_AcceptedMask = 0;
        const ScoreListHandler::sScoreListEntry& entry = m_Copy[m_Index];
        gLocalScores.SetLocalScore(entry.leaderboardId, entry.score, entry.extra);
        m_LeaderboardID = entry.leaderboardId;
        m_Score = entry.score;
        if (entry.flags & ScoreListHandler::FlagPending) {
            m_SubProcesses.add(PlatformLib::RCOReference<PlatformLib::Process>(new cAppleSubmitScoreProcess(entry)));
            // m_Masks runs parallel to m_SubProcesses, so both must be filled together.
            m_Masks.add(ScoreListHandler::FlagPending);
        }
        m_Phase = 2;
        return false;
    }
    for (int i = 0; i < m_SubProcesses.count; ++i)
        if (m_SubProcesses[i]->GetState() != PlatformLib::eProcessState::Finished) return false;
    CheckSubProcesses();
    if (m_AcceptedMask != 0) {
        list.RemoveEntrySafe(m_LeaderboardID, m_Score, m_AcceptedMask);
        userProfile.write();
    }
    ++m_Index;
    m_Phase = 1;
    return false;
}

void cMobileSubmitScoreProcess::CheckSubProcesses()
{
    for (int i = 0; i < m_SubProcesses.count; ++i)
        if (!m_SubProcesses[i]->HasError() && !m_SubProcesses[i]->IsCanceled()) m_AcceptedMask |= m_Masks[i];
}

// Copies the fields, so nothing here points into the caller's entry array once the report is
// running.
cAppleSubmitScoreProcess::cAppleSubmitScoreProcess(const ScoreListHandler::sScoreListEntry& entry)
    : Process("cAppleSubmitScoreProcess", true), m_LeaderboardID(entry.leaderboardId), m_Score(entry.score),
      m_Extra(entry.extra), m_Value(entry.value), m_Flags(entry.flags)
{
}

bool cAppleSubmitScoreProcess::OnWork(double dt)
{
    switch (m_Phase) {
    case 1: return true;
    case 2:
        m_Waited += dt;
        if (m_Waited >= 30.0 && !HasError()) {
            log_submit.write(Qe::WARNING, "score of %n: no answer in time", m_LeaderboardID);
            SetError(-1);
        }
        return HasError();
    default: break;
    }
    // A super score of nothing is not worth reporting; it counts as taken.
    if ((m_LeaderboardID == kSubmitSuperScoreBoard || m_LeaderboardID == -kSubmitSuperScoreBoard) && m_Score < 1)
        return true;
    GameServiceScore score;
    score.category = GameCenter::convertLB(m_LeaderboardID);
    score.value = m_Score;
    // The phase changes before the service is called: OnReported ignores anything outside phase 2,
    // so an answer given during the call would otherwise be lost.
    m_Phase = 2;
    m_Waited = 0.0;
    LocalGameService& service = LocalGameService::Get();
    const LocalGameService::Answer answer =
        LocalGameService::Answer::create<cAppleSubmitScoreProcess, &cAppleSubmitScoreProcess::OnReported>(this);
    m_ListReport = !service.IsBelowSystemVersion("7.0");
    if (m_ListReport) {
        Qe::DynamicArray<GameServiceScore> scores;
        scores.add(score);
        service.ReportScores(scores, answer, LocalGameService::Owner(this));
    } else {
        service.ReportScore(score, answer, LocalGameService::Owner(this));
    }
    return false;
}

void cAppleSubmitScoreProcess::OnReported(const GameServiceAnswer& answer)
{
    // An answer after the timeout, a cancel or an earlier answer changes nothing.
    if (m_Phase != 2 || HasError() || GetState() >= PlatformLib::eProcessState::CancelPending) return;
    m_Phase = 1;
    if (!answer.error.isEmpty()) {
        log_submit.write(Qe::WARNING, "Error in reporting score: %n", answer.error);
        SetError(-2);
    }
}
