/*
 * Turns the command line and PINBALL_LOG_LEVEL into an AppOptions, checking each value as it is
 * met. parse() looks for a help word first, then at the environment, then walks the words from
 * left to right, with a small helper for each kind of value. The first bad word ends the walk with
 * Error and a reason in `error`. Fields set before that word keep their new values, so use them
 * only after Run.
 */
#include "shell/AppOptions.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Puts "what: value" into `error`, or `what` alone when value is null, and gives false. A bool
// helper can end with it directly; parse() writes `fail(...), Error`, where the comma operator
// drops the false and returns Error.
bool fail(Qe::String& error, const char* what, const char* value) {
    error = Qe::String(what);
    if (value) {
        error += Qe::PureString(": ");
        error += Qe::PureString(value);
    }
    return false;
}

bool isFolder(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads a whole regular file of at most `limit` bytes.
bool readSmallFile(const char* path, int limit, std::string& bytes, Qe::String& error, const char* option) {
    struct stat st;
    // A pipe or a terminal is refused here, since reading one to its end could block for ever.
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return fail(error, option, "not a readable file");
    if (st.st_size > limit) return fail(error, option, "the file is too large");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(error, option, "not a readable file");
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The size is checked again on what was read, as the file can have grown since stat.
    if (static_cast<int>(bytes.size()) > limit) return fail(error, option, "the file is too large");
    return true;
}

// Lines 'FRAME NAME': a frame from 1 to MaxFrames, a name of letters,
// digits, '-' and '_' (no path of its own), written beside the list.
bool parseShots(const char* list, const std::string& bytes, Qe::DynamicArray<AppOptions::Shot>& shots) {
    std::string folder(list);
    // "lists/a.txt" gives "lists", a bare "a.txt" gives ".", and "/a.txt" gives an empty folder,
    // so its pictures still land in the root as "/NAME.png".
    folder = folder.find('/') == std::string::npos ? std::string(".") : folder.substr(0, folder.rfind('/'));
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        long long frame = 0;
        std::string name;
        // Reading the number fails on an empty line, on a word and on a number too big for long
        // long. Only a line of blanks is skipped; '\r' counts as a blank so that the empty lines
        // of a CRLF file pass.
        if (!(words >> frame)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            return false;
        }
        if (!(words >> name) || frame < 1 || frame > AppOptions::MaxFrames) return false;
        for (char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
        shots.add(AppOptions::Shot{static_cast<int>(frame), Qe::String((folder + "/" + name + ".png").c_str())});
    }
    return true;
}

// The path can be written: an existing regular file opens for writing (left
// as it is), or a new file can be made in its folder (made, then removed).
// Trying is the only sure answer: permission bits do not stop the super
// user, and a read-only mount or a full quota stops everyone.
bool isWritablePath(const char* path) {
    const std::string p(path);
    if (p.empty() || p.back() == '/') return false;
    struct stat st;
    if (::stat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }
    // O_EXCL makes the open fail if something has taken the name since stat, or if the name is a
    // dangling link. Success therefore means the file is new and may be removed again.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(path);
    return true;
}

// An absolute form of a folder given relative to the caller's folder, made
// once: the boot later changes nothing, and every message names the folder
// that is really read.
std::string absoluteFolder(const char* path) {
    char resolved[PATH_MAX];
    if (::realpath(path, resolved)) return resolved;
    return path;
}

// Digits only, so signs, spaces and "1e3" are refused. At most 8 are read, which keeps v far from
// overflow: "300" goes 3, 30, 300, while "12345678" is read in full and then fails the range
// check. `frames` changes only on success.
bool parseFrames(const char* text, int& frames) {
    if (!text || !*text) return false;
    long long v = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9' || c - text >= 8) return false;
        v = v * 10 + (*c - '0');
    }
    if (v < 1 || v > AppOptions::MaxFrames) return false;
    frames = static_cast<int>(v);
    return true;
}

