#include "Process/PlatformLib/PlatformLog.h"

#include <cstdio>

namespace PlatformLib {

namespace {
const char* levelName(eLogLevel level) {
    switch (level) {
    case eLogLevel::Debug: return "DEBUG";
    case eLogLevel::Notice: return "NOTICE";
    case eLogLevel::Info: return "INFO";
    case eLogLevel::Warning: return "WARNING";
    case eLogLevel::Error: return "ERROR";
    }
    return "";
}
} // namespace

void LogMessage(eLogLevel level, Qe::PureString text) { LogMessage(level, text, Qe::PureString()); }

void LogMessage(eLogLevel level, Qe::PureString text, Qe::PureString detail) {
    // Warnings and errors only; the engine log tree takes over once the
    // application wires it.
    if (level < eLogLevel::Warning) return;
    std::fprintf(stderr, "PlatformLib %s: %.*s%s%.*s\n", levelName(level), text.length(), text.data() ? text.data() : "",
                 detail.isEmpty() ? "" : " ", detail.isEmpty() ? 0 : detail.length(), detail.data() ? detail.data() : "");
}

} // namespace PlatformLib
