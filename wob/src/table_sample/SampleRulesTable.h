#pragma once
// The sample table with just enough rules to play it from the program until
// the table logic exists: a ball is served into the plunger lane at the
// start and after each drain, the flippers follow the flipper buttons, the
// plunger is pulled while the launch button is held and shoots when it is
// released, the nudge button shakes the table, and Back or Start pauses
// (pressed again while paused it quits the game; launch resumes). There is
// no score, no ball count and no game over. The backbox display shows
// "BALL" and the serve count in a small font made in code, in the first
// colour preset.
//
// The program registers it as the logic-table factory:
//
//   tableGuiHooks.createLogicTable.add(HookRank::Default, &SampleRulesTable::create);
//
// It logs what a scripted run checks: each serve, the ball leaving the
// lane, each drain, the first stroke of each flipper.
#include "dotmatrix_device/DotMatrixDevice.h"
#include "table_sample/SampleLogicTable.h"

class SampleRulesTable : public SampleLogicTable {
public:
    // A nudge's wobble, metres along the table's X and Z.
    static constexpr f32 kNudgeX = 0.0f;
    static constexpr f32 kNudgeZ = -0.01f;

    static LogicTable* create(TableInfo* info, int mode);

    SampleRulesTable(const TableInfo& info, int mode, std::unique_ptr<SamplePlayTable> play = nullptr);

    void Initialize() override;
    void PreProcess(float dt) override;
    void PostProcess(float dt, bool physicsRan) override;
    void Restart() override;

    bool paused() const { return m_Paused; }
    int serves() const { return m_Serves; }
    int drains() const { return m_Drains; }
    bool ballInLane() const { return m_InLane; }
    bool leftFlipperMoved() const { return m_LeftMoved; }
    bool rightFlipperMoved() const { return m_RightMoved; }

private:
    // The ball back to the bottom of the plunger lane, at rest.
    void serve_();
    void readInput_();
    void setUpDisplay_();
    void drawDisplay_();

    bool m_Paused = false;
    bool m_InLane = false;
    bool m_LeftMoved = false;
    bool m_RightMoved = false;
    int m_Serves = 0;
    int m_Drains = 0;
    DotMatrixFont* m_Font = nullptr;
    DotMatrixText m_Text;
};
