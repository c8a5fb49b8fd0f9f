#pragma once
// Fixtures of the content tool's tests: data folders made on the fly, the
// command line run in-process, and PNG files in every form libpng writes.
#include "qcontent/Build.h"
#include "qcontent/Texture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace QContentTest {

// The whole of the file at `path` (empty when it cannot be read).
inline std::string fileText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// `text` with its first `from` replaced by `to`; a layout that no longer
// holds `from` fails the test that edits it.
inline std::string edited(std::string text, std::string const& from, std::string const& to)
{
    size_t const at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "the layout no longer holds: " << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A folder of the test's own (support/TempFolder.h) with the content tests'
// file helpers.
class TempFolder : public QeTest::TempFolder {
public:
    TempFolder() : QeTest::TempFolder("qcontent") {}

    // Writes the file, making its folders.
    std::string write(std::string const& name, std::string const& content) const
    {
        std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
        std::ofstream(file(name), std::ios::binary) << content;
        return file(name);
    }
    std::string read(std::string const& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(std::string const& name) const { return std::filesystem::exists(file(name)); }
};

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

inline std::string drained(std::FILE* f)
{
    std::string text;
    std::rewind(f);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

// qcontent with these arguments, in this process.
inline RunResult runTool(std::vector<std::string> const& args)
{
    std::vector<char const*> argv{"qcontent"};
    for (std::string const& a : args)
        argv.push_back(a.c_str());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    RunResult r;
    r.code = QContent::run(static_cast<int>(argv.size()), argv.data(), "/qcontent", out, err);
    r.out = drained(out);
    r.err = drained(err);
    return r;
}

// A manifest of one package "p.qep" with the given member blocks.
inline std::string manifestOf(std::initializer_list<std::string> members, int mode = 0)
{
    std::string text = "packages += {\n    file = p.qep\n    mode = " + std::to_string(mode) + "\n";
    for (std::string const& m : members)
        text += "    members += { " + m + " }\n";
    return text + "}\n";
}

inline QContent::Picture pictureOf(int width, int height, std::vector<u8> rgba)
{
    return QContent::Picture{width, height, std::move(rgba)};
}

enum class PngForm { Rgba8, PaletteWithTrns, Rgba16, Interlaced, GreyAlpha8, Grey16 };

// Writes the picture (rows top down) as a PNG of that form; the grey forms
// take the red channel. Defined in ContentTestSupport.cpp.
bool writePng(std::string const& path, QContent::Picture const& picture, PngForm form);

} // namespace QContentTest
