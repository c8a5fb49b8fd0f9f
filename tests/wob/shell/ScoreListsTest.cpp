// Score list, super score, score counter and the hot-seat meta game.
#include "shell/GameServiceGlue.h"
#include "shell/ScoreLists.h"
#include "shell/UserProfile.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// An entry is found by its id. FindEntry gives its index or -1, GetEntry reads by that index, and
// each add or removal below changes what the next step finds.
TEST(ScoreListHandler, AddFindAndRemoveSafely) {
    ScoreListHandler list;
    list.AddEntry(7, 100, PlatformLib::DataBuffer::Copy("a", 1), 1);
    ASSERT_EQ(list.FindEntry(7), 0);
    EXPECT_EQ(list.GetEntry(0).flags, 16u);
    EXPECT_TRUE(list.IsChanged());

    list.SetChanged(false);
    // The value 2 and the data "b" must be dropped along with the lower score. An entry is
    // replaced as a whole or not at all, and the add of 150 below shows the other half of that
    // rule.
    list.AddEntry(7, 50, PlatformLib::DataBuffer::Copy("b", 1), 2);
    EXPECT_EQ(list.GetEntry(0).score, 100);
    EXPECT_EQ(list.GetEntry(0).value, 1) << "a lower score leaves the entry as it was";
    EXPECT_EQ(list.GetEntry(0).extra->GetData()[0], 'a');
    list.AddEntry(7, 150, PlatformLib::DataBuffer::Copy("c", 1), 3);
    EXPECT_EQ(list.GetEntry(0).score, 150);
    EXPECT_EQ(list.GetEntry(0).value, 3);
    EXPECT_EQ(list.GetEntry(0).extra->GetData()[0], 'c');

    list.AddEntry(8, 10, {}, 0);
    EXPECT_EQ(list.FindEntry(8), 1);
    EXPECT_EQ(list.FindEntry(9), -1);

    // Removal needs a reported score that is not below the stored one, and a flag the entry has.
    // Here 140 is under 150, so the entry stays; the next call reports 150 and removes it.
    list.RemoveEntrySafe(7, 140, 16);
    EXPECT_EQ(list.FindEntry(7), 0) << "the stored score is above the one reported";
    list.RemoveEntrySafe(7, 150, 16);
    EXPECT_EQ(list.FindEntry(7), -1);
    // Removing index 0 moves id 8 from index 1 to 0, so an index from FindEntry is no longer valid
    // after a removal.
    EXPECT_EQ(list.FindEntry(8), 0);

    list.RemoveEntrySafe(8, 10, 4);  // a flag it does not have: still flagged 16
    EXPECT_EQ(list.FindEntry(8), 0);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ScoreListHandler, HoldsNoMoreThanTheFileTakes) {
    ScoreListHandler list;
    // Ids 0 to MaxEntries - 1 are all distinct, so every add takes a new place and the list is
    // exactly full afterwards.
    for (int id = 0; id < ScoreListHandler::MaxEntries; ++id) ASSERT_TRUE(list.AddEntry(id, 1, {}, 0));
    EXPECT_FALSE(list.AddEntry(100000, 1, {}, 0));
    EXPECT_TRUE(list.AddEntry(3, 5, {}, 0)) << "a known id still takes a higher score";
}

TEST(SuperScore, PublicAndNative) {
    const cPinballSuperScore s = cPinballSuperScore::FromPublic(3);
    // One public point stands for 1000000 native ones. Going back drops the remainder: 3999999
    // gives 3, not 4.
    EXPECT_EQ(s.GetNativeValue(), 3000000);
    EXPECT_EQ(s.GetScoreboardValue(), 3);
    EXPECT_EQ(cPinballSuperScore::FromNative(3999999).GetPublicValue(), 3);
}

class ScoreCounterTest : public testing::Test {
protected:
    // The profile and the two hooks outlive a test, so the profile is reset on both sides and the
    // hooks are cleared afterwards.
    void SetUp() override { userProfile.setDefaults(); }
    void TearDown() override {
        userProfile.setDefaults();
        cPinballScoreCounter::multiplierHook = nullptr;
        cPinballScoreCounter::friendsSuperScoresHook = nullptr;
    }
};

