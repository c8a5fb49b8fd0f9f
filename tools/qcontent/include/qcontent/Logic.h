#pragma once
// The logic stage: a table's text logic description compiled, strictly,
// into the binary form the table loads (`game/TS/skeleton.bts`), with every
// logic type of the game linked in. Any message of the compiler, warnings
// included, fails the stage: a description that warns at build time would
// leave part of the table inert when it starts.
#include "qcontent/Diagnostics.h"
#include "qe/Types.h"

#include <string>
#include <vector>

namespace QContent {

using Bytes = std::vector<u8>;

// Compiles `source` (read from `path`, named in every message). False with
// the compiler's messages as errors; `objects` gets the compiled object
// count when given.
bool compileLogic(std::string const& path, Bytes const& source, Bytes& output, Diagnostics& diagnostics,
                  int* objects = nullptr);

// The object count of a compiled description; -1 when the header does not
// read.
int logicObjectCount(Bytes const& compiled);

// A name a logic object binds in the package: a property whose value names
// a space of a model (`model` set), a model file (a ball's model), an
// animation file, a clip of the package's animations, a wave under sfx/ or
// a display text's key (a text property whose value starts "DMD_").
struct BoundName {
    enum Kind { Space, Model, AnimationFile, Clip, Wave, StringKey };
    std::string object;    // the object's name
    std::string property;  // the property's lookup name
    Kind kind = Space;
    std::string model;     // Space: the model file the space is in
    std::string name;
};

// Every bound name of a compiled description, in object order. False (with
// the reason in `why`) when the description does not read.
bool collectBoundNames(Bytes const& compiled, std::vector<BoundName>& out, std::string& why);

// What a package offers to bind: its members by name and bytes.
struct PackageContents {
    std::vector<std::pair<std::string, Bytes const*>> members;
};

// Each bound name must be in the package: a space of the model member, an
// animation member NAME.qea, a clip of one of the `.qea` members, a wave member
// `sfx/NAME` (or `sfx/NAME.wav`), a key of the member `strings_eng.lst` (the
// display would show "NOT_LOCALIZED_YET" instead). Each missing one is an error at `path`
// naming the object, the property and the name; with the description's
// `source` text, at the line that sets "object.property".
bool checkBoundNames(std::string const& path, std::vector<BoundName> const& names, PackageContents const& package,
                     Diagnostics& diagnostics, std::string const* source = nullptr);

} // namespace QContent
