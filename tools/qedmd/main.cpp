// qedmd: writes dot-matrix image, font and movie files from text art.
#include "qedmd/DmdWriter.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

char const kHelp[] =
    "Usage:\n"
    "  qedmd image ART.txt OUTPUT      a plain image (the art's rows)\n"
    "  qedmd font GLYPHS.txt OUTPUT    a font file\n"
    "  qedmd movie FRAMES.txt OUTPUT   a movie file\n"
    "  qedmd -h | --help               this text\n"
    "\n"
    "Art: one line per row of dots, '.' unlit, '-' half lit, '#' fully lit,\n"
    "' ' transparent; a '|' may close a row to keep trailing blanks.\n"
    "Frames: each frame starts with a line '='.\n"
    "Glyphs: each glyph starts with a line '= CODE ADVANCE' (CODE a number\n"
    "or 'c'), followed by its inner dots; the font adds the outline.\n";

// Binary mode keeps carriage returns, which the row trimming removes later. An empty file counts
// as read and gives empty text.
bool readAll(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc != 4) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    const std::string kind = argv[1];
    std::string text, error;
    if (!readAll(argv[2], text)) {
        std::fprintf(stderr, "qedmd: cannot read %s\n", argv[2]);
        return 1;
    }
    QeDmd::Bytes out;
    bool ok = false;
    if (kind == "image") {
        // An image has no '=' headers, so its lines are trimmed here in the same order as block
        // rows: carriage return, then bar. Empty lines are skipped, and an empty file yields a 0 x
        // 0 image.
        QeDmd::Art art;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line.back() == '|') line.pop_back();
            if (!line.empty()) art.push_back(line);
        }
        ok = QeDmd::writeImage(art, out, error);
    } else if (kind == "font") {
        std::vector<QeDmd::Glyph> glyphs;
        // Goes straight to writeFont, so glyphs keep the order of the text, and equal heights or
        // unique codes are not demanded as buildDmdFont does.
        ok = QeDmd::parseGlyphs(text, glyphs, error) && QeDmd::writeFont(glyphs, out, error);
    } else if (kind == "movie") {
        std::vector<QeDmd::Art> frames;
        // Frames may differ in size here; buildDmdMovie is the path that requires one size.
        ok = QeDmd::parseFrames(text, frames, error) && QeDmd::writeMovie(frames, out, error);
    } else {
        std::fprintf(stderr, "qedmd: unknown kind '%s'\n%s", kind.c_str(), kHelp);
        return 2;
    }
    if (!ok) {
        std::fprintf(stderr, "qedmd: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    // Opened only after the conversion succeeded, since opening truncates: a failed run leaves an
    // existing output file as it was.
    std::ofstream file(argv[3], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // One test covers both steps, because a failed open leaves the stream in a failed state and
    // the write then does nothing.
    if (!file) {
        std::fprintf(stderr, "qedmd: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
