// Automatic focus navigation: the choice among candidates (nearest ahead,
// wrap to the farthest behind, overlap first, ties by cross distance), the
// bounded candidate list, and a group of 3 x 3 parts entered, moved in and
// left.
#include "GUI/GUINavigationLayout.h"
#include "WOB_GUI/Components/AutoNav.h"
#include "shell/DisplayManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

class Node : public GUI::cGUINavigationNode {
public:
    bool IsNavigationActive() const override { return true; }
    bool IsFocused() const override { return false; }
    bool OnButtonEvent(GUI::sButtonEventData&) override { return false; }
    void OnFocused() override {}
    void OnFocusLost() override {}
};

// A box at (x, y), w x h, unscaled.
class Item : public cWOBAutoNavInterfaceBase {
public:
    Item(float x, float y, float w = 0.5f, float h = 0.5f) : m_X(x), m_Y(y), m_W(w), m_H(h) {}
    GUI::cGUINavigationNode* GetNavNode() override { return &m_Node; }
    void SetNavigationLayout(GUI::cGUINavigationLayout* layout) override { m_Node.SetLayout(layout); }
    Qe::Matrix_float GetWorldMatrix() const override
    {
        Qe::Matrix_float m = Qe::Matrix_float::identity;
        m[12] = m_X;
        m[13] = m_Y;
        return m;
    }
    Qe::Vector2_float GetSize() const override { return {m_W, m_H}; }

    float m_X, m_Y, m_W, m_H;
    Node m_Node;
};

// 3 x 3 parts of 0.5 x 0.5 at x, y in {-1, 0, 1}, in rows from the top;
// the group's own box covers them.
class Group : public cWOBAutoNavInterfaceGroupBase {
public:
    Group()
    {
        for (float y : {1.0f, 0.0f, -1.0f})
            for (float x : {-1.0f, 0.0f, 1.0f}) parts.push_back(std::make_unique<Item>(x, y));
    }
    GUI::cGUINavigationNode* GetNavNode() override { return &m_Node; }
    void SetNavigationLayout(GUI::cGUINavigationLayout*) override {}
    Qe::Matrix_float GetWorldMatrix() const override { return Qe::Matrix_float::identity; }
    Qe::Vector2_float GetSize() const override { return {3, 3}; }
    void GetSubNodes(tWOBAutoNavList& list, bool entering) override
    {
        for (int i = 0; i < 9; ++i)
            if (entering || i != focused) parts[i]->AddTo(list);
    }
    void SetFocused(GUI::cGUINavigationNode* node) override
    {
        for (int i = 0; i < 9; ++i)
            if (parts[i]->GetNavNode() == node) focused = i;
    }
    cWOBAutoNavInterfaceBase* GetFocused(const Qe::Vector2_float&) override
    {
        return focused >= 0 ? parts[focused].get() : nullptr;
    }

    std::vector<std::unique_ptr<Item>> parts;
    int focused = -1;
    Node m_Node;
};

class AutoNavTest : public ::testing::Test {
protected:
    // Margins of 12.8 x 7.2: every distance here lies within them.
    void SetUp() override
    {
        saved = {displayManager.m_Width, displayManager.m_Height};
        displayManager.m_Width = 1280;
        displayManager.m_Height = 720;
    }
    void TearDown() override
    {
        displayManager.m_Width = saved.first;
        displayManager.m_Height = saved.second;
    }

    static tWOBAutoNavList List(std::initializer_list<cWOBAutoNavInterfaceBase*> items)
    {
        tWOBAutoNavList list;
        for (cWOBAutoNavInterfaceBase* item : items) item->AddTo(list);
        return list;
    }

    std::pair<int, int> saved;
};

const Qe::Vector2_float Right(1, 0), Left(-1, 0), Up(0, 1), Down(0, -1);

TEST_F(AutoNavTest, PicksTheNearestAheadWrapsBehindAndPrefersOverlap)
{
    Item left(-1, 0), middle(0, 0), right(1, 0), wide(0, 0, 4, 0.5f), near(1, 0), diagonal(1, 1), up(0, 1),
        behind(-1, 0);
    struct Case {
        const char* what;
        Item* source;
        std::vector<Item*> candidates;
        Qe::Vector2_float direction;
        Item* expected;
    } cases[] = {
        {"right from the middle of a row", &middle, {&left, &right}, Right, &right},
        {"right from the right end wraps to the far left", &right, {&left, &middle}, Right, &left},
        {"left from the left end wraps to the far right", &left, {&middle, &right}, Left, &right},
        {"an empty list keeps the focus", &middle, {}, Right, nullptr},
        {"a centre within the source's half extent does not count", &wide, {&near}, Right, nullptr},
        {"a diagonal box across a gap loses to an overlapping one behind", &middle, {&diagonal, &behind}, Right,
         &behind},
        {"a diagonal box is taken when nothing overlaps", &middle, {&diagonal}, Right, &diagonal},
        {"a diagonal direction counts as vertical", &middle, {&right, &up}, Qe::Vector2_float(1, 1), &up},
        {"and so does its opposite", &middle, {&left, &up}, Qe::Vector2_float(-1, -1), &up},
    };
    for (const Case& c : cases) {
        tWOBAutoNavList list;
        for (Item* item : c.candidates) item->AddTo(list);
        GUI::cGUINavigationNode* next = c.source->DoNavigation(list, c.direction);
        EXPECT_EQ(next, c.expected ? c.expected->GetNavNode() : nullptr) << c.what;
    }
}

