// UI movies: the file and its "Root", dotted lookups, what a bad file
// gives, initial flags, visibility through the tree, model nodes (abstract
// models, "ParentRoot", position dummies and offsets), linked groups and
// clones.
#include "wob/GUI/support/MovieFixture.h"

#include "GUI/GUIQEMovie.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUIQEMovieNodes.h"
#include "qe/Model.h"
#include "qe/Space.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using GUITest::MovieFixture;

// Runs whole movies through their life: reading a file into a tree of nodes, finding nodes by
// path, showing, processing and hiding them, hanging one movie into another, and cloning. A case
// normally writes its file inline, loads it through the fixture and then checks the nodes
// themselves, the model instances they took, or the scene they share. The tree exists from loading
// on, while a model node has its instance between Show and Hide, which is why models are looked up
// in that span. Changed matrices are checked after Process, which carries a move on to the models
// below.
class GUIQEMovieTest : public MovieFixture {
protected:
    // Every node of a tree.
    static void Collect(cGUIQEMovieNode* node, std::set<cGUIQEMovieNode*>& out)
    {
        // Visits the node first, then its children in order. The set counts a node once, so its
        // size is the number of distinct nodes, which the clone case compares.
        out.insert(node);
        for (int i = 0; i < node->GetChildren().count; ++i) Collect(node->GetChildren()[i], out);
    }
    // Removed renderables leave empty slots in the scene's list.
    static int SceneCount(const Qe::Fp::Scene& scene)
    {
        int count = 0;
        for (int i = 0; i < scene.renderables.count; ++i) count += scene.renderables[i] ? 1 : 0;
        return count;
    }
    static bool InScene(const Qe::Fp::Scene& scene, const Qe::Fp::Space* space)
    {
        for (int i = 0; i < scene.renderables.count; ++i)
            if (scene.renderables[i] == space) return true;
        return false;
    }
};

// Two children named D: one from the template, one from the block.
const char kTree[] = "Templates = { Base = { Class = cGUIQEGroupNode\n"
                     "  D = { Class = cGUIQEGroupNode Only = { Class = cGUIQEDataNode V = 3 } } } }\n"
                     "Root = {\n"
                     "  Template = Base\n"
                     "  A = { Class = cGUIQEGroupNode X = { Class = cGUIQEDataNode V = 1 } }\n"
                     "  B = { Class = cGUIQEGroupNode Y = { Class = cGUIQEDataNode V = 2 } }\n"
                     "  D = { Class = cGUIQEGroupNode Deep = { Class = cGUIQEDataNode V = 4 } }\n"
                     "}\n";

TEST_F(GUIQEMovieTest, DottedPathsFindNodesAlongOneBranch)
{
    auto movie = Load("tree.cfg", kTree);
    cGUIQEMovieNode* root = movie->GetRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetChildren().count, 4);
    // The template's children come before the block's own: index 0 is the template's D, 1 is A, 2
    // is B and 3 is the block's D. Nodes of equal name are kept side by side and not merged.
    cGUIQEMovieNode* firstD = root->GetChildren()[0];
    cGUIQEMovieNode* secondD = root->GetChildren()[3];
    // RootX and Roo show that a name must match in full, neither longer nor shorter, and the
    // trailing dot in Root. asks for a child that is not there. The two D nodes show the search
    // backing out of a branch: Root.D stops at the first, while Root.D.Deep fails there and goes
    // on to the second.
    struct Case {
        const char* path;
        cGUIQEMovieNode* expected;
    } cases[] = {
        {"Root", root},
        {"Root.", nullptr},
        {"Root.Z", nullptr},
        {"RootX", nullptr},
        {"Roo", nullptr},
        {"Root.A.X", root->GetChildren()[1]->GetChildren()[0]},
        {"Root.A.Y", nullptr},  // Y lives under B
        {"Root.B.Y", root->GetChildren()[2]->GetChildren()[0]},
        {"Root.D", firstD},
        {"Root.D.Only", firstD->GetChildren()[0]},
        {"Root.D.Deep", secondD->GetChildren()[0]},  // the first D has none: the second is tried
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(root->GetNode(c.path), c.expected);
    }

    // Handles: Set starts at "Root", FindNodeByName at the node's children.
    cGUIQEMovieNodeOwner handle;
    handle.Set(movie, "Root");
    // Entries 7 and 10 of the table are Root.B.Y and Root.D.Deep. They are picked by position, so
    // a row added above them shifts these numbers.
    EXPECT_EQ(handle.FindNodeByName("B.Y"), cases[7].expected);
    EXPECT_EQ(handle.GetNodeByName("D.Deep"), cases[10].expected);
    cGUIQEMovieNodeOwner relative;
    relative.Set(movie, "B.Y");
    EXPECT_FALSE(relative.IsValid());
    relative.Set(movie, "Root.B.Y");
    ASSERT_TRUE(relative.IsValid());
    const Qe::Config* data = relative.AsData();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->findNode("V"), nullptr);
    EXPECT_EQ(data->findNode("V")->value.getString(), "2");
    ASSERT_NE(data->findNode("Class"), nullptr) << "a data node keeps its whole block";
    // Invalidate lets go of the movie as well as the node. The linked group case depends on that
    // when it releases a movie that a handle was bound to.
    relative.Invalidate();
    EXPECT_FALSE(relative.IsValid());
    EXPECT_EQ(relative.GetMovie().get(), nullptr);
}

