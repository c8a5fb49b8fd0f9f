// The table collection grid and its icons: which entries the grid shows and
// where, the pack selection and its staggered clips, presses and taps, the
// catalogue changing under a shown grid, and the icon's marks (status,
// trophies, first place, update) and flash.
#include "wob/WOB_GUI/rig/CollectionMovies.h"
#include "wob/WOB_GUI/rig/ComponentFixture.h"

#include "Catalogue/PreviewTableInfo.h"
#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "Process/Online/AchievementHandler.h"
#include "WOB_GUI/Components/TableCollectionComponent.h"
#include "qe/Texture.h"
#include "shell/Globals.h"
#include "shell/UserProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Events = MenuRig::ComponentEvents;

// Fills the table catalogue with made-up entries, shows them in a grid or a linear band and checks
// what the cells hold, select and report. A collection lists the catalogue when its group is
// activated, so entries and the active ids are set before that; later changes reach a shown grid
// through OnTablesChanged. The icon and band tests build on the grid's fixture and share its
// entries, event recorder and frame stepping. The catalogue and the active ids are global, so the
// fixture clears or restores them after each test. A node that is not bound counts as hidden.
bool Shown(const cGUIQEMovieNodeOwner& node) { return node.IsValid() && node.GetNode()->IsVisibleFlag(); }

// Holds the layout creator, the group and the screen layout that the grid is built on. A test
// changes the creator and the catalogue first, then calls Make, activates the group and, where it
// needs the pad, calls Focus.
class TableCollectionTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        MenuRig::AddCollectionContent(packages);
        // The packages are mounted again after the collection's content was added, so that the
        // grid's model and pictures can be found.
        rig.Mount(packages);
        savedTable = gActiveTableID;
        savedGroup = gActiveGroupID;
        // -1 means that no table is active and no group is open, so the grid starts at the top
        // level whatever ran before.
        gActiveTableID = gActiveGroupID = -1;
        group.SetListener(GUI::cGUIComponentGroup::Listener::create<Events, &Events::OnComponentEvent>(&events));
        // The creator works out columns and rows from the number of entries and the shape of the
        // area, instead of taking them from its list of layouts.
        creator.m_UseDynamicMatrix = true;
    }
    void TearDown() override
    {
        // The order matters: the grid lets go of its entries first, then the catalogue drops them,
        // and only then are the previews they point to deleted.
        group.Deactivated();
        gTableInfoHolder.Reset();
        for (cPreviewTableInfo* p : previews) delete p;
        gActiveTableID = savedTable;
        gActiveGroupID = savedGroup;
        ComponentFixture::TearDown();
    }
    cTableInfoBase& Entry(int id, int state = cTableInfoBase::TTL_Installed, int pack = -1)
    {
        // A known id gives back the same entry, but the lines below set its state, pack and
        // achievements again. Calling Entry(1) twice is therefore fine only if the defaults are
        // wanted both times.
        Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(id);
        entry->m_State = static_cast<s8>(state);
        entry->m_Installed = state == cTableInfoBase::TTL_Installed;
        entry->m_GroupID = static_cast<s8>(pack);
        // -1 marks an unused achievement slot, so a new entry has no trophies to show.
        for (int i = 0; i < TableInfo::kAchievements; ++i) entry->m_TableInfo.achievementIds[i] = -1;
        return *entry;
    }
    // Builds the grid in the order it needs: Initialize, the pool of icons, the graphics library,
    // then PostInitialize. The area names a rectangle of the grid model, and its shape decides how
    // the cells are arranged.
    cTableCollectionComponent& Make(const char* area = "square")
    {
        movie = Movie("grid.cfg", std::string("  Matrix = { Class = cGUIQEModelNode File = grid.qem\n"
                                              "    IconArea = { Class = cGUIQERectangleAreaNode Rectangle = ") +
                                      area + " } }\n");
        grid = new cTableCollectionComponent(&group, movie, Qe::PureString("Root.Matrix"), &creator, 14);
        grid->Initialize();
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        // The pool is as large as the creator's largest layout, so the creator has to be set up
        // before Make is called.
        grid->CreateIconComponents(MenuRig::Rig::Holder().GetLoadRepository(), &lib, &scene, creator.GetMaxSize());
        lib.Initialize(false);
        grid->PostInitialize();
        // The grid's node joins the enabled screen layout, which is what lets Focus give it the
        // focus.
        grid->GetNavNode()->SetLayout(&screenLayout);
        screenLayout.Enable();
        return *grid;
    }
    void Frames(int n, float dt = 1.0f / 60)
    {
        for (int i = 0; i < n; ++i) {
            movie->Process(dt);
            group.Update(dt);
        }
    }
    void Focus() { screenLayout.SetFocused(grid->GetNavNode()); }
    static GUI::sButtonEventData Button(int button)
    {
        GUI::sButtonEventData event;
        event.button = button;
        return event;
    }
    // A tap straight down at the icon's centre.
    static GUI::sGestureData TapOn(const cCollectionIconComponent& icon, int touch = 7)
    {
        // The icon's world matrix holds its centre in elements 12 and 13, so the ray hits the icon
        // wherever the layout has put it.
        const Qe::Matrix_float w = AutoNavWorldMatrix(icon.GetAutoNavArea());
        GUI::sGestureData tap;
        tap.kind = 1;
        tap.touchId = touch;
        tap.flags = GUI::sGestureData::FlagRay;
        tap.rayOrigin[0] = w[12];
        tap.rayOrigin[1] = w[13];
        tap.rayOrigin[2] = 10;
        tap.rayDirection[2] = -20;
        return tap;
    }

    GUI::cGUIComponentGroup group;
    GUI::cGUINavigationLayout screenLayout;
    Events events;
    cCollectionLayoutCreator creator;
    cTableCollectionComponent* grid = nullptr;
    Qe::SharedPointer<cGUIQEMovie> movie;
    std::vector<cPreviewTableInfo*> previews;
    int savedTable = -1, savedGroup = -1;
};

