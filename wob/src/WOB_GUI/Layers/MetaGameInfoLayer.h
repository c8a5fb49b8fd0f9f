#pragma once
// The rules of a hot-seat meta game over a running table: the penalty and
// the goal, a score limit or the time left as minutes and seconds, in the
// labels "Root.MultiplayPenalty" and "Root.MultiplayGoal" of
// "meta_game_gui.cfg", drawn into the table's scene. One layer per logic
// table ("MetaGameLayer1" at priority 2, "MetaGameLayer2" at 3 for the
// second table of two); it shows itself when the pause menu closes and
// hides when it opens (the GUI parameters' pause events). The labels show
// only over a large dot matrix (size above 1) while the display is up or a
// game runs.
#include "GUI/GUIComponent.h"
#include "Process/PlatformLib/Event.h"
#include "WOB_GUI/Layers/WOBGUILayer.h"
#include "qe/SharedPointer.h"
#include "qe/Ucs2.h"

class cGUIQEMovie;
class cSimpleLabelComponent;
class LogicTable;
class Table;

class cMetaGameInfoLayer : public cWOBGUILayer {
public:
    static constexpr int PenaltyLabelId = 0;
    static constexpr int GoalLabelId = 1;

    static GUI::tGUILayerClassRTI<cMetaGameInfoLayer> s_ClassRTI;

    // Made by name from a configuration: the first logic table of the
    // running table (SetLogicTable changes it before PostInitialize).
    cMetaGameInfoLayer();
    cMetaGameInfoLayer(Qe::PureString name, int priority, LogicTable* logic);
    ~cMetaGameInfoLayer() override;
    cMetaGameInfoLayer(const cMetaGameInfoLayer&) = delete;
    cMetaGameInfoLayer& operator=(const cMetaGameInfoLayer&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Destroy() override;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void Upload(Qe::UploadRepository&) override {}
    void PostInitialize() override;
    void Process(float dt) override;
    bool IsActive() const override { return m_Active; }
    bool HandleInput() const override { return false; }
    void PrepareForOrientationChange() override {}
    bool IsReadyForOrientationChange() const override { return true; }
    void BeReadyForOrientationChangeNow() override {}
    void ChangeOrientation(int) override {}
    void SetOwner(cWOBMenuObject*) override {}

    // The pause-closed and pause-opened handlers.
    void Activate();
    void Deactivate();
    void SetLogicTable(LogicTable* logic) { m_Logic = logic; }

    // Tests.
    LogicTable* GetLogicTable() const { return m_Logic; }
    const Qe::SharedPointer<cGUIQEMovie>& GetMovie() const { return m_Movie; }
    cSimpleLabelComponent* GetLabel(int id) const { return id == 0 ? m_Penalty : (id == 1 ? m_Goal : nullptr); }
    bool AreLabelsVisible() const { return m_Visible; }
    int GetSecondsShown() const { return m_SecondsShown; }
    // How often the labels' texts were written since the layer was made,
    // and the texts last written.
    int GetTextWrites() const { return m_TextWrites; }
    Qe::PureUcs2 GetPenaltyText() const { return m_PenaltyText; }
    Qe::PureUcs2 GetGoalText() const { return m_GoalText; }

private:
    Table* PlayTableOf() const;
    bool VisibleNow();
    void ShowLabels(bool show);
    void UpdateMetaGameText();
    void SetGoalTime(int seconds);
    void SetGoalScoreLimit(long long limit);
    void SetLabelText(int id, const char* key, const Qe::PureUcs2& argument);

    bool m_Active = false;
    bool m_TextsSet = false;
    bool m_LargeDotMatrix = false;
    bool m_Visible = false;
    int m_SecondsShown = -1;
    int m_TextWrites = 0;
    Qe::SharedPointer<cGUIQEMovie> m_Movie;
    GUI::cGUIComponentGroup m_Group;
    cSimpleLabelComponent* m_Penalty = nullptr;
    cSimpleLabelComponent* m_Goal = nullptr;
    LogicTable* m_Logic = nullptr;
    Table* m_Table = nullptr;
    PlatformLib::EventHandler<void()> m_PauseClosed;
    PlatformLib::EventHandler<void()> m_PauseOpened;
    Qe::Ucs2 m_PenaltyText;
    Qe::Ucs2 m_GoalText;
};
