// The challenge and king panes in an info-pane layer: whom the player has to
// beat and by how much, the champion and lonely views, and an avatar that
// never arrives (this platform loads no pictures).
#include "support/InfoPaneFixture.h"

#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreen.h"
#include "Process/Online/TextureManager.h"
#include "WOB_GUI/InfoPane/ChallengePane.h"
#include "WOB_GUI/InfoPane/PinballKingPane.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using InfoPaneRig::FriendRow;
using InfoPaneRig::FriendsView;
using InfoPaneRig::Released;

// Released() takes the table together with its board, and FriendsView() fills that board, so both
// ids have to agree between SetUp and the tests.
constexpr int kTable = 5;
constexpr int kBoard = 5200;

std::string Text(const char* name)
{
    return std::string(name) + " = { Class = cGUIQEDynamicTextNode Rectangle = lbclip Font = test.guifont FontSize = 20 }\n";
}

// Labels, "Champion" and the avatar planes under the root.
std::string PaneMovie()
{
    // AvatarIcon is a plane node, which is what lets the avatar test fetch it through AsPlane().
    // The three text nodes are the ones Texts() reads back as top, bottom and center.
    return "Root = { Class = cGUIQEModelNode File = lb.qem\n  " + Text("TopText") + "  " + Text("BottomText") + "  " +
           Text("CenterText") +
           "  Champion = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
           "  AvatarBG = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
           "  AvatarIcon = { Class = cGUIQEPlaneNode Plane = plane }\n}\n";
}

// Narrows each 16-bit unit to a char, which keeps the expected strings readable but holds for
// ASCII texts alone.
std::string Ascii(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

class FriendPanesTest : public InfoPaneRig::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        rig.SetStrings(std::string(InfoPaneRig::PaneStrings()) + ResultRig::LBStrings());
        rig.AddConfig("ipfriend.cfg", PaneMovie());
        Released(kTable, kBoard);
        Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(kTable);
        entry->m_Installed = true;
        entry->m_TableInfo.name = Qe::Ucs2(Qe::PureUcs2(u"Mars"));
        gActiveTableID = kTable;
    }
    void TearDown() override
    {
        // Exists() is asked first so that a test without a king leaves the holder alone. The reset
        // keeps one test's king from reaching the next.
        if (PinballKingInfoHolder::Exists()) PinballKingInfoHolder::Get()->Reset();
        Fixture::TearDown();
    }
    // The cast is unchecked, so T must be the class that handler names. The reference belongs to
    // the layer just built; loops that destroy the layer fetch a new one for each case.
    template <class T>
    T& Build(const char* handler)
    {
        BuildLayer(std::string("InfoPane = { Class = cInfoPaneLayer Movie = iplayer.cfg\n  Pane = { Handler = ") +
                   handler + " Movie = ipfriend.cfg } }\n");
        return *static_cast<T*>(cInfoPaneLayer::PaneOf(layer->GetPanes()[0]));
    }
    void Show()
    {
        layer->Activate(0);
        // The limit of 100 frames turns a layer that does not come up into a failed check instead
        // of an endless loop. The ASSERT below returns from Show() alone, not from the test that
        // called it.
        for (int i = 0; i < 100 && layer->GetState() != cInfoPaneLayer::StateShown; ++i) Step();
        ASSERT_EQ(layer->GetState(), cInfoPaneLayer::StateShown);
        Steps(2);
    }
    // The texts shown: "top | bottom | center".
    static std::string Texts(const cInfoPaneFriendView& view)
    {
        // Empty fields keep their separators, so a view with nothing but a center text reads " |
        // | Alone".
        return Ascii(view.Top()) + " | " + Ascii(view.Bottom()) + " | " + Ascii(view.Center());
    }
};