// A decimal from 0 to 4294967295.
bool parseSeed(const char* text, u32& seed) {
    if (!text || !*text) return false;
    unsigned long long v = 0;
    for (const char* c = text; *c; ++c) {
        // Ten digits are enough for 4294967295, and the largest ten-digit number, 9999999999,
        // still fits 64 bits. "4294967296" gets through this loop and is refused by the comparison
        // after it.
        if (*c < '0' || *c > '9' || c - text >= 10) return false;
        v = v * 10 + static_cast<unsigned long long>(*c - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    seed = static_cast<u32>(v);
    return true;
}

} // namespace

bool AppOptions::parseLogLevel(const char* text, Qe::LogLevel& level) {
    static const struct {
        const char* name;
        Qe::LogLevel level;
    } levels[] = {{"debug", Qe::DEBUG}, {"notice", Qe::NOTICE}, {"info", Qe::INFO},
                  {"warning", Qe::WARNING}, {"error", Qe::ERROR}};
    // `level` is left alone when no name matches, so the caller keeps the level it had.
    if (!text) return false;
    for (const auto& l : levels)
        if (!strcasecmp(text, l.name)) {
            level = l.level;
            return true;
        }
    return false;
}

// The --table error text and appHelpText() spell out these names too, so a new table has to be
// added in all three places.
bool AppOptions::isKnownTable(Qe::PureString name) { return name == "demo" || name == "harbour"; }

AppOptions::Result AppOptions::parse(int argc, const char* const* argv, Qe::String& error) {
    error = Qe::String();
    // An option's value is the next word, unless that is another option (or
    // there is none): "--screenshot --headless" names no file.
    auto value = [&](int& i, const char* option) -> const char* {
        // Only a leading "--" marks an option, so "--seed -5" takes "-5" as the value and leaves
        // it to parseSeed() to refuse.
        if (i + 1 >= argc || !argv[i + 1] || !std::strncmp(argv[i + 1], "--", 2)) {
            fail(error, option, "a value is missing");
            return nullptr;
        }
        // `i` is the caller's loop index; moving it on here keeps the value from being read as an
        // option in the next round.
        return argv[++i];
    };
    // Help wins wherever it stands, even after a bad option or in the place of a value, and no
    // option has been stored by then.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))) return Help;
    // The environment's level first: the option, when given, replaces it.
    if (const char* v = std::getenv("PINBALL_LOG_LEVEL"); v && *v && !parseLogLevel(v, logLevel))
        return fail(error, "PINBALL_LOG_LEVEL: not debug, notice, info, warning or error", v), Error;
    // Each option once, and one device class: a command line that says two
    // things is refused rather than guessed at.
    std::string seen;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!a) continue;
        if (!std::strncmp(a, "--", 2)) {
            // The spaces make the search match whole options, so one name that begins another is
            // not taken for it. A value is not recorded, because value() has stepped over it.
            const std::string option = std::string(" ") + a + " ";
            if (seen.find(option) != std::string::npos) return fail(error, "given twice", a), Error;
            const char* other = !std::strcmp(a, "--phone") ? " --tablet " : !std::strcmp(a, "--tablet") ? " --phone " : nullptr;
            if (other && seen.find(other) != std::string::npos) return fail(error, "--phone and --tablet: choose one", nullptr), Error;
            seen += option;
        }
        if (!std::strcmp(a, "--phone")) {
            tablet = false;
        } else if (!std::strcmp(a, "--tablet")) {
            tablet = true;
        } else if (!std::strcmp(a, "--headless")) {
            headless = true;
        } else if (!std::strcmp(a, "--data")) {
            const char* v = value(i, "--data");
            if (!v) return Error;
            if (!isFolder(v)) return fail(error, "--data: not a folder", v), Error;
            dataFolder = Qe::String(absoluteFolder(v).c_str());
        } else if (!std::strcmp(a, "--outbox")) {
            const char* v = value(i, "--outbox");
            if (!v) return Error;
            if (!isFolder(v)) return fail(error, "--outbox: not a folder", v), Error;
            outboxFolder = Qe::String(absoluteFolder(v).c_str());
        } else if (!std::strcmp(a, "--frames")) {
            const char* v = value(i, "--frames");
            if (!v) return Error;
            if (!parseFrames(v, frames)) return fail(error, "--frames: not a number from 1 to 1000000", v), Error;
        } else if (!std::strcmp(a, "--screenshot")) {
            const char* v = value(i, "--screenshot");
            if (!v) return Error;
            if (!isWritablePath(v)) return fail(error, "--screenshot: cannot be written", v), Error;
            screenshotPath = Qe::String(v);
        } else if (!std::strcmp(a, "--push")) {
            const char* v = value(i, "--push");
            if (!v) return Error;
            std::string bytes;
            if (!readSmallFile(v, MaxPushBytes, bytes, error, "--push")) return Error;
            // An empty file is accepted and gives an empty payload, so hasPush, not the payload's
            // length, tells whether the option was given.
            pushPayload = Qe::String(bytes.data(), static_cast<int>(bytes.size()));
            hasPush = true;
        } else if (!std::strcmp(a, "--keys")) {
            const char* v = value(i, "--keys");
            if (!v) return Error;
            std::string bytes;
            if (!readSmallFile(v, ScriptedKeys::MaxBytes, bytes, error, "--keys")) return Error;
            Qe::String why;
            if (!ScriptedKeys::read(bytes.data(), static_cast<int>(bytes.size()), keys, why)) {
                error = Qe::String("--keys: ");
                error += why;
                return Error;
            }
        } else if (!std::strcmp(a, "--shots")) {
            const char* v = value(i, "--shots");
            if (!v) return Error;
            std::string bytes;
            // The limit is 65536 bytes. parseShots() adds entries as it goes, so after a bad line
            // `shots` still holds the good ones before it.
            if (!readSmallFile(v, 1 << 16, bytes, error, "--shots")) return Error;
            if (!parseShots(v, bytes, shots)) return fail(error, "--shots: lines 'FRAME NAME' (letters, digits, - and _)", v), Error;
        } else if (!std::strcmp(a, "--seed")) {
            const char* v = value(i, "--seed");
            if (!v) return Error;
            if (!parseSeed(v, seed)) return fail(error, "--seed: not a number from 0 to 4294967295", v), Error;
            // 0 is a valid seed and also the field's default, so a flag tells whether one was
            // given.
            hasSeed = true;
        } else if (!std::strcmp(a, "--log-level")) {
            // This replaces a level taken from PINBALL_LOG_LEVEL, but does not make up for a bad
            // one there: that has ended parse() before this loop.
            const char* v = value(i, "--log-level");
            if (!v) return Error;
            if (!parseLogLevel(v, logLevel))
                return fail(error, "--log-level: not debug, notice, info, warning or error", v), Error;
        } else if (!std::strcmp(a, "--table")) {
            const char* v = value(i, "--table");
            if (!v) return Error;
            if (!isKnownTable(v)) return fail(error, "--table: unknown table (known: demo, harbour)", v), Error;
            table = Qe::String(v);
        } else {
            return fail(error, "unknown option", a), Error;
        }
    }
    return Run;
}

