/*
 * Keeps the penalty and goal labels in step with the rules of the running hot-seat game.
 * Initialize makes the movie and its labels, and PostInitialize, which needs them, picks the scene
 * and attaches the pause handlers. While active, Process decides whether the labels may show and
 * leaves the writing to UpdateMetaGameText. m_TextsSet steers that writing: while it is false the
 * next update sets the labels up in full, afterwards only a running clock changes them.
 */
#include "WOB_GUI/Layers/MetaGameInfoLayer.h"

#include "GUI/Components/TextComponents.h"
#include "GUI/GUI.h"
#include "GUI/GUIQEMovie.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "shell/GameServiceGlue.h"
#include "shell/ScoreText.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"

#include <climits>
#include <cmath>
#include <cstdio>

GUI::tGUILayerClassRTI<cMetaGameInfoLayer> cMetaGameInfoLayer::s_ClassRTI("cMetaGameInfoLayer",
                                                                          [](tChildRTIClass& rti) {
                                                                              rti.AddParent<cWOBGUILayer>();
                                                                          });

namespace {

constexpr const char* kMetaMovie = "meta_game_gui.cfg";

cHotSeatMetaGame* RunningMetaGame()
{
    GameFlowObject_Table* flow = GameFlowObject_Table::instance();
    return flow ? flow->metaGame() : nullptr;
}

} // namespace

cMetaGameInfoLayer::cMetaGameInfoLayer()
{
    GameFlowObject_Table* flow = GameFlowObject_Table::instance();
    m_Logic = flow ? flow->logicTable(0) : nullptr;
}

cMetaGameInfoLayer::cMetaGameInfoLayer(Qe::PureString name, int priority, LogicTable* logic) : m_Logic(logic)
{
    SetLayerName(name);
    SetPriority(static_cast<s16>(priority));
}

cMetaGameInfoLayer::~cMetaGameInfoLayer()
{
    Destroy();
}

// Formats into a stack buffer of 256 units. The result is kept and counted even when the label is
// missing, and an id other than PenaltyLabelId lands in the goal text.
void cMetaGameInfoLayer::SetLabelText(int id, const char* key, const Qe::PureUcs2& argument)
{
    u16 buffer[256];
    Qe::StaticUcs2 text(buffer, 256);
    text.format(WOBMenuText(Qe::PureString(key)), argument);
    cSimpleLabelComponent* label = GetLabel(id);
    if (label) label->SetText(text);
    (id == PenaltyLabelId ? m_PenaltyText : m_GoalText) = Qe::PureUcs2(text);
    ++m_TextWrites;
}

Table* cMetaGameInfoLayer::PlayTableOf() const
{
    return m_Logic ? m_Logic->GetPlayTable() : nullptr;
}

void cMetaGameInfoLayer::Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics)
{
    if (m_Movie) return;
    m_Movie = Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie());
    if (!m_Movie->Initialize(Qe::PureString(kMetaMovie), repository, graphics, nullptr))
        log_menus.write(Qe::ERROR, "menus: the meta-game movie %n did not load; its labels stay empty", kMetaMovie);
    m_Penalty = new cSimpleLabelComponent(&m_Group, m_Movie, Qe::PureString("Root.MultiplayPenalty"), PenaltyLabelId,
                                          false);
    m_Goal = new cSimpleLabelComponent(&m_Group, m_Movie, Qe::PureString("Root.MultiplayGoal"), GoalLabelId, false);
    // Taken out of the group's common activation: UpdateMetaGameText activates the labels itself,
    // and only for a game with multiplay rules.
    for (cSimpleLabelComponent* label : {m_Penalty, m_Goal})
        label->SetState(label->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
    m_Group.Initialize();
}

void cMetaGameInfoLayer::PostInitialize()
{
    if (!m_Movie) return;
    m_Movie->PostInitialize();
    m_Table = PlayTableOf();
    if (m_Table) {
        m_Movie->SetScene(&m_Table->guiScene());
    } else if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) {
        log_menus.write(Qe::WARNING, "menus: meta-game layer %n without a running table shows in the GUI scene",
                        GetLayerName());
        m_Movie->SetScene(&holder->GetScene());
    }
    if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) {
        m_PauseClosed.SetDelegate(
            PlatformLib::EventHandler<void()>::DelegateType::create<cMetaGameInfoLayer, &cMetaGameInfoLayer::Activate>(
                this));
        m_PauseOpened.SetDelegate(
            PlatformLib::EventHandler<void()>::DelegateType::create<cMetaGameInfoLayer, &cMetaGameInfoLayer::Deactivate>(
                this));
        m_PauseClosed.Attach(&holder->GetPauseClosedEvent());
        m_PauseOpened.Attach(&holder->GetPauseOpenedEvent());
    }
    m_Group.PostInitialize();
}

void cMetaGameInfoLayer::Destroy()
{
    // Detached first, so that a pause event can no longer call into a layer that is going away.
    m_PauseClosed.Detach();
    m_PauseOpened.Detach();
    if (m_Movie && m_Movie->IsShown()) m_Movie->Hide();
    m_Active = false;
}