TEST_F(TableCollectionTest, EightTablesOnASquareTakeThreeByThreeCells)
{
    for (int id = 1; id <= 8; ++id) Entry(id);
    cTableCollectionComponent& g = Make();
    group.Activate();
    ASSERT_EQ(g.GetColumns(), 3);
    ASSERT_EQ(g.GetRows(), 3);
    // Counts cells and not tables: eight tables need three rows of three, and the ninth cell is
    // shown empty.
    EXPECT_EQ(g.GetShownEntries(), 9);
    // Icon 0.93 wide (0.465 of the icon's 2-wide area), first centre
    // (-1.03, 1.03), 1.0333 from centre to centre.
    const Qe::Matrix_float& first = g.GetMatrix(0);
    EXPECT_NEAR(first[0], 0.465f, 1e-5f);
    EXPECT_NEAR(first[12], -1.03f, 1e-5f);
    EXPECT_NEAR(first[13], 1.03f, 1e-5f);
    EXPECT_NEAR(g.GetMatrix(1)[12] - first[12], 1.0333f, 1e-4f);
    EXPECT_NEAR(first[13] - g.GetMatrix(3)[13], 1.0333f, 1e-4f);
    // Row by row, and the ninth cell is empty.
    for (int cell = 0; cell < 8; ++cell) EXPECT_EQ(g.GetIcon(cell)->GetContextID(), cell + 1);
    EXPECT_EQ(g.GetIcon(8)->GetContextID(), -1);
    // The icons sit on the area where the matrices put them.
    const Qe::Matrix_float placed = AutoNavWorldMatrix(g.GetIcon(4)->GetAutoNavArea());
    EXPECT_NEAR(placed[12], g.GetMatrix(4)[12], 1e-4f);
    EXPECT_NEAR(placed[13], g.GetMatrix(4)[13], 1e-4f);
    // The clip band lies just outside the cells.
    const sTableCollectionClipArea& clip = g.GetClipArea();
    // The outer icons end at -1.03 - 0.465 = -1.495. The band runs from -1.545 to -1.555, so it
    // starts 0.05 beyond them and is 0.01 wide.
    EXPECT_NEAR(clip.local[1].x, -1.03f - 0.515f, 1e-4f);
    EXPECT_NEAR(clip.local[0].x, -1.03f - 0.525f, 1e-4f);
}