// The phone's margins (4.8 x 8: 480 x 800 pixels) against a row of five
// buttons 2.6 units apart, as the collection's bottom row has them: the
// neighbour ahead wins over the far end behind, which is only the wrap of
// an end of the row.
TEST_F(AutoNavTest, TheNeighbourAheadBeatsTheFarEndBehindBeyondTheMargins)
{
    displayManager.m_Width = 480;
    displayManager.m_Height = 800;
    Item row[5] = {Item(-5.2f, 0, 2.4f, 0.8f), Item(-2.6f, 0, 2.4f, 0.8f), Item(0, 0, 2.4f, 0.8f),
                   Item(2.6f, 0, 2.4f, 0.8f), Item(5.2f, 0, 2.4f, 0.8f)};
    auto others = [&](int source) {
        tWOBAutoNavList list;
        for (int i = 0; i < 5; ++i)
            if (i != source) row[i].AddTo(list);
        return list;
    };
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(row[i].DoNavigation(others(i), Left), row[i - 1].GetNavNode()) << "left from button " << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(row[i].DoNavigation(others(i), Right), row[i + 1].GetNavNode()) << "right from button " << i;
    EXPECT_EQ(row[0].DoNavigation(others(0), Left), row[4].GetNavNode()) << "the left end wraps";
    EXPECT_EQ(row[4].DoNavigation(others(4), Right), row[0].GetNavNode()) << "the right end wraps";
}

TEST_F(AutoNavTest, NearEqualScoresGoToTheSmallerCrossDistanceThenTheLaterEntry)
{
    Item source(0, 0);
    // Scores 0.05 apart: the second is nearer across the move.
    Item a(1, 0.2f), b(1.05f, 0.1f);
    EXPECT_EQ(source.DoNavigation(List({&a, &b}), Right), b.GetNavNode());
    EXPECT_EQ(source.DoNavigation(List({&b, &a}), Right), b.GetNavNode());
    // Equal cross distances: the later entry.
    Item c(1, 0.1f), d(1.05f, -0.1f);
    EXPECT_EQ(source.DoNavigation(List({&c, &d}), Right), d.GetNavNode());
    EXPECT_EQ(source.DoNavigation(List({&d, &c}), Right), c.GetNavNode());
    // Scores apart by more than the tie: the nearer wins despite its cross
    // distance.
    Item e(1, 0.2f), f(1.5f, 0);
    EXPECT_EQ(source.DoNavigation(List({&f, &e}), Right), e.GetNavNode());
}

TEST_F(AutoNavTest, AListOfThreeHundredKeepsTheFirst256)
{
    std::vector<std::unique_ptr<Item>> items;
    tWOBAutoNavList list;
    for (int i = 0; i < 300; ++i) {
        // Entry 10 lies 3 to the right, entry 280 (left out) 1 to the right;
        // the rest far above.
        const float x = i == 10 ? 3.0f : i == 280 ? 1.0f : 0.0f;
        items.push_back(std::make_unique<Item>(x, i == 10 || i == 280 ? 0.0f : 50.0f + i));
        items.back()->AddTo(list);
    }
    EXPECT_EQ(list.count, 256);
    Item source(0, 0);
    EXPECT_EQ(source.DoNavigation(list, Right), items[10]->GetNavNode());
}

TEST_F(AutoNavTest, AGroupIsEnteredAtThePartTheRulePicksAndLeftOnlyForAnOverlappingCandidate)
{
    Group grid;
    Item above(0.9f, 3);
    GUI::cGUINavigationNode* next = above.DoNavigation(List({&grid}), Down);
    EXPECT_EQ(next, grid.GetNavNode());
    EXPECT_EQ(grid.focused, 2) << "the top part of the column under the button";

    // Down inside the grid, then off its bottom row.
    EXPECT_EQ(grid.DoNavigation(List({&above}), Down), grid.GetNavNode());
    EXPECT_EQ(grid.focused, 5);
    grid.focused = 8;
    Item below(1, -3);
    EXPECT_EQ(grid.DoNavigation(List({&above, &below}), Down), below.GetNavNode());
    EXPECT_EQ(grid.focused, 8);
    // Nothing overlapping below: the inner search wraps to the top of the
    // column and the focus stays on the grid.
    Item offside(-3, -3);
    EXPECT_EQ(grid.DoNavigation(List({&offside}), Down), grid.GetNavNode());
    EXPECT_EQ(grid.focused, 2);
    // Without inner focus the grid navigates as one box.
    grid.focused = -1;
    EXPECT_EQ(grid.DoNavigation(List({&below}), Down), below.GetNavNode());
}

TEST_F(AutoNavTest, TheLayoutReachesEveryNodeThroughItsInterface)
{
    Item item(0, 0);
    GUI::cGUINavigationLayout layout;
    item.SetNavigationLayout(&layout);
    EXPECT_EQ(item.GetNavNode()->GetLayout(), &layout);
}

} }  // namespace QE_TEST_FILE_SCOPE
