// The info-pane layer on a movie written here: panes built from the
// configuration, the activation asked for and granted through the screen
// layer's info-pane spot, the dial's options, paging by buttons and by the
// idle timers, and the panes re-examined every frame.
#include "support/InfoPaneFixture.h"

#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIScreen.h"
#include "GUI/Components/TextComponents.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/InfoPane/InfoPane.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/InfoPane/TableIconComponent.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "GUI/GUIQEMovieNodes.h"
#include "qe/EffectMaterial.h"
#include "qe/HelperShapes.h"
#include "qe/Texture.h"
#include "shell/Globals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

// A pane whose data the test decides; it records what reaches it.
class TestPane : public cInfoPane {
public:
    // Registered below under the name "cTestInfoPane", which is how the configurations written
    // here ask for this pane.
    static tClassRTI<TestPane> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // Copies the test's flags into the base class. A change to valid or loading therefore reaches
    // the layer at the next processing, not at the moment it is set.
    void ProcessPane(bool, int tableContextId, int) override
    {
        m_DataValid = valid;
        m_Loading = loading;
        lastTable = tableContextId;
        ++processed;
    }
    // A name of its own given at every activation, as the description
    // pane gives it.
    void Activate(int mode) override
    {
        // The base activation runs first, then the name is given. A pane with an empty name
        // returns without touching the panel name, which the layer's name test relies on to see
        // whether an old name is left standing.
        ActivatePane(static_cast<unsigned>(mode));
        if (name.length() == 0) return;
        std::u16string text(name.data(), name.data() + name.length());
        SetPanelNameText(Qe::PureUcs2(reinterpret_cast<const u16*>(text.data()), static_cast<int>(text.size())));
    }
    Qe::PureUcs2 GetHeaderText() const override { return Qe::PureUcs2(); }
    // Takes each button it is offered and keeps them in order, so a test can tell both that an
    // event arrived and under which number.
    bool OnButtonEvent(GUI::sButtonEventData& event) override
    {
        buttons.push_back(event.button);
        return true;
    }

    // Matches one chosen button; at the default -1 none of the buttons pressed in these tests is
    // taken.
    bool OnKeyEvent(GUI::sButtonEventData& event) override { return event.button == keyTaken; }

    bool valid = true;
    bool loading = false;
    Qe::String name;
    int keyTaken = -1;
    // Starts at -2 so that a pane not yet processed differs from one processed with -1, the id for
    // no table.
    int lastTable = -2;
    int processed = 0;
    std::vector<int> buttons;
};

// The two properties let a handler block set the fields from text: "Valid = 0" makes a pane
// without data, and "PanelName = About" gives it a name.
tClassRTI<TestPane> TestPane::s_ClassRTI("cTestInfoPane", [](tChildRTIClass& rti) {
    rti.AddParent<cInfoPane>();
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("Valid", RTI_OFFSET(TestPane, valid)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("PanelName", RTI_OFFSET(TestPane, name)));
});

const char* const kPaneMovie = "Root = { Class = cGUIQEModelNode File = lb.qem }\n";

class InfoPaneLayerTest : public InfoPaneRig::Fixture {
protected:
    // A layer with `panes` panes (invalid where `valid` says so).
    void Build(int panes, const std::vector<bool>& valid = {}, const std::string& keys = "")
    {
        // Build(2, {false, true}) writes Pane0 with Valid = 0 and Pane1 with Valid = 1; panes past
        // the end of the list count as valid. The keys text lands on the layer's own line, so it
        // sets layer properties such as DialSwitch and not those of a pane.
        std::string text = "InfoPane = { Class = cInfoPaneLayer Movie = iplayer.cfg Indicator = cRigIndicator " + keys + "\n";
        for (int i = 0; i < panes; ++i) {
            const bool v = i < static_cast<int>(valid.size()) ? valid[i] : true;
            text += "  Pane" + std::to_string(i) + " = { Handler = { Class = cTestInfoPane Valid = " +
                    std::to_string(v ? 1 : 0) + " } Movie = ippane.cfg }\n";
        }
        // Added before the layer is built, since each pane block names this movie.
        rig.AddConfig("ippane.cfg", kPaneMovie);
        BuildLayer(text + "}\n");
    }
    // An unchecked cast: it holds for layers whose panes are all cTestInfoPane, as Build() makes
    // them.
    TestPane& Pane(int i) const { return *static_cast<TestPane*>(cInfoPaneLayer::PaneOf(layer->GetPanes()[i])); }
    // An index into the layer's panes, which differs from an index into the dial's options as soon
    // as a pane before it has no data.
    int Focused() const { return layer->PaneIndexOf(layer->GetFocusedPane()); }
    // Frames until the layer is shown and not sliding (at most 400).
    void Settle()
    {
        // Gives up silently after 400 frames, so a caller that needs the shown state has to check
        // it, as Show() does.
        for (int i = 0; i < 400 && layer->GetState() != cInfoPaneLayer::StateShown; ++i) Step();
    }
    void Show()
    {
        layer->Activate(0);
        Settle();
        ASSERT_EQ(layer->GetState(), cInfoPaneLayer::StateShown);
    }
    // Hands the event straight to the layer and returns whether the layer took it. The type
    // defaults to Pressed, the one that pages.
    bool Press(int button, s16 type = GUI::sButtonEventData::Pressed)
    {
        GUI::sButtonEventData event;
        event.button = button;
        event.type = type;
        return layer->OnButtonEvent(event);
    }
};

