#pragma once
// Test programs run with a fatal-error handler that throws FatalError, so a
// test can check a must-succeed path with EXPECT_FATAL(statement).
#include <string>

namespace QeTest {

struct FatalError {
    std::string message;
};

} // namespace QeTest

#define EXPECT_FATAL(statement) EXPECT_THROW(statement, ::QeTest::FatalError)
#define ASSERT_FATAL(statement) ASSERT_THROW(statement, ::QeTest::FatalError)
