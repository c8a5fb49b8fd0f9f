// The table carousel: which catalogue entries become options, the fillers
// around them, the selection under the dial by pad and tap, the recycled
// icon nodes, the axis following the orientation, and the interface the
// leaderboard and trophy screens hold.
#include "wob/WOB_GUI/rig/ComponentFixture.h"

#include "Catalogue/PreviewTableInfo.h"
#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUI.h"
#include "WOB_GUI/Components/TableSwitchComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Events = MenuRig::ComponentEvents;

// A switch on the 4 x 1 "box" (or the 4 x 0.5 "track") with `icons` icon
// nodes, each a button model with "Icon", "Anim" and the 2 x 1 "Area".
std::string SwitchNodes(int icons, const char* area = "box", const char* model = "button.qem")
{
    std::string text = "  S = { Class = cGUIQEModelNode File = " + std::string(model) + "\n"
                       "    Area = { Class = cGUIQERectangleAreaNode Rectangle = " + std::string(area) + " }\n"
                       "    Icons = { Class = cGUIQEGroupNode\n";
    for (int i = 0; i < icons; ++i)
        text += "      I" + std::to_string(i) +
                " = { Class = cGUIQEModelNode File = button.qem\n"
                "        Icon = { Class = cGUIQEPlaneNode Plane = plane }\n"
                "        Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                "        Area = { Class = cGUIQERectangleAreaNode Rectangle = area } }\n";
    return text + "    } }\n";
}

class TableSwitchTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        group.SetListener(GUI::cGUIComponentGroup::Listener::create<Events, &Events::OnComponentEvent>(&events));
    }
    void TearDown() override
    {
        group.Deactivated();
        gTableInfoHolder.Reset();
        for (cPreviewTableInfo* p : previews) delete p;
        SetGuiOrientation(0);
        ComponentFixture::TearDown();
    }
    // A visible catalogue entry of that state.
    cTableInfoBase& Entry(int id, int state = cTableInfoBase::TTL_Downloadable)
    {
        Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(id);
        entry->m_State = static_cast<s8>(state);
        entry->m_Installed = state == cTableInfoBase::TTL_Installed;
        return *entry;
    }
    template <class Switch = cTableSwitchComponent>
    Switch& Make(int icons = 5, const char* area = "box", GUI::cGUIComponentGroup* in = nullptr,
                 const char* model = "button.qem")
    {
        movie = Movie("switch.cfg", SwitchNodes(icons, area, model));
        auto* s = new Switch(in ? in : &group, movie, Qe::PureString("Root.S"), 0);
        s->PostInitialize();
        return *s;
    }
    void Frames(int n = 100)
    {
        for (int i = 0; i < n; ++i) {
            movie->Process(0.02f);
            group.Update(0.02f);
        }
    }
    static std::vector<int> TableIds(const cTableSwitchComponent& s)
    {
        std::vector<int> ids;
        for (int i = 0; i < s.GetOptionNum(); ++i)
            if (s.GetOptions()[i].contextID != -1) ids.push_back(s.GetOptions()[i].contextID);
        return ids;
    }
    static GUI::sButtonEventData Button(int button, s16 type = GUI::sButtonEventData::Pressed)
    {
        GUI::sButtonEventData event;
        event.button = button;
        event.type = type;
        return event;
    }
    // A tap straight down the z axis at x.
    static GUI::sGestureData TapAt(float x)
    {
        GUI::sGestureData tap;
        tap.kind = 1;
        tap.flags = GUI::sGestureData::FlagRay;
        tap.rayOrigin[0] = x;
        tap.rayOrigin[2] = 10;
        tap.rayDirection[2] = -20;
        return tap;
    }
    // The GUI takes the device's orientation over in its next frames.
    void SetGuiOrientation(int orientation)
    {
        rig.SetOrientation(orientation);
        for (int i = 0; i < 2 && GUI::gGUI.GetOrientation() != orientation; ++i) GUI::gGUI.Process(0.02f);
        ASSERT_EQ(GUI::gGUI.GetOrientation(), orientation);
    }

public:
    void AddExtra(cTableSwitchComponent::tOptionList& list)
    {
        for (int id : extraIds) cTableSwitchComponent::AppendOption(list, id, nullptr);
    }

protected:
    GUI::cGUIComponentGroup group;
    Events events;
    Qe::SharedPointer<cGUIQEMovie> movie;
    std::vector<cPreviewTableInfo*> previews;
    std::vector<int> extraIds;
};