TEST_F(InfoPaneLayerTest, ChildBlocksBecomePanesInOrderAndTheLayerIsSwitchableByName)
{
    Build(3);
    ASSERT_EQ(layer->GetPanes().count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Pane(i).GetPaneIndex(), i);
        EXPECT_EQ(Pane(i).GetLayer(), layer);
        EXPECT_EQ(layer->GetPanes()[i]->GetName(), Qe::PureString(("Pane" + std::to_string(i)).c_str()));
    }
    EXPECT_NE(cObjectPtr(layer, layer->GetClass()).Get<cWOBActivatableLayerInterface>(), nullptr);
    ASSERT_NE(layer->GetDialSwitch(), nullptr);
    // Build() wrote no DialSwitch key, so this is the switch a layer gets by default.
    EXPECT_EQ(layer->GetDialSwitch()->GetClass(), &cInfoPaneDefaultDialSwitch::s_ClassRTI);
    EXPECT_FALSE(layer->IsActive());
}

TEST_F(InfoPaneLayerTest, AHandlerThatIsNoPaneIsLeftOut)
{
    rig.AddConfig("ippane.cfg", kPaneMovie);
    // A names a class that is not a pane, B a class that does not exist, and C no handler at all.
    // Indices are given to the panes kept, so D has index 0 although it is the fourth block.
    Create("InfoPane = { Class = cInfoPaneLayer Movie = iplayer.cfg\n"
                                  "  A = { Handler = cRigIndicator Movie = ippane.cfg }\n"
                                  "  B = { Handler = NoSuchClass Movie = ippane.cfg }\n"
                                  "  C = { Movie = ippane.cfg }\n"
                                  "  D = { Handler = cTestInfoPane Movie = ippane.cfg }\n}\n");
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->GetPanes().count, 1);
    EXPECT_EQ(layer->GetPanes()[0]->GetName(), Qe::PureString("D"));
    EXPECT_EQ(cInfoPaneLayer::PaneOf(layer->GetPanes()[0])->GetPaneIndex(), 0);
}

TEST_F(InfoPaneLayerTest, ActivationWaitsForTheInfoPaneSpotAndReleasesItWhenDone)
{
    Build(2);
    // The spot is held by address, so any object can stand in for another owner.
    int other = 0;
    ASSERT_TRUE(Screens().LockInfoPaneSpot(&other));
    layer->Activate(0);
    Steps(3);
    // While another owner holds the spot the layer stays in the asked state with its movie hidden,
    // and it tries again each frame: one step after the release it holds the spot itself.
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateAsked);
    EXPECT_FALSE(layer->GetMovie()->IsShown());
    Screens().UnlockInfoPaneSpot(&other);
    Step();
    EXPECT_EQ(Screens().GetInfoPaneSpotOwner(), layer);
    EXPECT_TRUE(layer->GetMovie()->IsShown());
    Settle();
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateShown);
    EXPECT_EQ(Focused(), 0);

    layer->Deactivate(0);
    // Winding down takes frames, and the spot is kept until it is over. That is why the second
    // Activate() can go on to activating in a single step without waiting for the spot again.
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateDeactivating);
    // Asked again while winding down: the layer comes back on the next
    // frame with the spot it still holds.
    layer->Activate(0);
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateAsked);
    Step();
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateActivating);
    Settle();
    layer->Deactivate(0);
    Steps(2);
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateInactive);
    // The spot must be free at the end, or the next layer to ask would wait for good.
    EXPECT_EQ(Screens().GetInfoPaneSpotOwner(), nullptr);
    EXPECT_FALSE(layer->GetMovie()->IsShown());
    EXPECT_FALSE(layer->GetPanes()[0]->IsActive());
}

TEST_F(InfoPaneLayerTest, DeactivationBeforeTheSpotWasTakenFreesItAtOnce)
{
    Build(1);
    int other = 0;
    ASSERT_TRUE(Screens().LockInfoPaneSpot(&other));
    layer->Activate(0);
    Step();
    layer->Deactivate(0);
    // No frame lies between Deactivate() and this check: with no spot taken there is nothing to
    // wind down, so the layer goes straight to inactive and leaves the other owner's lock alone.
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateInactive);
    EXPECT_EQ(Screens().GetInfoPaneSpotOwner(), &other);
    Screens().UnlockInfoPaneSpot(&other);
    // The spot is free now, and a frame has to pass with the layer still inactive to show that the
    // withdrawn ask was not kept.
    Step();
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateInactive);
    EXPECT_EQ(Screens().GetInfoPaneSpotOwner(), nullptr);
}

