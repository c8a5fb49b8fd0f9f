#pragma once
// Where the content tests find what they play: the packages this build
// made (QE_CONTENT_DIR) and the demo's key scripts under the source data
// (QE_TEST_DATA).
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace DemoRun {

inline std::string contentDir()
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    return built ? built : "data";
}

inline std::string dataDir()
{
    char const* data = std::getenv("QE_TEST_DATA");
    return data ? data : "data";
}

// A key script of data/tables/demo/tests/ (empty when missing).
inline std::string keyScript(std::string const& name)
{
    std::ifstream in(dataDir() + "/tables/demo/tests/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace DemoRun
