// Linear layouts: placement by main and cross alignment, the measuring
// modes, the shrinking pass (weights, objects that stay below their share,
// more objects than one pass takes), and containers built from
// configuration with refused values and entries that are no layout objects.
#include "wob/GUI/support/GUIFixture.h"

#include "GUI/Layout/GUILayout.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "GUI/RTISystem/RTIProperty.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using GUI::sGUILayoutMeasureParam;
using GUI::sGUILayoutRefPosition;
using GUI::sGUILayoutSize;

// A leaf of a fixed natural size that follows the measuring contract and
// records where it was placed.
class Leaf : public GUI::cGUILayoutObjectInterface {
public:
    static tClassRTI<Leaf> s_ClassRTI;
    // Leaves both sizes at 0; a leaf created from configuration gets them afterwards through the
    // Width and Height properties registered below.
    Leaf() = default;
    Leaf(int w, int h) : width(w), height(h) {}
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // Each axis is settled on its own. An unconstrained axis keeps the natural size, an exact one
    // takes the given size even if that is larger, and an at-most one only cuts: with a limit of
    // 78 a leaf of 100 measures 78, while one of 40 stays at 40.
    void OnMeasure(const sGUILayoutMeasureParam& p) override
    {
        // Counts every call, so a test can tell how many shrinking passes a leaf went through.
        ++measures;
        const int natural[2] = {width, height};
        for (int a = 0; a < 2; ++a) {
            int v = natural[a];
            if (p[a].mode == sGUILayoutMeasureParam::ModeExactly) v = p[a].size;
            if (p[a].mode == sGUILayoutMeasureParam::ModeAtMost && v > p[a].size) v = p[a].size;
            m_Measured[a] = v;
        }
    }
    // Only records its arguments. The measured size stays as OnMeasure left it, so a test can
    // compare what was asked for with what was granted.
    void OnLayout(const sGUILayoutRefPosition& position, const sGUILayoutSize& size) override
    {
        at = position;
        placed = size;
    }
    // The leaf keeps ownership. Null means no parameters, which the weight cases below expect to
    // count as weight 1.
    GUI::cGUILayoutParam* GetParams() const override { return params.get(); }

    int width = 0;
    int height = 0;
    int measures = 0;
    std::unique_ptr<GUI::cGUILayoutParam> params;
    sGUILayoutRefPosition at;
    sGUILayoutSize placed;
};

// The class name and the two property names are the keys the configuration test writes in its
// text, so renaming one here means changing it there too.
tClassRTI<Leaf> Leaf::s_ClassRTI("LayoutTestLeaf", [](tChildRTIClass& rti) {
    rti.AddParent<GUI::cGUILayoutObjectInterface>();
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("Width", RTI_OFFSET(Leaf, width)));
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("Height", RTI_OFFSET(Leaf, height)));
});

sGUILayoutMeasureParam Constraint(int xMode, int x, int yMode, int y)
{
    sGUILayoutMeasureParam p;
    p[0] = {xMode, x};
    p[1] = {yMode, y};
    return p;
}

// A row (or column) of leaves of the given main-axis sizes.
struct Row {
    // The sizes run along the main axis and every leaf gets the same cross size. The layout is
    // handed raw pointers while `leaves` owns the objects; because each sits behind a unique_ptr,
    // growth of the vector does not move them and the pointers stay valid.
    Row(std::vector<int> sizes, int cross = 50, s8 orientation = 0)
    {
        layout.m_Orientation = orientation;
        for (int s : sizes) {
            leaves.push_back(orientation == 0 ? std::make_unique<Leaf>(s, cross) : std::make_unique<Leaf>(cross, s));
            layout.AddObject(leaves.back().get());
        }
    }
    // Measured with the main-axis constraint, then placed at (-250, -50)
    // in the size it measured.
    void Run(int mode, int size, int crossSize = 100)
    {
        // Index 0 is x and 1 is y, so `a` is the main axis and `1 - a` the cross axis for either
        // orientation.
        const int a = layout.m_Orientation == 0 ? 0 : 1;
        sGUILayoutMeasureParam p;
        p[a] = {mode, size};
        p[1 - a] = {sGUILayoutMeasureParam::ModeAtMost, crossSize};
        layout.OnMeasure(p);
        sGUILayoutRefPosition position;
        position.x = -250;
        position.y = -50;
        sGUILayoutSize granted = layout.GetMeasuredSize();
        // The cross size is widened from what the layout measured to the whole space. Without this
        // a row of 40-high leaves would be placed in a height of 40, and the cross alignments
        // would all give the same position.
        granted[1 - a] = crossSize;
        layout.OnLayout(position, granted);
    }
    // Takes the origin used by Run back out, so the expected values count from the layout's own
    // start. As that origin is not zero, a layout that ignored its position would fail here.
    std::vector<int> Main() const
    {
        std::vector<int> out;
        for (const auto& l : leaves) out.push_back(layout.m_Orientation == 0 ? l->at.x + 250 : l->at.y + 50);
        return out;
    }
    // Reads the measured main-axis sizes, which show the outcome of shrinking, and not the sizes
    // granted in OnLayout.
    std::vector<int> Sizes() const
    {
        std::vector<int> out;
        for (const auto& l : leaves) out.push_back(l->GetMeasuredSize()[layout.m_Orientation == 0 ? 0 : 1]);
        return out;
    }

