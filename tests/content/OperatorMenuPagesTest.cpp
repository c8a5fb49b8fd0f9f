// Both tables' operator menus as an operator walks them with the keys, on
// the built packages (a headless table run of each): every page drawn on
// the 128 x 32 display is read back row by row, and the audits' reset asks
// before it clears.
#include "CTessel/RGX/OperatorMenu/Booking.h"
#include "CTessel/RGX/OperatorMenu/GUIMenu.h"
#include "CTessel/RGX/OperatorMenu/GUIMessage.h"
#include "CTessel/RGX/OperatorMenu/GUITesters.h"
#include "CTessel/RGX/OperatorMenu/Setting.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/OperatorMenu/SettingsHandler.h"
#include "CTessel/RGX/TSTable.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "qcontent/TableRun.h"
#include "DemoRunFiles.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

// A table of the build's packages with its operator menu open.
struct MenuRun {
    explicit MenuRun(char const* package) : run(DemoRun::contentDir(), package)
    {
        std::string why;
        started = run.start("", 1, true, why);
        EXPECT_TRUE(started) << why;
        steps(30);
        if (started && run.table()) {
            run.table()->OpenOperatorMenu();
            steps(10);
        }
    }
    void steps(int n)
    {
        for (int i = 0; i < n && started; ++i)
            run.step();
    }
    // One key pressed for a frame, then the menu's steps after it.
    void key(char const* name)
    {
        std::string why;
        EXPECT_TRUE(run.queueKeys("1 down " + std::string(name) + "\n2 up " + name + "\n", why)) << why;
        steps(6);
    }
    OperatorMenu& menu() { return *run.table()->m_OperatorMenu; }
    GUIParent* focused() { return menu().m_FocusedElement; }
    std::string focusedName()
    {
        auto* element = dynamic_cast<GUIElement*>(focused());
        return element ? std::string(element->GetEntryName().view().data(), size_t(element->GetEntryName().view().length()))
                       : std::string();
    }
    // The name of the focused menu's selected child.
    std::string selected()
    {
        auto* menu = dynamic_cast<GUIMenu*>(focused());
        GUIElement* child = menu ? menu->Child(menu->GetAct()) : nullptr;
        return child ? std::string(child->GetEntryName().view().data(), size_t(child->GetEntryName().view().length()))
                     : std::string();
    }

    QContent::TableRun run;
    bool started = false;
};

// The operator menu's top level offers "RESET AUDITS": Enter asks, the
// answer NO keeps the counts, YES clears those since the reset and keeps
// the all-time ones; the menu is back where it was.
TEST(OperatorMenuPages, TheAuditsResetAfterItsQuestion)
{
    for (char const* package : {"demo.qep", "harbour.qep"}) {
        SCOPED_TRACE(package);
        MenuRun r(package);
        ASSERT_TRUE(r.started && r.run.table());
        ASSERT_TRUE(r.run.table()->IsOperatorMenuActive());
        SettingsHandler& handler = *r.run.table()->m_SettingsHandler;
        ASSERT_GT(handler.m_Bookings.count, 0);
        Booking* counted = handler.m_Bookings[0];
        handler.IncBooking(counted);
        handler.IncBooking(counted);
        s64 const allTime = handler.GetBooking(counted).m_AllTime.AsInt();
        ASSERT_GE(allTime, 2);
        // Along the top menu to the entry.
        for (int i = 0; i < 8 && r.selected() != "DMD_RESET_AUDITS"; ++i)
            r.key("right");
        ASSERT_EQ(r.selected(), "DMD_RESET_AUDITS");
        GUIParent* const top = r.focused();
        for (bool yes : {false, true}) {
            r.key("enter");
            ASSERT_EQ(r.focusedName(), "DMD_RESET_AUDITS") << "the question asks first";
            EXPECT_EQ(handler.GetBooking(counted).m_Actual.AsInt(), 2) << "nothing cleared while it asks";
            if (yes)
                r.key("right");
            r.key("enter");
            EXPECT_EQ(r.focused(), top) << "the answer returns to the menu";
            EXPECT_EQ(handler.GetBooking(counted).m_Actual.AsInt(), yes ? 0 : 2) << (yes ? "YES" : "NO");
            EXPECT_EQ(handler.GetBooking(counted).m_AllTime.AsInt(), allTime);
        }
    }
}

