// The single-game result screen and its line queue: the score and ranking
// note, the lines counted up one after the other, skipping and restoring
// them, the buttons, and the rate-us prompt of new game ends.
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"

#include "Events/TableEvents.h"
#include "GUI/GUITouchInputHandler.h"
#include "Process/Online/FinishSingleGameProcess.h"
#include "Process/Online/FriendsLBInfoHolder.h"
#include "Process/PlatformLib/GameServerProfile.h"
#include "shell/Net.h"
#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "Catalogue/CrossPromotionManager.h"
#include "Catalogue/PTSHandler.h"
#include "GUI/Components/GUIAreaLayoutComponent.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/Layout/GUILayout.h"
#include "GUI/RenderableTextObject.h"
#include "WOB_GUI/ResultScreens/SingleResultScreen.h"
#include "shell/PlatformHelpers.h"
#include "shell/UserProfile.h"
#include "table/TableGuiHooks.h"
#include "tablelist/TableInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using ResultRig::SoundRecorder;
using ResultRig::Utf8;
using PlatformLib::RCOReference;

// One id ties the game end, the TableInfo, the profile's table node and the table info holder's
// entry together, so Game, Plain, SetUp and the icon case all have to use it.
constexpr int kTable = 3;

// Takes the length from the view instead of looking for a terminator, and gives the checks a
// printable string.
std::string Key(Qe::PureString s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

// Writes down the order in which the rate-us and restart events arrive. The fixture registers this
// object by address, so it has to stay in place until TearDown has unregistered it.
struct RateEvents {
    std::vector<std::string> seen;
    void OnPopup(cObjectPtr) { seen.push_back("popup"); }
    void OnDone(cObjectPtr) { seen.push_back("done"); }
    void OnLater(cObjectPtr) { seen.push_back("later"); }
    void OnNever(cObjectPtr) { seen.push_back("never"); }
    void OnRestart(cObjectPtr) { seen.push_back("restart"); }
};

// A case runs in a fixed order: Game or Plain finishes a process and sets its counter, End hands
// process and table to the screen and activates it, and CountAll lets the queue write its lines.
// Values set on the counter after End may come too late for what the screen has already shown.
class SingleResultScreenTest : public ResultRig::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The command "true" does nothing and succeeds, so a link opened by a case starts no
        // browser. TearDown puts "xdg-open" back.
        setLinkOpener("true");
        sr = &MakeScreen<cSingleResultScreen>("ResultScreen", ResultRig::ResultScreenBlock());
        info.contextId = kTable;
        info.name.set("Castle", 6);
        // The counter rises by one with a new game end, and 10 is the lowest value that prompts in
        // the cases below. Starting at 0 keeps the few game ends of a case clear of it; the
        // longest loop makes six.
        userProfile.setRateUsCounter(0);
        cRateUsPopupEvent::s_ClassRTI.m_Event.Register<RateEvents, &RateEvents::OnPopup>(&events);
        cRateUsCompletedEvent::s_ClassRTI.m_Event.Register<RateEvents, &RateEvents::OnDone>(&events);
        cRateUsLaterEvent::s_ClassRTI.m_Event.Register<RateEvents, &RateEvents::OnLater>(&events);
        cRateUsNeverEvent::s_ClassRTI.m_Event.Register<RateEvents, &RateEvents::OnNever>(&events);
        cPinballRestartTableEvent::s_ClassRTI.m_Event.Register<RateEvents, &RateEvents::OnRestart>(&events);
    }
    void TearDown() override
    {
        // The same address that was registered is taken out of each event before the fixture and
        // its recorder are destroyed.
        cRateUsPopupEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&events);
        cRateUsCompletedEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&events);
        cRateUsLaterEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&events);
        cRateUsNeverEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&events);
        cPinballRestartTableEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&events);
        // The box is ended while the screen still refers to it, since nothing here could reach it
        // once the reference is gone.
        if (sr->m_LastBox) sr->m_LastBox->Invalidate(true);
        sr->m_LastBox = RCOReference<cGUIMsgBoxProcess>();
        game = RCOReference<cPinballFinishSingleGameProcess>();
        cPinballFinishSingleGameProcess::ClearLast();
        // Saves run as jobs, so those a case has started are waited for before the base fixture is
        // taken down and the next case begins.
        PlatformLib::SaveFileJob::WaitForAllSaves();
        setLinkOpener("xdg-open");
        ScreenFixture::TearDown();
    }

    // A finished game end; the case then sets the counter's values.
    cPinballScoreCounter& Game(long long score, int legal = 0)
    {
        // Ticks the process until it has finished, at most 300 times. The check after the loop is
        // an EXPECT because gtest's ASSERT macros only work in functions that return void, and
        // this one returns a reference.
        game = cPinballFinishSingleGameProcess::Create(kTable, score, legal, false);
        for (int i = 0; i < 300 && game->GetState() != PlatformLib::eProcessState::Finished; ++i) Tick();
        EXPECT_EQ(game->GetState(), PlatformLib::eProcessState::Finished);
        // The counter belongs to the process held by `game`, so the returned reference is good
        // only until the next Game call or TearDown. Its values are written after the process has
        // finished, replacing what its run left there.
        cPinballScoreCounter& c = game->GetScoreCounter();
        c.m_Score = score;
        c.m_LegalState = legal;
        c.m_RecordKind = 0;
        c.m_HasWizardData = false;
        return c;
    }
    // The counter of a game below the best without friends' data.
    cPinballScoreCounter& Plain()
    {
        // The numbers fit together as the lines show them: 9,000 on this table + 120 on the others
        // = 9,120, and the super score is 912. The 5,000 just played is below the best, so it
        // changes none of them.
        cPinballScoreCounter& c = Game(5000);
        c.m_PreviousBest = 9000;
        c.m_OtherTablesPart = 120;
        c.m_NativeSuperScore = 9120;
        c.m_PublicSuperScore = 912;
        // The profile's best is kept equal to the counter's, so both places tell the same story
        // about this table.
        userProfile.tableNode(kTable)->bestScore = 9000;
        return c;
    }
    void End(int flags = cSingleResultScreen::NewGameEnd)
    {
        // The screen gets its process and table before it is activated, because the activation
        // with NewGameEnd is what presents them. `info` is passed by address and is a member, so
        // it outlives the screen's use of it within the case.
        sr->OnGameEnd(game.Get(), &info);
        Activate(flags);
        Settle();
    }
    // Updates until every line has been shown (at most 2000).
    void CountAll()
    {
        // Both conditions are needed: before the lines are queued the queue is not pending either,
        // so asking for that alone would stop at once. The limit turns a count that never ends
        // into failed checks instead of a hang.
        for (int i = 0; i < 2000 && (!sr->AreLinesQueued() || sr->GetQueue().IsPending()); ++i) Frame();
    }
    std::string Text(int id)
    {
        cResultLabelComponent* label = sr->GetLabel(id);
        return label ? Utf8(label->GetShownText()) : "<none>";
    }
    bool Highlighted(int id) { return sr->GetLabel(id) && sr->GetLabel(id)->IsHighlighted(); }
    bool Shown(int id)
    {
        // A component that is missing counts as not shown, the same as one that is inactive.
        GUI::cGUIComponent* c = handler->m_ComponentGroup->GetComponent(id);
        return c && c->IsActive();
    }
    void Gesture(int kind, int touch)
    {
        GUI::sGestureData g;
        g.kind = kind;
        g.touchId = touch;
        sr->OnGestureEvent(g);
    }

    cSingleResultScreen* sr = nullptr;
    // Keeps the process alive for the references into its counter, even after the screen has let
    // go of it.
    RCOReference<cPinballFinishSingleGameProcess> game;
    TableInfo info;
    RateEvents events;
};

