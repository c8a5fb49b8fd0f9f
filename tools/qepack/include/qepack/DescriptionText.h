#pragma once
// The content tools' descriptions (models, animations) are configuration
// texts: loaded here with every parser message as the error.
#include "qe/Config.h"

#include <string>

namespace QePack {

// Loads `text` into `config`. False, with `error` as the parser's
// "PATH:LINE: message" lines (no trailing line feed), when the parser says
// anything; `config` is then destroyed.
bool loadDescriptionText(const std::string& text, const std::string& path, Qe::Config& config, std::string& error);

} // namespace QePack