TEST_F(InfoPaneLayerTest, TheDialHoldsOneOptionPerPaneWithDataAndTheFocusedPane)
{
    Build(4);
    Show();
    // A reference to the dial's own array, so the counts and centres read further down are those
    // after the rebuild.
    const auto& options = layer->GetDialSwitch()->GetOptions();
    ASSERT_EQ(options.count, 4);
    const float w = options[0].width;
    ASSERT_GT(w, 0.0f);
    // The options lie side by side from 0: with width w the centres are 0.5w, 1.5w, 2.5w and 3.5w,
    // and four of them make a total length of 4w. In the mask bit i stands for pane i, so four
    // valid panes give 0xF.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(options[i].centre, w / 2 + static_cast<float>(i) * w) << i;
    EXPECT_FLOAT_EQ(layer->GetDialSwitch()->m_TotalLength, 4 * w);
    EXPECT_EQ(layer->GetDialSwitch()->GetOptionMask(), 0xFu);

    // Pane 2 loses its data: rebuilt without it; the focused pane 0 stays.
    Pane(2).valid = false;
    // Without bit 2 the mask 1111 becomes 1011, which is 0xB. Three options are left and the last
    // of them is pane 3, so option and pane indices no longer agree. The dial stays at w / 2, the
    // centre of pane 0's option.
    Step();
    ASSERT_EQ(options.count, 3);
    EXPECT_EQ(layer->GetDialSwitch()->GetOptionMask(), 0xBu);
    EXPECT_EQ(options[2].pane, &Pane(3));
    EXPECT_FLOAT_EQ(layer->GetDialSwitch()->GetDialPosition(), w / 2);
    // The same mask again rebuilds nothing.
    const float centre = options[2].centre;
    layer->GetDialSwitch()->CheckOptions(0xBu);
    EXPECT_EQ(options.count, 3);
    EXPECT_FLOAT_EQ(options[2].centre, centre);
}

// A box whose window lies below and beside its origin (as the game's box
// does): the panes' places "main" (1, -2), "left" (-5, -2) and "right"
// (7, -2) one window width (the 6-wide "window") to either side, inside a
// "pose" the box's clips would move.
std::string WindowBoxMovie()
{
    // The three DummySpace nodes take their places from the model nodes named left, main and
    // right, and the touch area from window, so these names have to match those in
    // WindowBoxModel().
    return "Root = { Class = cGUIQEModelNode File = ipbox.qem\n"
           "  PaneBox = { Class = cGUIQEGroupNode\n"
           "    TouchArea = { Class = cGUIQEGroupNode\n"
           "      Area = { Class = cGUIQERectangleAreaNode Rectangle = window } }\n"
           "    DummySpaceLeft = { Class = cGUIQESpaceOwnerNode SpaceName = left }\n"
           "    DummySpaceMain = { Class = cGUIQESpaceOwnerNode SpaceName = main }\n"
           "    DummySpaceRight = { Class = cGUIQESpaceOwnerNode SpaceName = right } } }\n";
}

QeModel::Model WindowBoxModel()
{
    QeModel::Model model = MenuRig::ButtonModel();
    QeModel::Node pose;
    pose.name = "pose";
    // Elements 12, 13 and 14 of a matrix are its translation. The pose stands at y = -1 and each
    // place at -1 below it, which adds up to the -2 in the world that the tests expect.
    pose.matrix[13] = -1;
    // Places are hung under the pose and not under the root, so a clip that moves the pose carries
    // them along.
    auto place = [&](const char* name, float x) {
        QeModel::Node node;
        node.name = name;
        node.matrix[12] = x;
        node.matrix[13] = -1;
        pose.children.push_back(node);
    };
    place("main", 1);
    place("left", -5);
    place("right", 7);
    // Centred on the main place at x = 1 and 6 wide, so the neighbours are at 1 - 6 = -5 and 1 + 6
    // = 7.
    QeModel::Node window = QeModel::QemWriter::rectangle("window", 6, 2);
    window.matrix[12] = 1;
    window.matrix[13] = -1;
    pose.children.push_back(window);
    // The pose goes in last, with its children complete, because push_back takes the value as it
    // is at that moment.
    model.root.children.push_back(pose);
    return model;
}

// The world place of a pane's root model, once the layer has placed what
// it shows as it does before drawing.
Qe::Point3_float PanePlace(cInfoPaneLayer& layer, GUI::cGUIScreen* pane)
{
    // The panes are placed in PreRender(), so without this call the matrix read below would be
    // that of the frame before.
    layer.PreRender();
    auto* root = static_cast<cGUIQEModelNode*>(pane->GetMovie()->GetRoot());
    // A place far from the box, so that a comparison with the main place fails instead of a
    // missing model being read.
    if (!root->GetModel()) return {-99, -99, -99};
    const Qe::Matrix_float& world = root->GetModel()->root->getWorldMatrix();
    return {world[12], world[13], world[14]};
}

TEST_F(InfoPaneLayerTest, ThePanesStandOnTheBoxsMainPlaceAndComeBackToItAfterPaging)
{
    // The rig's packages are taken as a base, extended and mounted again before Build(), because
    // the layer needs the box's movie and model when it is made.
    MenuRig::GuiPackages packages = rig.Packages();
    packages.graphics["ipbox.qem"] = GUITest::ModelFile(WindowBoxModel());
    packages.config["iplayer.cfg"] = WindowBoxMovie();
    rig.Mount(packages);
    Build(2);
    Show();
    auto expectAtMain = [&](int pane, const char* when) {
        const Qe::Point3_float at = PanePlace(*layer, layer->GetPanes()[pane]);
        EXPECT_NEAR(at.x, 1.0f, 0.01f) << when;
        EXPECT_NEAR(at.y, -2.0f, 0.01f) << when;
    };
    expectAtMain(0, "shown");
    EXPECT_TRUE(Press(29));
    // Two frames are few enough to catch the page in mid-slide: x must still be to the right of 1
    // while y already has its final value.
    Steps(2);
    const Qe::Point3_float sliding = PanePlace(*layer, layer->GetPanes()[1]);
    EXPECT_GT(sliding.x, 1.0f) << "the next pane comes in from the right";
    EXPECT_NEAR(sliding.y, -2.0f, 0.01f) << "along the window";
    Settle();
    ASSERT_EQ(Focused(), 1);
    expectAtMain(1, "paged on");
    EXPECT_TRUE(Press(28));
    Settle();
    ASSERT_EQ(Focused(), 0);
    expectAtMain(0, "paged back");
}