TEST_F(TableCollectionTest, ASingleRowOrColumnKeepsEveryCellFinite)
{
    struct Case {
        int columns, rows;
    };
    // With one column or one row there is no second cell to measure a spacing from. A division by
    // count - 1 would give infinity or NaN here, which the check on the matrices would catch.
    for (const Case c : {Case{3, 1}, Case{1, 3}, Case{1, 1}}) {
        // Names the failing case in the output: 31 is three columns by one row, 13 the reverse, 11
        // the single cell.
        SCOPED_TRACE(c.columns * 10 + c.rows);
        gTableInfoHolder.Reset();
        for (int id = 1; id <= c.columns * c.rows; ++id) Entry(id);
        cCollectionLayoutCreator listed;
        // With the computed layout off and a single landscape entry in the list, the creator has
        // just this one layout to choose.
        listed.m_UseDynamicMatrix = false;
        listed.m_Landscape.add(cCollectionLayoutCreator::sLayoutInfo{static_cast<s8>(c.columns), static_cast<s8>(c.rows)});
        // The grid is given the address of the fixture's creator, so the settings are copied into
        // that one.
        creator = listed;
        // Each case gets a group of its own, so the grid of the case before is not activated again
        // along with the new one.
        GUI::cGUIComponentGroup own;
        movie = Movie("grid.cfg", "  Matrix = { Class = cGUIQEModelNode File = grid.qem\n"
                                  "    IconArea = { Class = cGUIQERectangleAreaNode Rectangle = square } }\n");
        auto* g = new cTableCollectionComponent(&own, movie, Qe::PureString("Root.Matrix"), &creator, 14);
        g->Initialize();
        // Three icons are enough for the largest of the cases, 3 x 1 or 1 x 3.
        g->CreateIconComponents(MenuRig::Rig::Holder().GetLoadRepository(), &GUI::gGUI.GetGraphicsLib(), &scene, 3);
        GUI::gGUI.GetGraphicsLib().Initialize(false);
        g->PostInitialize();
        own.Activate();
        ASSERT_EQ(g->GetMatrixCount(), c.columns * c.rows);
        for (int i = 0; i < g->GetMatrixCount(); ++i)
            for (int k : {0, 12, 13}) EXPECT_TRUE(std::isfinite(g->GetMatrix(i)[k]));
        // Across a single row the y stays, down a single column the x.
        for (int i = 1; i < g->GetMatrixCount(); ++i) {
            if (c.rows == 1) { EXPECT_FLOAT_EQ(g->GetMatrix(i)[13], g->GetMatrix(0)[13]); }
            if (c.columns == 1) { EXPECT_FLOAT_EQ(g->GetMatrix(i)[12], g->GetMatrix(0)[12]); }
        }
        own.Deactivated();
    }
}

TEST_F(TableCollectionTest, AnEmptyCatalogueShowsNothingAndFocusesNothing)
{
    cTableCollectionComponent& g = Make();
    group.Activate();
    Focus();
    Frames(2);
    EXPECT_EQ(g.GetEntryCount(), 0);
    EXPECT_EQ(gActiveTableID, -1);
    EXPECT_EQ(g.GetInnerLayout().GetFocusedNode(), nullptr);
    EXPECT_EQ(g.GetSelected(), -1);
    // Whatever number of cells the layout gives for no tables, none of them may hold an entry.
    for (int i = 0; i < g.GetShownEntries(); ++i) EXPECT_TRUE(g.GetIcon(i)->IsEmpty());
}

TEST_F(TableCollectionTest, TheActiveTableIsFocusedAndTheGridFollowsTheGroupsAndSkins)
{
    Entry(1);
    Entry(2);
    auto* preview = new cPreviewTableInfo();
    // This flag makes entry 3 stand for the whole of group 9 at the top level, while entry 4 with
    // the same pack id stays hidden until the group is opened.
    preview->m_IsGroup = true;
    // The entry keeps only a pointer to the preview; the list is what TearDown deletes.
    previews.push_back(preview);
    Entry(3, cTableInfoBase::TTL_Downloadable, 9).m_Preview = preview;  // the group entry of group 9
    Entry(4, cTableInfoBase::TTL_Installed, 9);                         // a member of group 9
    Entry(5).m_BaseTableEntry = &Entry(1);                              // a skin of 1
    // The skin is linked both ways: it knows its base table, and the base table lists it.
    Entry(1).m_Skins.add(&Entry(5));
    Entry(6).m_Visible = false;
    gActiveTableID = 2;
    cTableCollectionComponent& g = Make();
    group.Activate();
    Focus();
    std::vector<int> shown;
    for (int i = 0; i < g.GetEntryCount(); ++i) shown.push_back(g.GetEntry(i).contextID);
    // At the top level the group's member 4, the skin 5 and the invisible 6 are left out.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(g.GetSelected(), 2);
    // The second argument is the id the grid was built with, which tells its own events from those
    // of its icons.
    EXPECT_EQ(events.Count(cTableCollectionComponent::Event_Focused, 14), 1);

    // The open group is read again only at the next activation, so the grid is taken down before
    // the id changes.
    group.Deactivated();
    gActiveGroupID = 9;
    group.Activate();
    ASSERT_EQ(g.GetEntryCount(), 1);
    EXPECT_EQ(g.GetEntry(0).contextID, 4);

    group.Deactivated();
    gActiveGroupID = -1;
    // With an owner set, the grid lists that table's skins in place of the catalogue's tables.
    g.SetListedOwner(1);
    group.Activate();
    ASSERT_EQ(g.GetEntryCount(), 1);
    EXPECT_EQ(g.GetEntry(0).contextID, 5);
}

