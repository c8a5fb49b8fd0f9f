// qemodel: writes .qem model files from descriptions in the engine's
// configuration language.
#include "qemodel/Description.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(QeModel::descriptionHelp, stdout);
        return 0;
    }
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--data") == 0)) {
        std::fprintf(stderr, "qemodel: a description and an output file are needed\n(qemodel --help explains)\n");
        return 2;
    }
    QeModel::Bytes source;
    if (!QeModel::readFile(argv[1], source)) {
        std::fprintf(stderr, "qemodel: cannot read %s\n", argv[1]);
        return 1;
    }
    // Effect source files are read from the data folder: --data, or the
    // description's own folder's parent (descriptions live in data/models).
    std::string const dataDir =
        argc == 5 ? argv[4] : std::filesystem::path(argv[1]).parent_path().parent_path().generic_string();
    QeModel::Model model;
    std::string error;
    if (!QeModel::readDescription(std::string(source.begin(), source.end()), argv[1], dataDir.empty() ? "." : dataDir,
                                  model, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!QeModel::writeFile(argv[2], QeModel::QemWriter::write(model))) {
        std::fprintf(stderr, "qemodel: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
