#include "support/FatalTrap.h"

#include "qe/Fatal.h"

#include <gtest/gtest.h>

namespace {

void throwingFatalHandler(const char* message)
{
    throw QeTest::FatalError{message ? message : ""};
}

} // namespace

int main(int argc, char** argv)
{
    Qe::setFatalHandler(&throwingFatalHandler);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