TEST_F(GUIQEMovieTest, ChildBlocksAndPropertiesAreToldApartByKeyNotPlace)
{
    QeTest::LogCapture log;
    // Early stands before File, and PosDummy has a block where a name belongs. Neither the order
    // of entries nor the presence of braces can therefore decide what is a child; the key has to.
    auto movie = Load("order.cfg", "Root = {\n"
                                   "  Class = cGUIQEModelNode\n"
                                   "  Early = { Class = cGUIQEGroupNode }\n"
                                   "  File = ui.qem\n"
                                   "  PosDummy = { Class = cGUIQEGroupNode }\n"
                                   "  Note = text\n"
                                   "  Late = { Class = cGUIQEGroupNode }\n"
                                   "}\n");
    cGUIQEMovieNode* root = movie->GetRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetChildren().count, 2) << "PosDummy is a property even with a block value; Note is ignored";
    EXPECT_EQ(root->GetChildren()[0]->GetName(), "Early");
    EXPECT_EQ(root->GetChildren()[1]->GetName(), "Late");
    // The index is already valid although the movie was not shown: the model is registered while
    // the file is read, and an instance is needed only at Show.
    EXPECT_GE(static_cast<cGUIQEModelNode*>(root)->GetModelIndex(), 0) << "File registered the model";
}

TEST_F(GUIQEMovieTest, NodesStartWithTheirKindsFlags)
{
    // A kind does not identify a class: three classes share kind 1 and three text classes share
    // kind 6, so code that casts by kind gets a family of classes. The starting flags are 4 or 5
    // and differ in the lowest bit alone.
    struct Case {
        const char* name;
        s16 kind;
        u16 flags;
    } cases[] = {
        {"cGUIDummyLinkNode", 0, 4},       {"cGUIQEModelNode", 1, 5},         {"cGUIModelInterfaceNode", 1, 5},
        {"cGUIQELinkedGroupNode", 1, 5},   {"cGUIQEAnimNode", 2, 5},          {"cGUIQESpaceOwnerNode", 3, 4},
        {"cGUIQEMaterialNode", 4, 4},      {"cGUIQEPlaneNode", 5, 5},         {"cGUIQEDynamicTextNode", 6, 4},
        {"cGUIQEStaticTextNode", 6, 4},    {"cGUIQESubTextNode", 6, 4},       {"cGUIQETextGroupNode", 7, 4},
        {"cGUIQEGroupNode", 8, 5},         {"cGUIQERectangleAreaNode", 9, 4}, {"cGUIQEClipAreaNode", 10, 4},
        {"cGUIQEDataNode", 11, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cClassRTIBase* record = cClassRTIRegistry::GetInstance().GetClass(c.name);
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(record->CanCreate());
        cObjectPtr object = record->CreateObject();
        auto* node = object.Get<cGUIQEMovieNode>();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetKind(), c.kind);
        EXPECT_EQ(node->GetFlags(), c.flags);
        EXPECT_EQ(node->GetClass(), record);
        // The node was made straight from its class record and belongs to no movie, so the case
        // has to destroy it itself.
        object.Delete();
    }
    // These two are registered, so looking them up works, but they serve as bases and must refuse
    // to create an object.
    for (const char* abstract : {"cGUIQEMovieNode", "cGUIQETextNode"})
        EXPECT_FALSE(cClassRTIRegistry::GetInstance().GetClass(abstract)->CanCreate()) << abstract;
}