TEST_F(ScoreCounterTest, NewBestAndSums) {
    userProfile.tableNode(1)->bestScore = 2000000;
    userProfile.tableNode(2)->bestScore = 5000000;
    cPinballScoreCounter::multiplierHook = [](int id) { return id == 1 ? 2 : 1; };
    cPinballScoreCounter c;
    c.Init(1, 3000000, 0);
    EXPECT_EQ(c.m_PreviousBest, 2000000);
    EXPECT_EQ(c.m_RecordKind, 1);
    EXPECT_EQ(userProfile.tableNode(1)->bestScore, 3000000);
    // Table 1 counts double: 6000000 + 5000000 = 11000000, or 11 public points. With the old best
    // of 2000000 the sum was 4000000 + 5000000, hence the 9 for the previous score.
    EXPECT_EQ(c.m_NativeSuperScore, 3000000 * 2 + 5000000);
    EXPECT_EQ(c.m_PublicSuperScore, 11);
    EXPECT_EQ(c.m_PreviousPublicSuperScore, 9);
    // This is the sum of 11000000 less the 3000000 of this game, so the extra 3000000 that the
    // multiplier brings is counted in this part.
    EXPECT_EQ(c.m_OtherTablesPart, 5000000 + 3000000);
    EXPECT_EQ(c.m_Multiplier, 3);

    cPinballScoreCounter::friendsSuperScoresHook = [](long long& sum) {
        sum = 4;
        return true;
    };
    c.ValidateWizardScore();
    EXPECT_TRUE(c.m_HasWizardData);
    // The friends' sum of 4 and the own public score of 11 are added before multiplying: 15 * 3 =
    // 45.
    EXPECT_EQ(c.m_WizardScore, (4 + 11) * 3);
}

TEST_F(ScoreCounterTest, RecordKindNeedsALegalBetterGame) {
    struct Case {
        long long score;
        int legal;
        int kind;
        long long storedBest;
    } cases[] = {{500, 0, 1, 500}, {500, -3, 1, 500}, {500, 1, 0, 100}, {500, 2, 0, 100}, {100, 0, 0, 100}, {50, 0, 0, 100}};
    // A record needs a legal state of zero or below and a score strictly above the best. 500 with
    // state 1 or 2 fails on the first condition, 100 against 100 on the second.
    for (const Case& k : cases) {
        // The best score is put back to 100 each round, because a row that sets a record leaves
        // 500 behind.
        userProfile.tableNode(4)->bestScore = 100;
        cPinballScoreCounter c;
        c.Init(4, k.score, k.legal);
        EXPECT_EQ(c.m_RecordKind, k.kind) << k.score << "/" << k.legal;
        EXPECT_EQ(userProfile.tableNode(4)->bestScore, k.storedBest);
        EXPECT_GE(c.m_LegalState, 0);
    }
}

TEST(HotSeatMetaGame, DefaultsAndTimeLimit) {
    cHotSeatMetaGame game;
    EXPECT_FALSE(game.IsMultiplayLike());
    EXPECT_EQ(game.GetLimit(), 0);
    EXPECT_EQ(game.GetPenalty(), 0);
    game.OnGameStart();
    game.Update(1.0f);
    EXPECT_EQ(game.GetTimeLeft(), 0.0f) << "a score limit has no clock";

    // A negative limit means seconds on the clock, so -90 starts it at 90.
    game.SetLimit(-90);
    game.OnGameStart();
    EXPECT_FLOAT_EQ(game.GetTimeLeft(), 90.0f);
    game.Update(30.0f);
    EXPECT_FLOAT_EQ(game.GetTimeLeft(), 60.0f);
    game.OnGameEnd();
    game.Update(30.0f);
    EXPECT_FLOAT_EQ(game.GetTimeLeft(), 60.0f) << "only while a game runs";
    game.OnGameStart();
    // The clock stops at zero; 500 seconds is more than it can hold and must not make it negative.
    game.Update(500.0f);
    EXPECT_EQ(game.GetTimeLeft(), 0.0f);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