TEST_F(TableCollectionTest, APackOfferedTogetherLightsUpAsOneWithStaggeredClips)
{
    // Inside an opened group its tables share the pack id.
    gActiveGroupID = 4;
    for (int id = 11; id <= 13; ++id) Entry(id, cTableInfoBase::TTL_Downloadable, 4);
    cTableCollectionComponent& g = Make();
    group.Activate();
    Focus();
    // The cells are looked up by table id, because the layout may arrange a pack in other cells
    // than the plain order would give.
    const int cells[] = {g.FindComponentByCtxID(11), g.FindComponentByCtxID(12), g.FindComponentByCtxID(13)};
    for (int cell : cells) ASSERT_GE(cell, 0);
    // Focusing the middle table selects its whole pack, but the grid reports one selection and one
    // focus, not one per table.
    g.GetInnerLayout().SetFocused(g.GetIcon(cells[1])->GetNavNode());
    ASSERT_EQ(g.GetSelectionCount(), 3);
    EXPECT_EQ(events.Count(cTableCollectionComponent::Event_Selected, 14), 1);
    EXPECT_EQ(events.Count(cTableCollectionComponent::Event_Focused, 14), 1);
    // "select" starts 0, 6 and 12 frames after the selection.
    auto startsAfter = [&](int targetState, std::vector<int>& frames) {
        // -1 stays for an icon that does not reach the state. The state is read before each frame
        // is run, so 0 means that it was there at once, with no frame in between.
        frames.assign(3, -1);
        for (int f = 0; f <= 20; ++f) {
            for (int k = 0; k < 3; ++k)
                if (frames[k] == -1 && g.GetIcon(cells[k])->GetSelectionState() == targetState) frames[k] = f;
            Frames(1);
        }
    };
    std::vector<int> frames;
    startsAfter(cCollectionIconComponent::Sel_Selecting, frames);
    EXPECT_EQ(frames, (std::vector<int>{0, 6, 12}));
    // A pack shows its own selection mark instead of the particles that a table selected alone
    // gets.
    for (int cell : cells) EXPECT_TRUE(Shown(g.GetIcon(cell)->Node("PackSelection")));
    for (int cell : cells) EXPECT_FALSE(Shown(g.GetIcon(cell)->Node("Particle")));
    // The focus leaves: "default" after 6, 3 and 0 frames, the last first.
    g.GetInnerLayout().SetFocused(nullptr);
    EXPECT_EQ(g.GetSelectionCount(), 0);
    EXPECT_EQ(events.Count(cTableCollectionComponent::Event_Cleared, 14), 1);
    startsAfter(cCollectionIconComponent::Sel_Deselecting, frames);
    // The clips are 3 frames apart and start from the last icon: 2 x 3 = 6 for the first, 3 for
    // the second, 0 for the third.
    EXPECT_EQ(frames, (std::vector<int>{6, 3, 0}));
}

TEST_F(TableCollectionTest, AtMostFourTablesOfAPackAreSelected)
{
    gActiveGroupID = 2;
    for (int id = 21; id <= 26; ++id) Entry(id, cTableInfoBase::TTL_Downloadable, 2);
    // Six tables of one pack need not stay in one line now, so the layout is free to spread them
    // over the wide area.
    creator.m_KeepGroupsInLine = false;
    cTableCollectionComponent& g = Make("wide");
    group.Activate();
    Focus();
    g.GetInnerLayout().SetFocused(g.GetIcon(0)->GetNavNode());
    ASSERT_EQ(g.GetSelectionCount(), cTableCollectionComponent::MaxSelection);
    // The selection starts at the focused cell 0 and takes its neighbours in order, so the tables
    // in cells 4 and 5 are left out.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.GetSelection(i), i);
    // Starts are 6 frames apart, so even a fifth icon would have begun after 24. Forty frames show
    // that cell 4 is left out and not merely late.
    Frames(40);
    EXPECT_EQ(g.GetIcon(4)->GetSelectionState(), cCollectionIconComponent::Sel_Idle);
}