TEST_F(GUIQEMovieTest, ABadFileGivesAnEmptyMovieOnWhichEverythingDoesNothing)
{
    struct Case {
        const char* what;
        // A std::string, unlike the other texts, because the overlong name is built at run time:
        // 130 letters against the limit of 128.
        std::string name;
        const char* text;  // null: no file
    } cases[] = {
        {"no file", "missing.cfg", nullptr},
        {"no Root", "noroot.cfg", "Other = { Class = cGUIQEGroupNode }\n"},
        {"a Root that is no node", "layer.cfg", "Root = { Class = cTestGUIThing }\n"},
        {"a Root of an unknown class", "unknown.cfg", "Root = { Class = cNoSuchNode }\n"},
        {"a path over 128 bytes", std::string(130, 'p'), "Root = { Class = cGUIQEGroupNode }\n"},
        {"not a configuration", "junk.cfg", "Root = { Class = \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QeTest::LogCapture log;
        // The file is added for the overlong name too, so that the refusal there is not simply a
        // missing file.
        if (c.text) files.add(("gui/" + c.name).c_str(), c.text);
        Qe::SharedPointer<cGUIQEMovie> movie(new cGUIQEMovie());
        // Initialize is called directly here because its false return is part of what is checked.
        EXPECT_FALSE(movie->Initialize(c.name.c_str(), holder->loadRepository, &lib(), &scene));
        EXPECT_EQ(movie->GetRoot(), nullptr);
        EXPECT_FALSE(log.lines.empty()) << "the reason is logged";
        // The full sequence is run on a movie without a root. None of these calls may reach for a
        // node, and the scene must stay empty.
        movie->PostInitialize();
        movie->Show();
        movie->Process(0.1f);
        EXPECT_EQ(SceneCount(scene), 0);
        movie->Hide();
        cGUIQEMovieNodeOwner handle;
        handle.Set(movie, "Root");
        EXPECT_FALSE(handle.IsValid());
        EXPECT_FALSE(handle.IsVisible());
        // Clone hands back a bare pointer that the caller owns, so it goes into a shared pointer
        // at once. A movie without a root can be cloned too, and the copy has none either.
        Qe::SharedPointer<cGUIQEMovie> copy(movie->Clone());
        EXPECT_EQ(copy->GetRoot(), nullptr);
    }
}

TEST_F(GUIQEMovieTest, ObjectsThatAreNoNodesAreLeftOutOfTheTree)
{
    QeTest::LogCapture log;
    // Spare is a valid tree but stands beside Root, so no path can lead to it. Inside Root, Thing
    // and Layer can be created but are no nodes, and Lost has a class that cannot be found.
    auto movie = Load("mixed.cfg", "Spare = { Class = cGUIQEGroupNode Inner = { Class = cGUIQEDataNode } }\n"
                                   "Root = {\n"
                                   "  Class = cGUIQEGroupNode\n"
                                   "  Thing = { Class = cTestGUIThing }\n"
                                   "  Layer = { Class = cTestRecordingLayer }\n"
                                   "  Kept = { Class = cGUIQEDataNode }\n"
                                   "  Lost = { Class = cNoSuchNode }\n"
                                   "}\n");
    ASSERT_NE(movie->GetRoot(), nullptr);
    ASSERT_EQ(movie->GetRoot()->GetChildren().count, 1);
    EXPECT_EQ(movie->GetRoot()->GetChildren()[0]->GetName(), "Kept");
    // At least one line each for Thing, Layer and Lost.
    EXPECT_GE(log.lines.size(), 3u);
    // The refused objects and the spare top-level tree are destroyed (the
    // leak check of the test build sees any that is not).
}

TEST_F(GUIQEMovieTest, AnAbstractModelServesLookupsButNeverEntersTheScene)
{
    // Root and Shown use the same file. Whether a model is in the scene must be judged by the
    // address of its own plane space, as the name would fit both.
    auto movie = Load("abstract.cfg", "Root = {\n"
                                      "  Class = cGUIQEModelNode File = ui.qem Abstract = 1\n"
                                      "  Box = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                                      "  Shown = { Class = cGUIQEModelNode File = ui.qem PosDummy = dummy }\n"
                                      "}\n");
    movie->Show();
    cGUIQEMovieNodeOwner root, box, shown;
    root.Set(movie, "Root");
    box.Set(movie, "Root.Box");
    shown.Set(movie, "Root.Shown");
    ASSERT_NE(root.AsModel(), nullptr);
    ASSERT_NE(box.AsArea(), nullptr);
    EXPECT_FLOAT_EQ(box.AsArea()->GetWidth(), 4) << "the abstract model's rectangle";
    ASSERT_NE(shown.AsModel(), nullptr);
    // An abstract model still takes an instance, which is why its spaces can be found and the box
    // has a width. What it skips is adding that instance to the scene.
    EXPECT_FALSE(InScene(scene, root.AsModel()->findSpaceByName("plane")));
    EXPECT_TRUE(InScene(scene, shown.AsModel()->findSpaceByName("plane")));
    // The shown model sits on the abstract one's dummy.
    const Qe::Matrix_float& world = shown.AsModel()->root->getWorldMatrix();
    // The dummy lies at x 1, y 2 in the model file. That the shown model ends up there proves that
    // a model outside the scene still gives its children their place.
    EXPECT_FLOAT_EQ(world[12], 1);
    EXPECT_FLOAT_EQ(world[13], 2);
    movie->Hide();
    EXPECT_EQ(SceneCount(scene), 0);
    EXPECT_EQ(root.AsModel(), nullptr) << "given back at Hide";
}

TEST_F(GUIQEMovieTest, ParentRootIsTheTopmostModelsRoot)
{
    auto movie = Load("parentroot.cfg", "Root = {\n"
                                        "  Class = cGUIQEModelNode File = ui.qem\n"
                                        "  Inner = {\n"
                                        "    Class = cGUIQEModelNode File = ui.qem PosDummy = dummy\n"
                                        "    Top = { Class = cGUIQESpaceOwnerNode SpaceName = ParentRoot }\n"
                                        "    Own = { Class = cGUIQESpaceOwnerNode }\n"
                                        "  }\n"
                                        "}\n");
    movie->Show();
    cGUIQEMovieNodeOwner root, inner, top, own;
    root.Set(movie, "Root");
    inner.Set(movie, "Root.Inner");
    top.Set(movie, "Root.Inner.Top");
    own.Set(movie, "Root.Inner.Own");
    ASSERT_NE(root.AsModel(), nullptr);
    ASSERT_NE(inner.AsModel(), nullptr);
    // Both nodes use the same file, so they must hold separate instances; with one shared instance
    // the two checks below could not tell the topmost root from the nearest.
    ASSERT_NE(root.AsModel(), inner.AsModel());
    EXPECT_EQ(top.AsSpace(), root.AsModel()->root);
    EXPECT_EQ(own.AsSpace(), inner.AsModel()->root) << "no name: the parent model's root";
    movie->Hide();
}

TEST_F(GUIQEMovieTest, ModelsFollowTheirDummyWithTheOffsetSetAfterShow)
{
    auto movie = Load("offset.cfg", "Root = {\n"
                                    "  Class = cGUIQEModelNode File = ui.qem\n"
                                    "  Inner = { Class = cGUIQEModelNode File = ui.qem PosDummy = dummy }\n"
                                    "}\n");
    cGUIQEMovieNodeOwner inner;
    inner.Set(movie, "Root.Inner");
    // The node exists as soon as the file is loaded, so an offset can be given before Show, even
    // though there is no model yet to apply it to.
    auto* node = static_cast<cGUIQEModelNode*>(inner.GetNode());
    Qe::Matrix_float offset = Qe::Matrix_float::identity;
    offset[12] = 5;
    node->SetOffsetMatrix(offset);
    movie->Show();
    EXPECT_FALSE(node->IsOffsetSet()) << "Show clears an offset set before it";
    movie->Process(0.1f);
    // 1 is the dummy's x alone. Had the early offset survived, this would be 5 + 1 = 6, the value
    // expected further down once it is set again.
    EXPECT_FLOAT_EQ(inner.AsModel()->root->getWorldMatrix()[12], 1);

    node->SetOffsetMatrix(offset);
    movie->Process(0.1f);
    EXPECT_FLOAT_EQ(inner.AsModel()->root->getWorldMatrix()[12], 6) << "the offset, then the dummy";
    EXPECT_FLOAT_EQ(inner.AsModel()->root->getWorldMatrix()[13], 2);

    // The whole movie moved: the inner model follows its dummy.
    Qe::Matrix_float moved = Qe::Matrix_float::identity;
    moved[13] = 10;
    cGUIQEMovieNodeOwner root;
    root.Set(movie, "Root");
    root.SetWorldMatrix(moved);
    movie->Process(0.1f);
    // The root moved by 10 in y and the dummy lies 2 above it: 10 + 2 = 12. Only the root was told
    // to move, and the inner model catches up in Process.
    EXPECT_FLOAT_EQ(inner.AsModel()->root->getWorldMatrix()[13], 12);
    movie->Hide();
}

TEST_F(GUIQEMovieTest, VisibilityPassesDownExceptToDetachedChildrenAndGroupsKeepTheirOwnFlag)
{
    auto movie = Load("visible.cfg", "Root = {\n"
                                     "  Class = cGUIQEModelNode File = ui.qem\n"
                                     "  Hidden = { Class = cGUIQESpaceOwnerNode SpaceName = button Hidden = 1 }\n"
                                     "  Group = { Class = cGUIQEGroupNode\n"
                                     "    Plane = { Class = cGUIQEPlaneNode Plane = plane }\n"
                                     "  }\n"
                                     "}\n");
    movie->Show();
    cGUIQEMovieNodeOwner root, hidden, group, plane;
    root.Set(movie, "Root");
    hidden.Set(movie, "Root.Hidden");
    group.Set(movie, "Root.Group");
    plane.Set(movie, "Root.Group.Plane");
    ASSERT_NE(hidden.AsSpace(), nullptr);
    EXPECT_EQ(hidden.AsSpace()->visible, 0) << "a Hidden space owner starts hidden";
    EXPECT_TRUE(hidden.GetNode()->GetFlags() & cGUIQEMovieNode::Flag_Detached);

    // Hiding and showing the root is what would bring the button back if it followed its parent.
    // The plane goes through the same round and must be visible after it, so the calls did reach
    // the tree.
    root.Hide();
    root.Show();
    EXPECT_EQ(hidden.AsSpace()->visible, 0) << "it does not follow its parent";
    EXPECT_EQ(plane.AsSpace()->visible, 1);

    // Hiding a group acts on what lies below it. The plane loses both its space's visibility and
    // its own flag, while the group's flag is still set afterwards, so that flag does not tell
    // whether the group's contents are shown.
    group.Hide();
    EXPECT_EQ(plane.AsSpace()->visible, 0);
    EXPECT_FALSE(plane.GetNode()->IsVisibleFlag());
    EXPECT_TRUE(group.GetNode()->IsVisibleFlag()) << "the group's own flag stays";
    // Writing visible is not enough: the space must also be marked as changed.
    EXPECT_TRUE(plane.AsSpace()->dirtyFlags() & Qe::Fp::Space::VisibilityDirty);

    hidden.Show();
    EXPECT_EQ(hidden.AsSpace()->visible, 1) << "code may still show it";
    EXPECT_TRUE(hidden.IsVisible());
    movie->Hide();
    // The button was just shown by its own handle, yet this is false, because the answer takes in
    // whether the movie is shown and not the node's flag alone.
    EXPECT_FALSE(hidden.IsVisible()) << "a node of a hidden movie";
}

TEST_F(GUIQEMovieTest, ALinkedGroupHangsItselfIntoItsHostOnlyAtItsOwnShow)
{
    auto host = Load("host.cfg", "Root = {\n"
                                 "  Class = cGUIQEModelNode File = ui.qem\n"
                                 "  Slot = { Class = cGUIQEModelNode File = ui.qem PosDummy = dummy }\n"
                                 "}\n");
    auto linked = Load("linked.cfg", "Root = {\n"
                                     "  Class = cGUIQELinkedGroupNode ParentNode = Root.Slot\n"
                                     "  Box = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                                     "}\n");
    // The parent movie must be set before the linked movie's Show, since that is when ParentNode
    // is looked up in it. Until then the two trees are independent.
    linked->m_ParentMovie = host;
    EXPECT_TRUE(linked->IsLinkedRoot());
    cGUIQEMovieNode* slot = host->GetRoot()->GetNode("Root.Slot");
    ASSERT_NE(slot, nullptr);

    host->Show();
    linked->Show();
    // The slot had no children in its own file, so the single child is the linked root itself, not
    // a copy of it.
    ASSERT_EQ(slot->GetChildren().count, 1);
    EXPECT_EQ(slot->GetChildren()[0], linked->GetRoot());
    cGUIQEMovieNodeOwner box;
    box.Set(linked, "Root.Box");
    ASSERT_NE(box.AsArea(), nullptr);
    EXPECT_NE(box.AsArea()->GetRectangle(), nullptr) << "the rectangle of the host's model";
    linked->Process(0.1f);  // nothing: the host processes it
    host->Process(0.1f);

    // The host takes the linked root down with it and drops it from the slot. The linked movie has
    // to be shown again to return, as showing the host alone does not hang it back.
    host->Hide();
    EXPECT_EQ(slot->GetChildren().count, 0) << "hidden with its host, it left it";
    EXPECT_FALSE(linked->GetRoot()->IsShown());
    host->Show();
    EXPECT_EQ(slot->GetChildren().count, 0) << "not again until its own Show";
    linked->Hide();  // its root is not shown: nothing
    linked->Show();
    EXPECT_EQ(slot->GetChildren().count, 1);

    // Released while hung: it leaves the host's list first.
    box.Invalidate();
    // The handle had to let go first, because it held on to the movie as well. Emptying this
    // pointer then releases the linked movie, and the slot must not be left pointing at its root.
    linked = Qe::SharedPointer<cGUIQEMovie>();
    EXPECT_EQ(slot->GetChildren().count, 0);
    host->Hide();
}

TEST_F(GUIQEMovieTest, ALinkedGroupWhosePathLeadsNowhereStaysUnshown)
{
    auto host = Load("host2.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem "
                                  "Data = { Class = cGUIQEDataNode } }\n");
    auto linked = Load("linked2.cfg", "Root = { Class = cGUIQELinkedGroupNode ParentNode = Root.Data }\n");
    QeTest::LogCapture log(Qe::WARNING);
    // Two ways to fail in turn: first no parent movie at all, then a parent whose Root.Data exists
    // but is a data node, which takes no children.
    for (Qe::SharedPointer<cGUIQEMovie> parent : {Qe::SharedPointer<cGUIQEMovie>(), host}) {
        linked->m_ParentMovie = parent;
        host->Show();
        linked->Show();
        EXPECT_FALSE(linked->GetRoot()->IsShown());
        // The one child is the host's own Data node, so a count of 1 means that nothing was hung
        // in.
        EXPECT_EQ(host->GetRoot()->GetChildren().count, 1) << "a data node is no host";
        linked->Hide();
        host->Hide();
    }
    EXPECT_FALSE(log.lines.empty());
}

TEST_F(GUIQEMovieTest, AClonedMovieIsNotShownAndSharesNoNode)
{
    auto movie = Load("clone.cfg", "Root = {\n"
                                   "  Class = cGUIQEModelNode File = ui.qem\n"
                                   "  Panel = { Class = cGUIQEGroupNode\n"
                                   "    Area = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                                   "    Data = { Class = cGUIQEDataNode V = 7 }\n"
                                   "  }\n"
                                   "  Code = { Class = cGUIModelInterfaceNode }\n"
                                   "}\n");
    movie->Show();
    // The movie is shown while it is cloned, to prove that the copy does not take over that state.
    QeTest::LogCapture log(Qe::WARNING);
    Qe::SharedPointer<cGUIQEMovie> copy(movie->Clone());
    EXPECT_FALSE(copy->IsShown());
    EXPECT_EQ(copy->GetPath(), movie->GetPath());
    std::set<cGUIQEMovieNode*> source, cloned;
    Collect(movie->GetRoot(), source);
    Collect(copy->GetRoot(), cloned);
    for (cGUIQEMovieNode* node : cloned) EXPECT_EQ(source.count(node), 0u);
    // The source has five nodes: Root, Panel, Area, Data and Code. Code is the model interface, so
    // the copy has four.
    EXPECT_EQ(cloned.size(), source.size() - 1) << "the model interface is left out (logged)";
    EXPECT_FALSE(log.lines.empty());

    movie->Hide();
    // The source is released before the copy is used. If a cloned node still leaned on a node of
    // the source, the lookups and the Show below would have nothing to stand on.
    movie = Qe::SharedPointer<cGUIQEMovie>();
    cGUIQEMovieNodeOwner area, data;
    area.Set(copy, "Root.Panel.Area");
    data.Set(copy, "Root.Panel.Data");
    ASSERT_TRUE(area.IsValid());
    ASSERT_NE(data.AsData(), nullptr);
    EXPECT_EQ(data.AsData()->findNode("V")->value.getString(), "7");
    // A clone has not been through PostInitialize, so it is called here before the first Show.
    copy->PostInitialize();
    copy->Show();
    EXPECT_NE(area.AsArea()->GetRectangle(), nullptr) << "the clone's nodes are bound to its own parents";
    copy->Hide();
}

TEST_F(GUIQEMovieTest, AModelWithoutFileOrWithAFileThatDoesNotLoadShowsNothing)
{
    // This file exists but holds no model, which makes Broken fail at loading, while None in the
    // configuration below has no File key at all.
    files.add("gui/gfx/broken.qem", "not a model");
    QeTest::LogCapture log(Qe::WARNING);
    auto movie = Load("nofile.cfg", "Root = { Class = cGUIQEGroupNode\n"
                                    "  None = { Class = cGUIQEModelNode\n"
                                    "    Owner = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
                                    "    Anim = { Class = cGUIQEAnimNode File = ui.qea AutoLoop = 1 }\n"
                                    "  }\n"
                                    "  Broken = { Class = cGUIQEModelNode File = broken.qem\n"
                                    "    Text = { Class = cGUIQEDynamicTextNode Rectangle = box }\n"
                                    "  }\n"
                                    "}\n");
    movie->Show();
    // A frame is processed as well, because the looping animation and the other children must also
    // cope with having no model during updates.
    movie->Process(0.1f);
    EXPECT_EQ(SceneCount(scene), 0);
    cGUIQEMovieNodeOwner owner, text;
    owner.Set(movie, "Root.None.Owner");
    text.Set(movie, "Root.Broken.Text");
    EXPECT_EQ(owner.AsSpace(), nullptr);
    EXPECT_EQ(text.AsText(), nullptr);
    text.SetDefaultTextColor(true);  // nothing to colour
    movie->Hide();
    EXPECT_FALSE(log.lines.empty());
}

} // namespace

