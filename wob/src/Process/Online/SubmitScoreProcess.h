#pragma once
// Score submission: walks a copy of the profile's score list, shows every
// entry in the friends' views at once, reports the entries marked for the
// platform and takes out of the list what the platform accepted.
#include "Process/PlatformLib/Process.h"
#include "qe/Array.h"
#include "shell/GameServiceGlue.h"
#include "shell/ScoreLists.h"

class cSubmitScoreProcess : public PlatformLib::Process {
public:
    // A registered submission of the entries in the list now.
    static PlatformLib::RCOReference<cSubmitScoreProcess> Create();

protected:
    cSubmitScoreProcess() : Process("cSubmitScoreProcess", true) {}
};

class cMobileSubmitScoreProcess : public cSubmitScoreProcess {
public:
    bool OnWork(double dt) override;
    bool OnStop(double) override { return true; }

    int GetPhase() const { return m_Phase; }
    int GetIndex() const { return m_Index; }
    int GetCopyCount() const { return m_Copy.count; }

private:
    void CheckSubProcesses();

    s32 m_Phase = 0;
    s32 m_LeaderboardID = 0;
    s64 m_Score = 0;
    s32 m_Index = 0;
    u32 m_AcceptedMask = 0;
    Qe::DynamicArray<ScoreListHandler::sScoreListEntry> m_Copy;
    Qe::DynamicArray<PlatformLib::RCOReference<PlatformLib::Process>> m_SubProcesses;
    Qe::DynamicArray<u32> m_Masks;
};

// Reports one entry; error -2 when the platform refuses it, -1 when it does
// not answer in time.
class cAppleSubmitScoreProcess : public PlatformLib::Process {
public:
    explicit cAppleSubmitScoreProcess(const ScoreListHandler::sScoreListEntry& entry);
    bool OnWork(double dt) override;
    // True when the last report used the list form (system 7.0 and later).
    bool UsedListReport() const { return m_ListReport; }

private:
    void OnReported(const GameServiceAnswer& answer);

    s32 m_Phase = 0;
    s32 m_LeaderboardID;
    s64 m_Score;
    PlatformLib::RCOReference<PlatformLib::DataBuffer> m_Extra;
    s32 m_Value;
    u32 m_Flags;
    double m_Waited = 0.0;
    bool m_ListReport = false;
};
