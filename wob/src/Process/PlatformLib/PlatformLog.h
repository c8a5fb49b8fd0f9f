#pragma once
// The platform library's log, "PlatformLib". One narrow entry so every
// message of the library leaves through the same road.
#include "qe/String.h"

namespace PlatformLib {

enum class eLogLevel { Debug, Notice, Info, Warning, Error };

// Writes one message. Texts that come from outside (server values, paths)
// are passed as they are; secrets are never passed here.
void LogMessage(eLogLevel level, Qe::PureString text);
void LogMessage(eLogLevel level, Qe::PureString text, Qe::PureString detail);

} // namespace PlatformLib
