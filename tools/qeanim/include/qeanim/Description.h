#pragma once
// The animation description language: a clip file as text in the engine's
// configuration language, turned into an `Animation` for the writer.
// `qeanim` and the content tool's `anim` stage read descriptions with it;
// `descriptionHelp` is the language's reference (`qeanim --help`).
#include "qeanim/QeaWriter.h"

#include <string>

namespace QeAnim {

extern const char* const descriptionHelp;

// False, with `error` as "PATH:LINE: error: TEXT" for a parse error or
// "PATH: error: TEXT" for a record that is not sound.
bool readDescription(const std::string& text, const std::string& path, Animation& out, std::string& error);

} // namespace QeAnim