TEST_F(TableCollectionTest, ConfirmPressesTheFocusedIconAndAFirstTapOnlyFocuses)
{
    for (int id = 1; id <= 4; ++id) Entry(id);
    gActiveTableID = 1;
    cTableCollectionComponent& g = Make();
    group.Activate();
    Focus();
    cCollectionIconComponent& focused = *g.GetIcon(0);
    cCollectionIconComponent& other = *g.GetIcon(2);
    ASSERT_TRUE(focused.IsFocused());
    GUI::sButtonEventData confirm = Button(0);
    EXPECT_TRUE(focused.OnButtonEvent(confirm));
    // The pressed event carries the cell, not the table id: cell 0 here holds table 1.
    EXPECT_EQ(events.Count(cTableCollectionComponent::Event_Pressed, 0), 1);

    GUI::sGestureData tap = TapOn(other);
    other.OnGesture(tap);
    EXPECT_TRUE(other.IsFocused());
    EXPECT_EQ(g.GetSelected(), 3);
    // Still the one press from the confirm button, since the first tap only moved the focus. The
    // second tap, on an icon that now has the focus, raises the press for cell 2.
    EXPECT_EQ(events.Count(cTableCollectionComponent::Event_Pressed), 1);
    GUI::sGestureData second = TapOn(other);
    other.OnGesture(second);
    EXPECT_EQ(events.Count(cTableCollectionComponent::Event_Pressed, 2), 1);
    // The pad moves the focus to the neighbour on the right.
    GUI::sButtonEventData left = Button(6);
    EXPECT_TRUE(g.OnButtonEvent(left));
    EXPECT_EQ(g.GetSelected(), 2);
}

// The arrows move between tables only: an empty cell takes the focus
// neither from its neighbour nor as a way into the grid from outside.
TEST_F(TableCollectionTest, AnEmptyCellNeverTakesTheFocus)
{
    for (int id = 1; id <= 8; ++id) Entry(id);
    cTableCollectionComponent& g = Make();
    group.Activate();
    Focus();
    ASSERT_EQ(g.GetCellEntry(8), nullptr) << "the ninth cell is empty";
    GUI::sGestureData tap = TapOn(*g.GetIcon(7));
    // The tap puts the focus on the last table, in cell 7. Its neighbour to the right in the
    // bottom row is the empty cell 8.
    g.GetIcon(7)->OnGesture(tap);
    ASSERT_TRUE(g.GetIcon(7)->IsFocused());
    GUI::sButtonEventData right = Button(5);
    g.OnButtonEvent(right);
    EXPECT_FALSE(g.GetIcon(8)->IsFocused()) << "right from the last table";
    EXPECT_NE(g.GetFocusedIcon(), 8);
    tWOBAutoNavList ways;
    g.GetSubNodes(ways, true);
    // The grid has nine cells, but only those with a table are offered as ways in, so the pad
    // cannot enter on the empty one.
    EXPECT_EQ(ways.count, 8) << "one way in per table";
}

TEST_F(TableCollectionTest, ACatalogueChangeWhileShownRebuildsTheGrid)
{
    Entry(1);
    cTableCollectionComponent& g = Make();
    group.Activate();
    Focus();
    ASSERT_EQ(g.GetEntryCount(), 1);
    Entry(2);
    // Adding the entry does not change the grid by itself; this call makes a shown grid list the
    // catalogue again and raise the changed event.
    gTableInfoHolder.OnTablesChanged();
    EXPECT_EQ(g.GetEntryCount(), 2);
    EXPECT_EQ(events.Count(cTableCollectionComponent::Event_Changed, 14), 1);
    group.Deactivated();
    Entry(3);
    gTableInfoHolder.OnTablesChanged();
    // The count stays at 1, because a grid that is not shown does not react. It lists the
    // catalogue afresh when it is activated.
    EXPECT_EQ(events.Count(cTableCollectionComponent::Event_Changed, 14), 1);
}

// ---- the icon -----------------------------------------------------------------------------

class CollectionIconTest : public TableCollectionTest {
protected:
    // Reaches into the grid that Make built, so Make has to be called first.
    cCollectionIconComponent& Icon(int cell) { return *grid->GetIcon(cell); }
};

