#pragma once
// The end of a single-player game: the table's score and the combined super
// and wizard scores go into the profile's score list, the combined-score
// trophies are awarded, the submission starts and the profile is saved. The
// work is split into states run in a fixed order.
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/Process.h"
#include "qe/String.h"
#include "shell/ScoreLists.h"

class cPinballFinishSingleGameProcess;

class cPinballFinishSingleGameProcessState {
public:
    explicit cPinballFinishSingleGameProcessState(Qe::PureString name) : m_Name(name) {}
    virtual ~cPinballFinishSingleGameProcessState() = default;
    cPinballFinishSingleGameProcessState(const cPinballFinishSingleGameProcessState&) = delete;
    cPinballFinishSingleGameProcessState& operator=(const cPinballFinishSingleGameProcessState&) = delete;

    virtual void Init(cPinballFinishSingleGameProcess* process);
    virtual bool Process(float) { return true; }
    virtual void Finish() {}

    const Qe::String& GetName() const { return m_Name; }

protected:
    Qe::String m_Name;
    cPinballScoreCounter* m_Counter = nullptr;
    PlatformLib::RCOReference<cPinballFinishSingleGameProcess> m_Process;
};

// Records the scores and starts the submission.
class cFinishSingleGameBaseState : public cPinballFinishSingleGameProcessState {
public:
    cFinishSingleGameBaseState() : cPinballFinishSingleGameProcessState("cFinishSingleGameBaseState") {}
    void Init(cPinballFinishSingleGameProcess* process) override;
    void Finish() override;

private:
    s32 m_LeaderboardID = -1;
};

// Awards the first trophy group's trophies by the wizard score.
class cCheckVPAchievements : public cPinballFinishSingleGameProcessState {
public:
    cCheckVPAchievements() : cPinballFinishSingleGameProcessState("cCheckVPAchievements") {}
    void Finish() override;
};

class cPinballFinishSingleGameProcess : public PlatformLib::Process {
public:
    static constexpr int MaxStates = 16;
    // Wizard scores that award the first, second and third trophy.
    static constexpr long long TrophyThresholds[3] = {100, 1000, 5000};

    // A registered process; its counter is initialised from the game.
    static PlatformLib::RCOReference<cPinballFinishSingleGameProcess> Create(int contextId, long long score,
                                                                            int legalState, bool flag);
    // The process of the last game end (kept until the next one, so the
    // result screen can take it from the table's hook).
    static PlatformLib::RCOReference<cPinballFinishSingleGameProcess> GetLast();
    static void ClearLast();

    ~cPinballFinishSingleGameProcess() override;

    void SetSubmitScoreProcess(PlatformLib::Process* process);
    const PlatformLib::RCOReference<PlatformLib::Process>& GetSubmitScoreProcess() const { return m_Submit; }
    cPinballScoreCounter& GetScoreCounter() { return m_Counter; }
    const PlatformLib::RCOReference<PlatformLib::DataBuffer>& GetExtraBuffer() const { return m_Extra; }
    int GetStateCount() const { return m_StateCount; }
    cPinballFinishSingleGameProcessState* GetProcessState(int i) const { return m_States[i]; }
    bool GetFlag() const { return m_Flag; }

    bool OnStart(double dt) override;
    bool OnWork(double dt) override;
    bool OnStop(double dt) override;
    bool OnCancel(double dt) override;

private:
    cPinballFinishSingleGameProcess(int contextId, long long score, int legalState, bool flag);
    void AddState(cPinballFinishSingleGameProcessState* state);
    void DestroyStates();

    cPinballFinishSingleGameProcessState* m_States[MaxStates] = {};
    s32 m_StateCount = 0;
    s32 m_Current = 0;
    cPinballScoreCounter m_Counter;
    bool m_Flag;
    PlatformLib::RCOReference<PlatformLib::DataBuffer> m_Extra;
    PlatformLib::RCOReference<PlatformLib::Process> m_Submit;
};