// The box's clips as the game's box has them: "in" brings the "pose" up
// from 3 below its place in a third of a second, "out" takes it back down.
std::string BoxClips()
{
    // The first number of a row is the frame, the rest are x, y and z. Frames 0 to 10 lift the
    // pose from -4 to -1 and frames 10 to 20 lower it again. The node is matched by its name, so
    // "pose" must be the name used in the model.
    QeAnim::Animation animation;
    animation.framesPerSecond = 30;
    animation.length = 20;
    animation.clips = {{"in", 0, 10}, {"out", 10, 20}};
    QeAnim::Node node;
    node.key = 0x200000;
    node.name = "pose";
    node.channel.type = QeAnim::Linear_Point3_float;
    node.channel.rows = {{0, 0, -4, 0}, {10, 0, -1, 0}, {20, 0, -4, 0}};
    animation.nodes.push_back(node);
    return GUITest::ClipFile(animation);
}

TEST_F(InfoPaneLayerTest, ThePanesFollowTheBoxsClipToItsLastStep)
{
    MenuRig::GuiPackages packages = rig.Packages();
    packages.graphics["ipbox.qem"] = GUITest::ModelFile(WindowBoxModel());
    packages.graphics["ipbox.qea"] = BoxClips();
    std::string movie = WindowBoxMovie();
    // Put in front of PaneBox, which makes the animation node a child of the root and a sibling of
    // the box.
    movie.insert(movie.find("  PaneBox"), "  Anim = { Class = cGUIQEAnimNode File = ipbox.qea }\n");
    packages.config["iplayer.cfg"] = movie;
    rig.Mount(packages);
    Build(1);
    // Frames as the GUI runs them: the root's frame time, the layer, then
    // what it draws (where the box's clip moves on). Steps of a tenth of a
    // second: the clip's last step is a short one that ends it.
    auto frame = [&] {
        // The order is part of the test: the layer is processed before PreRender() moves the clip
        // on, so the panes must take their places after that move and not from the state the layer
        // saw.
        GUI::gGUI.Process(0.1f);
        Step(0.1f);
        layer->PreRender();
    };
    layer->Activate(0);
    frame();
    ASSERT_EQ(layer->GetState(), cInfoPaneLayer::StateActivating);
    frame();
    // At rest the pane stands at -2; anything below -2.1 shows that it is carried by the pose
    // while the clip still runs.
    EXPECT_LT(PanePlace(*layer, layer->GetPanes()[0]).y, -2.1f) << "the pane comes up with the box";
    for (int i = 0; i < 200 && layer->GetState() != cInfoPaneLayer::StateShown; ++i) frame();
    ASSERT_EQ(layer->GetState(), cInfoPaneLayer::StateShown);
    frame();
    const Qe::Point3_float at = PanePlace(*layer, layer->GetPanes()[0]);
    EXPECT_NEAR(at.x, 1.0f, 0.01f);
    // The clip lasts 10 / 30 = 0.333 s, so three steps of 0.1 s leave 0.033 s. At 0.3 s the pose
    // is at frame 9, y = -1.3, which would put the pane at -2.3. The tolerance of 0.01 tells that
    // apart from the final -2.
    EXPECT_NEAR(at.y, -2.0f, 0.01f) << "where the clip left the box, not a step short of it";
}

TEST_F(InfoPaneLayerTest, TheBoxShowsTheFocusedPanesNameAndNoneForAPaneWithout)
{
    std::string movie = WindowBoxMovie();
    movie.insert(movie.find("    DummySpaceLeft"),
                 "    PanelName = { Class = cGUIQEDynamicTextNode Rectangle = caption Font = test.guifont FontSize = 20 }\n");
    MenuRig::GuiPackages packages = rig.Packages();
    packages.graphics["ipbox.qem"] = GUITest::ModelFile(WindowBoxModel());
    packages.config["iplayer.cfg"] = movie;
    // Added by hand because this test calls BuildLayer() directly, and it is Build() that
    // otherwise adds the pane movie.
    packages.config["ippane.cfg"] = kPaneMovie;
    rig.Mount(packages);
    BuildLayer("InfoPane = { Class = cInfoPaneLayer Movie = iplayer.cfg\n"
               "  Named = { Handler = { Class = cTestInfoPane PanelName = About } Movie = ippane.cfg }\n"
               "  Plain = { Handler = cTestInfoPane Movie = ippane.cfg } }\n");
    ASSERT_NE(layer->GetPanelName(), nullptr);
    Show();
    Step();
    EXPECT_EQ(layer->GetPanelName()->GetText(), u"About");
    EXPECT_TRUE(Press(29));
    Settle();
    ASSERT_EQ(Focused(), 1);
    // The plain pane sets no name at its activation, so the empty text can come from the layer
    // alone, which has to clear it when the focus changes.
    EXPECT_EQ(layer->GetPanelName()->GetText(), u"") << "not the name the named pane left";
    EXPECT_TRUE(Press(28));
    Settle();
    ASSERT_EQ(Focused(), 0);
    EXPECT_EQ(layer->GetPanelName()->GetText(), u"About");
}

