// sysconfig: writes the shipped telemetry configuration "SystemConfig.dat"
// from configuration text.
#include "sysconfig/SystemConfig.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

char const kHelp[] =
    "Usage:\n"
    "  sysconfig INPUT.txt OUTPUT.dat\n"
    "\n"
    "Reads configuration text holding a section TelemetryClient:TelemetryClient\n"
    "(the SystemParameters and GameParameters maps) and writes it as the body of\n"
    "a configuration reply, sealed with the save-file key.\n";

} // namespace

int main(int argc, char** argv) {
    // Help is recognised only as the sole argument; with two, -h would be taken as the input's
    // name.
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sysconfig: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    // An empty input leaves the string empty, which BuildFile then reports as empty configuration
    // text.
    text << in.rdbuf();
    std::string file, error;
    if (!SysConfig::BuildFile(text.str(), file, error)) {
        std::fprintf(stderr, "sysconfig: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Opened only once the bytes are built, since opening truncates: a refused text leaves an
    // existing output as it was.
    std::ofstream out(argv[2], std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // Closed before the test because buffered bytes may be written only here; a failed open, write
    // or close then shows in the stream state.
    out.close();
    if (!out) {
        std::fprintf(stderr, "sysconfig: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
