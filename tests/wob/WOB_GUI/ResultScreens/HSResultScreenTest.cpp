// The hot-seat result screen: the ranking the running table's game end
// fills, the places of the panels by player count and orientation, their
// arrival and departure delays, the tints, the two buttons and the
// rotation pass that keeps the result.
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"
#include "wob/WOB_GUI/rig/RunningTable.h"

#include "GUI/GUINavigationLayout.h"
#include "GUI/GUIQEMovieNodes.h"
#include "WOB_GUI/Components/AutoNav.h"
#include "WOB_GUI/ResultScreens/HSResultScreen.h"
#include "qe/EffectMaterial.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using ResultRig::Utf8;

class HSResultScreenTest : public ResultRig::ScreenFixture {
protected:
    // Builds the screen with `keys` added to its config block, for example a tint or UseAutoNav.
    // It has to run before the helpers below, which read `hs`.
    cHSResultScreen& Make(const std::string& keys = "")
    {
        hs = &MakeScreen<cHSResultScreen>("HSResultScreen", ResultRig::HSScreenBlock(keys));
        return *hs;
    }
    // Per place: "Player n gold" ("silver", "bronze", "none").
    std::vector<std::string> Ranking() const
    {
        std::vector<std::string> out;
        // Panels are read in place order, so entry 0 is the leader, whatever that player's number
        // is.
        for (int i = 0; i < hs->GetPlayerCount(); ++i) {
            const cHSPlayerResultComponent* panel = hs->GetPanel(i);
            std::string icon = "none";
            if (panel->IsRankIconVisible()) {
                const std::string name(panel->GetRankTexture().data(), panel->GetRankTexture().length());
                // Cuts off the 9 characters of "gui_rank_" and the 4 of ".qet":
                // "gui_rank_gold.qet" has 17 characters, and 17 - 13 = 4 leaves "gold".
                icon = name.substr(9, name.size() - 13);  // gui_rank_<icon>.qet
            }
            out.push_back(Utf8(panel->GetNameText()) + " " + icon);
        }
        return out;
    }
    // The "color" of a panel's material.
    std::array<float, 3> Tint(int place) const
    {
        // Places count from 0 but the movie's nodes from 1, so place 0 reads "Player01".
        cGUIQEMovieNodeOwner node;
        node.Set(screen->GetMovie(),
                 Qe::PureString(("Root.Players.Player0" + std::to_string(place + 1) + ".Panel.Material").c_str()));
        // The static_cast relies on the path naming a material node; only a missing node is caught
        // here.
        auto* material = node.IsValid() ? static_cast<cGUIQEMaterialNode*>(node.GetNode())->GetMaterial() : nullptr;
        auto* effect = dynamic_cast<Qe::EffectMaterial*>(material);
        const int at = effect ? effect->findParameterIndexByName("color") : -1;
        // No real colour has negative channels, so a missing material or parameter fails a
        // comparison instead of passing for white.
        if (at < 0) return {-1, -1, -1};
        return {effect->parameters[at].floatValue(0), effect->parameters[at].floatValue(1),
                effect->parameters[at].floatValue(2)};
    }

    // Null until Make has run.
    cHSResultScreen* hs = nullptr;
};