TEST_F(InfoPaneLayerTest, TheBoxGoesWithTheScreenLayerThatGaveItsSpot)
{
    Build(2);
    Show();
    ASSERT_TRUE(layer->GetMovie()->IsShown());
    // The menu goes: its screen layer leaves the GUI, the next menu's takes
    // the name.
    GUI::gGUI.RemoveGUILayer(screens.get());
    // A different object with a spot of its own, though it answers to the same name. The layer has
    // to notice that the owner of its spot is gone, not merely that some layer called "Screens"
    // exists.
    Qe::SharedPointer<GUI::cGUILayer> next(new cWOBScreenLayer());
    next->SetLayerName(Qe::PureString("Screens"));
    GUI::gGUI.AddGUILayer(next.get());
    Step();
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateInactive);
    EXPECT_FALSE(layer->GetMovie()->IsShown()) << "gone at once, with no clip";
    // Asked again, the box takes the spot of the screen layer there now.
    layer->Activate(0);
    Settle();
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateShown);
    int other = 0;
    // A refused lock shows that the spot of the new screen layer is taken.
    EXPECT_FALSE(static_cast<cWOBScreenLayer*>(next.get())->LockInfoPaneSpot(&other));
    // The box is destroyed while its screen layer is still there, and the fixture's own screen
    // layer is put back so that the GUI is left as it was found.
    layer->Destroy();
    GUI::gGUI.RemoveGUILayer(next.get());
    GUI::gGUI.AddGUILayer(screens.get());
}

// A menu that comes in while the box still stands over the one it replaced
// (the pause menu's loading screen showed it as the table was left) asks for
// the box: it goes with the old menu's layer and comes back in the new one's
// spot. An ask over the box's own menu changes nothing, an ask dismissed
// before the box noticed is no ask, and once back the box goes with the
// next menu change as any.
TEST_F(InfoPaneLayerTest, AnAskFromTheMenuThatReplacedTheBoxsOwnBringsItBackThere)
{
    Build(2);
    // Keeps a reference to each screen layer made here, so a replaced one stays alive to the end
    // of the test and a later one cannot turn up at its address.
    std::vector<Qe::SharedPointer<GUI::cGUILayer>> menus;
    GUI::cGUILayer* current = screens.get();
    // Swaps the screen layer without running a frame, so a call made right after it reaches the
    // box before it has noticed the change.
    auto nextMenu = [&] {
        GUI::gGUI.RemoveGUILayer(current);
        menus.emplace_back(new cWOBScreenLayer());
        current = menus.back().get();
        current->SetLayerName(Qe::PureString("Screens"));
        GUI::gGUI.AddGUILayer(current);
        return static_cast<cWOBScreenLayer*>(current);
    };
    // The first three frames let a change of menu take effect before the state is judged. When the
    // box is expected to stay away, Settle() runs through all its 400 frames, which gives an ask
    // wrongly kept enough time to show itself.
    auto settled = [&](int state) {
        Steps(3);
        Settle();
        return layer->GetState() == state;
    };
    int other = 0;

    Show();
    // Made while the box is shown and its own menu is in place, so it must not be remembered and
    // bring the box back after the next change.
    layer->Activate(0);  // over its own menu
    nextMenu();
    Step();
    EXPECT_TRUE(settled(cInfoPaneLayer::StateInactive)) << "asked only where it stood";

    layer->Activate(0);
    ASSERT_TRUE(settled(cInfoPaneLayer::StateShown));
    cWOBScreenLayer* next = nextMenu();
    // Asked after the swap but before any frame: the layer still counts as shown over the old menu
    // and has to keep the ask. The next step hides it, and the frames after that bring it up
    // again.
    layer->Activate(0);
    Step();
    EXPECT_FALSE(layer->GetMovie()->IsShown()) << "gone with the old menu";
    EXPECT_TRUE(settled(cInfoPaneLayer::StateShown)) << "and back in the new one";
    EXPECT_TRUE(layer->GetMovie()->IsShown());
    EXPECT_FALSE(next->LockInfoPaneSpot(&other)) << "in the new menu's spot";

    // A second change with no new ask, which would bring the box back if the earlier ask had not
    // been cleared on use.
    nextMenu();
    Step();
    EXPECT_TRUE(settled(cInfoPaneLayer::StateInactive)) << "the ask was used up";

    layer->Activate(0);
    ASSERT_TRUE(settled(cInfoPaneLayer::StateShown));
    nextMenu();
    layer->Activate(0);
    // Takes back the ask made one line above, so the box goes with the old menu and stays away.
    layer->Deactivate(0);
    Step();
    EXPECT_TRUE(settled(cInfoPaneLayer::StateInactive)) << "dismissed before it came";

    layer->Activate(0);
    Step();
    // The swap now comes before the box has reached its shown state, so the ask has to be kept
    // from the activating state as well.
    ASSERT_EQ(layer->GetState(), cInfoPaneLayer::StateActivating);
    nextMenu();
    layer->Activate(0);
    Step();
    EXPECT_TRUE(settled(cInfoPaneLayer::StateShown)) << "asked while it still slid in";

    layer->Destroy();
    GUI::gGUI.RemoveGUILayer(current);
    GUI::gGUI.AddGUILayer(screens.get());
}