TEST_F(SingleResultScreenTest, AGameBelowTheBestShowsFourLinesAndNoPublishOffer)
{
    Plain();
    End();
    CountAll();
    // The four lines are the table's best, the other tables, the sum and the super score. The
    // score of this game is not one of them, and the sum has a value without a caption.
    EXPECT_EQ(sr->GetQueue().GetLineCount(), 4);
    EXPECT_EQ(Text(cSingleResultScreen::ScoreId), "Score 5,000");
    EXPECT_EQ(Text(cSingleResultScreen::HighscoreTextId), "");
    // The last entries matter as much as the first: labels of lines that were not queued, such as
    // the wizard score, have to stay empty.
    const std::vector<std::pair<int, std::string>> expected = {
        {cSingleResultScreen::TableNameId, "Castle"},
        {cSingleResultScreen::TableTopScoreId, "9,000"},
        {cSingleResultScreen::OtherTablesId, "Other tables"},
        {cSingleResultScreen::OtherTablesScoreId, "+ 120"},
        {cSingleResultScreen::SumScoreId, "= 9,120"},
        {cSingleResultScreen::SuperScoreId, "Your super score"},
        {cSingleResultScreen::SuperScoreScoreId, "= 912"},
        {cSingleResultScreen::SuperScore2Id, ""},
        {cSingleResultScreen::WizardScoreScoreId, ""},
        {cSingleResultScreen::ListTitleId, "Best on Castle"},
    };
    for (const auto& [id, text] : expected) EXPECT_EQ(Text(id), text) << id;
    // -1 means no offer: 5,000 does not beat 9,000. The Facebook button follows the offer, while
    // the leaderboards button does not depend on it.
    EXPECT_EQ(sr->GetPublishKind(), -1);
    EXPECT_FALSE(Shown(cSingleResultScreen::FacebookId));
    EXPECT_TRUE(Shown(cSingleResultScreen::LeaderboardsId));
    // Without an offer GUI button 3 is taken and does nothing.
    SoundRecorder sounds;
    EXPECT_TRUE(Button(3));
    // A confirm that acts is heard as "button_press" in a later case, so silence shows that this
    // press set nothing off.
    EXPECT_TRUE(sounds.Names().empty());
}

TEST_F(SingleResultScreenTest, WithTheFriendsDataTheWizardScoreEndsTheLinesHighlighted)
{
    cPinballScoreCounter& c = Plain();
    // With this flag four more lines follow the first four: the super score again, the friends'
    // sum, the multiplier and the wizard score. The values agree with each other: (912 + 3,000) *
    // 4 = 15,648.
    c.m_HasWizardData = true;
    c.m_FriendsSuperScores = 3000;
    c.m_Multiplier = 4;
    c.m_WizardScore = 15648;
    SoundRecorder sounds;
    End();
    CountAll();
    EXPECT_EQ(sr->GetQueue().GetLineCount(), 8);
    EXPECT_EQ(Text(cSingleResultScreen::SuperScore2ScoreId), "912");
    EXPECT_EQ(Text(cSingleResultScreen::FriendsSuperScoreScoreId), "+ 3,000");
    EXPECT_EQ(Text(cSingleResultScreen::OwnedTablesScoreId), "* 4");
    EXPECT_EQ(Text(cSingleResultScreen::WizardScoreScoreId), "= 15,648");
    EXPECT_TRUE(Highlighted(cSingleResultScreen::WizardScoreScoreId));
    EXPECT_TRUE(Highlighted(cSingleResultScreen::WizardScoreId));
    // The highlight belongs to the wizard score here; the super score's line, now in the middle,
    // goes without it.
    EXPECT_FALSE(Highlighted(cSingleResultScreen::SuperScoreScoreId));
    EXPECT_EQ(Text(cSingleResultScreen::WizardNoteId), "");
    // Lines 4 and 8 end with the first clack, the others with the second.
    EXPECT_EQ(sounds.Count("sr_clack1"), 2);
    EXPECT_EQ(sounds.Count("sr_clack2"), 6);
    // Only a lower bound is checked, since the number of counting steps is not fixed; the queue's
    // own cases accept 30 to 60 for a large value.
    EXPECT_GT(sounds.Count("sr_count"), 0);
}

