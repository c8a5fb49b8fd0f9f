#pragma once
// The content manifest, data/content.cfg (configuration language): one block
// per package with its file name, variant and compression mode, and the
// members made from sources under data/:
//
//   packages += {
//       file = game_cfg.qep      # written to the build's data folder
//       variant = 2              # 1 or 2, as qepack -v (default 2)
//       mode = 0                 # 0 stored, 1-4 compressed, as qepack -m (default 0)
//       members += { name = Config.cfg  source = game_cfg/Config.cfg  stage = config }
//       members += { name = logo.qet  source = art/logo.svg  stage = texture
//                    format = dxt1  mips = 1  width = 256  height = 256 }
//   }
//
// Every key is checked: an unknown key, stage or option is an error, so a
// typo cannot drop a member or an option without a word.
#include "qcontent/Diagnostics.h"

#include <map>
#include <string>
#include <vector>

namespace QContent {

struct MemberRecipe {
    std::string name;       // inside the package, "/" between folders
    std::string source;     // relative to the data folder
    std::string stage;      // copy, config, strings, texture
    std::map<std::string, std::string> options;  // the stage's options as written
};

struct PackageRecipe {
    std::string file;       // e.g. game_cfg.qep
    int variant = 2;
    int mode = 0;
    std::vector<MemberRecipe> members;  // in name order
};

// The stages and the options each takes.
bool isKnownStage(std::string const& stage);
bool isKnownOption(std::string const& stage, std::string const& option);

class Manifest {
public:
    static constexpr char const* FileName = "content.cfg";

    // Reads <dataDir>/content.cfg. False, with every error found, when the
    // file cannot be read or a recipe is not sound.
    bool load(std::string const& dataDir, Diagnostics& diagnostics);
    // The same from text; `path` names the file in messages.
    bool parse(std::string const& path, std::string const& text, Diagnostics& diagnostics);

    // The package written as `file`, or null.
    PackageRecipe const* find(std::string const& file) const;

    std::string path;
    std::vector<PackageRecipe> packages;  // in manifest order
};

} // namespace QContent