    GUI::cGUILayoutLinear layout;
    std::vector<std::unique_ptr<Leaf>> leaves;
};

class GUILayoutTest : public GUITest::GUIFixture {};

TEST_F(GUILayoutTest, MainAxisAlignmentPlacesTheObjects)
{
    struct Case {
        const char* name;
        std::vector<int> sizes;
        s8 align;
        int padding;
        int space;
        std::vector<int> expected;
    };
    // Three leaves of 100 with padding 10 take 320 of 500: centring starts at 180 / 2 = 90 and end
    // alignment at 180. Spreading divides the free 200 into two gaps of 100. With four leaves in
    // 407, the free 107 gives gaps of 35 with 2 left over, so the last leaf still ends at 407.
    const Case cases[] = {
        {"centre", {100, 100, 100}, 1, 10, 500, {90, 200, 310}},
        {"start", {100, 100, 100}, 0, 10, 500, {0, 110, 220}},
        {"end", {100, 100, 100}, 3, 10, 500, {180, 290, 400}},
        {"spread ignores the padding", {100, 100, 100}, 2, 10, 500, {0, 200, 400}},
        {"spread remainder in the last gap", {100, 100, 100, 100}, 2, 0, 407, {0, 102, 204, 307}},
        {"spread of one sits at the end", {100}, 2, 10, 500, {400}},
    };
    for (s8 orientation : {s8{0}, s8{1}})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (orientation ? " (column)" : " (row)"));
            // The main axis is governed by HAlign in a row and by VAlign in a column, so the
            // alignment under test goes to a different field for each orientation.
            Row row(c.sizes, 50, orientation);
            (orientation == 0 ? row.layout.m_HAlign : row.layout.m_VAlign) = c.align;
            row.layout.m_Padding = static_cast<s8>(c.padding);
            row.Run(sGUILayoutMeasureParam::ModeExactly, c.space);
            EXPECT_EQ(row.layout.GetMeasuredSize()[orientation], c.space);
            EXPECT_EQ(row.Main(), c.expected);
            for (const auto& leaf : row.leaves) EXPECT_EQ(leaf->placed[orientation], leaf->GetMeasuredSize()[orientation]);
        }
}

TEST_F(GUILayoutTest, CrossAlignmentAndMeasuringModes)
{
    // A 40-high object in a 100-high row: start, centre, end.
    const std::pair<s8, int> cross[] = {{0, -50}, {1, -20}, {3, 10}};
    // The free height is 100 - 40 = 60 and the row begins at -50, so the leaf lands at -50, at -50
    // + 30 = -20, or at -50 + 60 = 10.
    for (const auto& [align, y] : cross) {
        Row row({100}, 40);
        row.layout.m_VAlign = align;
        row.Run(sGUILayoutMeasureParam::ModeExactly, 500);
        EXPECT_EQ(row.leaves[0]->at.y, y) << int(align);
        EXPECT_EQ(row.layout.GetMeasuredSize().height, 40) << "the cross size is the largest object's";
    }

    // Main size by mode and FillParent, for a total of 320 (3 x 100, padding 10).
    struct Case {
        int mode;
        int size;
        bool fill;
        int measured;
    };
    // FillParent can only enlarge: unconstrained with 500 it raises 320 to 500, but with 200 the
    // row stays at 320 and its leaves are not squeezed. An exact size wins even with FillParent
    // off.
    const Case cases[] = {
        {sGUILayoutMeasureParam::ModeUnconstrained, 500, true, 500},
        {sGUILayoutMeasureParam::ModeUnconstrained, 500, false, 320},
        {sGUILayoutMeasureParam::ModeUnconstrained, 200, true, 320},
        {sGUILayoutMeasureParam::ModeAtMost, 500, true, 500},
        {sGUILayoutMeasureParam::ModeAtMost, 500, false, 320},
        {sGUILayoutMeasureParam::ModeExactly, 500, false, 500},
    };
    for (const Case& c : cases) {
        Row row({100, 100, 100});
        row.layout.m_Padding = 10;
        row.layout.m_FillParent = c.fill;
        row.Run(c.mode, c.size);
        EXPECT_EQ(row.layout.GetMeasuredSize().width, c.measured) << c.mode << " " << c.size << " " << c.fill;
        EXPECT_EQ(row.Sizes(), (std::vector<int>{100, 100, 100})) << "no shrinking";
    }
}