TEST_F(CollectionIconTest, AnEmptyCellShowsTheDefaultTextureAndNoMarks)
{
    Entry(1).m_Preview = nullptr;
    cTableCollectionComponent& g = Make();
    cGUIQETexture fallback;
    ASSERT_TRUE(fallback.Create(Qe::PureString("gui_table_icon.qet"), true));
    // Set before the activation, because that is when the cells get their pictures.
    g.SetDefaultIconTexture(dynamic_cast<Qe::PlaneTexture*>(fallback.GetTexture()));
    group.Activate();
    cCollectionIconComponent& empty = Icon(1);
    ASSERT_TRUE(empty.IsEmpty());
    const cGUIQEPlaneNode* plane = empty.Node("Icon").AsPlane();
    ASSERT_NE(plane, nullptr);
    ASSERT_NE(plane->GetCurrentTexture(), nullptr);
    EXPECT_EQ(plane->GetCurrentTexture()->GetTexture(), fallback.GetTexture());
    EXPECT_FALSE(Shown(empty.Node("Status")));
    EXPECT_FALSE(Shown(empty.Node("UpdateIcon")));
    // Selecting an empty cell must leave it bare. The ten frames give marks that start late the
    // time to appear.
    empty.OnSelect(0, 1);
    Frames(10);
    EXPECT_FALSE(Shown(empty.Node("Particle")));
    EXPECT_FALSE(Shown(empty.Node("Selection")));
    // The installed table beside it has its play status and, alone
    // selected, its particles.
    EXPECT_TRUE(Icon(0).HasStatus());
    EXPECT_TRUE(Shown(Icon(0).Node("Status")));
    Icon(0).OnSelect(0, 1);
    EXPECT_TRUE(Shown(Icon(0).Node("Particle")));
    EXPECT_TRUE(Shown(Icon(0).Node("Selection")));
    fallback.Destroy();
}

TEST_F(CollectionIconTest, ACellReusedForAnInstalledTableShowsItsStatusAgain)
{
    Entry(1);
    Entry(2, cTableInfoBase::TTL_Downloadable);
    cTableCollectionComponent& g = Make();
    group.Activate();
    cCollectionIconComponent& icon = Icon(0);
    struct Case {
        int id;
        bool status;
    };
    // One icon goes through all the cases in turn, so a mark hidden for one table must come back
    // for the next. Table 2 is only offered, -1 is an empty cell and 99 is not in the catalogue;
    // none of them has a play status.
    for (const Case c : {Case{2, false}, Case{-1, false}, Case{1, true}, Case{99, false}, Case{1, true}}) {
        SCOPED_TRACE(c.id);
        icon.SetTableID(c.id, nullptr, g.GetClipArea().world);
        EXPECT_EQ(icon.HasStatus(), c.status);
        EXPECT_EQ(Shown(icon.Node("Status")), c.status);
    }
}

TEST_F(CollectionIconTest, TrophyMarksFollowTheUnlockedAchievements)
{
    cTableInfoBase& table = Entry(1);
    cTableCollectionComponent& g = Make();
    cPinballAchievementHandler& handler = *cPinballAchievementHandler::Get();
    // The achievement handler is shared by the whole program, so the test sets its state here and
    // resets it before each case and at the end.
    handler.InitFullGame(true);
    handler.Reset();
    struct Case {
        std::vector<int> ids;
        std::vector<int> unlocked;
        std::vector<const char*> marks;
    };
    // The number of achievements picks the set of marks and the position picks the mark in it:
    // three use Trophy01 to 03, two use 04 and 05, one uses 02 alone. With four there is no set,
    // so nothing shows even when one is unlocked.
    const Case cases[] = {
        {{701, 702, 703}, {702}, {"Trophy02"}},
        {{701, 702, 703}, {701, 703}, {"Trophy01", "Trophy03"}},
        {{711, 712}, {711, 712}, {"Trophy04", "Trophy05"}},
        {{721}, {721}, {"Trophy02"}},
        {{731, 732, 733, 734}, {731}, {}},
    };
    group.Activate();
    for (const Case& c : cases) {
        handler.Reset();
        // Clears every slot first, or a shorter list would keep ids from the case before and be
        // counted as a longer one.
        for (int i = 0; i < TableInfo::kAchievements; ++i) table.m_TableInfo.achievementIds[i] = -1;
        for (size_t i = 0; i < c.ids.size(); ++i) table.m_TableInfo.achievementIds[i] = c.ids[i];
        for (int id : c.unlocked) handler.SetUnlocked(id);
        // The icon notices the handler's change in its next frame.
        Frames(1);
        std::vector<const char*> shown;
        for (const char* mark : {"Trophy01", "Trophy02", "Trophy03", "Trophy04", "Trophy05"})
            if (Shown(Icon(0).Node(mark))) shown.push_back(mark);
        EXPECT_EQ(shown.size(), c.marks.size());
        // Stops at the shorter list, so a wrong number of marks is reported above without reading
        // past the end of either one.
        for (size_t i = 0; i < std::min(shown.size(), c.marks.size()); ++i) EXPECT_STREQ(shown[i], c.marks[i]);
    }
    handler.Reset();
    (void)g;
}