TEST_F(TableSwitchTest, WithoutTableOptionsNothingMovesAndNoTableIsSelected)
{
    cTableSwitchComponent& s = Make();
    group.Activate();
    Frames(5);
    cTableSwitchInterface* face = s.GetInterface<cTableSwitchInterface>();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetSelectedTable(), -1);
    EXPECT_EQ(s.GetTableOptionCount(), 0);
    // Fillers only: three on each side of the 4-wide area at spacing 1.1.
    EXPECT_EQ(s.GetOptionNum(), 6);
    const float dial = s.GetDialPosition();
    face->Next();
    face->Prev();
    GUI::sButtonEventData right = Button(5);
    EXPECT_FALSE(s.OnButtonEvent(right));
    GUI::sGestureData tap = TapAt(0);
    s.OnGesture(tap);
    EXPECT_EQ(tap.flags & GUI::sGestureData::FlagConsumed, 0);
    Frames(20);
    EXPECT_EQ(s.GetSwitchState(), cDialSwitchBaseComponent::State_Idle);
    EXPECT_FLOAT_EQ(s.GetDialPosition(), dial);
    EXPECT_EQ(face->GetSelectedTable(), -1);
}

TEST_F(TableSwitchTest, OptionsAreTheOwnersThenTheOfferedTablesWithFillersAround)
{
    Entry(101);
    Entry(102, cTableInfoBase::TTL_Installed);
    Entry(103, cTableInfoBase::TTL_ComingSoon);                // below obtainable
    Entry(104).m_Visible = false;                               // hidden
    Entry(105, cTableInfoBase::TTL_Installed).m_BaseTableEntry = &Entry(102, cTableInfoBase::TTL_Installed);
    auto* group_preview = new cPreviewTableInfo();
    group_preview->m_IsGroup = true;
    previews.push_back(group_preview);
    Entry(106).m_Preview = group_preview;                       // a group entry
    Entry(107, cTableInfoBase::TTL_Installed);

    struct Case {
        int mode;
        std::vector<int> extra;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {cTableSwitchComponent::Catalogue_Offered, {}, {101, 102, 107}},
        {cTableSwitchComponent::Catalogue_Installed, {}, {102, 107}},
        {cTableSwitchComponent::Catalogue_None, {900, 901}, {900, 901}},
        {cTableSwitchComponent::Catalogue_Installed, {900}, {900, 102, 107}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        GUI::cGUIComponentGroup own;
        cTableSwitchComponent& s = Make(5, "box", &own);
        s.SetCatalogueMode(c.mode);
        extraIds = c.extra;
        s.SetOptionListCallback(
            cTableSwitchComponent::tOptionListCallback::create<TableSwitchTest, &TableSwitchTest::AddExtra>(this));
        own.Activate();
        EXPECT_EQ(TableIds(s), c.ids);
        EXPECT_EQ(s.GetTableOptionCount(), static_cast<int>(c.ids.size()));
        EXPECT_EQ(s.GetOptionNum(), static_cast<int>(c.ids.size()) + 6);
        // Positions follow one another at the spacing (area height + 0.1).
        for (int i = 0; i < s.GetOptionNum(); ++i) {
            EXPECT_NEAR(s.GetOptions()[i].position, 0.55f + 1.1f * i, 1e-4f);
            EXPECT_NEAR(s.GetOptions()[i].size, 1.1f, 1e-6f);
        }
        // The icon is as high as the area: 1 / the icon area's width 2.
        EXPECT_FLOAT_EQ(s.GetIconScale(), 0.5f);
        own.Deactivated();
    }
}

TEST_F(TableSwitchTest, APreferredTableOutsideTheListSelectsTheFirstAndActivationReportsIt)
{
    for (int id : {201, 202, 203}) Entry(id);
    cTableSwitchComponent& s = Make();
    cTableSwitchInterface& face = *s.GetInterface<cTableSwitchInterface>();
    face.SetSelectedTable(999);
    group.Activate();
    Frames(2);
    EXPECT_EQ(face.GetSelectedTable(), 201);
    EXPECT_EQ(events.Count(4, 0), 1);
    EXPECT_FALSE(s.IsSelectionPending());

    face.SetSelectedTable(203);
    face.RefreshList();
    // RefreshList keeps the selected table rather than the preferred one.
    EXPECT_EQ(face.GetSelectedTable(), 201);
    group.Deactivated();
    face.SetSelectedTable(203);
    group.Activate();
    Frames(2);
    EXPECT_EQ(face.GetSelectedTable(), 203);
    EXPECT_FLOAT_EQ(s.GetDialPosition(), s.GetOptions()[s.GetSelectedIndex()].position);
}

TEST_F(TableSwitchTest, OptionsBeyondTheIconNodesAreNotShown)
{
    for (int id = 301; id <= 310; ++id) Entry(id);
    // On the 0.5-high track the spacing is 0.6: about seven options show.
    cTableSwitchComponent& s = Make(5, "track");
    group.Activate();
    Frames(2);
    ASSERT_GT(s.GetVisibleOptions().count, 5);
    int inUse = 0;
    std::vector<int> shown;
    for (int i = 0; i < s.GetTableNodeCount(); ++i) {
        const cTableSwitchComponent::sTableNode& node = s.GetTableNode(i);
        if (!node.inUse) continue;
        ++inUse;
        shown.push_back(node.option);
        EXPECT_TRUE(node.root.GetNode()->IsVisibleFlag());
    }
    EXPECT_EQ(inUse, 5);
    // Each shown option once.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(std::unique(shown.begin(), shown.end()), shown.end());
}

TEST_F(TableSwitchTest, QuickPressesDuringASwitchEachMoveOneOption)
{
    for (int id = 401; id <= 406; ++id) Entry(id);
    cTableSwitchComponent& s = Make();
    group.Activate();
    Frames(2);
    ASSERT_EQ(s.GetSelectedTable(), 401);
    GUI::sButtonEventData right = Button(5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(s.OnButtonEvent(right));
        Frames(2);
    }
    Frames(100);
    EXPECT_EQ(s.GetSwitchState(), cDialSwitchBaseComponent::State_Idle);
    EXPECT_EQ(s.GetSelectedTable(), 404);
    EXPECT_NEAR(s.GetDialPosition(), s.GetOptions()[s.GetSelectedIndex()].position, 1e-3f);
    // Left goes back one; the last table is as far as right goes.
    GUI::sButtonEventData left = Button(6);
    EXPECT_TRUE(s.OnButtonEvent(left));
    Frames(100);
    EXPECT_EQ(s.GetSelectedTable(), 403);
    for (int i = 0; i < 6; ++i) {
        s.OnButtonEvent(right);
        Frames(2);
    }
    Frames(100);
    EXPECT_EQ(s.GetSelectedTable(), 406);
    // Held buttons and up and down are not the horizontal carousel's.
    GUI::sButtonEventData held = Button(5, GUI::sButtonEventData::Held);
    GUI::sButtonEventData up = Button(7);
    EXPECT_FALSE(s.OnButtonEvent(held));
    EXPECT_FALSE(s.OnButtonEvent(up));
}

TEST_F(TableSwitchTest, ATapOnAnotherTableSelectsItAndScrollsThere)
{
    for (int id = 501; id <= 504; ++id) Entry(id);
    cTableSwitchComponent& s = Make();
    s.SetFocusable(true);
    GUI::cGUINavigationLayout layout;
    s.GetNavNode()->SetLayout(&layout);
    layout.Enable();
    group.Activate();
    Frames(2);
    ASSERT_EQ(s.GetSelectedTable(), 501);
    // The next table's icon lies one spacing to the right of the centre.
    GUI::sGestureData tap = TapAt(1.1f);
    s.OnGesture(tap);
    EXPECT_NE(tap.flags & GUI::sGestureData::FlagConsumed, 0);
    EXPECT_TRUE(s.IsFocused());
    EXPECT_EQ(s.GetSelectedTable(), 502);
    const int changes = events.Count(4);
    Frames(100);
    EXPECT_EQ(s.GetSelectedTable(), 502);
    EXPECT_EQ(events.Count(4), changes);
    EXPECT_NEAR(s.GetDialPosition(), s.GetOptions()[s.GetSelectedIndex()].position, 1e-3f);
    // A tap past the icons hits nothing.
    GUI::sGestureData miss = TapAt(30);
    s.OnGesture(miss);
    EXPECT_EQ(miss.flags & GUI::sGestureData::FlagConsumed, 0);
}

TEST_F(TableSwitchTest, TheAutoChangeFlagTurnsTheCarouselUprightInPortrait)
{
    struct Case {
        int orientation;
        bool autoChange;
        int axis;
    };
    const Case cases[] = {{0, true, 1}, {1, true, 2}, {2, true, 1}, {3, true, 2}, {1, false, 1}, {3, false, 1}};
    cTableSwitchComponent& s = Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        SetGuiOrientation(c.orientation);
        s.SetFilter(1);
        s.SetAutoChangeFilter(c.autoChange);
        s.SetMovie(movie);
        EXPECT_EQ(s.m_Axis, c.axis);
    }
    // Upright, up steps forward.
    Entry(601);
    Entry(602);
    SetGuiOrientation(1);
    s.SetAutoChangeFilter(true);
    s.SetMovie(movie);
    group.Activate();
    Frames(2);
    GUI::sButtonEventData up = Button(7);
    EXPECT_TRUE(s.OnButtonEvent(up));
    Frames(100);
    EXPECT_EQ(s.GetSelectedTable(), 602);
}

