#pragma once
// Builds the shipped telemetry configuration file from configuration text.
// The file holds what a configuration reply carries (a u32 length, then the
// text), sealed like the other protected files (level 2, the save-file key).
#include <string>

namespace SysConfig {

// The reply body: u32 big-endian length, then the text.
std::string MakeBody(const std::string& text);

// True when the text loads as configuration with a "TelemetryClient"
// section; otherwise false with the reason in `error`.
bool Check(const std::string& text, std::string& error);

// The bytes of "SystemConfig.dat" for the text; false (with `error`) when
// the text does not check.
bool BuildFile(const std::string& text, std::string& file, std::string& error);

} // namespace SysConfig