// This text is not built from the options parse() tests, so a new option needs an entry there,
// here and in appHelpText().
const char* appUsageLine() {
    return "usage: pinball [--data DIR] [--phone|--tablet] [--headless] [--frames N] [--screenshot PATH] "
           "[--push FILE] [--keys FILE] [--shots FILE] [--seed N] [--table NAME] [--outbox DIR] [--log-level LEVEL]";
}

// The option lines alone; the usage line comes from appUsageLine(). The numbers 300, 1000000 and
// 4096 repeat DefaultHeadlessFrames, MaxFrames and MaxPushBytes, so a change to one of those has
// to be made here by hand.
const char* appHelpText() {
    return "  --data DIR         the game data folder (default: the build's data folder)\n"
           "  --phone, --tablet  the device class (phone by default)\n"
           "  --headless         no window: an offscreen surface, fixed 1/60 s steps\n"
           "  --frames N         run N frames (1 to 1000000), then end (headless: 300)\n"
           "  --screenshot PATH  write the last frame as a PNG\n"
           "  --push FILE        a push payload (JSON, at most 4096 bytes) handled at launch\n"
           "  --keys FILE        scripted keys: lines 'FRAME down|up KEY'\n"
           "  --shots FILE       lines 'FRAME NAME': that frame written as NAME.png beside FILE\n"
           "  --seed N           seed the random generators with N (0 to 4294967295)\n"
           "  --table NAME       enter that table (demo or harbour) instead of the menus\n"
           "  --outbox DIR       the mail composer writes its messages there as .eml files\n"
           "                     (without it the game cannot send mail)\n"
           "  --log-level LEVEL  debug, notice, info (the default), warning or error; debug adds\n"
           "                     every package member and texture read (PINBALL_LOG_LEVEL too)\n";
}