// The carousel whose icons sit on the model's numbered spaces: a window of
// as many options as icon nodes, centred on the selection and kept inside
// the list, the nodes past the last space hidden.
TEST_F(TableSwitchTest, TheSpaceCarouselShowsAWindowOfOptionsOnTheNumberedSpaces)
{
    QeModel::Model model = MenuRig::ButtonModel();
    for (const char* name : {"dummy_table_icon01", "dummy_table_icon02", "dummy_table_icon04"}) {
        QeModel::Node space;
        space.name = name;
        model.root.children.push_back(space);
    }
    packages.graphics["spaces.qem"] = GUITest::ModelFile(model);
    for (int id = 601; id <= 606; ++id) Entry(id);
    auto& s = Make<cWIIUTableSwitchComponent>(3, "box", nullptr, "spaces.qem");
    group.Activate();
    Frames(2);
    EXPECT_EQ(s.GetSpaceCount(), 2) << "numbered from 01 until one is missing";
    EXPECT_EQ(s.GetOptionNum(), 6 + 2 * 2) << "three icon nodes: two fillers on each side";
    ASSERT_EQ(s.GetSelectedTable(), 601);
    const auto window = [&] {
        std::vector<int> options;
        for (int i = 0; i < s.GetTableNodeCount(); ++i) options.push_back(s.GetTableNode(i).option);
        return options;
    };
    EXPECT_EQ(window(), (std::vector<int>{1, 2, -1})) << "the selection (option 2) in the middle";
    GUI::sButtonEventData right = Button(5);
    EXPECT_TRUE(s.OnButtonEvent(right));
    Frames(100);
    EXPECT_EQ(s.GetSelectedTable(), 602);
    EXPECT_EQ(window(), (std::vector<int>{2, 3, -1}));
    for (int i = 0; i < 6; ++i) {
        s.OnButtonEvent(right);
        Frames(100);
    }
    EXPECT_EQ(s.GetSelectedTable(), 606);
    EXPECT_EQ(window(), (std::vector<int>{6, 7, -1}));
}

