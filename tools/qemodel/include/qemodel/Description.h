#pragma once
// The model description language: a model as text in the engine's
// configuration language, turned into a `Model` for the writer. `qemodel`
// and the content tool's `model` stage read descriptions with it;
// `descriptionHelp` is the language's reference (`qemodel --help`).
#include "qemodel/QemWriter.h"

#include <string>
#include <vector>

namespace QeModel {

extern const char* const descriptionHelp;

// Reads a description. `path` names it in messages; an effect material's
// `sourceFile` is read from `dataDir` (a relative path that stays inside
// it). False, with `error` as "PATH:LINE: error: TEXT" (the line of the
// record's name where it can be found, else "PATH: error: TEXT"), when the
// text does not parse or a record is not sound; collision blocks are added.
// `sourceFiles`, when given, receives the paths of the source files read.
bool readDescription(const std::string& text, const std::string& path, const std::string& dataDir, Model& out,
                     std::string& error, std::vector<std::string>* sourceFiles = nullptr);

} // namespace QeModel