// Looks the table up anew on each call. Without a table m_LargeDotMatrix is false, which keeps the
// return line from reading through a null m_Table.
bool cMetaGameInfoLayer::VisibleNow()
{
    m_Table = PlayTableOf();
    m_LargeDotMatrix = m_Table && m_Table->GetDMSize() > 1;
    return m_LargeDotMatrix && (m_Table->m_DMVisible || m_Table->m_GameInProgress);
}

void cMetaGameInfoLayer::ShowLabels(bool show)
{
    for (cSimpleLabelComponent* label : {m_Penalty, m_Goal}) {
        if (!label) continue;
        cGUIQEMovieNodeOwner node;
        node.Set(m_Movie, label->GetNodeOwner().GetNode());
        if (!node.IsValid()) continue;
        if (show)
            node.Show();
        else
            node.Hide();
    }
}

void cMetaGameInfoLayer::Activate()
{
    if (!m_Movie) return;
    m_Movie->Show();
    m_Group.Activate();
    // Forces a full write, since the rules may have changed since the last activation. Hiding
    // comes last, after the update has activated the labels.
    m_TextsSet = false;
    UpdateMetaGameText();
    m_Active = true;
    m_Visible = VisibleNow();
    if (!m_Visible) ShowLabels(false);
}

void cMetaGameInfoLayer::Deactivate()
{
    if (m_Movie && m_Movie->IsShown()) m_Movie->Hide();
    m_Group.Deactivate();
    m_Group.Deactivated();
    m_Active = false;
}

void cMetaGameInfoLayer::Process(float dt)
{
    if (!m_Active) return;
    m_Group.Update(dt);
    const bool visible = VisibleNow();
    if (visible != m_Visible) {
        m_Visible = visible;
        // Nothing is written while the labels are hidden, so their texts may be stale; clearing
        // the flag makes the update below rewrite them in this same call.
        if (visible) m_TextsSet = false;
        ShowLabels(visible);
    }
    if (!m_Visible) return;
    UpdateMetaGameText();
    m_Movie->Process(dt);
}

void cMetaGameInfoLayer::SetGoalTime(int seconds)
{
    char digits[32];
    // Minutes are not folded into hours: 125 seconds give 02:05 and 3600 give 60:00.
    std::snprintf(digits, sizeof digits, "%02d:%02d", seconds / 60, seconds % 60);
    u16 wide[32];
    int n = 0;
    for (; digits[n] && n < 31; ++n) wide[n] = static_cast<u8>(digits[n]);
    SetLabelText(GoalLabelId, "INGAME_TIMELIMIT", Qe::PureUcs2(wide, n));
}

void cMetaGameInfoLayer::SetGoalScoreLimit(long long limit)
{
    // Clamped to what an int can hold: a limit of 3000000000 is passed on as 2147483647.
    const int value = limit > INT_MAX ? INT_MAX : static_cast<int>(limit);
    SetLabelText(GoalLabelId, "INGAME_SCORELIMIT", getScoreLimitString(value));
}

// The first call after m_TextsSet was cleared activates the labels and writes both texts; later
// calls only follow the clock. A negative limit means a time limit, zero or more a score limit
// that needs no further writes.
void cMetaGameInfoLayer::UpdateMetaGameText()
{
    cHotSeatMetaGame* meta = RunningMetaGame();
    if (!meta || !meta->IsMultiplayLike()) {
        // The labels are switched off once; the flag keeps later calls from repeating it until
        // Activate or a return to view clears it.
        if (!m_TextsSet) {
            m_TextsSet = true;
            if (m_Penalty) m_Penalty->Deactivated();
            if (m_Goal) m_Goal->Deactivated();
        }
        return;
    }
    const long long limit = meta->GetLimit();
    if (!m_TextsSet) {
        if (m_Penalty) {
            m_Penalty->Activate();
            // A penalty that does not fit an int is passed on as -1 instead of being cut.
            const long long penalty = meta->GetPenalty();
            SetLabelText(PenaltyLabelId, "INGAME_PENALTY",
                         getPenaltyString(penalty > INT_MAX || penalty < INT_MIN ? -1 : static_cast<int>(penalty)));
        }
        if (m_Goal) m_Goal->Activate();
        if (limit < 0) {
            // Seconds are capped at 1e9 below, so no clock reading equals INT_MAX and the next
            // call replaces this empty time.
            m_SecondsShown = INT_MAX;
            SetLabelText(GoalLabelId, "INGAME_TIMELIMIT", Qe::PureUcs2());
        } else {
            SetGoalScoreLimit(limit);
        }
        m_TextsSet = true;
        return;
    }
    if (limit >= 0) return;
    // Rounded to the nearest second: 89.6 gives 90 and the text 01:30, while 0.4 already gives
    // 00:00. The cap keeps the result inside an int.
    const float left = meta->GetTimeLeft();
    // A run-out or broken clock reads 00:00: the goal stays a time limit
    // (a score-limit text for a time limit has no value to show).
    int seconds = std::isfinite(left) && left > 0.0f ? static_cast<int>(std::lround(std::fmin(left, 1e9f))) : 0;
    if (seconds == m_SecondsShown) return;
    SetGoalTime(seconds);
    m_SecondsShown = seconds;
}
