#pragma once
// A new folder of a unique name under the temporary folder ("<prefix>_" and
// six random characters); empty when none could be made. The tests'
// TempFolder and the benchmarks' processFolder make theirs with it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace QeTest {

inline std::string makeTempFolder(char const* prefix)
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        base = "/tmp";
    std::string pattern = (base / (std::string(prefix) + "_XXXXXX")).string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace QeTest