TEST_F(GUIQEMovieTest, APooledModelShownAgainStartsAtTheOrigin)
{
    // Both movies use the same text, so the second needs the same two instances that the first
    // gives back. Part has no PosDummy and should therefore sit at the origin just like Root.
    const char* text = "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                       "  Part = { Class = cGUIQEModelNode File = ui.qem } }\n";
    auto first = Load("placed.cfg", text);
    auto second = Load("fresh.cfg", text);
    first->Show();
    // The first movie's owner moved both instances away.
    Qe::Matrix_float moved = Qe::Matrix_float::identity;
    moved[12] = 5;
    for (const char* path : {"Root", "Root.Part"}) {
        auto* node = static_cast<cGUIQEModelNode*>(first->GetRoot()->GetNode(path));
        // The model's root is moved directly, past the node and its handle, so the movie keeps no
        // record of the move that it could undo by itself.
        dynamic_cast<Qe::Fp::Transformable*>(node->GetModel()->root)->setWorldMatrix(moved);
    }
    // Hiding must come before the second Show: it returns the moved instances to the pool, and
    // otherwise the second movie would be given others and the check would prove nothing.
    first->Hide();
    second->Show();
    for (const char* path : {"Root", "Root.Part"}) {
        auto* node = static_cast<cGUIQEModelNode*>(second->GetRoot()->GetNode(path));
        // An instance handed out as it was returned would still have x 5 here.
        EXPECT_FLOAT_EQ(node->GetModel()->root->getWorldMatrix()[12], 0.0f) << path;
    }
    second->Hide();
}

} }  // namespace QE_TEST_FILE_SCOPE