TEST_F(InfoPaneLayerTest, ButtonsPageAndTheRightStickReachesTheFocusedPane)
{
    Build(3);
    Show();
    // Held events are refused and leave the state alone, so a button kept down does not page again
    // and again.
    EXPECT_FALSE(Press(29, GUI::sButtonEventData::Held));
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateShown);
    EXPECT_TRUE(Press(29));
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateSliding);
    // Paging by the player sets the idle timer to its long value at the press, not when the slide
    // ends.
    EXPECT_FLOAT_EQ(layer->GetAdvanceTimer(), cInfoPaneLayer::UserAdvanceTime);
    Settle();
    EXPECT_EQ(Focused(), 1);
    EXPECT_TRUE(Press(28));
    Settle();
    EXPECT_EQ(Focused(), 0);
    EXPECT_TRUE(Press(28));
    Settle();
    EXPECT_EQ(Focused(), 2) << "the dial wraps from the first pane to the last";
    EXPECT_TRUE(Press(29));
    Settle();
    EXPECT_EQ(Focused(), 0) << "and from the last to the first";
    // Goes back from pane 0 to pane 2, the pane whose recorded buttons are checked below.
    EXPECT_TRUE(Press(28));
    Settle();

    // Lets ten seconds run off the idle timer, so that the full value found afterwards proves that
    // buttons 30 and 31 set it anew.
    Steps(10, 1.0f);
    EXPECT_TRUE(Press(30));
    EXPECT_TRUE(Press(31));
    // The pane sees other numbers than the layer was given: 30 arrives as 7 and 31 as 4.
    EXPECT_EQ(Pane(2).buttons, (std::vector<int>{7, 4}));
    EXPECT_FLOAT_EQ(layer->GetAdvanceTimer(), cInfoPaneLayer::UserAdvanceTime);
    EXPECT_FALSE(Press(3));
}

TEST_F(InfoPaneLayerTest, LeftAloneTheLayerPagesOnceAfter20sAndOnceMore120sAfterThePlayerPaged)
{
    Build(4);
    Show();
    // Frames of 0.1 s until the page starts.
    auto idle = [&](float seconds) {
        // Turns seconds into frames, so 19 s are 190 steps, and stops early when a page begins.
        // The caller can then check the sliding state before it is over.
        for (int i = 0; i < static_cast<int>(seconds * 10) && layer->GetState() == cInfoPaneLayer::StateShown; ++i)
            Step(0.1f);
    };
    idle(19.0f);
    EXPECT_EQ(Focused(), 0);
    // Brings the idle time to 20.5 s, just past the limit of 20 s that the 19 s before stayed
    // under.
    idle(1.5f);
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateSliding);
    Settle();
    EXPECT_EQ(Focused(), 1);
    EXPECT_FALSE(layer->IsUserScroll());
    idle(200.0f);
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateShown) << "after the first idle page the timer stays spent";
    EXPECT_EQ(Focused(), 1);

    Press(29);
    Settle();
    EXPECT_EQ(Focused(), 2);
    // From the player's page on the limit is 120 s: 118 s are not enough, and the 3 s that follow
    // make 121 s. The focus has gone from 0 to 1 by itself, to 2 by the player, and goes to 3 by
    // itself.
    idle(118.0f);
    EXPECT_EQ(Focused(), 2);
    idle(3.0f);
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateSliding) << "the second idle page starts";
    Settle();
    EXPECT_EQ(Focused(), 3) << "and settles on the next pane";
    idle(200.0f);
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateShown) << "once only";
    EXPECT_EQ(Focused(), 3);
}

TEST_F(InfoPaneLayerTest, WithoutValidPanesTheFirstIsFocusedAndNothingPages)
{
    Build(2, {false, false});
    Show();
    EXPECT_EQ(Focused(), 0);
    // The button counts as taken although there is no pane to page to, and no slide is started.
    EXPECT_TRUE(Press(29));
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateShown);
    EXPECT_EQ(Focused(), 0);
}

TEST_F(InfoPaneLayerTest, APaneThatLosesItsDataIsPagedAwayFromAtOnce)
{
    Build(3);
    Show();
    Pane(0).valid = false;
    // One frame is enough both to process the pane and to start the slide, because the layer reads
    // the new validity in the same frame.
    Step();
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateSliding);
    Settle();
    EXPECT_EQ(Focused(), 1);
}

TEST_F(InfoPaneLayerTest, ATableChangeReachesTheIconAndEveryPaneInTheSameFrame)
{
    Build(3);
    gActiveTableID = 7;
    Show();
    EXPECT_EQ(layer->GetIconTableID(), 7);
    // The layer is already shown, so the new id has to be picked up by its processing. Panes out
    // of focus get it too, and so are up to date before they are paged in.
    gActiveTableID = 9;
    Step();
    EXPECT_EQ(layer->GetShownTableID(), 9);
    EXPECT_EQ(layer->GetIconTableID(), 9);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Pane(i).lastTable, 9) << i;
}