TEST_F(FriendPanesTest, TheChallengerIsTheFriendJustAboveOrTheLowestScorer)
{
    struct Case {
        const char* what;
        std::vector<FriendRow> friends;
        int view;
        const char* texts;
        bool champion;
    };
    // The player is G:100. With 400 against 700 the gap is 700 - 400 = 300; at 700 against 700 it
    // is 0, yet one point is still asked for. Without an own score G:3 is passed over because its
    // 0 is no score, which leaves G:2 as the lowest scorer and the full 700 to make up.
    const Case cases[] = {
        {"the friend above", {{"G:1", 1200}, {"G:2", 700}, {"G:100", 400}}, cChallengePane::ViewChallenger,
         "G:2 has 700 on Mars | G:2 needs 300 | ", false},
        {"a tie still needs a point", {{"G:2", 700}, {"G:100", 700}}, cChallengePane::ViewChallenger,
         "G:2 has 700 on Mars | G:2 needs 1 | ", false},
        {"no own score: the lowest scorer", {{"G:1", 1200}, {"G:2", 700}, {"G:3", 0}}, cChallengePane::ViewChallenger,
         "G:2 has 700 on Mars | G:2 needs 700 | ", false},
        {"the leader", {{"G:100", 900}, {"G:2", 500}}, cChallengePane::ViewChampion, "Best 900 on Mars |  | ", true},
        {"alone", {{"G:100", 900}}, cChallengePane::ViewNoFriends, " |  | No friends", false},
        {"nobody scored", {{"G:1", 0}}, cChallengePane::ViewNotRanked, " |  | Unranked", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows go in before the pane is built, so each case starts from its own board and not
        // from the one before.
        FriendsView(kBoard, c.friends);
        cChallengePane& pane = Build<cChallengePane>("cChallengePane");
        Show();
        EXPECT_EQ(pane.GetProcessState(), cChallengePane::StateShown);
        EXPECT_EQ(pane.GetViewType(), c.view);
        EXPECT_EQ(Texts(pane.GetView()), c.texts);
        EXPECT_EQ(pane.GetView().IsChampionShown(), c.champion);
        // The layer is wound down over a few frames before it is destroyed, then the pointer and
        // the list are cleared, so the next case's Build() starts with no layer left.
        layer->Deactivate(0);
        Steps(3);
        layer->Destroy();
        layer = nullptr;
        layers.removeAll();
    }
}

TEST_F(FriendPanesTest, AnUnreleasedTableIsNotRankedYet)
{
    // Overrides the release made in SetUp. The rows would otherwise give a challenger, G:1 being
    // 800 ahead of the player, so the unranked view can come from the release state alone.
    Released(kTable, kBoard, 2);
    FriendsView(kBoard, {{"G:1", 1200}, {"G:100", 400}});
    cChallengePane& pane = Build<cChallengePane>("cChallengePane");
    Show();
    EXPECT_EQ(pane.GetViewType(), cChallengePane::ViewNotRanked);
    EXPECT_EQ(Texts(pane.GetView()), " |  | Unranked");
}

TEST_F(FriendPanesTest, AnAvatarThatNeverLoadsEndsTheLoadingOnceItsLookUpIsOver)
{
    // Enabled in this test and not in SetUp. Show() succeeds while IsLoading() is still true, so a
    // pending picture does not hold the pane back from being shown.
    TextureManager::Get()->Enable();
    FriendsView(kBoard, {{"G:1", 1200}, {"G:100", 400}});
    cChallengePane& pane = Build<cChallengePane>("cChallengePane");
    Show();
    ASSERT_EQ(pane.GetViewType(), cChallengePane::ViewChallenger);
    EXPECT_TRUE(pane.IsLoading()) << "the picture is asked for";
    cGUIQEPlaneNode* plane = pane.GetView().avatar.m_Icon.AsPlane();
    ASSERT_NE(plane, nullptr);
    // The look-up answers without a picture.
    for (int i = 0; i < 30 && pane.IsLoading(); ++i) {
        // Both calls are made each round, and the loop stops as soon as the loading ends or after
        // 30 rounds. The checks that follow tell a finished look-up without a picture from one
        // that is still pending or that did bring a picture.
        Tick();
        Step();
    }
    EXPECT_FALSE(pane.IsLoading());
    EXPECT_FALSE(pane.GetView().avatar.IsPending());
    EXPECT_FALSE(pane.GetView().avatar.IsShowingPicture()) << "the plane keeps its default texture";
}

// ---- the king --------------------------------------------------------------------------------------

class KingPaneTest : public FriendPanesTest {
protected:
    // The super-score board paged and the king holder told.
    static void Kingdom(const std::vector<FriendRow>& rows)
    {
        // The order matters: the rows must be on the board before the holder checks its state and
        // does its work, or it would judge the previous rows.
        FriendsView(FriendsLBInfoHolder::SuperScoreBoard, rows);
        PinballKingInfoHolder* king = PinballKingInfoHolder::Get();
        king->CheckOnlineState();
        king->OnWork(0);
    }
};

TEST_F(KingPaneTest, TheCrownTakesTheKingsLeadAndThePlayerAsKingIsChampion)
{
    struct Case {
        const char* what;
        std::vector<FriendRow> rows;
        int view;
        long long points;
        const char* texts;
    };
    // The lead is the plain difference, 2000000 - 1999990 = 10, and a player without an entry
    // counts as 0, which leaves all 2,000,000 to go. A player alone on the board gets the view for
    // being alone, not the king's, and so no champion sign.
    const Case cases[] = {
        {"a friend leads by 10", {{"G:1", 2000000}, {"G:100", 1999990}}, cPinballKingPane::ViewFriendKing, 10,
         "G:1 rules with 2,000,000 | 10 to go | "},
        {"the player has no entry", {{"G:1", 2000000}, {"G:2", 100}}, cPinballKingPane::ViewFriendKing, 2000000,
         "G:1 rules with 2,000,000 | 2,000,000 to go | "},
        {"the player is king", {{"G:100", 3000}, {"G:2", 100}}, cPinballKingPane::ViewPlayerKing, 0,
         "King with 3,000 |  | "},
        {"the player alone", {{"G:100", 3000}}, cPinballKingPane::ViewAlone, 0, " |  | Alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kingdom(c.rows);
        cPinballKingPane& pane = Build<cPinballKingPane>("cPinballKingPane");
        Show();
        EXPECT_EQ(pane.GetProcessState(), cPinballKingPane::StateShown);
        EXPECT_EQ(pane.GetViewType(), c.view);
        // Points have a meaning when a friend is king; the 0 in the other rows is a filler that is
        // not compared.
        if (c.view == cPinballKingPane::ViewFriendKing) {
            EXPECT_EQ(pane.GetPoints(), c.points);
        }
        EXPECT_EQ(Texts(pane.GetView()), c.texts);
        EXPECT_EQ(pane.GetView().IsChampionShown(), c.view == cPinballKingPane::ViewPlayerKing);
        layer->Deactivate(0);
        Steps(3);
        layer->Destroy();
        layer = nullptr;
        layers.removeAll();
    }
}

TEST_F(KingPaneTest, ANewKingSwitchesAShownPaneAtOnceAndResetsAHiddenOne)
{
    Kingdom({{"G:1", 5000}, {"G:100", 100}});
    cPinballKingPane& pane = Build<cPinballKingPane>("cPinballKingPane");
    Show();
    ASSERT_EQ(pane.GetKingScore(), 5000);
    // The player takes the crown while the pane is shown.
    FriendsView(FriendsLBInfoHolder::SuperScoreBoard, {{"G:100", 9000}, {"G:1", 5000}});
    // New rows alone change nothing for the pane: the holder has to work through them first. A
    // single frame is then enough, and the pane stays in StateShown through the switch.
    PinballKingInfoHolder::Get()->CheckOnlineState();
    PinballKingInfoHolder::Get()->OnWork(0);
    Step();
    EXPECT_EQ(pane.GetViewType(), cPinballKingPane::ViewPlayerKing) << "in the same frame";
    EXPECT_EQ(pane.GetProcessState(), cPinballKingPane::StateShown);
    EXPECT_EQ(Texts(pane.GetView()), "King with 9,000 |  | ");

    layer->Deactivate(0);
    Steps(3);
    ASSERT_FALSE(pane.IsPaneActive());
    // The king changes while the pane is inactive, so nothing may be redrawn; the pane has to fall
    // back to its start state and build its view afresh when it is next shown.
    Kingdom({{"G:1", 12000}, {"G:100", 9000}});
    gActiveTableID = -1;
    layer->Process(0);  // inactive layers do not update their panes
    // Called directly because the hidden layer does not pass its own processing on to the pane.
    pane.ProcessPane(true, -1, -1);
    EXPECT_EQ(pane.GetProcessState(), cPinballKingPane::StateStart) << "reset while hidden";
}

}} // namespace