TEST_F(CollectionIconTest, WithoutFriendsDataTheFirstPlaceMarkFollowsTheProfile)
{
    Entry(40);
    sTableNodeBase* node = userProfile.tableNode(40);
    ASSERT_NE(node, nullptr);
    // The profile is global too, so the flags are kept here and put back once both cases are done.
    const u32 saved = node->flags;
    cTableCollectionComponent& g = Make();
    for (bool first : {true, false}) {
        // The lowest bit of the flags stands for the first place. It is changed while the grid is
        // down, and the activation that follows makes the icon read it.
        node->flags = first ? 1u : 0u;
        group.Activate();
        EXPECT_EQ(Shown(Icon(0).Node("FirstPlaceIcon")), first);
        group.Deactivated();
    }
    node->flags = saved;
    (void)g;
}

TEST_F(CollectionIconTest, TheFlashReplaysEveryFiveSecondsWhileSelectedAndEnabled)
{
    Entry(1);
    Make();
    group.Activate();
    cCollectionIconComponent& icon = Icon(0);
    icon.OnSelect(0, 1);
    int flashes = 0;
    float last = icon.GetFlashTimer();
    for (int i = 0; i < 240; ++i) {  // 12 s
        Frames(1, 0.05f);
        // The timer runs down between flashes, so a jump upwards by more than 1 means that it was
        // set back for the next one.
        if (icon.GetFlashTimer() > last + 1.0f) ++flashes;
        last = icon.GetFlashTimer();
    }
    // 240 frames of 0.05 s are 12 s, so the flashes due at 5 s and at 10 s fall inside and the one
    // at 15 s does not.
    EXPECT_EQ(flashes, 2);
    // The icon stays selected but loses the keyboard focus. That stops the flash, so another 12 s
    // add nothing to the count.
    icon.OnLoseKeyboardFocus();
    for (int i = 0; i < 240; ++i) {
        Frames(1, 0.05f);
        if (icon.GetFlashTimer() > last + 1.0f) ++flashes;
        last = icon.GetFlashTimer();
    }
    EXPECT_EQ(flashes, 2);
    // Focus given back on a selected icon turns the flash on again.
    icon.OnGainKeyboardFocus();
    EXPECT_TRUE(icon.IsFlashEnabled());
}

} }  // namespace QE_TEST_FILE_SCOPE

// ---- the linear collection ------------------------------------------------------------------

#include "WOB_GUI/Components/CTRTableCollectionComponent.h"

