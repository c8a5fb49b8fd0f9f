// The graphics tests run with the engine started once per process: the start
// hooks put the missing texture in entry 0 of the bitmap repository.
#include "GraphicsTestSupport.h"
#include "qe/System.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace GraphicsTest {

std::string dataPath(const std::string& name)
{
    const char* root = std::getenv("QE_TEST_DATA");
    return std::string(root ? root : "data") + "/" + name;
}

Bytes readFixture(const std::string& name)
{
    std::ifstream in(dataPath(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace GraphicsTest

namespace {

class EngineEnvironment : public testing::Environment {
public:
    void SetUp() override { Qe::System::initialize(); }
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new EngineEnvironment);

} // namespace
