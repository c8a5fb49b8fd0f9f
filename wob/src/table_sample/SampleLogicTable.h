#pragma once
// The sample table as a logic table the table flow can run: a stand-in for
// the table logic until it exists, for tests, benchmarks and the program.
// It builds the sample table into its play table when the flow loads it,
// puts its balls on the playfield when it starts, and keeps a logic clock
// of the frames in which the physics ran. Register it as the logic-table
// factory to play the sample:
//
//   tableGuiHooks.createLogicTable.add(HookRank::Default, &SampleLogicTable::create);
#include "table/PlayTable.h"
#include "table_sample/SampleTable.h"

#include <memory>

// A play table whose scene the sample builds while it loads, so the flow's
// initialize finds it built.
class SamplePlayTable : public PlayTable {
public:
    using PlayTable::PlayTable;
    using PlayTable::initialize;
    void initialize(Qe::UploadRepository& uploads) override;

    bool m_SceneBuilt = false;
};

class SampleLogicTable : public LogicTable {
public:
    // Where the balls start and how they move: across the playfield towards
    // the bumper.
    static constexpr int kDefaultBalls = 1;

    // The factory the flow object calls.
    static LogicTable* create(TableInfo* info, int mode);

    // `play` replaces the plain play table (tests listen to it).
    SampleLogicTable(const TableInfo& info, int mode, std::unique_ptr<SamplePlayTable> play = nullptr);
    ~SampleLogicTable() override;

    bool IsLoaded() const override { return m_Loaded; }
    PlayTable* GetPlayTable() override { return m_Play.get(); }
    void AddToLoadRepository(Qe::LoadRepository& repository, Qe::PureString tableModel,
                             Qe::PureString scoreModel) override;
    void Initialize() override;
    void PreProcess(float dt) override;
    void PostProcess(float dt, bool physicsRan) override;
    void Restart() override;
    void Shutdown() override;
    float GetSpeedFactor() const override { return m_SpeedFactor; }
    float GetLogicTime() const override { return m_LogicTime; }
    float GetGameStartTime() const override { return m_GameStartTime; }
    void SetFactorySettings() override {}
    // The play table's state block alone.
    bool SetStoredState(const char* data, int length) override;

    SampleTable* sample() const { return m_Sample.get(); }
    int mode() const { return m_Mode; }
    // Balls put on the playfield at the start and at each restart.
    int m_BallsAtStart = kDefaultBalls;
    float m_SpeedFactor = 1.0f;

protected:
    void placeBalls();
    // As a trail of a table's logic does: the ball's trail shows while it
    // runs faster than a unit a second.
    static void showTrail(Physics::Ball& ball);

    int m_Mode = 0;
    bool m_Loaded = true;
    float m_LogicTime = 0.0f;
    float m_GameStartTime = 0.0f;
    std::unique_ptr<SamplePlayTable> m_Play;
    std::unique_ptr<SampleTable> m_Sample;
};
