// The HUD layout word's fields and the competition counter and handler.
#include <gtest/gtest.h>

#include "table/Competition.h"
#include "table/TableHudLayout.h"

namespace { namespace QE_TEST_FILE_SCOPE {

// Reads each field from a full word and checks that get() returns no foreign bits: 0xFFFF comes
// back as 0x7E1F. For 0x2A05, bits 0-2 give position 5, bit 9 gives 1, bits 10-11 give 2 and bits
// 12-13 give 2.
TEST(TableHudLayout, KeepsOnlyItsOwnFields) {
    struct Case {
        unsigned short word;
        int dmPos, dmSize, field9, field10_11, pipMode;
        bool notify;
        unsigned short packed;
    };
    const Case cases[] = {
        {0xFFFF, 7, 3, 1, 3, 3, true, 0x7E1F},
        {0x0000, 0, 0, 0, 0, 0, false, 0x0000},
        {0x81E0, 0, 0, 0, 0, 0, false, 0x0000},  // bits 5-8 and 15 only
        {0x4018, 0, 3, 0, 0, 0, true, 0x4018},
        {0x2A05, 5, 0, 1, 2, 2, false, 0x2A05},
        {0x3000, 0, 0, 0, 0, 3, false, 0x3000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.word);
        TableHudLayout layout;
        layout.set(k.word);
        EXPECT_EQ(layout.dmPos(), k.dmPos);
        EXPECT_EQ(layout.dmSize(), k.dmSize);
        EXPECT_EQ(layout.field9(), k.field9);
        EXPECT_EQ(layout.field10_11(), k.field10_11);
        EXPECT_EQ(layout.pipMode(), k.pipMode);
        EXPECT_EQ(layout.notifyWindow(), k.notify);
        EXPECT_EQ(layout.get(), k.packed);
    }
}

TEST(TableHudLayout, ChangingOneFieldKeepsTheOthers) {
    // Size 3 sits in bits 3-4, so changing it to 1 clears bit 4 and turns 0x6E1D into 0x6E0D.
    // Clearing the notify flag, bit 14, then gives 0x2E0D.
    TableHudLayout layout(0x6E1D);
    layout.setDMSize(1);
    EXPECT_EQ(layout.get(), 0x6E0D);
    layout.setPipMode(6);  // only the field's two bits are kept
    EXPECT_EQ(layout.pipMode(), 2);
    layout.setNotifyWindow(false);
    EXPECT_EQ(layout.get(), 0x2E0D);
}

TEST(Competition, CounterResetsAndTheHandlerHasNoCompetition) {
    CompetitionScoreCounter counter;
    // All three fields get values other than the cleared ones, so that Reset has something to
    // undo.
    counter.m_Active = true;
    counter.m_Value = 1234;
    const u16 text[] = {'1', '2', '3', '4'};
    counter.m_Text = Qe::PureUcs2(text, 4);
    counter.Reset();
    EXPECT_FALSE(counter.m_Active);
    EXPECT_EQ(counter.m_Value, 0);
    EXPECT_EQ(counter.m_Text.length(), 0);

    CompetitionHandler handler;
    EXPECT_FALSE(handler.HasCompetition());
    // A current index of 0 is not enough; there must also be an entry behind it.
    handler.m_CurrentCompetition = 0;
    EXPECT_FALSE(handler.HasCompetition()) << "no competitions are loaded";
}

} }  // namespace QE_TEST_FILE_SCOPE