TEST_F(GUILayoutTest, ShrinkingPassSharesTheSpaceByWeight)
{
    // 250 at most, padding 5: 235 over three, 78 each; the 40 one stays
    // below its share and leaves, the other two share 195.
    Row row({100, 40, 100});
    row.layout.m_Padding = 5;
    // The two gaps take 10 of the 245, leaving 235. After the 40 leaf drops out, 195 / 2 gives 97
    // each. Leaves and gaps then add up to 244, yet the row still reports the full 245.
    row.Run(sGUILayoutMeasureParam::ModeAtMost, 245);
    EXPECT_EQ(row.Sizes(), (std::vector<int>{97, 40, 97}));
    EXPECT_EQ(row.layout.GetMeasuredSize().width, 245);
    // Each start is the previous one plus size and padding: 0 + 97 + 5 = 102, then 102 + 40 + 5 =
    // 147.
    EXPECT_EQ(row.Main(), (std::vector<int>{0, 102, 147}));
    EXPECT_EQ(row.leaves[1]->measures, 2) << "measured once natural, once in the first pass";
    // Once natural, once with the share of 78, and once more with 97 after the middle leaf gave up
    // its unused part.
    EXPECT_EQ(row.leaves[0]->measures, 3);

    // An exact size equal to the total shrinks too (to the same sizes).
    Row exact({100, 100});
    exact.Run(sGUILayoutMeasureParam::ModeExactly, 200);
    EXPECT_EQ(exact.Sizes(), (std::vector<int>{100, 100}));

    struct Case {
        const char* name;
        std::vector<float> weights;  // negative: no parameters (weight 1)
        std::vector<int> expected;
    };
    // The 200 is split by weight over the sum of weights: 2 of 4 gives 100 and 1 of 4 gives 50.
    // With a sum of zero the split is even, 200 / 3 = 66, and the rounding loss of 2 does not
    // reduce the row's own width.
    const Case cases[] = {
        {"weights 2, 1, 1", {2, 1, 1}, {100, 50, 50}},
        {"without parameters", {-1, -1, 2}, {50, 50, 100}},
        {"no weight at all shares equally", {0, 0, 0}, {66, 66, 66}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Row weighted({100, 100, 100});
        for (size_t i = 0; i < c.weights.size(); ++i) {
            // Skipping leaves `params` null, which is a different case from parameters that hold a
            // weight of 0.
            if (c.weights[i] < 0) continue;
            weighted.leaves[i]->params = std::make_unique<GUI::cGUILayoutParam>();
            weighted.leaves[i]->params->m_Weight = c.weights[i];
        }
        weighted.Run(sGUILayoutMeasureParam::ModeAtMost, 200);
        EXPECT_EQ(weighted.Sizes(), c.expected);
        EXPECT_EQ(weighted.layout.GetMeasuredSize().width, 200);
    }
}

TEST_F(GUILayoutTest, ObjectsPastOnePassKeepTheirNaturalSize)
{
    GUITest::GUILogCapture log;
    // Two leaves more than one pass takes. The leaves must together exceed the 1000 allowed for
    // shrinking to be needed, so with 10 each this setup depends on MaxShrinkObjects being above
    // 98.
    const int count = GUI::cGUILayoutLinear::MaxShrinkObjects + 2;
    Row row(std::vector<int>(count, 10));
    row.Run(sGUILayoutMeasureParam::ModeAtMost, 1000);
    const std::vector<int> sizes = row.Sizes();
    // The whole 1000 is shared among the leaves the pass handles; the last two get no part of it
    // and are not deducted from it.
    EXPECT_EQ(sizes[0], 1000 / GUI::cGUILayoutLinear::MaxShrinkObjects);
    EXPECT_EQ(sizes[count - 2], 10);
    EXPECT_EQ(sizes[count - 1], 10);
    EXPECT_TRUE(log.Contains("keep their natural size"));
}

class GUILayoutConfigTest : public GUITest::GUIFixture {
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
        // Has to follow the base set-up, so that a loader stored there does not stay in place for
        // these tests.
        gGUIConfigLoader = nullptr;
    }
    // Builds `text` and returns the top-level object `name`.
    cObjectPtr Build(const char* name, const std::string& text)
    {
        // The text must be registered under its name before Create is called with that same name.
        files.add("layout.cfg", text);
        serializer.Create("layout.cfg");
        return serializer.GetObject(name);
    }
    void TearDown() override
    {
        // Objects are deleted while the serializer and the base fixture's state still exist. The
        // loop reads the count on each turn and steps by index, so it relies on Delete leaving the
        // list's length unchanged.
        for (int i = 0; i < serializer.GetObjects().count; ++i) {
            cObjectPtr object = serializer.GetObjects()[i];
            object.Delete();
        }
        GUIFixture::TearDown();
    }

    cConfigSerializer serializer;
};

