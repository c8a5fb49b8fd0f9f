/*
 * Drives the logic-description compiler from a command line. Run sorts the arguments, derives an
 * output name when none is given and hands over to CompileFile, which reads the input into memory,
 * compiles it into a second buffer and writes that out last. CompileFile gathers its problems in
 * one string, which Run prints whatever the outcome before passing the exit code back.
 */
#include "tslc/Tslc.h"

#include "CTessel/Common/TSDescription.h"
#include "qe/Log.h"
#include "qe/Stream.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace Tslc {

namespace {

const char kHelp[] =
    "Usage: tslc [--debug] [-o OUTPUT] INPUT\n"
    "\n"
    "Compiles the text logic description INPUT (for example skeleton_00.py)\n"
    "into the binary form a table loads. Every problem is reported as\n"
    "file:line: message; a description with errors writes nothing.\n"
    "\n"
    "  -o OUTPUT   the file to write (default: INPUT with the extension .bts,\n"
    "              or .dbts with --debug)\n"
    "  --debug     mark the output as a debug build (.dbts)\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit codes: 0 written, 1 errors in the description, 2 usage or file error.\n";

bool ReadFile(const std::string& path, std::vector<char>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
        out.insert(out.end(), chunk, chunk + got);
        // Bounds the memory a huge input takes: reading ends at most one chunk past the limit, and
        // the oversize text still counts as read.
        if (out.size() > size_t(TSDescriptionFormat::kMaxSize)) break;
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteFile(const std::string& path, const u8* data, size_t size) {
    const std::string temporary = path + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // The close stands first in the condition so that it runs even after a short write; it also
    // flushes, so its failure can mean lost bytes.
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

} // namespace

std::string DefaultOutputName(const std::string& input, bool debug) {
    const size_t slash = input.find_last_of('/');
    const size_t dot = input.find_last_of('.');
    // After a slash, the dot must belong to the last path part and not start it: "a.b/table" and
    // "a/.table" just gain the new extension, while "a/table.py" becomes "a/table.bts".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? input.substr(0, dot) : input) + (debug ? ".dbts" : ".bts");
}

int CompileFile(const std::string& input, const std::string& output, bool debug, std::string& messages) {
    std::vector<char> text;
    if (!ReadFile(input, text)) {
        messages += input + ": cannot be read\n";
        return kUsageOrFileError;
    }
    // The stream takes an int length, so the size is clamped before the cast.
    Qe::MemoryInputStream in(text.data(), int(text.size() < size_t(0x7FFFFFFF) ? text.size() : 0x7FFFFFFF));
    Qe::TextFileMessages list(Qe::PureString(input.c_str()));
    Qe::DynamicArray<u8> binary;
    const bool ok = TSDescriptionCompiler::Compile(in, binary, debug, &list);
    // Copied before the result is looked at, so messages from a successful compile reach the
    // caller too.
    if (!list.text.isEmpty()) messages.append(list.text.data(), size_t(list.text.length()));
    if (!ok) return kDescriptionErrors;
    if (!WriteFile(output, binary.begin(), size_t(binary.count))) {
        messages += output + ": cannot be written\n";
        return kUsageOrFileError;
    }
    return kOk;
}

int Run(int argc, const char* const* argv) {
    bool debug = false;
    std::string input;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            std::fputs(kHelp, stdout);
            return kOk;
        }
        if (!std::strcmp(arg, "--debug")) {
            debug = true;
        } else if (!std::strcmp(arg, "-o")) {
            if (i + 1 >= argc) {
                std::fputs("tslc: -o needs a file name\n", stderr);
                return kUsageOrFileError;
            }
            // Takes the next argument whatever it looks like and steps over it, so it is not read
            // as the input.
            output = argv[++i];
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "tslc: unknown option %s (tslc --help lists them)\n", arg);
            return kUsageOrFileError;
        } else if (input.empty()) {
            input = arg;
        } else {
            std::fputs("tslc: one input file at a time\n", stderr);
            return kUsageOrFileError;
        }
    }
    if (input.empty()) {
        std::fputs("tslc: no input file (tslc --help explains the use)\n", stderr);
        return kUsageOrFileError;
    }
    // Left until all arguments are seen, since --debug may follow the input: "tslc a.py --debug"
    // writes a.dbts.
    if (output.empty()) output = DefaultOutputName(input, debug);
    std::string messages;
    const int code = CompileFile(input, output, debug, messages);
    std::fputs(messages.c_str(), stderr);
    return code;
}

} // namespace Tslc
