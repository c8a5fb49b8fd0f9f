/*
 * Compiles a small description of a caller, its function and a connection with the command-line
 * entry point, then loads the source text and the compiled file into two engines. The binary's
 * engine is checked for the values the text set, and both engines must agree in connector count
 * and saved state. The text is therefore the reference for the binary.
 */
#include "tslc/Tslc.h"

#include "CTessel/Common/FunctionCall/FunctionCall.h"
#include "CTessel/Common/TSEngine.h"
#include "qe/Stream.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// The compiler knows the function-call types: a caller with its function
// compiles, and the binary gives the text's engine (the reference to the
// function included).
TEST(TslcFunctionCalls, CompilesACallerWithItsFunction) {
    const QeTest::TempFolder scratch("tslc_calls");
    const std::filesystem::path dir = scratch.path();
    const std::string text = "ID = \"T\"\nf = FunctionCall_STRING_INT()\nf.queueType = \"STACK\"\nf.queueSize = 3\n"
                             "c = FunctionCaller_STRING_INT()\nc.Function = f\nc.maxConcurrency = 0\n"
                             "connect(f.Called, c.cancel)\n";
    const std::string input = (dir / "calls.py").string();
    const std::string output = (dir / "calls.bts").string();
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // compiler opens it.
    std::ofstream(input, std::ios::binary) << text;
    const char* argv[] = {"tslc", "-o", output.c_str(), input.c_str()};
    ASSERT_EQ(Tslc::Run(4, argv), Tslc::kOk);
    std::stringstream bin;
    bin << std::ifstream(output, std::ios::binary).rdbuf();
    const std::string bytes = bin.str();

    // Runs the engine through its three start-up steps in order, saves it and trims the buffer to
    // what was written. This changes the engine, so it comes after the checks of the freshly
    // parsed objects.
    auto stateOf = [](TSEngine& engine) {
        engine.PreInitialize();
        engine.Initialize();
        engine.PostInitialize();
        std::vector<u8> buffer(4096);
        DataBufferIOHandler handler(buffer.data(), int(buffer.size()));
        engine.Save(handler, true);
        buffer.resize(size_t(handler.GetPosition()));
        return buffer;
    };
    TSEngine fromText(16);
    Qe::MemoryInputStream textIn(text.data(), int(text.size()));
    ASSERT_TRUE(fromText.ParseTxt(textIn, true));
    TSEngine fromBinary(16);
    Qe::MemoryInputStream binIn(bytes.data(), int(bytes.size()));
    ASSERT_TRUE(fromBinary.ParseBin(binIn, true));
    auto* c = static_cast<FunctionCaller_STRING_INT*>(fromBinary.FindObjectByShortID("c"));
    ASSERT_NE(c, nullptr);
    // The reference must point to the function object of the same engine, not merely to an equal
    // one.
    EXPECT_EQ(c->m_Function, fromBinary.FindObjectByShortID("f"));
    EXPECT_EQ(c->m_maxConcurrency, 0);
    EXPECT_EQ(c->m_Function->m_queueType, FunctionCallBase::kStack);
    EXPECT_EQ(fromBinary.GetConnectorCount(), fromText.GetConnectorCount());
    EXPECT_EQ(stateOf(fromBinary), stateOf(fromText));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