TEST_F(HSResultScreenTest, GameEndRanksThePlayersByScore)
{
    struct Case {
        int players;
        // Scores of players 1 to 4 in that order; those beyond `players` are left at 0 and must
        // not appear in the ranking.
        u64 s1, s2, s3, s4;
        std::vector<std::string> ranking;
    };
    // Ties go to the higher player number. With 5, 3, 5 players 1 and 3 are level, so player 3
    // takes gold, player 1 silver and player 2 bronze; four equal scores give 4, 3, 2, 1.
    const Case cases[] = {
        {4, 800, 200, 500, 100, {"Player 1 gold", "Player 3 silver", "Player 2 bronze", "Player 4 none"}},
        {3, 7, 7, 7, 0, {"Player 3 gold", "Player 2 silver", "Player 1 bronze"}},
        {3, 100, 300, 200, 0, {"Player 2 gold", "Player 3 silver", "Player 1 bronze"}},
        {3, 5, 3, 5, 0, {"Player 3 gold", "Player 1 silver", "Player 2 bronze"}},
        {4, 9, 9, 9, 9, {"Player 4 gold", "Player 3 silver", "Player 2 bronze", "Player 1 none"}},
        {2, 1, 2, 0, 0, {"Player 2 gold", "Player 1 silver"}},
    };
    Make();
    MenuRig::RunningTable table;
    for (const Case& c : cases) {
        table.Table().endHotseatGame(c.players, c.s1, c.s2, c.s3, c.s4);
        // Stops the test on a wrong count, since Ranking takes its length from the same value.
        ASSERT_EQ(hs->GetPlayerCount(), c.players);
        Enter();
        EXPECT_EQ(Ranking(), c.ranking) << c.players << " " << c.s1 << " " << c.s2 << " " << c.s3;
        Leave();
        EXPECT_EQ(hs->GetPlayerCount(), 0) << "leaving empties the list";
    }
}

TEST_F(HSResultScreenTest, PanelsStandAtTheDummiesOfTheirPlaceWithStaggeredDelays)
{
    struct Case {
        int players;
        int orientation;
        // The expected dummy for place i is 5 - players + 2 * i: two players stand at 3 and 5,
        // three at 2, 4 and 6, four at 1, 3, 5 and 7.
        std::vector<int> positions;
    };
    // Every second dummy, centred, upright as in landscape: the plates
    // stand evenly in the panel's row.
    const Case cases[] = {
        {2, 0, {3, 5}}, {3, 0, {2, 4, 6}}, {4, 0, {1, 3, 5, 7}},
        {2, 1, {3, 5}}, {3, 1, {2, 4, 6}}, {4, 3, {1, 3, 5, 7}}, {4, 2, {1, 3, 5, 7}},
    };
    Make();
    for (const Case& c : cases) {
        rig.SetOrientation(c.orientation);
        hs->ClearPlayers();
        // The highest number is added first and has the highest score, so the list is handed over
        // in ranking order.
        for (int p = c.players; p >= 1; --p) hs->AddPlayer(p, 1000 * p);
        Enter();
        for (int i = 0; i < c.players; ++i) {
            const cHSPlayerResultComponent* panel = hs->GetPanel(i);
            EXPECT_EQ(panel->GetPosition(), c.positions[i]) << c.players << " players, orientation " << c.orientation;
            // The arrival delay grows with the place while the departure delay is the same for
            // all: with four players the arrivals are 0.05, 0.10, 0.15 and 0.20, and each
            // departure delay is 0.20.
            EXPECT_FLOAT_EQ(panel->GetActivationDelay(), 0.05f * (i + 1));
            EXPECT_FLOAT_EQ(panel->GetDeactivationDelay(), 0.05f * c.players);
            EXPECT_TRUE(panel->IsActive());
        }
        // A case with fewer players follows one with four on the same screen, so this also catches
        // panels left active from the case before.
        for (int i = c.players; i < cHSResultScreen::MaxPlayers; ++i) EXPECT_FALSE(hs->GetPanel(i)->IsActive()) << i;
        Leave();
    }
    rig.SetOrientation(0);
}

