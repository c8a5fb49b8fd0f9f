#pragma once
// The model and anim stages: model and animation descriptions (the qemodel
// and qeanim languages) to .qem and .qea files, read back through the
// engine's loaders before they are packed.
#include "qcontent/Diagnostics.h"
#include "qe/Types.h"
#include "qe/Model.h"

#include <string>
#include <vector>

namespace QContent {

using Bytes = std::vector<u8>;

// `dataDir` resolves the description's effect source files. False, with the
// error at its file and line, when the description is refused or the
// engine does not load the model written (what its loader logged is shown).
// `sourceFiles` receives the effect source files read (dependencies).
bool buildModel(std::string const& path, Bytes const& source, std::string const& dataDir, Bytes& qem,
                Diagnostics& diagnostics, std::vector<std::string>* sourceFiles = nullptr);

// The anim stage: an animation description (the qeanim language) to a .qea
// clip file, read back through the engine's animation loader.
bool buildAnimation(std::string const& path, Bytes const& source, Bytes& qea, Diagnostics& diagnostics);

// Whether the engine's loader loads the model and its display faces are
// sound (checkDisplayFaces); `why` holds what it logged or what is wrong.
bool modelLoads(Bytes const& qem, std::string const& name, std::string& why);

// Every material of a display face ("pf_dotmatrix_...") is an effect
// material with "topLeft" and "bottomRight": without them the face shows the
// display's whole 512 x 128 texture instead of its part. False naming the
// material.
bool checkDisplayFaces(Qe::Fp::Model const& model, std::string& why);

} // namespace QContent
