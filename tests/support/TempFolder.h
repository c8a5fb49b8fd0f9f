#pragma once
// A folder of its own under the temporary folder, removed with the object.
// CTest runs programs and shards in parallel and several checkouts share one
// machine: a fixed name under /tmp would let two runs write, read and remove
// each other's files, so every test that writes files makes one of these.
#include "support/MakeTempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace QeTest {

class TempFolder {
public:
    explicit TempFolder(char const* prefix = "qe_test") { make(prefix); }

    // For a case whose body runs in fresh copies of the program
    // (FreshProcess.h), which start the case again from its beginning: the
    // first process makes the folder and names it in its environment, and the
    // copies it starts find it there, so they write where it reads. Only the
    // maker removes it.
    struct SharedWithFreshProcesses {};
    TempFolder(char const* prefix, SharedWithFreshProcesses)
        : m_variable(std::string("QE_TEST_FOLDER_") + prefix)
    {
        if (char const* made = std::getenv(m_variable.c_str())) {
            m_path = made;
            m_owned = false;
            return;
        }
        make(prefix);
        if (!m_path.empty())
            ::setenv(m_variable.c_str(), m_path.c_str(), 1);
    }
    ~TempFolder()
    {
        if (!m_owned)
            return;
        if (!m_variable.empty())
            ::unsetenv(m_variable.c_str());
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;

    // Empty when the folder could not be made (the test has failed then).
    std::string const& path() const { return m_path; }
    std::string file(std::string const& name) const { return m_path + "/" + name; }

private:
    void make(char const* prefix)
    {
        m_path = makeTempFolder(prefix);
        if (m_path.empty())
            ADD_FAILURE() << "no temporary folder for " << prefix;
    }

    std::string m_path;
    std::string m_variable;
    bool m_owned = true;
};

} // namespace QeTest