// The bands of rows with a lit dot on the display, top down: first and
// last row of each.
std::vector<std::pair<int, int>> bands(QContent::DisplayCapture const& display)
{
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < DotMatrixDevice::kHeight; ++y) {
        bool lit = false;
        for (int x = 0; x < DotMatrixDevice::kWidth && !lit; ++x)
            lit = display.at(x, y) == 1 || display.at(x, y) == 2;
        if (!lit)
            continue;
        if (!out.empty() && out.back().second == y - 1)
            out.back().second = y;
        else
            out.push_back({y, y});
    }
    return out;
}

// Every page of the menu's tree below `parent`, depth first: the menus
// themselves, each of their settings, audits and questions (entries run
// rules when chosen and testers draw what they test: they are left out).
void pages(GUIParent* parent, std::vector<GUIParent*>& out, int depth = 0)
{
    for (int i = 0; parent && depth < 8 && i < parent->ChildCount(); ++i) {
        GUIElement* child = parent->Child(i);
        if (dynamic_cast<GUIEntry*>(child) || dynamic_cast<GUISoundTester*>(child) ||
            dynamic_cast<GUIDotmatrixAnimTester*>(child) || dynamic_cast<GUIFlasherTester*>(child) ||
            dynamic_cast<GUILightTester*>(child) || dynamic_cast<GUIMessage*>(child))
            continue;
        if (!dynamic_cast<GUIItemFolder*>(child))
            out.push_back(child);
        pages(child, out, depth + 1);
    }
}

// Each page of both tables' menus drawn on the display (the audits in
// both views), read back row by row: the small font's lines are 7 rows
// high, so no band of lit rows is taller (two lines touching or over each
// other) and the lines at the display's edges are whole (none cut).
TEST(OperatorMenuPages, EveryPageFitsTheDisplayLineByLine)
{
    for (char const* package : {"demo.qep", "harbour.qep"}) {
        SCOPED_TRACE(package);
        MenuRun r(package);
        ASSERT_TRUE(r.started && r.run.table());
        ASSERT_TRUE(r.run.table()->IsOperatorMenuActive());
        std::vector<GUIParent*> all;
        pages(&r.menu(), all);
        ASSERT_GT(all.size(), 6u);
        std::set<std::string> seen;
        for (GUIParent* page : all)
            for (bool allTime : {false, true}) {
                if (allTime && !dynamic_cast<Booking*>(page))
                    continue;
                r.run.table()->showAllTime = allTime;
                r.menu().m_FocusedElement = page;
                // A press resets the blink: every line shows.
                r.menu().m_Ticks = 0;
                r.steps(1);
                QContent::DisplayCapture display;
                ASSERT_TRUE(r.run.captureDisplay(display));
                std::string const name = r.focusedName() + (allTime ? " (all-time)" : "");
                seen.insert(name);
                std::vector<std::pair<int, int>> const rows = bands(display);
                EXPECT_FALSE(rows.empty()) << name << ": nothing drawn";
                for (auto const& [top, bottom] : rows) {
                    EXPECT_LE(bottom - top + 1, 7)
                        << name << ": rows " << top << " to " << bottom << " hold more than a line";
                    if (top == 0 || bottom == DotMatrixDevice::kHeight - 1) {
                        EXPECT_EQ(bottom - top + 1, 7) << name << ": the line at rows " << top << " to " << bottom
                                                       << " is cut";
                    }
                }
            }
        r.run.table()->showAllTime = false;
        EXPECT_TRUE(seen.count("DMD_BALLS_PER_GAME")) << "a setting's page";
        EXPECT_TRUE(seen.count("DMD_GAMES_STARTED (all-time)")) << "an audit's page";
        EXPECT_TRUE(seen.count("DMD_RESET_AUDITS")) << "the question";
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
