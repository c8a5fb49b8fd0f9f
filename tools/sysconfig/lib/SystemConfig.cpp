/*
 * Turns configuration text into the sealed bytes of the shipped file. BuildFile runs Check first,
 * so text that does not load is refused before anything is framed; MakeBody then puts the length
 * in front, and SaveFileJob seals the result.
 */
#include "sysconfig/SystemConfig.h"

#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/GameServerTelemetry.h"

namespace SysConfig {

using namespace PlatformLib;

std::string MakeBody(const std::string& text) {
    const auto n = static_cast<unsigned long>(text.size());
    std::string body;
    // Most significant byte first, whatever the host's byte order: a 300-byte text gets 00 00 01
    // 2C.
    for (int shift = 24; shift >= 0; shift -= 8) body += static_cast<char>((n >> shift) & 0xFF);
    return body + text;
}

bool Check(const std::string& text, std::string& error) {
    if (text.empty()) {
        error = "the configuration text is empty";
        return false;
    }
    Serializer serializer;
    ReadBuffer reader(DataBuffer::Copy(text.data(), static_cast<int>(text.size())));
    if (!serializer.LoadFromConfigMemory(reader)) {
        error = "the text does not load as configuration";
        return false;
    }
    RCOReference<Section> section = serializer.GetSection("TelemetryClient");
    // The name alone is not enough: a section called TelemetryClient but of another type has a
    // different descriptor and is refused.
    if (!section || section->GetDesc() != &TelemetryClientSection::Desc()) {
        error = "no section TelemetryClient:TelemetryClient";
        return false;
    }
    return true;
}

bool BuildFile(const std::string& text, std::string& file, std::string& error) {
    if (!Check(text, error)) return false;
    const std::string body = MakeBody(text);
    RCOReference<DataBuffer> data = DataBuffer::Copy(body.data(), static_cast<int>(body.size()));
    RCOReference<DataBuffer> sealed = SaveFileJob::BuildFile(data.Get(), FileSecurity_Sealed);
    if (!sealed) {
        error = "the file could not be sealed";
        return false;
    }
    file.assign(sealed->GetData(), static_cast<size_t>(sealed->GetLength()));
    return true;
}

} // namespace SysConfig
