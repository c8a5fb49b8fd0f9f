// The statistics screen: the running table's audit rows, the filter toggle
// and its text, clearing the audits, scrolling a list longer than its rows,
// a profile load while shown, the enter-screen event, and the screen
// without a running table.
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"
#include "wob/WOB_GUI/rig/RunningTable.h"

#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/GUINavigationLayout.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/ResultScreens/StatisticsScreen.h"
#include "shell/ShellHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using ResultRig::Utf8;
using Stat = MenuRig::RunningTable::Stat;

struct EnterListener {
    std::vector<std::string> names;
    void OnEvent(cObjectPtr event)
    {
        if (auto* e = event.Get<cPinballOnEnterScreenWithTableNameEvent>()) {
            const Qe::PureString name = e->GetScreenName();
            names.emplace_back(name.data(), name.length());
        }
    }
};

class StatisticsScreenTest : public ResultRig::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        MenuRig::RunningTable::Stats() = {{"Games", 40, 4}, {"Balls", 120, 12}, {"Tilts", 3, 1}};
    }
    void TearDown() override
    {
        ScreenFixture::TearDown();
        MenuRig::RunningTable::Stats().clear();
    }
    cStatisticsScreen& Make(const std::string& keys = "")
    {
        stats = &MakeScreen<cStatisticsScreen>("StatisticsScreen", ResultRig::StatsScreenBlock(keys));
        return *stats;
    }
    // "name=value" of the rows shown, empty rows left out.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> out;
        const cStatisticsData& data = stats->GetData();
        for (int i = 0; i < data.GetRowCount(); ++i) {
            const cStatisticsData::sRow& row = data.GetRow(i);
            if (row.nameText.empty() && row.valueText.empty()) continue;
            out.push_back(Utf8(row.nameText) + "=" + Utf8(row.valueText));
        }
        return out;
    }

    cStatisticsScreen* stats = nullptr;
};