TEST_F(SingleResultScreenTest, TheRankingNoteFollowsTheLegalStateAndTheRecord)
{
    // The legal state wins over the record: the first two rows carry a record and still show why
    // the game does not count. Among games that count, kinds 3, 2 and 1 each have their own text,
    // and 0 leaves the note empty.
    const struct {
        int legal, record;
        const char* text;
        bool selection;
    } cases[] = {
        {2, 1, "Not default", false},     {1, 3, "Slow motion", false},  {0, 3, "Tournament record", true},
        {0, 2, "Weekly record", true},    {0, 1, "New record", true},    {0, 0, "", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        cPinballScoreCounter& c = Game(9500, k.legal);
        c.m_RecordKind = k.record;
        // 9,500 beats 9,000 in every row, so the publish offer depends on the legal state alone.
        // The last row has no record kind and still gets offer 1.
        c.m_PreviousBest = 9000;
        End();
        // Checked before CountAll: the note and its highlight are there as soon as the screen has
        // settled and do not wait for the queue.
        EXPECT_EQ(Text(cSingleResultScreen::HighscoreTextId), k.text);
        EXPECT_EQ(Highlighted(cSingleResultScreen::HighscoreTextId), k.selection);
        CountAll();
        // A better score offers publishing only when it counts.
        EXPECT_EQ(sr->GetPublishKind(), k.legal == 0 ? 1 : -1);
        EXPECT_EQ(Shown(cSingleResultScreen::FacebookId), k.legal == 0);
        // The screen is left and given 30 frames to play its way out before the next round
        // replaces the process it was showing.
        Deactivate(1);
        Frames(30);
    }
}

TEST_F(SingleResultScreenTest, TheScoreIsWrittenInFullAndTheNotesTellWhyDataIsMissing)
{
    // The score is larger than 32 bits can hold (about 4.29 thousand million), so a narrowing on
    // the way from the process to the text would show.
    Game(12345678901LL);
    PlatformLib::NetworkStatus::SetNetworkType(0);
    // The shell has to take in the changed network type before the game end, as the screen's notes
    // and its leaderboards button depend on being online.
    net.Update();
    End();
    CountAll();
    EXPECT_EQ(Text(cSingleResultScreen::ScoreId), "Score 12,345,678,901");
    EXPECT_EQ(Text(cSingleResultScreen::WizardNoteId), "Offline");
    EXPECT_EQ(Text(cSingleResultScreen::ListNoteId), "Offline board");
    EXPECT_FALSE(Shown(cSingleResultScreen::LeaderboardsId));
}

TEST_F(SingleResultScreenTest, ConfirmOrATapDuringTheCountFinishesEveryLine)
{
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        Plain();
        SoundRecorder sounds;
        End();
        Frames(3);
        // Without a running count the rest of the round would prove nothing, so this one is an
        // ASSERT.
        ASSERT_TRUE(sr->GetQueue().IsPending());
        // Drops the counting sounds heard so far, leaving only what the skip itself plays.
        sounds.Clear();
        if (way == 0) {
            EXPECT_TRUE(Button(0));
        } else {
            // The touch that went down here ends with a tap (1) or a scroll (9).
            Gesture(0, 4);
            Gesture(way == 1 ? 1 : 9, 5);
            EXPECT_TRUE(sr->GetQueue().IsPending()) << "another touch";
            Gesture(way == 1 ? 1 : 9, 4);
        }
        EXPECT_FALSE(sr->GetQueue().IsPending());
        // The index is one past the last line, which is how a finished queue of four stands.
        EXPECT_EQ(sr->GetQueue().GetIndex(), 4);
        EXPECT_EQ(Text(cSingleResultScreen::SuperScoreScoreId), "= 912");
        // Four lines are finished at once but only the last one's closing sound is heard, not one
        // sound per line.
        EXPECT_EQ(sounds.Names(), std::vector<std::string>{"sr_clack1"});
        Deactivate(1);
        Frames(30);
    }
    // Afterwards confirm restarts the table and lets the game end go.
    Plain();
    End();
    CountAll();
    events.seen.clear();
    SoundRecorder sounds;
    EXPECT_TRUE(Button(0));
    EXPECT_EQ(events.seen, std::vector<std::string>{"restart"});
    // The screen drops its own hold on the process; the fixture's `game` still keeps the object.
    EXPECT_EQ(sr->GetProcess(), nullptr);
    EXPECT_EQ(sounds.Names(), std::vector<std::string>{"button_press"});
}

TEST_F(SingleResultScreenTest, ComingBackMidCountShowsTheLinesSoFarFinishedAndGoesOn)
{
    Plain();
    End();
    // Into line 2.
    for (int i = 0; i < 2000 && sr->GetQueue().GetIndex() < 1; ++i) Frame();
    Frames(50);
    ASSERT_EQ(sr->GetQueue().GetIndex(), 1);
    // Deactivate(0) and Activate(0) stand for going away and coming back. Without NewGameEnd the
    // return is not taken as a new game end, so the queued lines are kept.
    Deactivate(0);
    for (int i = 0; i < 100 && screen->GetState() != GUI::cGUIScreen::StateInactive; ++i) Frame();
    Activate(0);
    Settle();
    EXPECT_EQ(Text(cSingleResultScreen::TableTopScoreId), "9,000");
    EXPECT_EQ(Text(cSingleResultScreen::OtherTablesScoreId), "+ 120");
    EXPECT_EQ(sr->GetQueue().GetIndex(), 2);
    EXPECT_TRUE(sr->GetQueue().IsPending());
    CountAll();
    EXPECT_EQ(Text(cSingleResultScreen::SuperScoreScoreId), "= 912");
}