// Screens switch the layer by name through its switchable interface,
// which also tells whether any pane has something to show: the group box
// is left out without one (it stood as an empty frame under the pause
// screen).
TEST_F(InfoPaneLayerTest, TheSwitchTellsWhetherAnyPaneHasSomethingToShow)
{
    Build(2, {false, true});
    auto* switchable = cObjectPtr(layer, layer->GetClass()).Get<cWOBActivatableLayerInterface>();
    ASSERT_NE(switchable, nullptr);
    EXPECT_TRUE(switchable->HasSomethingToShow()) << "the second pane has data";
    Pane(1).valid = false;
    // No frame is run after the flag changes, so the call has to process the panes itself; the
    // table id recorded by the pane below confirms that it did.
    EXPECT_FALSE(switchable->HasSomethingToShow()) << "no pane has data";
    EXPECT_EQ(Pane(1).lastTable, gActiveTableID) << "asked about the selected table";
}

TEST_F(InfoPaneLayerTest, ALayerWithoutPanesShowsItsBoxAndPagesNothing)
{
    Build(0);
    Show();
    // With no panes there is no focus, so the focused pane can be null even while the layer is
    // shown; paging and deactivation have to cope with that.
    EXPECT_EQ(layer->GetFocusedPane(), nullptr);
    EXPECT_TRUE(Press(29));
    Steps(3);
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateShown);
    layer->Deactivate(0);
    Steps(2);
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateInactive);
}

TEST_F(InfoPaneLayerTest, TheKeyboardHandlerIsThereOnceWhileShownAndPagesWhatThePaneLeaves)
{
    Build(3);
    GUI::cGUIFocusableKeyboardEventDispatcher& keys = cWOBGUIParamHolder::Get()->GetFocusableDispatcher();
    // Counts entries by address, so a handler registered twice shows up as 2 and not just as
    // present.
    auto registered = [&] {
        int n = 0;
        for (GUI::cGUIFocusableKeyboardEventHandler* handler : keys.GetHandlers())
            n += handler == &layer->GetKeyboardHandler();
        return n;
    };
    EXPECT_EQ(layer->GetKeyboardHandler().GetPriority(), 10);
    EXPECT_EQ(layer->GetKeyboardHandler().GetId(), 110);
    EXPECT_EQ(registered(), 0);
    Show();
    EXPECT_EQ(registered(), 1);
    auto key = [&](int button) {
        GUI::sButtonEventData event;
        event.button = button;
        event.type = GUI::sButtonEventData::Pressed;
        return layer->OnKeyEvent(event);
    };
    // On the keyboard 5 pages on and 6 pages back, unlike the 29 and 28 of the button events.
    EXPECT_TRUE(key(5));
    Settle();
    EXPECT_EQ(Focused(), 1);
    EXPECT_TRUE(key(6));
    Settle();
    EXPECT_EQ(Focused(), 0);
    // What the focused pane takes goes no further; other buttons reach its
    // screen.
    Pane(0).keyTaken = 5;
    // The focused pane is asked first. As it takes button 5, the layer reports the event as taken
    // but does not page.
    EXPECT_TRUE(key(5));
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateShown);
    // The pane does not take 9 as a key and the layer does not page with it, so it comes back to
    // the pane as a button event and is recorded there.
    key(9);
    EXPECT_EQ(Pane(0).buttons, (std::vector<int>{9}));

    layer->Deactivate(0);
    Steps(2);
    EXPECT_EQ(registered(), 0);
    layer->Activate(0);
    Steps(2);
    // Activated again with no frame in between, so the winding down has not run and the handler
    // may still be registered; the second activation must not add it again.
    layer->Deactivate(0);
    layer->Activate(0);
    Steps(2);
    EXPECT_EQ(registered(), 1) << "never twice";
}