TEST_F(GUILayoutConfigTest, ContainersFromConfigurationRefuseWhatTheyCannotTake)
{
    // Must exist before Build, because values and entries are refused while the configuration is
    // being read.
    GUITest::GUILogCapture log;
    const cObjectPtr object = Build("Row", "Named = { Class = LayoutTestLeaf Width = 30 Height = 20 }\n"
                                           "Row = { Class = cGUILayoutLinear Orientation = 0 HAlign = 0 Padding = 5\n"
                                           "  VAlign = 7 Params = { Class = cGUILayoutParam Weight = 2 }\n"
                                           "  Objects = [ { Class = LayoutTestLeaf Width = 100 Height = 40 }\n"
                                           "    { Class = cGUILayoutParam } Named\n"
                                           "    { Class = cGUILayoutLinear Orientation = 3\n"
                                           "      Objects = [ { Class = LayoutTestLeaf Width = 10 Height = 10 } ] } ] }\n"
                                           "Loop = { Class = cGUILayoutLinear Objects = [ Named Loop ] }\n");
    auto* row = object.Get<GUI::cGUILayoutLinear>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->m_Orientation, 0);
    EXPECT_EQ(row->m_VAlign, 1) << "refused; the default kept";
    ASSERT_NE(row->GetParams(), nullptr);
    EXPECT_FLOAT_EQ(row->GetParams()->m_Weight, 2.0f);
    EXPECT_TRUE(log.Contains("outside 0..3"));
    EXPECT_TRUE(log.Contains("wrong class"));
    // The leaf, the named leaf (in its place) and the inner column.
    ASSERT_EQ(row->m_Objects.count, 3);
    auto* inner = dynamic_cast<GUI::cGUILayoutLinear*>(row->m_Objects[2]);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->m_Orientation, 1) << "refused; the default kept";
    // The same object and not a copy: Row and Loop share this one leaf, so laying out Loop later
    // overwrites the position it got from Row.
    EXPECT_EQ(row->m_Objects[1], serializer.GetObject("Named").Get<GUI::cGUILayoutObjectInterface>());

    row->OnMeasure(Constraint(sGUILayoutMeasureParam::ModeAtMost, 500, sGUILayoutMeasureParam::ModeAtMost, 100));
    EXPECT_EQ(row->GetMeasuredSize().width, 500);
    EXPECT_EQ(row->GetMeasuredSize().height, 100) << "the inner column fills the height it may take";
    sGUILayoutRefPosition at;
    row->OnLayout(at, row->GetMeasuredSize());
    // Leaf of 100 plus padding 5 gives 105; the named leaf's 30 and another 5 put the inner
    // column, and with it its leaf, at 140.
    EXPECT_EQ(static_cast<Leaf*>(row->m_Objects[1])->at.x, 105);
    EXPECT_EQ(static_cast<Leaf*>(inner->m_Objects[0])->at.x, 140);

    // A container named inside itself counts there as empty.
    auto* loop = serializer.GetObject("Loop").Get<GUI::cGUILayoutLinear>();
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(loop->m_Objects.count, 2);
    // Loop sets no orientation and so is a column, which makes width its cross axis: the result is
    // the larger of the named leaf's 30 and the nested loop's 0, not a sum.
    loop->OnMeasure(Constraint(sGUILayoutMeasureParam::ModeUnconstrained, 0, sGUILayoutMeasureParam::ModeAtMost, 100));
    EXPECT_EQ(loop->GetMeasuredSize().width, 30) << "the named leaf's; the loop itself adds nothing";
    // Placement has to stop at the self-reference just as measuring does, or it would recurse
    // without end.
    loop->OnLayout(at, loop->GetMeasuredSize());
    EXPECT_TRUE(log.Contains("holds itself"));
}

} }  // namespace QE_TEST_FILE_SCOPE