TEST_F(StatisticsScreenTest, RowsShowTheRunningTablesAuditsAndButton3TogglesTheFilter)
{
    MenuRig::RunningTable table;
    Make();
    Enter();
    EXPECT_EQ(stats->GetFilter(), 1);
    EXPECT_EQ(Utf8(stats->GetFilterText()), "All time");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Games=40", "Balls=120", "Tilts=3"}));

    ResultRig::SoundRecorder sounds;
    const int changes = stats->GetData().m_ChangeCount;
    EXPECT_TRUE(Button(3));
    EXPECT_GT(stats->GetData().m_ChangeCount, changes);
    const int toggled = stats->GetData().m_ChangeCount;
    Frames(2);
    EXPECT_EQ(stats->GetFilter(), 0);
    EXPECT_EQ(Utf8(stats->GetFilterText()), "Since reset");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Games=4", "Balls=12", "Tilts=1"}));
    EXPECT_TRUE(Button(3, GUI::sButtonEventData::Repeat));
    Frames(2);
    EXPECT_EQ(stats->GetFilter(), 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Games=40", "Balls=120", "Tilts=3"}));
    // Each toggle repaints and sounds once; a held button does nothing.
    EXPECT_GT(stats->GetData().m_ChangeCount, toggled);
    EXPECT_EQ(sounds.Count("settings_onoff"), 2);
    EXPECT_FALSE(Button(3, GUI::sButtonEventData::Held));
    EXPECT_FALSE(Button(5));
}

TEST_F(StatisticsScreenTest, ClearingTheAuditsShowsTheCountersSinceTheReset)
{
    MenuRig::RunningTable table;
    Make();
    Enter();
    const int resets = MenuRig::RunningTable::Resets();
    handler->OnComponentEvent(0, cStatisticsScreen::ResetButtonId);
    ASSERT_TRUE(stats->GetClearBox());
    EXPECT_EQ(std::string(stats->GetClearBox()->GetTextKey().data(), stats->GetClearBox()->GetTextKey().length()),
              "AUDITS_AREYOUSURE");
    EXPECT_EQ(stats->GetClearBox()->GetFunctionCount(), 2);
    // Until the box is answered nothing changes (its "MBCANCEL" has no
    // action).
    EXPECT_EQ(MenuRig::RunningTable::Resets(), resets);
    EXPECT_EQ(stats->GetFilter(), 1);

    stats->OnClearAudits_Yes();
    Frames(2);
    EXPECT_EQ(MenuRig::RunningTable::Resets(), resets + 1);
    EXPECT_EQ(stats->GetFilter(), 0);
    EXPECT_EQ(Utf8(stats->GetFilterText()), "Since reset");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Games=0", "Balls=0", "Tilts=0"}));
}

TEST_F(StatisticsScreenTest, WithoutARunningTableTheListIsEmptyAndClearingDoesNothing)
{
    Make();
    Enter();
    EXPECT_EQ(stats->GetData().GetDataSize(), 0);
    EXPECT_TRUE(Rows().empty());
    const int resets = MenuRig::RunningTable::Resets();
    stats->OnClearAudits_Yes();
    Frames(2);
    EXPECT_EQ(MenuRig::RunningTable::Resets(), resets);
    EXPECT_EQ(Utf8(stats->GetFilterText()), "Since reset");
    Leave();
    EXPECT_EQ(screen->GetState(), GUI::cGUIScreen::StateInactive);
}

TEST_F(StatisticsScreenTest, AListLongerThanItsRowsScrollsByButtonsAndKeys)
{
    MenuRig::RunningTable::Stats().clear();
    for (int i = 0; i < 12; ++i) MenuRig::RunningTable::Stats().push_back({"S" + std::to_string(i), i, 0});
    MenuRig::RunningTable table;
    Make();
    Enter();
    cGUIListBox& list = *stats->GetList();
    ASSERT_LT(stats->GetData().GetRowCount(), 12);
    const int first = list.GetSelectedItem();
    GUI::sButtonEventData down;
    down.button = 31;
    EXPECT_TRUE(list.OnButtonEvent(down));
    Frames(20);
    EXPECT_EQ(list.GetSelectedItem(), first + 1);
    // Key 4 scrolls down and key 7 up while the screen's own keys have focus.
    // (The rig has no layer handler to dispatch keys: the screen's own
    // handler is focused by hand.)
    stats->GetListKeys().OnFocused();
    ASSERT_TRUE(stats->GetListKeys().IsFocused());
    GUI::sButtonEventData key;
    key.button = 4;
    EXPECT_TRUE(stats->OnKeyEvent(key));
    Frames(20);
    EXPECT_EQ(list.GetSelectedItem(), first + 2);
    key.button = 7;
    EXPECT_TRUE(stats->OnKeyEvent(key));
    Frames(20);
    EXPECT_EQ(list.GetSelectedItem(), first + 1);
}

// The keys reach the buttons below the list: down moves through the list
// and only past its last row on to the filter button, right to "Clear",
// left back, and up from either button returns to the list.
TEST_F(StatisticsScreenTest, DownPastTheListsLastRowReachesItsButtonsAndUpComesBack)
{
    MenuRig::RunningTable table;
    // The links, not the places of the rig's stacked nodes, lead the way.
    Make("UseAutoNav = 0");
    Enter();
    GUI::cGUINavigationLayout* layout = stats->m_NavigationLayout;
    ASSERT_NE(layout, nullptr);
    auto node = [&](int id) {
        auto* button = dynamic_cast<cBasicNavComponent*>(handler->m_ComponentGroup->GetComponent(id));
        return button ? button->GetNavNode() : nullptr;
    };
    GUI::cGUINavigationNode* const list = stats->GetList()->GetNavNode();
    GUI::cGUINavigationNode* const filter = node(cStatisticsScreen::FilterButtonId);
    GUI::cGUINavigationNode* const clear = node(cStatisticsScreen::ResetButtonId);
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(clear, nullptr);
    ASSERT_EQ(layout->GetFocusedNode(), list);
    stats->GetListKeys().OnFocused();
    auto key = [&](int code) {
        GUI::sButtonEventData event;
        event.button = code;
        const bool taken = stats->OnKeyEvent(event);
        Frames(20);
        return taken;
    };
    // Down walks the list's rows first.
    const int rows = stats->GetList()->GetDataSize();
    ASSERT_GT(rows, 1);
    int presses = 0;
    while (layout->GetFocusedNode() == list && presses < rows + 2) {
        EXPECT_TRUE(key(4));
        ++presses;
    }
    EXPECT_EQ(layout->GetFocusedNode(), filter) << "down from the list's last row";
    EXPECT_EQ(presses, rows) << "one press per row, then the buttons (the list wraps no more)";
    EXPECT_EQ(stats->GetList()->GetSelectedItem(), rows - 1) << "the buttons came before the last row";
    struct Step {
        int key;
        GUI::cGUINavigationNode* focus;
        const char* what;
    } const steps[] = {
        {5, clear, "right from the filter button"}, {6, filter, "left from Clear"},
        {7, list, "up from the filter button"},      {4, filter, "down from the last row again"},
        {5, clear, "right again"},                   {7, list, "up from Clear"},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(key(step.key)) << step.what;
        EXPECT_EQ(layout->GetFocusedNode(), step.focus) << step.what;
    }
    EXPECT_EQ(stats->GetList()->GetSelectedItem(), rows - 1) << "the list kept its row";
}

TEST_F(StatisticsScreenTest, AProfileLoadWhileShownRepaintsAndEnteringRaisesTheEvent)
{
    EnterListener listener;
    cPinballOnEnterScreenWithTableNameEvent::s_ClassRTI.m_Event.Register<EnterListener, &EnterListener::OnEvent>(
        &listener);
    MenuRig::RunningTable table;
    Make();
    Enter();
    // The activation raises the event with the table name once.
    EXPECT_EQ(listener.names, (std::vector<std::string>{"StatisticsScreen"}));
    MenuRig::RunningTable::Stats()[0].allTime = 41;
    const int changes = stats->GetData().m_ChangeCount;
    shellHooks.onProfileLoaded();
    Frames(2);
    EXPECT_GT(stats->GetData().m_ChangeCount, changes);
    EXPECT_EQ(Rows()[0], "Games=41");
    // Once the screen is left a profile load does not reach it.
    Deactivate();
    const int after = stats->GetData().m_ChangeCount;
    shellHooks.onProfileLoaded();
    EXPECT_EQ(stats->GetData().m_ChangeCount, after);
    cPinballOnEnterScreenWithTableNameEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&listener);
}

}} // namespace
