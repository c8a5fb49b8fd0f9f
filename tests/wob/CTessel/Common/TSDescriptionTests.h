#pragma once
// Helpers of the description tests (readers, compiler, fuzzing).
#include "TestLogicTypes.h"

#include <string>
#include <vector>

// A fixture file of data/logic.
std::string ReadFixture(const char* name);
// The readers over bytes in memory; `messages` (when given) receives the
// file/line/message list.
bool ParseText(TSEngine& engine, const std::string& text, bool strict, std::string* messages);
bool ParseBinary(TSEngine& engine, const std::vector<u8>& data, bool strict, std::string* messages);
// The compiled form of a text (empty when the compiler refuses it).
std::vector<u8> CompileText(const std::string& text, bool debug, std::string* messages);
// The engine's saved state, with its instance hash.
std::vector<u8> SaveState(TSEngine& engine);
