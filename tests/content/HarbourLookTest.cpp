// Harbour Night's look on headless renders of the package this build made,
// drawn from `camera` at the phone's and the tablet's sizes: every element
// of its own stands out from what lies behind it where it stands, and a
// player sees the whole playfield, the display and a ball to follow.
#include "qe/MaterialRepository.h"

#include "LookRenders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace LookRenders;

std::string harbourMember(char const* member)
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    return std::string(built ? built : "data") + "/harbour.qep:" + member;
}

std::string harbourTable() { return harbourMember("table.qem"); }

TEST(HarbourLook, EachElementStandsOutFromWhatLiesBehindIt)
{
    // Two groups of elements far apart, one render each left out.
    expectEachStandsOut(harbourTable(), {
                                            {"col_drop_1", "col_vari", "col_diverter", "col_flipper_U",
                                             "col_kickback", "lamp_saucer", "col_bumper_2"},
                                            {"col_drop_3", "col_lock_post", "col_bumper_1",
                                             "lamp_wire", "col_flipper_L", "dotmatrix_01"},
                                        });
    Qe::materialRepository.shutdown();
}

TEST(HarbourLook, APlayerSeesTheWholePlayfieldTheDisplayAndABallToFollow)
{
    expectAPlayersView(harbourTable(), harbourMember("ball.qem"));
    Qe::materialRepository.shutdown();
}

TEST(HarbourLook, EveryDotOfTheDisplayShowsAndTheFollowCameraKeepsTheBackbox)
{
    expectEveryDotOfTheDisplayInView(harbourTable());
    Qe::materialRepository.shutdown();
}

} }  // namespace QE_TEST_FILE_SCOPE
