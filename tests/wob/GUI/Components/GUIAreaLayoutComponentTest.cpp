// The area layout component: a row laid out from the area's top-left corner
// each time it activates, in the area's rectangle space; a node that is no
// rectangle area lays out nothing.
#include "wob/GUI/support/MovieFixture.h"

#include "GUI/Components/GUIAreaLayoutComponent.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/Layout/GUILayout.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

class Placed : public GUI::cGUILayoutObjectInterface {
public:
    void OnMeasure(const GUI::sGUILayoutMeasureParam&) override
    {
        m_Measured.width = 100;
        m_Measured.height = 40;
    }
    void OnLayout(const GUI::sGUILayoutRefPosition& position, const GUI::sGUILayoutSize&) override
    {
        at = position;
        ++layouts;
    }
    GUI::sGUILayoutRefPosition at;
    int layouts = 0;
};

class GUIAreaLayoutComponentTest : public GUITest::MovieFixture {};

TEST_F(GUIAreaLayoutComponentTest, ActivationLaysTheRowOutInTheArea)
{
    auto movie = Load("area.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                  "  Area = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                                  "  Group = { Class = cGUIQEGroupNode }\n"
                                  "}\n");
    movie->Show();
    Placed objects[3];
    auto* row = new GUI::cGUILayoutLinear();
    row->m_Orientation = 0;
    for (Placed& p : objects) row->AddObject(&p);
    cGUIAreaLayoutComponent area(nullptr, movie, Qe::PureString("Root.Area"), 1, row);

    // The 4 x 1 box: 400 x 100 from (-200, -50); the 300 of the row centred.
    area.Activate();
    EXPECT_TRUE(area.IsActive());
    EXPECT_EQ(objects[0].at.x, -150);
    EXPECT_EQ(objects[1].at.x, -50);
    EXPECT_EQ(objects[2].at.x, 50);
    EXPECT_EQ(objects[0].at.y, -20);
    cGUIQEMovieNodeOwner box;
    box.Set(movie, "Root.Area");
    EXPECT_EQ(objects[0].at.reference, box.AsArea()->GetRectangle());
    EXPECT_NE(objects[0].at.reference, nullptr);
    EXPECT_EQ(row->GetMeasuredSize().width, 400);
    area.Deactivate();
    area.Activate();
    EXPECT_EQ(objects[0].layouts, 2) << "laid out anew at every activation";

    // Pointed at a group node: nothing is laid out (logged once).
    GUITest::GUILogCapture log;
    cGUIQEMovieNodeOwner group;
    group.Set(movie, "Root.Group");
    area.SetArea(group);
    area.Activate();
    area.Activate();
    EXPECT_EQ(objects[0].layouts, 2);
    int lines = 0;
    for (const std::string& line : log.lines) lines += line.find("no rectangle area") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

} }  // namespace QE_TEST_FILE_SCOPE
