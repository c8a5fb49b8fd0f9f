/*
 * Carries text between disk, std::string and the engine's string types for the effect tests, and
 * reduces results to forms that EXPECT_EQ can compare.
 */
#pragma once
// Shared helpers of the effect tests: fixture sources under data/effects and
// engine text as std::string.
#include "qe/Log.h"
#include "qe/String.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace EffectTest {

inline std::string fixture(const char* name)
{
    // Without QE_TEST_DATA the path is relative to the working directory: data/effects/basic.fx.
    const char* root = std::getenv("QE_TEST_DATA");
    std::string path = std::string(root ? root : "data") + "/effects/" + name;
    std::ifstream in(path, std::ios::binary);
    // Does not stop the test: a missing file yields an empty string.
    EXPECT_TRUE(in.good()) << "missing fixture " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string str(Qe::PureString text)
{
    // Null and empty text both become "", so only isNull() tells them apart.
    return text.data() ? std::string(text.data(), static_cast<size_t>(text.length())) : std::string();
}

inline Qe::ConstString view(const std::string& text)
{
    return Qe::ConstString(text.data(), static_cast<s32>(text.size()));
}

inline std::string messagesOf(const Qe::TextFileMessages& messages) { return str(messages.text); }

inline size_t countLineFeeds(const std::string& text)
{
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

} // namespace EffectTest
