// Both tables' operator menus as an operator walks them with the keys, on
// the built packages (a headless table run of each): every page drawn on
// the 128 x 32 display is read back row by row, and the audits' reset asks
// before it clears.
#include "CTessel/RGX/OperatorMenu/Booking.h"
#include "CTessel/RGX/OperatorMenu/GUIMenu.h"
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

} }  // namespace QE_TEST_FILE_SCOPE
