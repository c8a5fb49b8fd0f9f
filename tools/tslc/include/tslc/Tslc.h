#pragma once
// The logic-description compiler behind the tslc program: reads a text
// description, compiles it with the logic types linked into the program and
// writes the binary form.
#include <string>

namespace Tslc {

// Exit codes of Run.
constexpr int kOk = 0;
constexpr int kDescriptionErrors = 1;
constexpr int kUsageOrFileError = 2;

// The input's name with its extension replaced by ".bts" (".dbts" for a
// debug build), next to the input.
std::string DefaultOutputName(const std::string& input, bool debug);

// Compiles the file `input` into `output`. The output is written whole or
// not at all: into a temporary file beside it that is then renamed, and
// never when the description has errors. `messages` receives every problem
// (file:line: message). Answers an exit code.
int CompileFile(const std::string& input, const std::string& output, bool debug, std::string& messages);

// The program: "tslc [--debug] [-o OUTPUT] INPUT". Problems go to the
// standard error. Answers the exit code.
int Run(int argc, const char* const* argv);

} // namespace Tslc
