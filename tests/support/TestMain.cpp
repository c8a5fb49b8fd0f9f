#include "support/FatalTrap.h"

#include "qe/Fatal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void throwingFatalHandler(const char* message)
{
    throw QeTest::FatalError{message ? message : ""};
}

// Tests keep their files under GoogleTest's TempDir() by fixed names; two
// runs at once (two build folders, or a developer's run beside CI's) would
// share them. Each run gets a folder of its own, which the processes it
// starts (the fresh-process cases) inherit, and takes it away at the end.
struct PrivateTempDir {
    std::string made;

    PrivateTempDir()
    {
        if (std::getenv("TEST_TMPDIR"))
            return;
        std::string pattern = (std::filesystem::temp_directory_path() / "qe_test.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;  // TempDir() stays the shared folder
        made = pattern;
        setenv("TEST_TMPDIR", made.c_str(), 1);
    }
    ~PrivateTempDir()
    {
        std::error_code ignored;
        if (!made.empty())
            std::filesystem::remove_all(made, ignored);
    }
};

} // namespace

int main(int argc, char** argv)
{
    PrivateTempDir const tempDir;
    Qe::setFatalHandler(&throwingFatalHandler);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