TEST_F(SingleResultScreenTest, TheTableHookHandsTheGameEndToTheScreen)
{
    Plain();
    // Takes the place of the direct OnGameEnd call in End: the table's side knows only the hook,
    // and the screen has to be the one answering it. The activation stays a separate step.
    tableGuiHooks.onSingleResultScreen(game.Get(), info);
    EXPECT_EQ(sr->GetProcess(), game.Get());
    Activate(cSingleResultScreen::NewGameEnd);
    Settle();
    CountAll();
    EXPECT_EQ(Text(cSingleResultScreen::TableNameId), "Castle");
}

TEST_F(SingleResultScreenTest, TheRateUsPromptOpensOnTheCountersMilestones)
{
    // The prompt depends on the value after the increase: 10 and 30 offer LATER, 70 offers NEVER,
    // while 11 and 101 open nothing. The counter is a byte, and at 255 it stays put instead of
    // wrapping round to 0 and passing the milestones again.
    const struct {
        int before;
        const char* second;  // null: no prompt
        int after;
    } cases[] = {{29, "LATER", 30}, {9, "LATER", 10}, {69, "NEVER", 70}, {10, nullptr, 11}, {100, nullptr, 101},
                 {255, nullptr, 255}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.before);
        Plain();
        userProfile.setRateUsCounter(static_cast<u8>(k.before));
        // The box of the round before is ended and forgotten, so the null check in the rounds
        // without a prompt speaks only of the current one.
        if (sr->m_LastBox) sr->m_LastBox->Invalidate(true);
        sr->m_LastBox = RCOReference<cGUIMsgBoxProcess>();
        events.seen.clear();
        End();
        EXPECT_EQ(userProfile.rateUsCounter(), k.after);
        if (!k.second) {
            EXPECT_TRUE(sr->m_LastBox.IsNull());
            EXPECT_TRUE(events.seen.empty());
        } else {
            ASSERT_FALSE(sr->m_LastBox.IsNull());
            EXPECT_EQ(Key(sr->m_LastBox->GetTextKey()), "RATEUS");
            ASSERT_NE(sr->m_LastBox->GetInstance(), nullptr);
            ASSERT_EQ(sr->m_LastBox->GetInstance()->GetButtonCount(), 2);
            EXPECT_EQ(Key(sr->m_LastBox->GetInstance()->GetButton(0).key.view()), "MBOK");
            EXPECT_EQ(Key(sr->m_LastBox->GetInstance()->GetButton(1).key.view()), k.second);
            EXPECT_EQ(events.seen, std::vector<std::string>{"popup"});
        }
        Deactivate(1);
        Frames(30);
    }
    // The answers: later and never leave the counter; OK rates and ends it.
    events.seen.clear();
    userProfile.setRateUsCounter(30);
    sr->OnRateLater(nullptr);
    sr->OnRateNever(nullptr);
    EXPECT_EQ(userProfile.rateUsCounter(), 30);
    sr->OnRateOK(nullptr);
    // 100 lies beyond the last milestone tried above, and the round that starts at 100 shows that
    // counting on from there opens no prompt.
    EXPECT_EQ(userProfile.rateUsCounter(), 100);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"later", "never", "done"}));
}

// ---- the friends' ranking list -------------------------------------------------------------

TEST_F(SingleResultScreenTest, TheTablesIconShowsWhileTheScreenDoes)
{
    packages.graphics["result_icon.qet"] = MenuRig::GreyQet(0x40);
    // The packages are mounted again because the picture was added after SetUp; the icon is
    // created only then, so that its file can be found.
    rig.Mount(packages);
    Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(kTable);
    entry->m_Icon.Create(Qe::PureString("result_icon.qet"), true);
    ASSERT_NE(entry->GetIconTexture(), nullptr);
    Plain();
    End();
    cGUIQEMovieNodeOwner icon;
    icon.Set(screen->GetMovie(), Qe::PureString("Root.Panel.Icon"));
    ASSERT_NE(icon.AsPlane(), nullptr);
    ASSERT_NE(icon.AsPlane()->GetCurrentTexture(), nullptr);
    // The plane shows the very texture the table's entry owns, so the pointers are compared.
    EXPECT_EQ(icon.AsPlane()->GetCurrentTexture()->GetTexture(), entry->GetIconTexture());
    Leave();
    // The plane has to let go of the texture on leaving, because the entry destroys it in the next
    // step. The entry belongs to a global holder and outlives the case, hence the destruction by
    // hand.
    EXPECT_EQ(icon.AsPlane()->GetCurrentTexture(), nullptr);
    entry->m_Icon.Destroy();
}

// A promotion the test switches on and off, counting what the screen asks.
class RigPromotion : public cCrossPromotionBase {
public:
    bool IsAvailable() override { return available; }
    void OnActivated() override { ++activated; }
    void OnClick() override { ++clicked; }
    bool available = true;
    int activated = 0;
    int clicked = 0;
};

