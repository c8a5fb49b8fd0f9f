#pragma once
// A folder of this process's own under the temporary folder, made on first
// use and removed at exit: the smoke runs of a CTest run go in parallel and
// several checkouts share one machine, so a fixed name under /tmp would have
// two runs write and remove each other's files.
#include "../../tests/support/MakeTempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace QeBench {

class ProcessFolder {
public:
    explicit ProcessFolder(char const* prefix) : m_path(QeTest::makeTempFolder(prefix))
    {
        if (!m_path.empty())
            return;
        // Still this process's own, so nothing another run made is touched.
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error)
            base = "/tmp";
        m_path = (base / (std::string(prefix) + "_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(m_path, error);
    }
    ~ProcessFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ProcessFolder(ProcessFolder const&) = delete;
    ProcessFolder& operator=(ProcessFolder const&) = delete;

    std::string const& path() const { return m_path; }

private:
    std::string m_path;
};

// One folder a program, named after its benchmarks (`prefix`, used by the
// first call only).
inline std::string const& processFolder(char const* prefix)
{
    static ProcessFolder const folder(prefix);
    return folder.path();
}

} // namespace QeBench
