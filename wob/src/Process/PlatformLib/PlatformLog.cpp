/*
 * Sends the platform library's messages to an engine log channel, translating each eLogLevel to
 * the engine's own level on the way.
 */
#include "Process/PlatformLib/PlatformLog.h"

#include "qe/Log.h"

namespace PlatformLib {

namespace {
Qe::Log log_platform(Qe::log, "PlatformLib", Qe::INFO);

Qe::LogLevel engineLevel(eLogLevel level) {
    switch (level) {
    case eLogLevel::Debug: return Qe::DEBUG;
    case eLogLevel::Notice: return Qe::NOTICE;
    case eLogLevel::Info: return Qe::INFO;
    case eLogLevel::Warning: return Qe::WARNING;
    case eLogLevel::Error: return Qe::ERROR;
    }
    // Only a value outside the enumerators gets here; it counts as an error.
    return Qe::ERROR;
}
} // namespace

void LogMessage(eLogLevel level, Qe::PureString text) { log_platform.write(engineLevel(level), "%n", text); }

void LogMessage(eLogLevel level, Qe::PureString text, Qe::PureString detail) {
    log_platform.write(engineLevel(level), "%n %n", text, detail);
}

} // namespace PlatformLib
