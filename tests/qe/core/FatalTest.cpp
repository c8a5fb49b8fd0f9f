/*
 * Checks that Qe::fatal hands its message to the installed handler, which throws here, and that
 * the default handler ends the process.
 */
#include "support/FatalTrap.h"

#include "qe/Fatal.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

TEST(Fatal, ReachesTheInstalledHandlerWithItsMessage)
{
    try {
        Qe::fatal("broken invariant");
        FAIL() << "fatal returned";
    } catch (const QeTest::FatalError& error) {
        EXPECT_EQ(error.message, "broken invariant");
    }
}

TEST(FatalDeathTest, DefaultHandlerStopsTheProgram)
{
    // Passing null selects the default handler; the returned one is put back for later tests.
    Qe::FatalHandler testHandler = Qe::setFatalHandler(nullptr);
    EXPECT_DEATH(Qe::fatal("stop"), "fatal error: stop");
    Qe::setFatalHandler(testHandler);
}

} }  // namespace QE_TEST_FILE_SCOPE
