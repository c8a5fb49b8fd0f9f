// qcontent: builds the game's packages from the sources under data/.
#include "qcontent/Build.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        self = std::filesystem::absolute(argv[0], ec);
    return QContent::run(argc, argv, self.generic_string(), stdout, stderr);
}