namespace { namespace QE_TEST_FILE_SCOPE {

// Tests the band of three rows on the grid fixture's catalogue and group. It builds its component
// with MakeBand, so the grid pointer stays null and Make, Focus and Icon are not for use here.
class LinearCollectionTest : public TableCollectionTest {
protected:
    void SetUp() override
    {
        TableCollectionTest::SetUp();
        // Without the default picture: a texture the pooled icon models
        // still show when the band goes stays in the bitmap repository
        // after the test; the band's rows do not need it.
        packages.graphics.erase("gui_table_icon.qet");
        // Mounts the packages again, since the picture was taken out after the base class had
        // mounted them.
        rig.Mount(packages);
    }
    // Builds the band in the same order as Make builds the grid, but without a separate call to
    // create icons.
    cCTRTableCollectionComponent& MakeBand()
    {
        movie = Movie("band.cfg", "  Band = { Class = cGUIQEModelNode File = grid.qem\n"
                                  "    Area = { Class = cGUIQERectangleAreaNode Rectangle = wide } }\n");
        band = new cCTRTableCollectionComponent(&group, movie, Qe::PureString("Root.Band"), 3);
        band->Initialize();
        GUI::gGUI.GetGraphicsLib().Initialize(false);
        band->PostInitialize();
        band->GetNavNode()->SetLayout(&screenLayout);
        screenLayout.Enable();
        return *band;
    }
    static std::vector<int> Cells(const cCTRTableCollectionComponent& b, int row)
    {
        // Copies only the cells in use, so the expected lists need no padding. -1 in a list is a
        // cell without a table.
        return std::vector<int>(b.GetRow(row).cells, b.GetRow(row).cells + b.GetRow(row).count);
    }
    // Offered tables: the band's behaviour does not depend on the play
    // status installed tables add.
    cTableInfoBase& Table(int id) { return Entry(id, cTableInfoBase::TTL_Downloadable); }
    cCTRTableCollectionComponent* band = nullptr;
};

TEST_F(LinearCollectionTest, RowsTakeRunsOfTablesWhereTheyAreShortest)
{
    for (int id = 1; id <= 9; ++id) Table(id);
    cCTRTableCollectionComponent& b = MakeBand();
    group.Activate();
    // Each row begins with an empty cell. A table goes to the shortest row, the upper one on a
    // tie, so 1, 2 and 3 start the rows and 4 returns to the top.
    EXPECT_EQ(Cells(b, 0), (std::vector<int>{-1, 1, 4, 7}));
    EXPECT_EQ(Cells(b, 1), (std::vector<int>{-1, 2, 5, 8}));
    EXPECT_EQ(Cells(b, 2), (std::vector<int>{-1, 3, 6, 9}));
    EXPECT_EQ(b.GetLastFirstColumn(), 1);
    group.Deactivated();
    Table(10);
    // A pack of three keeps its row though the others are shorter after it.
    for (int id = 11; id <= 13; ++id) Entry(id, cTableInfoBase::TTL_Downloadable, 6);
    Table(14);
    group.Activate();
    EXPECT_EQ(Cells(b, 0), (std::vector<int>{-1, 1, 4, 7, 10}));
    // Table 10 makes row 0 five cells long, so the pack goes whole to row 1, the first of the
    // shortest, and makes it seven. Table 14 then goes to row 2, which still has four.
    EXPECT_EQ(Cells(b, 1), (std::vector<int>{-1, 2, 5, 8, 11, 12, 13}));
    EXPECT_EQ(Cells(b, 2), (std::vector<int>{-1, 3, 6, 9, 14}));
    EXPECT_EQ(b.GetWidest(), 7);
    // The view is four columns wide, so the widest row of seven can scroll to 7 - 4 = 3. With rows
    // of four the result above was 1, the first column that holds a table.
    EXPECT_EQ(b.GetLastFirstColumn(), 3);
}

TEST_F(LinearCollectionTest, RowsHoldNineteenTablesAndTheRestIsLeftOut)
{
    for (int id = 1; id <= 60; ++id) Table(id);
    gActiveTableID = 60;  // left out
    cCTRTableCollectionComponent& b = MakeBand();
    group.Activate();
    for (int row = 0; row < 3; ++row) EXPECT_EQ(b.GetRow(row).count, cCTRTableCollectionComponent::CellsPerRow);
    // Three rows of nineteen tables hold 57 of the 60, so 58, 59 and 60 have no place.
    EXPECT_EQ(b.GetLeftOut(), 3);
    EXPECT_EQ(b.FindTable(60), -1);
    // The view starts at row 0's first table.
    EXPECT_EQ(b.GetFocusedRow(), 0);
    // First column and focus column add up to the column in the row. It is 1 because column 0 is
    // the empty cell at the start.
    EXPECT_EQ(b.GetFirstColumn() + b.GetFocusColumn(), 1);
    // Runs frames while the active table has no cell, a state the update must cope with.
    Frames(2);
}

TEST_F(LinearCollectionTest, ThePadMovesInsideTheViewAndScrollsAtItsEdge)
{
    for (int id = 1; id <= 30; ++id) Table(id);
    gActiveTableID = 1;
    cCTRTableCollectionComponent& b = MakeBand();
    group.Activate();
    screenLayout.SetFocused(b.GetNavNode());
    Frames(2);
    ASSERT_EQ(b.GetFocusColumn(), 0);
    const int first = b.GetFirstColumn();
    GUI::sButtonEventData right = Button(5);
    // Three moves cross the four columns of the view, and the band itself stays still.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(b.OnButtonEvent(right));
        EXPECT_EQ(b.GetFocusColumn(), i);
        EXPECT_EQ(b.GetSwitchState(), cDialSwitchBaseComponent::State_Idle);
    }
    EXPECT_TRUE(b.OnButtonEvent(right));
    // At the edge the focus keeps its place in the view and the band moves under it by one column.
    EXPECT_EQ(b.GetFocusColumn(), 3);
    EXPECT_NE(b.GetSwitchState(), cDialSwitchBaseComponent::State_Idle);
    // Two seconds at 60 frames a second let the scrolling come to rest before the first column is
    // read.
    Frames(120);
    EXPECT_EQ(b.GetSwitchState(), cDialSwitchBaseComponent::State_Idle);
    EXPECT_EQ(b.GetFirstColumn(), first + 1);
    // Down from the bottom row wraps to the top row of the same column.
    GUI::sButtonEventData down = Button(4);
    b.OnButtonEvent(down);
    b.OnButtonEvent(down);
    EXPECT_EQ(b.GetFocusedRow(), 2);
    b.OnButtonEvent(down);
    EXPECT_EQ(b.GetFocusedRow(), 0);
    EXPECT_EQ(b.GetFocusColumn(), 3);
    const int focused = b.GetFirstColumn() + b.GetFocusColumn();
    // The focus is back in row 0, where the cell's index is simply its column; in a lower row this
    // lookup would not fit.
    EXPECT_TRUE(b.GetIcon(focused)->IsFocused());
}

} }  // namespace QE_TEST_FILE_SCOPE
