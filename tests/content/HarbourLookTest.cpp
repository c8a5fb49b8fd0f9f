// Harbour Night's look on headless renders of the package this build made,
// drawn from `camera` at the phone's and the tablet's sizes: every element
// of its own stands out from what lies behind it where it stands.
#include "qe/MaterialRepository.h"

#include "LookRenders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace LookRenders;

std::string harbourTable()
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    return std::string(built ? built : "data") + "/harbour.qep:table.qem";
}

TEST(HarbourLook, EachElementStandsOutFromWhatLiesBehindIt)
{
    // Two groups of elements far apart, one render each left out.
    expectEachStandsOut(harbourTable(), {
                                            {"col_drop_1", "col_vari", "col_diverter", "col_flipper_U",
                                             "col_kickback", "lamp_saucer", "col_bumper_2"},
                                            {"col_drop_3", "col_lock_post", "col_bumper_1",
                                             "lamp_wire", "col_flipper_L"},
                                        });
    Qe::materialRepository.shutdown();
}

} }  // namespace QE_TEST_FILE_SCOPE