// The carousel of one catalogue group: its group's own visible tables, no
// fillers, every option shown, and a dial that goes round.
TEST_F(TableSwitchTest, TheGroupCarouselOffersItsGroupOnlyAndGoesRound)
{
    Entry(501).m_GroupID = 7;
    Entry(502).m_GroupID = 8;
    Entry(503, cTableInfoBase::TTL_Installed).m_GroupID = 7;
    cTableInfoBase& hidden = Entry(504);
    hidden.m_GroupID = 7;
    hidden.m_Visible = false;
    cTableInfoBase& member = Entry(505, cTableInfoBase::TTL_Installed);
    member.m_GroupID = 7;
    member.m_BaseTableEntry = &Entry(503, cTableInfoBase::TTL_Installed);
    Entry(506).m_GroupID = 7;
    auto& s = Make<cKP2TableSwitchComponent>();
    EXPECT_EQ(s.GetGroup(), -1) << "until its owner sets it";
    s.SetGroup(7);
    group.Activate();
    Frames(2);
    EXPECT_EQ(TableIds(s), (std::vector<int>{501, 503, 506}));
    ASSERT_EQ(s.GetOptionNum(), 3) << "no fillers";
    const float size = s.GetOptions()[0].size;
    EXPECT_GT(size, 0.0f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.GetOptions()[i].position, size / 2 + size * i, 1e-4f) << i;
    EXPECT_EQ(s.GetSelectedTable(), 501);

    // Right from the last table comes back to the first, the dial kept
    // within the ring.
    GUI::sButtonEventData right = Button(5);
    for (int expected : {503, 506, 501}) {
        EXPECT_TRUE(s.OnButtonEvent(right));
        Frames(100);
        EXPECT_EQ(s.GetSelectedTable(), expected);
        EXPECT_GE(s.GetDialPosition(), 0.0f);
        EXPECT_LT(s.GetDialPosition(), 3 * size + 1e-4f);
    }
    // Switched off and on: the enabled and touch bits, the touch area with them.
    constexpr s32 bits = cKP2TableSwitchComponent::StateEnabled | cKP2TableSwitchComponent::StateTouchEnabled;
    s.Disable();
    EXPECT_EQ(s.GetState() & bits, 0);
    s.Enable();
    EXPECT_EQ(s.GetState() & bits, bits);
}

} }  // namespace QE_TEST_FILE_SCOPE