TEST_F(SingleResultScreenTest, APromotionShowsItsButtonAndWithoutOneTheButtonWaitsForTheCatalogue)
{
    // The manager is shared by the whole program, so it is emptied before the case and again at
    // its end; a promotion left behind would change which buttons other cases see.
    cCrossPromotionManager::Get().Clear();
    Plain();
    End();
    GUI::cGUIComponent* button = handler->m_ComponentGroup->GetComponent(29);
    ASSERT_NE(button, nullptr);
    // The buttons but home are laid out in a row, in component order.
    auto* area = dynamic_cast<cGUIAreaLayoutComponent*>(handler->m_ComponentGroup->GetComponent(28));
    ASSERT_NE(area, nullptr);
    // Collects the ids in layout order. The cast relies on this area holding nothing but button
    // layouts.
    std::vector<int> laidOut;
    for (GUI::cGUILayoutObjectInterface* object : area->GetLayout()->m_Objects)
        laidOut.push_back(static_cast<cLayoutButton*>(object)->m_Button->GetId());
    // Button 29, the promotion's, has its place in the row even while it is inactive.
    EXPECT_EQ(laidOut, (std::vector<int>{22, 23, 24, 29}));
    EXPECT_FALSE(button->IsActive());
    EXPECT_EQ(sr->GetPromotion(), nullptr);

    // The catalogue reports a promotion: the button shows it.
    Qe::SharedPointer<RigPromotion> promotion(new RigPromotion);
    packages.graphics["promotion.qet"] = MenuRig::GreyQet(0x40);
    rig.Mount(packages);
    promotion->m_Picture.Create(Qe::PureString("promotion.qet"), true);
    ASSERT_NE(promotion->GetTexture(), nullptr);
    cCrossPromotionManager::Get().m_Promotions.add(Qe::SharedPointer<cCrossPromotionBase>(promotion));
    // The change event is what makes the screen ask the manager again, so the promotion and its
    // picture have to be in place before it is triggered.
    gPTSHandler.GetChangeEvent().Trigger();
    EXPECT_TRUE(button->IsActive());
    EXPECT_EQ(sr->GetPromotion().get(), promotion.get());
    EXPECT_EQ(promotion->activated, 1);
    auto* promotionButton = static_cast<cButtonSetButton*>(button);
    ASSERT_NE(promotionButton->m_Icon.AsPlane(), nullptr);
    EXPECT_EQ(promotionButton->m_Icon.AsPlane()->GetCurrentTexture()->GetTexture(), promotion->GetTexture());
    handler->OnComponentEvent(0, 29);
    EXPECT_EQ(promotion->clicked, 1);

    // One no longer available is dropped and the button hides.
    promotion->available = false;
    gPTSHandler.GetChangeEvent().Trigger();
    EXPECT_FALSE(button->IsActive());
    EXPECT_EQ(sr->GetPromotion(), nullptr);
    // Once the screen has gone the catalogue no longer reaches it.
    promotion->available = true;
    Leave();
    gPTSHandler.GetChangeEvent().Trigger();
    EXPECT_EQ(promotion->activated, 1);
    cCrossPromotionManager::Get().Clear();
}

// Adds a friends' leaderboard to the fixture. View fills the shared holder's node for kBoard, and
// the screen finds it through the same id in `info`, so a case calls View before End. "G:100" is
// the player's own id; a view without it stands for a player who has no entry yet.
class RankingListTest : public SingleResultScreenTest {
protected:
    static constexpr int kBoard = 7001;
    // Ranks are given, not worked out from the scores, so a case has to list its rows best first
    // with matching ranks.
    struct Row {
        const char* id;
        long long score;
        int rank;
    };
    // The friends' view of a board as the game service would have paged it.
    void View(int board, const std::vector<Row>& rows)
    {
        // A holder made here starts at the next tick and forgets the data
        // of its nodes then: it starts first.
        FriendsLBInfoHolder::Get();
        Tick();
        const int n = static_cast<int>(rows.size());
        RCOReference<PlatformLib::ScoreboardCache> page(new PlatformLib::ScoreboardCache(n, n));
        for (int i = 0; i < n; ++i)
            page->SetEntry(i, Net::MakeOnlineID(rows[i].id), rows[i].rank, rows[i].id, rows[i].score);
        // The node's data is replaced by a fresh object, so a second View does not mix with the
        // rows of an earlier one. Update is given the player's id, by which the own entry is told
        // from the friends'.
        RCOReference<FriendsLBInfoHolder::FriendLBNode> node = FriendsLBInfoHolder::Get()->GetLBData(board, -1);
        node->m_Data = RCOReference<FriendsLBInfoHolder::FriendLBData>(new FriendsLBInfoHolder::FriendLBData(board));
        node->m_Data->Update(page, net.GetUserOnlineID(), true);
    }
    void SetUp() override
    {
        SingleResultScreenTest::SetUp();
        info.leaderboardIdAllTime = kBoard;
    }
    void TearDown() override
    {
        // The holder outlives the fixture, so its boards are dropped here and the next case starts
        // without these friends.
        FriendsLBInfoHolder::Get()->Reset();
        SingleResultScreenTest::TearDown();
    }
    // Ranks in row order, unsorted: during a pending climb the player's row stands last with its
    // new rank, and the cases check exactly that.
    std::vector<int> Ranks()
    {
        std::vector<int> ranks;
        for (int i = 0; i < sr->GetRanking().GetDataSize(); ++i) ranks.push_back(sr->GetRanking().GetRow(i).rank);
        return ranks;
    }
    // Ten friends (1000 down to 100) above the player's 50 on the table's
    // plain list (settings off their defaults), counted to the end.
    void PlainListFarBelow()
    {
        std::vector<Row> rows;
        static const char* const ids[] = {"G:1", "G:2", "G:3", "G:4", "G:5", "G:6", "G:7", "G:8", "G:9", "G:10"};
        for (int i = 0; i < 10; ++i) rows.push_back({ids[i], 1000 - 100 * i, i + 1});
        rows.push_back({"G:100", 50, 11});
        View(kBoard, rows);
        // Legal state 2 is the "Not default" case, so the 40 would not count even if it were
        // better; the player stays in place 11 with 50 points.
        Game(40, 2).m_PreviousBest = 50;
        End();
        CountAll();
    }
    std::vector<long long> Scores()
    {
        std::vector<long long> scores;
        for (int i = 0; i < sr->GetRanking().GetDataSize(); ++i) scores.push_back(sr->GetRanking().GetRow(i).score);
        return scores;
    }
};

