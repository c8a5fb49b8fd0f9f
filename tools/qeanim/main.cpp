// qeanim: writes .qea animation files from descriptions in the engine's
// configuration language.
#include "qeanim/Description.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    // Tested before the argument count, because a lone help option would otherwise fail the check
    // for two arguments.
    if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(QeAnim::descriptionHelp, stdout);
        return 0;
    }
    // Status 2 means wrong usage; status 1 below means that reading, parsing or writing failed.
    if (argc != 3) {
        std::fprintf(stderr, "qeanim: a description and an output file are needed\n(qeanim --help explains)\n");
        return 2;
    }
    QeAnim::Bytes source;
    if (!QeAnim::readFile(argv[1], source)) {
        std::fprintf(stderr, "qeanim: cannot read %s\n", argv[1]);
        return 1;
    }
    QeAnim::Animation animation;
    std::string error;
    // The reader is given the path and its message is printed without a prefix, unlike the
    // writer's below.
    if (!QeAnim::readDescription(std::string(source.begin(), source.end()), argv[1], animation, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    QeAnim::Bytes out;
    // The animation is encoded in memory first, so a refused one never touches the output file.
    if (!QeAnim::QeaWriter::write(animation, out, &error)) {
        std::fprintf(stderr, "qeanim: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!QeAnim::writeFile(argv[2], out)) {
        std::fprintf(stderr, "qeanim: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
