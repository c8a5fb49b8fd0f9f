// The shipped configuration file: written sealed, read back by the loader the
// telemetry service uses, and the source text under data/ lists every
// send-queue setting at the service's own default.
#include "sysconfig/SystemConfig.h"

#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/GameServerTelemetry.h"

#include "qe/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

namespace {

// The folder comes from QE_TEST_DATA, or is "data" under the working directory. A file that cannot
// be opened gives an empty text and no error here; the callers' first assertion has to catch it.
std::string ShippedText() {
    const char* data = std::getenv("QE_TEST_DATA");
    std::ifstream in(std::string(data ? data : "data") + "/telemetry/SystemConfig.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing setting comes back as a visible marker, so the comparison fails with a readable
// message and no null is followed.
std::string Setting(const TelemetryClientSection& section, const char* name) {
    const Qe::String* value = section.systemParameters.Find(Qe::String(name));
    return value ? std::string(value->data(), static_cast<size_t>(value->length())) : "<missing>";
}

} // namespace

TEST(SystemConfig, TheShippedTextListsEverySendQueueSettingAtItsDefault) {
    const std::string text = ShippedText();
    std::string error;
    ASSERT_TRUE(SysConfig::Check(text, error)) << error;
    Serializer serializer;
    ReadBuffer reader(DataBuffer::Copy(text.data(), static_cast<int>(text.size())));
    ASSERT_TRUE(serializer.LoadFromConfigMemory(reader));
    const auto* section = static_cast<const TelemetryClientSection*>(serializer.GetSection("TelemetryClient").Get());
    ASSERT_NE(section, nullptr);
    // The expected values come from a default-constructed settings object, so a default changed in
    // the service without the text fails here.
    const GameServerTelemetry::SendQueueSettings d;
    const struct {
        const char* name;
        std::string value;
    } expected[] = {
        {"SQ_wifi_only", d.wifiOnly ? "True" : "False"},
        {"SQ_max_queue_size_kb", std::to_string(d.maxQueueSizeKB)},
        {"SQ_send_timeout_sec", std::to_string(d.sendTimeoutSec)},
        {"SQ_send_size_b", std::to_string(d.sendSizeB)},
        {"SQ_packet_size_b", std::to_string(d.packetSizeB)},
        {"SQ_wifi_rate_kbps", std::to_string(d.wifiRateKbps)},
        {"SQ_misc_rate_kbps", std::to_string(d.miscRateKbps)},
        {"Force_state_send_freq_sec", std::to_string(d.forceStateSendFreqSec)},
        {"Resend_delay_sec", std::to_string(d.resendDelaySec)},
    };
    for (const auto& e : expected) EXPECT_EQ(Setting(*section, e.name), e.value) << e.name;
    // The loop finds settings that are missing or wrong; the count finds extra ones. A new setting
    // needs a row above and a new number here.
    EXPECT_EQ(section->systemParameters.GetSize(), 9u);
}

TEST(SystemConfig, TheFileIsTheSealedReplyBody) {
    const std::string text = ShippedText();
    std::string file, error;
    ASSERT_TRUE(SysConfig::BuildFile(text, file, error)) << error;
    // mkstemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/sysconfig-test-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
    close(fd);
    Qe::fileSystem->setNMaxOpenedFiles(16); // as the application sets it up
    RCOReference<DataBuffer> body = LoadFileJob::LoadData(name, FileSecurity_Sealed, false);
    // Removed before the result is checked, so a failed load leaves no file behind.
    std::remove(name);
    ASSERT_TRUE(body);
    EXPECT_EQ(std::string(body->GetData(), static_cast<size_t>(body->GetLength())), SysConfig::MakeBody(text));
    // The body is the text behind its length in four bytes, highest first: 3 for "abc". The
    // explicit 7 is needed because the literal holds zero bytes.
    EXPECT_EQ(SysConfig::MakeBody("abc"), std::string("\0\0\0\3abc", 7));
}

// The texts are empty, carry another section, carry the section with no settings, or are no
// configuration at all. A refusal has to give a reason and leave the output empty.
TEST(SystemConfig, TextsWithoutTheTelemetrySectionAreRefused) {
    const char* cases[] = {
        "",
        "Other:GameServerTime = {\n\tOffset = \"1s\"\n}\n",
        "TelemetryClient:GameServerTime = {\n}\n",
        "just some words",
    };
    for (const char* text : cases) {
        std::string file, error;
        EXPECT_FALSE(SysConfig::BuildFile(text, file, error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(file.empty());
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
