#pragma once
// What the logic targets share: the description of the fixture table (in
// the text and the compiled form) and the checks every engine a reader
// accepted must pass.
#include "CTessel/Common/TSEngine.h"

#include <string>
#include <vector>

namespace QeFuzz {

// Text descriptions using the logic types linked into the fuzz programs.
std::vector<std::string> logicDescriptions();
// The compiled form of a text (empty when the compiler refuses it).
std::vector<u8> compileDescription(const std::string& text);
// The engine's saved state, with its instance hash.
std::vector<u8> saveEngine(TSEngine& engine);
// Every object printed, the engine saved and its own state loaded back:
// a state the engine wrote that does not load again is a fault (trap).
void exerciseEngine(TSEngine& engine);

} // namespace QeFuzz
