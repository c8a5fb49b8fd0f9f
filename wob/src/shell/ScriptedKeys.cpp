/*
 * Parses a text script of key events, one "FRAME down|up KEY" per line, into a list in file order.
 * The read method cuts the lines, word cuts each into words, and the key table or the digit rule
 * gives the key. The first bad line ends the reading with its number in the error text; events
 * read before it stay in the list, so callers must look at the result first.
 */
#include "shell/ScriptedKeys.h"

#include <cstdio>

namespace {

struct KeyName {
    const char* name;
    ScriptedKey key;
};

constexpr KeyName keyNames[] = {
    {"enter", ScriptedKey::Enter},         {"space", ScriptedKey::Space},   {"escape", ScriptedKey::Escape},
    {"lshift", ScriptedKey::LeftShift},    {"rshift", ScriptedKey::RightShift},
    {"lctrl", ScriptedKey::LeftCtrl},      {"rctrl", ScriptedKey::RightCtrl}, {"left", ScriptedKey::Left},
    {"right", ScriptedKey::Right},         {"up", ScriptedKey::Up},         {"down", ScriptedKey::Down},
    {"view", ScriptedKey::View},           {"j", ScriptedKey::J},           {"l", ScriptedKey::L},
    {"k", ScriptedKey::K},                 {"i", ScriptedKey::I},
};

// Counting '\r' as a blank lets files with CRLF line ends read the same.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next blank-separated word of [at, end).
Qe::PureString word(const char*& at, const char* end) {
    while (at < end && blank(*at)) ++at;
    // `at` is left behind the word, so repeated calls walk along the line; the word is empty once
    // only blanks remain.
    const char* start = at;
    while (at < end && !blank(*at)) ++at;
    return Qe::PureString(start, static_cast<int>(at - start));
}

bool fault(Qe::String& error, int line, const char* what) {
    char text[128];
    std::snprintf(text, sizeof text, "line %d: %s", line, what);
    error = Qe::String(text);
    return false;
}

} // namespace

bool ScriptedKeys::read(const char* data, int size, Qe::DynamicArray<ScriptedKeyEvent>& out, Qe::String& error) {
    out.destroy();
    error = Qe::String();
    // Null data with size 0 is accepted as an empty script.
    if (size < 0 || (size > 0 && !data)) return fault(error, 0, "no data");
    if (size > MaxBytes) return fault(error, 0, "the file is larger than 64 KiB");
    const char* at = data;
    const char* end = data + size;
    int line = 0;
    int lastFrame = 0;
    while (at < end) {
        ++line;
        const char* lineEnd = at;
        while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
        const char* p = at;
        // Moved on before the line is examined, so the `continue` below cannot loop on the same
        // line.
        at = lineEnd < end ? lineEnd + 1 : end;
        while (p < lineEnd && blank(*p)) ++p;
        if (p == lineEnd || *p == '#') continue;

        const Qe::PureString frameText = word(p, lineEnd);
        const Qe::PureString action = word(p, lineEnd);
        const Qe::PureString keyText = word(p, lineEnd);
        // A fourth word must be missing and the third present, which also proves the first two.
        if (!word(p, lineEnd).isEmpty() || keyText.isEmpty())
            return fault(error, line, "expected FRAME down|up KEY");
        // Seven characters are enough for 1000000 and keep the conversion well inside an int.
        if (frameText.length() > 7 || !frameText.isS32()) return fault(error, line, "the frame is not a number");
        const int frame = frameText.asS32();
        if (frame < 1 || frame > MaxFrame) return fault(error, line, "the frame is not from 1 to 1000000");
        // Equal frames are allowed, so several keys can change in one frame.
        if (frame < lastFrame) return fault(error, line, "the frames are not in order");
        bool down;
        if (action == "down")
            down = true;
        else if (action == "up")
            down = false;
        else
            return fault(error, line, "the action is neither down nor up");
        ScriptedKey key = ScriptedKey::Enter;
        bool found = false;
        for (const KeyName& k : keyNames)
            if (keyText == k.name) {
                key = k.key;
                found = true;
            }
        if (keyText.length() == 1 && keyText[0] >= '0' && keyText[0] <= '9') {
            // "7" gives Digit0 + 7, so the digit values of ScriptedKey must stay consecutive.
            key = ScriptedKey(int(ScriptedKey::Digit0) + (keyText[0] - '0'));
            found = true;
        }
        if (!found) return fault(error, line, "unknown key");
        if (out.count >= MaxEvents) return fault(error, line, "more than 4096 events");
        out.add(ScriptedKeyEvent{frame, key, down});
        lastFrame = frame;
    }
    return true;
}