TEST_F(RankingListTest, APlayerWithoutAnEntryClimbsPastTheFriendsTheyOvertook)
{
    View(kBoard, {{"G:1", 900, 1}, {"G:2", 700, 2}, {"G:3", 500, 3}, {"G:4", 300, 4}, {"G:5", 100, 5}});
    Game(800).m_PreviousBest = 0;
    End();
    // Stops as soon as the lines are queued, before the place change has run, to see the list in
    // its starting order.
    for (int i = 0; i < 2000 && !sr->AreLinesQueued(); ++i) Frame();
    SingleResultLBDesc& list = sr->GetRanking();
    ASSERT_EQ(list.GetVisibleRows(), 6);
    // 800 belongs between 900 and 700, so the player already carries rank 2 while standing in the
    // last row, and the four friends overtaken are each one rank lower. The climb goes from row 5
    // to row 1, counted from 0.
    EXPECT_EQ(Ranks(), (std::vector<int>{1, 3, 4, 5, 6, 2}));
    EXPECT_EQ(list.GetOwnRow(), 5);
    EXPECT_FALSE(list.HasDivider());
    // The four number lines are followed by a fifth of kind 1, which moves rows instead of
    // counting a value.
    ASSERT_EQ(sr->GetQueue().GetLineCount(), 5);
    EXPECT_EQ(sr->GetQueue().GetLine(4).kind, 1);
    EXPECT_EQ(list.GetFromRow(), 5);
    EXPECT_EQ(list.GetToRow(), 1);
    // The place change: 59 move steps, then the finish on the 60th.
    for (int i = 0; i < 2000 && sr->GetQueue().GetIndex() < 4; ++i) Frame();
    int moves = 0;
    float climbed = 0;
    while (sr->GetQueue().IsPending() && moves < 200) {
        // Read before the frame, so after the loop it holds the offset of the last moving step: 59
        // * 4 / 60, about 3.93 rows. Read afterwards it would be the 0 left by the finish.
        climbed = list.GetRowOffset(5);
        Frame();
        // Frames spent in the pause before the move and the finishing frame have no moved rows, so
        // neither is counted.
        if (list.AreRowsMoved()) ++moves;
    }
    EXPECT_EQ(moves, 59);
    EXPECT_NEAR(climbed, 59 * 4 / 60.0f, 1e-3);
    EXPECT_EQ(Ranks(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Scores(), (std::vector<long long>{900, 800, 700, 500, 300, 100}));
    EXPECT_EQ(list.GetOwnRow(), 1);
    EXPECT_FALSE(list.HasPlaceChange());
    EXPECT_EQ(list.GetRowOffset(5), 0.0f);
    EXPECT_EQ(ResultRig::Utf8(list.GetShown(1).rank), "2.");
    EXPECT_TRUE(list.GetShown(1).own);
    EXPECT_FALSE(list.GetShown(0).own);
}

TEST_F(RankingListTest, AGameBelowThePreviousBestMovesNothing)
{
    View(kBoard, {{"G:1", 900, 1}, {"G:100", 800, 2}, {"G:2", 700, 3}, {"G:3", 500, 4}});
    cPinballScoreCounter& c = Game(600);
    c.m_PreviousBest = 800;
    End();
    CountAll();
    // No fifth line: 600 is below the entry of 800, so there is no place to climb to. The list
    // keeps the 800 and shows the new score nowhere.
    EXPECT_EQ(sr->GetQueue().GetLineCount(), 4);
    EXPECT_EQ(Ranks(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Scores(), (std::vector<long long>{900, 800, 700, 500}));
    EXPECT_EQ(sr->GetRanking().GetOwnRow(), 1);
    EXPECT_EQ(sr->GetRanking().GetLeaderboard(), kBoard);
    EXPECT_EQ(Text(cSingleResultScreen::ListNoteId), "");
}

TEST_F(RankingListTest, APlayerFarBelowSeesTheTopRowsTheDividerAndAWindow)
{
    PlainListFarBelow();
    EXPECT_EQ(Text(cSingleResultScreen::HighscoreTextId), "Not default");
    SingleResultLBDesc& list = sr->GetRanking();
    EXPECT_TRUE(list.HasDivider());
    // T = 2 top rows, H = (6 - 1 - 2) / 2 = 1 row above the player.
    EXPECT_EQ(Ranks(), (std::vector<int>{1, 2, 10, 11}));
    // The divider is not a data row: the four rows are 1 and 2 from the top, then 10 and the
    // player's 11, at index 3.
    EXPECT_EQ(list.GetOwnRow(), 3);
    EXPECT_EQ(sr->GetPublishKind(), -1);
}

TEST_F(RankingListTest, RanksStandRightAlignedAndTheClimbingRowsTextsMove)
{
    // The text of row `row` (1-based) and column "Rank", "Name" or "Score".
    auto text = [&](int row, const char* column) {
        cGUIQEMovieNodeOwner node;
        node.Set(screen->GetMovie(),
                 Qe::PureString(("Root.Panel.ListBox.Row" + std::to_string(row) + "." + column).c_str()));
        return node.AsText();
    };
    PlainListFarBelow();
    Frames(2);
    ASSERT_EQ(Ranks(), (std::vector<int>{1, 2, 10, 11}));
    // "1." and "10." end on the same line; the names start just after it.
    ASSERT_NE(text(1, "Rank"), nullptr);
    const float right = text(1, "Rank")->GetOffsetX() + text(1, "Rank")->GetTextInfo().width;
    // Row 3 shows "10." and has to be wider than "1.", otherwise equal right edges would follow
    // from equal texts and prove no alignment.
    ASSERT_LT(text(1, "Rank")->GetTextInfo().width, text(3, "Rank")->GetTextInfo().width);
    for (int row = 1; row <= 4; ++row) {
        EXPECT_NEAR(text(row, "Rank")->GetOffsetX() + text(row, "Rank")->GetTextInfo().width, right, 1e-4) << row;
        // The gap is measured from the ranks' common right edge, so the names line up however many
        // digits a rank has.
        EXPECT_NEAR(text(row, "Name")->GetOffsetX(), right + 0.05f, 1e-4) << row;
    }
    Leave();

    // The player climbs from row 6 to row 2: its texts rise by 4 rows of
    // 1.15 rank heights (1.0) over 59 steps, the overtaken rows sink by one,
    // and the finish puts every text back at half its rectangle's height.
    FriendsLBInfoHolder::Get()->Reset();
    View(kBoard, {{"G:1", 900, 1}, {"G:2", 700, 2}, {"G:3", 500, 3}, {"G:4", 300, 4}, {"G:5", 100, 5}});
    Game(800).m_PreviousBest = 0;
    End();
    for (int i = 0; i < 2000 && sr->GetQueue().GetIndex() < 4; ++i) Frame();
    // Taken when the place change is the current line but still in its pause, so the texts are at
    // rest: half of the height 1.0.
    const float rest = text(6, "Score")->GetOffsetY();
    EXPECT_NEAR(rest, 0.5f, 1e-4);
    float climbed = rest, sunk = rest;
    for (int i = 0; i < 200 && sr->GetQueue().IsPending(); ++i) {
        // As with the row offsets, the texts are read before the frame, which leaves the values of
        // step 59 when the loop ends.
        climbed = text(6, "Score")->GetOffsetY();
        sunk = text(3, "Name")->GetOffsetY();
        Frame();
    }
    // Offsets grow upwards: the player's text ends its climb near 59 * 4 / 60 * 1.15 = 4.52, and
    // the overtaken row 3 sinks by a quarter of that, 1.13.
    EXPECT_NEAR(climbed - rest, 59 * 4 / 60.0f * 1.15f, 1e-3);
    EXPECT_NEAR(sunk - rest, -59 / 60.0f * 1.15f, 1e-3);
    EXPECT_FALSE(sr->GetRanking().AreRowsMoved());
    for (int row = 1; row <= 6; ++row)
        for (const char* column : {"Rank", "Name", "Score"}) EXPECT_NEAR(text(row, column)->GetOffsetY(), rest, 1e-4);
}

TEST_F(RankingListTest, NamesInLargerLettersStandFartherFromTheRanks)
{
    // The upright panel's rows, in letters of 60: the names stand 2.5 times
    // as far from the ranks' dots as letters of 24 and less have them
    // ("1. root", not "1.root").
    auto text = [&](int row, const char* column) {
        // Returns the node owner rather than its text, since the case needs both the raw node, for
        // the letter size, and the text object.
        cGUIQEMovieNodeOwner node;
        node.Set(screen->GetMovie(),
                 Qe::PureString(("Root.Panel.ListBox.Row" + std::to_string(row) + "." + column).c_str()));
        return node;
    };
    // The size is changed before the game end, so the rows are laid out with it. Names and ranks
    // get the same size, as both take part in the distance.
    for (int row = 1; row <= 6; ++row)
        for (const char* column : {"Rank", "Name"}) static_cast<cGUIQETextNode*>(text(row, column).GetNode())->m_FontSize = 60;
    PlainListFarBelow();
    Frames(2);
    ASSERT_EQ(Ranks(), (std::vector<int>{1, 2, 10, 11}));
    for (int row = 1; row <= 4; ++row) {
        cRenderableTextObject* rank = text(row, "Rank").AsText();
        ASSERT_NE(rank, nullptr);
        // 0.125 is the usual gap of 0.05 times 60 / 24.
        EXPECT_NEAR(text(row, "Name").AsText()->GetOffsetX() - (rank->GetOffsetX() + rank->GetTextInfo().width), 0.125f, 1e-4)
            << row;
    }
}

TEST_F(RankingListTest, WithoutTheFriendsDataTheListStaysEmptyAndTheNoteSaysWhy)
{
    Plain();
    // Takes back the board id that SetUp has set. Without a board the list has no rows and its
    // note stays empty; "Offline board" appears only without a network.
    info.leaderboardIdAllTime = -1;
    End();
    CountAll();
    EXPECT_EQ(sr->GetRanking().GetDataSize(), 0);
    EXPECT_EQ(sr->GetRanking().GetLeaderboard(), -1);
    EXPECT_EQ(Text(cSingleResultScreen::ListNoteId), "");
    EXPECT_EQ(Text(cSingleResultScreen::ListTitleId), "Best on Castle");
}

// ---- the line queue on the screen's labels ----------------------------------------------------

class ResultQueueTest : public SingleResultScreenTest {
protected:
    // Runs a second queue of the test's own on the labels of a shown screen. The cases update it
    // directly and never call Frame, so the screen's own queue stands still and does not write
    // over the same labels.
    void SetUp() override
    {
        SingleResultScreenTest::SetUp();
        Plain();
        End();
        queue.SetGroup(handler->m_ComponentGroup);
    }
    // Updates until the line at `index` is done; the count of updates.
    int RunLine(int index)
    {
        // The count includes the pause before the line when that has not passed yet. At 1000
        // updates the loop gives up, so a stuck line shows as a failed check.
        int n = 0;
        while (queue.GetIndex() == index && n < 1000) {
            queue.ProcessEvents();
            ++n;
        }
        return n;
    }
    cResultEventHandler queue;
};

TEST_F(ResultQueueTest, AValueCountsUpInThirtyToSixtyStepsOfATargetsThirtiethOrSixtieth)
{
    // Repeated because the step size may differ from one count to the next; a single round could
    // miss a bad one.
    for (int round = 0; round < 20; ++round) {
        queue.ResetEvents(false);
        // The arguments run from the caption's label and the value's label through caption, sign
        // and target to the sound, here -1 for none, and the highlight.
        queue.AddScoreCountEvent(2, 3, Qe::PureUcs2(), 0, 9000, -1, false, 0);
        queue.StartProcessing();
        long long last = 0;
        int steps = 0;
        while (queue.IsPending() && steps < 100) {
            queue.ProcessEvents();
            const long long now = queue.GetLine(0).current;
            const long long step = now - last;
            // The last step only covers what is left to 9,000 and may be smaller than 150, so the
            // bounds, 9,000 / 60 and 9,000 / 30, apply only before the target is reached.
            if (now < 9000) {
                EXPECT_GE(step, 150);
                EXPECT_LE(step, 300);
            }
            last = now;
            ++steps;
        }
        EXPECT_GE(steps, 30);
        EXPECT_LE(steps, 60);
        EXPECT_EQ(Text(3), "9,000");
    }
}

TEST_F(ResultQueueTest, SmallZeroAndNegativeTargetsAndTheirSounds)
{
    SoundRecorder sounds;
    // Zero has nothing to count: the first update writes the text, plays the closing sound and
    // moves on to the next line.
    queue.AddScoreCountEvent(5, 6, Qe::PureUcs2(reinterpret_cast<const u16*>(u"Zero"), 4), '+', 0, gGUISFX.m_ScoreHit2, false, 0);
    // A negative target shows its sign and no number. The caption's label is -1, so only the
    // value's label is written.
    queue.AddScoreCountEvent(-1, 4, Qe::PureUcs2(), '=', -5, gGUISFX.m_ScoreHit1, false, 0);
    queue.AddScoreCountEvent(7, 8, Qe::PureUcs2(), 0, 3, gGUISFX.m_ScoreHit1, true, 0);
    queue.StartProcessing();
    queue.ProcessEvents();
    EXPECT_EQ(Text(6), "+ 0");
    EXPECT_EQ(Text(5), "Zero");
    EXPECT_EQ(sounds.Names(), std::vector<std::string>{"sr_clack2"});
    EXPECT_EQ(queue.GetIndex(), 1);
    // The next line's first step comes on the 45th update after.
    for (int i = 1; i < cResultEventHandler::Pause; ++i) queue.ProcessEvents();
    EXPECT_EQ(Text(4), "");
    queue.ProcessEvents();
    EXPECT_EQ(Text(4), "=");
    EXPECT_EQ(queue.GetIndex(), 2);
    // Below 60 a value counts by one.
    sounds.Clear();
    for (int i = 0; i < cResultEventHandler::Pause; ++i) queue.ProcessEvents();
    EXPECT_EQ(Text(8), "1");
    EXPECT_TRUE(Highlighted(8));
    // The first step has shown 1, so two more updates reach 3. The last one plays the closing
    // sound in place of a counting sound, which gives two counts and one clack.
    EXPECT_EQ(RunLine(2), 2);
    EXPECT_EQ(Text(8), "3");
    EXPECT_EQ(sounds.Names(), (std::vector<std::string>{"sr_count", "sr_count", "sr_clack1"}));
    EXPECT_FALSE(queue.IsPending());
}

TEST_F(ResultQueueTest, SkippingAndRestoring)
{
    auto five = [&] {
        queue.ResetEvents(false);
        const int labels[5] = {3, 6, 4, 8, 10};
        for (int i = 0; i < 5; ++i) queue.AddScoreCountEvent(-1, labels[i], Qe::PureUcs2(), 0, 1000 * (i + 1), -1, false, 0);
        // The labels keep their text from the round before, so they are cleared; only then does an
        // empty label show that its line has not begun.
        for (int id : labels) sr->GetLabel(id)->Clear();
        queue.StartProcessing();
    };
    // Skipped in the pause after line 1: every line finished, nothing more.
    five();
    RunLine(0);
    queue.SkipEvents();
    EXPECT_EQ(queue.GetIndex(), 5);
    EXPECT_EQ(Text(10), "5,000");
    queue.ProcessEvents();
    EXPECT_EQ(queue.GetIndex(), 5);

    // Restored while line 3 counts: lines 1-3 finished, line 4 after its countdown.
    five();
    RunLine(0);
    RunLine(1);
    // The 45th update makes the first step, so 47 updates are three steps into 3,000. A step is at
    // most 100 here, so the line is far from its end when the queue is restored.
    for (int i = 0; i < cResultEventHandler::Pause + 2; ++i) queue.ProcessEvents();
    ASSERT_EQ(queue.GetIndex(), 2);
    queue.RestoreEvents();
    EXPECT_EQ(Text(3), "1,000");
    EXPECT_EQ(Text(6), "2,000");
    EXPECT_EQ(Text(4), "3,000");
    EXPECT_EQ(Text(8), "");
    EXPECT_EQ(queue.GetIndex(), 3);
    queue.ProcessEvents();
    EXPECT_NE(Text(8), "");
    RunLine(3);
    RunLine(4);
    EXPECT_EQ(Text(10), "5,000");

    // A reset queue is idle; restoring it does nothing.
    queue.ResetEvents(false);
    queue.RestoreEvents();
    // -1 marks an idle queue and differs from a finished one, whose index equals its number of
    // lines.
    EXPECT_EQ(queue.GetIndex(), -1);
    EXPECT_EQ(queue.GetLineCount(), 0);
}

}} // namespace