TEST_F(InfoPaneLayerTest, TheTableIconShowsTheSelectedTablesIconOrAGivenTexture)
{
    // A picture of its own: the rig's shared ones may be held elsewhere.
    packages.graphics["ip_icon.qet"] = MenuRig::GreyQet(0x80);
    rig.Mount(packages);
    rig.AddConfig("iplayer.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                 "  PaneBox = { Class = cGUIQEModelNode File = lb.qem\n"
                                 "    TableIcon = { Class = cGUIQEGroupNode\n"
                                 "      Plane = { Class = cGUIQEPlaneNode Plane = plane } } } }\n");
    Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(7);
    ASSERT_TRUE(entry->m_Icon.Create(Qe::PureString("ip_icon.qet"), true));
    gActiveTableID = 7;
    Build(1);
    cTableIconComponent* icon = layer->GetTableIcon();
    ASSERT_NE(icon, nullptr);
    Show();
    EXPECT_EQ(icon->GetTableID(), 7);
    const cGUIQEPlaneNode* plane = icon->m_Plane.AsPlane();
    ASSERT_NE(plane, nullptr);
    ASSERT_NE(plane->GetCurrentTexture(), nullptr);
    EXPECT_EQ(plane->GetCurrentTexture()->GetTexture(), entry->m_Icon.GetTexture());

    auto* texture = dynamic_cast<Qe::PlaneTexture*>(entry->m_Icon.GetTexture());
    ASSERT_NE(texture, nullptr);
    // A texture given directly replaces the table's icon and drops the table id to -1, so the icon
    // holds either an id or a given texture.
    layer->SetTableIcon(texture);
    EXPECT_EQ(icon->GetTableID(), -1);
    EXPECT_EQ(icon->GetHeldTexture(), texture);
    gActiveTableID = -1;
    // No table is selected now, and processing sets the icon by id again. The id is -1 as before,
    // so the released texture is what shows that the call went through.
    Step();
    EXPECT_EQ(icon->GetTableID(), -1);
    EXPECT_EQ(icon->GetHeldTexture(), nullptr) << "a table id lets the given texture go";
    // Drops the entry made above along with its icon, so that the texture is not held past this
    // test.
    gTableInfoHolder.Reset();
}

TEST_F(InfoPaneLayerTest, TheModelDialTintsItsMaterialsFromTheColourListRoundTheOptions)
{
    rig.AddConfig("colors.cfg", "Colors = [ 0xFF0000 0x00FF00 0x0000FF ]\n");
    // Has to follow the line that adds the list, and comes before the layers are built.
    cWOBGUIParamHolder::Get()->LoadColors();
    const Qe::DynamicArray<s32>& colours = cWOBGUIParamHolder::Get()->GetColors();
    ASSERT_EQ(colours.count, 3);
    rig.AddConfig("iplayer.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                 "  PaneBox = { Class = cGUIQEModelNode File = lb.qem\n"
                                 "    TouchArea = { Class = cGUIQEModelNode File = hs.qem\n"
                                 "      Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                                 "      ColorMat1 = { Class = cGUIQEMaterialNode Material = satMat } } } }\n");
    struct Case {
        int panes, start, colour;
    };
    // Material 0 takes colour start mod m, m the smaller of 3 colours and
    // the option count.
    const Case cases[] = {{5, 0, 0}, {5, 2, 2}, {5, 4, 1}, {2, 1, 1}, {2, 2, 0}};
    // With 5 panes m is 3, so start 4 gives 4 mod 3 = 1, the second colour. With 2 panes m is 2,
    // so start 2 wraps to 0 and the third colour is not used.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.panes) + " panes from " + std::to_string(c.start));
        Build(c.panes, {}, "DialSwitch = cInfoPaneQEADialSwitch");
        Show();
        auto* dial = dynamic_cast<cInfoPaneQEADialSwitch*>(layer->GetDialSwitch());
        ASSERT_NE(dial, nullptr);
        ASSERT_EQ(dial->GetMaterialCount(), 1);
        // Called directly with the start index, so the result does not depend on where the dial
        // stands.
        dial->SetColors(c.start);
        auto* effect = dynamic_cast<Qe::EffectMaterial*>(dial->GetMaterial(0)->GetMaterial());
        ASSERT_NE(effect, nullptr);
        const int at = effect->findParameterIndexByName("color");
        ASSERT_GE(at, 0);
        // The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
        // Scaled by 255, 0x00FF00 becomes (0, 1, 0).
        const s32 want = colours[c.colour];
        EXPECT_FLOAT_EQ(effect->parameters[at].floatValue(0), static_cast<float>((want >> 16) & 0xFF) / 255.0f);
        EXPECT_FLOAT_EQ(effect->parameters[at].floatValue(1), static_cast<float>((want >> 8) & 0xFF) / 255.0f);
        EXPECT_FLOAT_EQ(effect->parameters[at].floatValue(2), static_cast<float>(want & 0xFF) / 255.0f);
        layer->Deactivate(0);
        Steps(3);
        layer->Destroy();
        layer = nullptr;
        layers.removeAll();
    }
}

TEST_F(InfoPaneLayerTest, AGestureOnASideAreaPagesEvenOutsideTheDial)
{
    rig.AddConfig("iplayer.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                 "  PaneBox = { Class = cGUIQEModelNode File = lb.qem\n"
                                 "    TouchArea = { Class = cGUIQEGroupNode\n"
                                 "      Area = { Class = cGUIQERectangleAreaNode Rectangle = area } }\n"
                                 "    LeftTouchArea = { Class = cGUIQEGroupNode\n"
                                 "      Area = { Class = cGUIQERectangleAreaNode Rectangle = rank } }\n"
                                 "    RightTouchArea = { Class = cGUIQEGroupNode\n"
                                 "      Area = { Class = cGUIQERectangleAreaNode Rectangle = score } } } }\n");
    Build(3);
    Show();
    // A ray straight down onto the centre of a side area.
    auto gesture = [&](const char* path) {
        // The area is looked up by its path in the live movie, so the ray is aimed at where the
        // rectangle really stands. It starts 10 above the centre and runs 20 down, crossing the
        // plane of the area halfway.
        cGUIQEMovieNodeOwner area;
        area.Set(layer->GetMovie(), Qe::PureString(path));
        const Qe::Matrix_float& m = area.AsArea()->GetRectangle()->getWorldMatrix();
        GUI::sGestureData g;
        g.rayOrigin[0] = m[12];
        g.rayOrigin[1] = m[13];
        g.rayOrigin[2] = m[14] + 10;
        g.rayDirection[2] = -20;
        layer->OnGestureEvent(g);
    };
    // The right side pages on and the left side pages back, as buttons 29 and 28 do.
    gesture("Root.PaneBox.RightTouchArea.Area");
    EXPECT_EQ(layer->GetState(), cInfoPaneLayer::StateSliding);
    EXPECT_FLOAT_EQ(layer->GetAdvanceTimer(), cInfoPaneLayer::UserAdvanceTime) << "the player's paging";
    Settle();
    EXPECT_EQ(Focused(), 1);
    gesture("Root.PaneBox.LeftTouchArea.Area");
    Settle();
    EXPECT_EQ(Focused(), 0);
}

}} // namespace