TEST_F(HSResultScreenTest, PanelsArriveInOrderAndLeaveInReverse)
{
    Make();
    for (int p = 3; p >= 1; --p) hs->AddPlayer(p, 100 * p);
    // Activate is used instead of Enter so that the test can step the frames itself and see when
    // each panel starts.
    Activate();
    // Arrival: the countdown is the place's delay, so the first panel plays
    // first; each stays busy until its clip has ended.
    std::array<int, 3> started{};
    // Frames count from 1 because 0 in `started` means that the panel is still waiting. Sixty
    // frames are enough for the three clips to finish.
    for (int frame = 1; frame <= 60; ++frame) {
        Frame();
        for (int i = 0; i < 3; ++i)
            if (!started[i] && hs->GetPanel(i)->GetAnimState() != cHSPlayerResultComponent::Waiting) started[i] = frame;
    }
    EXPECT_LT(started[0], started[1]);
    EXPECT_LT(started[1], started[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(hs->GetPanel(i)->GetAnimState(), cHSPlayerResultComponent::Done) << i;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(hs->GetPanel(i)->IsBusy()) << i;
    EXPECT_EQ(screen->GetState(), GUI::cGUIScreen::StateActive);

    Deactivate();
    // Departure waits 0.05 x count less the arrival delay: the last panel first.
    EXPECT_FLOAT_EQ(hs->GetPanel(2)->GetCountdown(), 0.0f);
    // Read before the next frame can count it down. Three players give 0.05 x 3 = 0.15; less its
    // arrival delay of 0.05 the first panel waits 0.10, and the last one, with 0.15, waits 0.
    EXPECT_FLOAT_EQ(hs->GetPanel(0)->GetCountdown(), 0.1f);
    // This works only because Deactivate puts the panels back to Waiting; if they stayed Done, all
    // three would be recorded on frame 1 and the order checks below would fail.
    std::array<int, 3> left{};
    for (int frame = 1; frame <= 60; ++frame) {
        Frame();
        for (int i = 0; i < 3; ++i)
            if (!left[i] && hs->GetPanel(i)->GetAnimState() != cHSPlayerResultComponent::Waiting) left[i] = frame;
    }
    EXPECT_GT(left[0], left[1]);
    EXPECT_GT(left[1], left[2]);
    EXPECT_EQ(screen->GetState(), GUI::cGUIScreen::StateInactive);
}

TEST_F(HSResultScreenTest, ScoresShowInFullWithSeparators)
{
    Make();
    // The score is far above the 32-bit limit of about 4.29 billion, so narrowing it on the way to
    // the text would show here.
    hs->AddPlayer(2, 1234567890123LL);
    hs->AddPlayer(1, 999);
    Enter();
    EXPECT_EQ(Utf8(hs->GetPanel(0)->GetScoreText()), "1,234,567,890,123");
    EXPECT_EQ(Utf8(hs->GetPanel(1)->GetScoreText()), "999");
}

TEST_F(HSResultScreenTest, ATintColoursOnlyItsPlayersPanel)
{
    // The key's number is the player's, not the place's: Color2 has to follow player 2 to
    // whichever panel that player gets.
    Make("Color2 = 16744512");  // 0xFF8040
    hs->AddPlayer(2, 50);
    hs->AddPlayer(1, 10);
    Enter();
    const std::array<float, 3> tinted = Tint(0);  // player 2 leads
    EXPECT_FLOAT_EQ(tinted[0], 1.0f);
    // The channels are the bytes divided by 255: 0x80 is 128 / 255 = 0.502 and 0x40 is 64 / 255 =
    // 0.251.
    EXPECT_NEAR(tinted[1], 0.502f, 0.001f);
    EXPECT_NEAR(tinted[2], 0.251f, 0.001f);
    const std::array<float, 3> plain = Tint(1);  // player 1: tint 0
    // Player 1 has no colour key and stays white. The -1 that Tint returns on failure would not
    // pass, so this also proves that the material was found.
    EXPECT_EQ(plain, (std::array<float, 3>{1, 1, 1}));
}

TEST_F(HSResultScreenTest, APanelWithoutMaterialStaysUntinted)
{
    // The replacement movie has to be mounted before Make builds the screen from it.
    packages.config["hs.cfg"] = ResultRig::HSMovie(false);
    rig.Mount(packages);
    // Both players get a tint, so both panels go through the tinting with no material to take it;
    // names and medals must still come out right.
    Make("Color1 = 255 Color2 = 255");
    hs->AddPlayer(2, 50);
    hs->AddPlayer(1, 10);
    Enter();
    EXPECT_EQ(Ranking(), (std::vector<std::string>{"Player 2 gold", "Player 1 silver"}));
}

TEST_F(HSResultScreenTest, RestartAndHomeByButtonAndComponent)
{
    Make();
    MenuRig::RunningTable table;
    table.Table().endHotseatGame(2, 10, 20, 0, 0);
    Enter();
    // The restart count is static and may already be above zero, so the checks compare against
    // this starting value.
    const int before = MenuRig::RunningTable::Restarts();
    EXPECT_TRUE(Button(0));
    EXPECT_EQ(MenuRig::RunningTable::Restarts(), before + 1);
    // The component's event 0 leads to the same restart as the confirm button, and each of the two
    // ways counts once.
    handler->OnComponentEvent(0, cHSResultScreen::RestartId);
    EXPECT_EQ(MenuRig::RunningTable::Restarts(), before + 2);
    // A held button and other events of the button do nothing.
    EXPECT_FALSE(Button(0, GUI::sButtonEventData::Held));
    handler->OnComponentEvent(1, cHSResultScreen::RestartId);
    EXPECT_EQ(MenuRig::RunningTable::Restarts(), before + 2);
    // Home goes to the main menu, never restarts.
    EXPECT_TRUE(Button(1));
    handler->OnComponentEvent(0, cHSResultScreen::HomeId);
    EXPECT_EQ(MenuRig::RunningTable::Restarts(), before + 2);
    // A button that the screen has no use for is reported as not taken.
    EXPECT_FALSE(Button(2));
}

// Enter chooses the button the arrows focused: on Home it goes to the
// main menu and restarts nothing, on Restart it restarts once.
TEST_F(HSResultScreenTest, EnterChoosesTheFocusedButton)
{
    // The navigation layout and the components' navigation nodes used below depend on this key.
    Make("UseAutoNav = 1");
    MenuRig::RunningTable table;
    table.Table().endHotseatGame(2, 10, 20, 0, 0);
    Enter();
    // Lets the arrival clips finish before the focus is moved.
    Frames(60);
    GUI::cGUINavigationLayout* layout = hs->m_NavigationLayout;
    ASSERT_NE(layout, nullptr);
    // Gives null when the component has no navigation interface, which the ASSERT below turns into
    // a clear failure.
    auto node = [&](int id) {
        auto* nav = handler->m_ComponentGroup->GetComponent(id)->GetInterface<cWOBAutoNavInterfaceBase>();
        return nav ? nav->GetNavNode() : nullptr;
    };
    ASSERT_NE(node(cHSResultScreen::HomeId), nullptr);
    const int before = MenuRig::RunningTable::Restarts();
    // An arrow shows the focus (its first press only shows it).
    GUI::sButtonEventData arrow;
    arrow.button = 5;
    layout->OnButtonEvent(arrow);
    // The focus is set directly, so the test does not depend on which way an arrow would move it.
    layout->SetFocused(node(cHSResultScreen::HomeId));
    Frames(30);
    EXPECT_TRUE(Button(0));
    Frames(60);  // the click comes once the press sound has played
    EXPECT_EQ(MenuRig::RunningTable::Restarts(), before) << "Enter on Home restarted the table";
    layout->SetFocused(node(cHSResultScreen::RestartId));
    Frames(30);
    EXPECT_TRUE(Button(0));
    Frames(60);
    // Exactly one more: if the press were handled both as the screen's confirm button and as the
    // focused component's click, the count would rise by two.
    EXPECT_EQ(MenuRig::RunningTable::Restarts(), before + 1) << "Enter on Restart";
}

TEST_F(HSResultScreenTest, TheRotationPassKeepsTheResult)
{
    Make();
    for (int p = 3; p >= 1; --p) hs->AddPlayer(p, 100 * p);
    Enter();
    // The pass argument makes the difference: leaving for a rotation keeps the three players,
    // while the plain Leave at the end empties the list.
    Leave(cDelayedActivationScreen::OrientationPass);
    EXPECT_EQ(hs->GetPlayerCount(), 3);
    Enter(cDelayedActivationScreen::OrientationPass);
    // No player is added between the two passes, so the medals must come from the list that was
    // kept.
    EXPECT_EQ(Ranking(), (std::vector<std::string>{"Player 3 gold", "Player 2 silver", "Player 1 bronze"}));
    Leave();
    EXPECT_EQ(hs->GetPlayerCount(), 0);
}

}} // namespace
