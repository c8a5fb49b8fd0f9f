/*
 * Answers both questions from the game configuration, looking the setting up anew on each call.
 */
#include "shell/_linux/DeviceQuestions.h"

#include "shell/GameConfig.h"

#include <cmath>
#include <cstdlib>

float deviceSystemVersion()
{
    const Qe::PureString text = gGameConfig.GetString("SystemVersion");
    // At most 31 characters leave room for the terminator strtof needs; empty or longer text gives
    // 6.0.
    if (text.length() <= 0 || text.length() > 31) return 6.0f;
    char buffer[32];
    for (int i = 0; i < text.length(); ++i) buffer[i] = text.data()[i];
    buffer[text.length()] = 0;
    char* end = nullptr;
    const float version = std::strtof(buffer, &end);
    // A value that is no number counts as the default.
    if (end == buffer || !std::isfinite(version)) return 6.0f;
    return version;
}

bool deviceCanSendMail() { return gGameConfig.GetString("MailCommand").length() > 0; }
