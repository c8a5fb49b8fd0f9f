#pragma once
// The table the table-logic benchmarks share: about 115 logic objects in a
// table folder of their own, and the pinball host.
#include "CTessel/RGX/RGXInterface.h"
#include "CTessel/Common/TSInterface.h"
#include "qe/FileSystem.h"
#include "tablelist/TableInfo.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace RGXBench {

// The objects every table declares, and about a hundred more of the kinds
// a table has many of. A table whose balls have no model in its folder does
// not start, so the benchmarks that start a table from a bare folder ask for
// none.
inline std::string description(int balls = 8) {
    std::string text = "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\n"
                       "om = OperatorMenu()\nsh = SettingsHandler()\nboard = ScoreBoard()\n"
                       "phys = TablePyhicsDescriptor()\nphys.Plastic = m0\nphys.Rubber = m1\n";
    for (int i = 0; i < 4; ++i) text += "m" + std::to_string(i) + " = MaterialPhysicsDescriptor()\n";
    for (int i = 0; i < balls; ++i) text += "ball" + std::to_string(i) + " = Ball()\n";
    for (int i = 0; i < 4; ++i) text += "pull" + std::to_string(i) + " = Vacuum()\n";
    for (int i = 0; i < 40; ++i) {
        const std::string s = "s" + std::to_string(i);
        text += s + " = Score()\n" + s + ".Score = " + std::to_string(1000 * (i + 1)) + "\n";
    }
    for (int i = 0; i < 30; ++i) {
        const std::string t = "t" + std::to_string(i);
        text += t + " = Timer()\n";
    }
    for (int i = 0; i < 20; ++i) {
        const std::string n = "n" + std::to_string(i);
        text += n + " = IntNumber()\n" + n + ".Number = " + std::to_string(i) + "\n";
        text += "connect(t" + std::to_string(i) + ".alarm, s" + std::to_string(i) + ".point)\n";
    }
    return text;
}

struct Folder {
    explicit Folder(const char* name, const std::string& file, const std::string& content) {
        path = (std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid())))
                   .string() + "/";
        std::filesystem::create_directories(path + "game/TS");
        std::ofstream(path + "game/TS/" + file, std::ios::binary) << content;
        info.dataPath = Qe::String(Qe::PureString(path.data(), int(path.size())));
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
    TableInfo info;
};


struct Host {
    Host() {
        Qe::fileSystem->setNMaxOpenedFiles(16);
        TSInterface::CreateInterface<RGXInterface>();
    }
    ~Host() { TSInterface::DestroyInterface(); }
};

} // namespace RGXBench
