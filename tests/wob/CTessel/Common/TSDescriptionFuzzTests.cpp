// Random mutations of the description fixtures, fed to both readers: the
// readers must answer (true or false) without touching memory they do not
// own, without undefined behaviour and without stopping the program. The
// seed is fixed, so a failure repeats; the sanitizers do the checking.
#include "TSDescriptionTests.h"

#include <gtest/gtest.h>

#include <random>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const char* const kTokens[] = {"{", "}", "(", ")", "\"", "'", "#", "=", ".", ",", "connect", "ID", "None",
                               "TestNodeX4", "TestNodeX99999", "TestBank", "a", "b", "list", "target", "Signal3",
                               "\n", "\r\n", "\t", " ", "-", "1.5", "99999999999999999999", "{ a , b }", "\xff"};

std::string MutateText(std::string text, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const size_t at = pick(text.size() + 1);
        switch (rng() % 5) {
        case 0:
            if (!text.empty()) text[pick(text.size())] = char(rng());
            break;
        case 1: text.insert(at, kTokens[pick(std::size(kTokens))]); break;
        case 2: text.erase(at, pick(16)); break;
        case 3: {
            const size_t from = pick(text.size() + 1);
            text.insert(at, text.substr(from, pick(40)));
            break;
        }
        default: text.resize(at); break;
        }
    }
    return text;
}

std::vector<u8> MutateBinary(std::vector<u8> data, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    const int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits; ++e) {
        const size_t at = pick(data.size() + 1);
        switch (rng() % 6) {
        case 0:
            if (!data.empty()) data[pick(data.size())] ^= u8(1u << (rng() % 8));
            break;
        case 1:
            if (!data.empty()) data[pick(data.size())] = u8(rng());
            break;
        case 2:
            // Counts and indices are where a careless reader breaks.
            if (data.size() >= 2) {
                const size_t p = pick(data.size() - 1);
                data[p] = 0xFF;
                data[p + 1] = u8(rng() % 2 ? 0xFF : 0x7F);
            }
            break;
        case 3: data.insert(data.begin() + long(at), u8(rng())); break;
        case 4: data.erase(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + pick(8)))); break;
        default: data.resize(at); break;
        }
    }
    return data;
}

// The objects a mutated description made must still work: printing them and
// saving and loading the engine touches every property.
void Exercise(TSEngine& engine) {
    for (int i = 0; i < engine.GetObjectCount(); ++i) (void)engine.GetObject(unsigned(i))->ToString();
    std::vector<u8> saved = SaveState(engine);
    DataBufferIOHandler handler(saved.data(), int(saved.size()));
    EXPECT_TRUE(engine.Load(handler, true, true));
}

TEST(TSDescriptionFuzz, MutatedDescriptionsNeverBreakTheReaders) {
    const std::vector<std::string> texts = {
        ReadFixture("test_table.py"),
        "k = TestBankX4()\nk.limit_4 = 8\nn = TestNode()\nn.list = { n , None , n }\nconnect(n.Signal1, n.in)\n",
    };
    std::vector<std::vector<u8>> binaries;
    for (const std::string& text : texts) {
        binaries.push_back(CompileText(text, false, nullptr));
        ASSERT_FALSE(binaries.back().empty());
    }
    std::mt19937 rng(20240611);
    int accepted = 0;
    for (int round = 0; round < 10000; ++round) {
        const bool strict = rng() % 2 == 0;
        {
            TSEngine engine(64);
            const std::string text = MutateText(texts[rng() % texts.size()], rng);
            // Whatever the answer, the objects made stay usable.
            ParseText(engine, text, strict, nullptr);
            Exercise(engine);
        }
        {
            TSEngine engine(64);
            const std::vector<u8> data = MutateBinary(binaries[rng() % binaries.size()], rng);
            if (ParseBinary(engine, data, strict, nullptr)) ++accepted;
            Exercise(engine);
        }
        {
            // The compiler reads the same text; what it writes must read back.
            const std::string text = MutateText(texts[rng() % texts.size()], rng);
            const std::vector<u8> compiled = CompileText(text, false, nullptr);
            if (!compiled.empty()) {
                TSEngine engine(64);
                EXPECT_TRUE(ParseBinary(engine, compiled, true, nullptr)) << text;
            }
        }
    }
    // Some mutations leave a valid description: the readers were reached.
    EXPECT_GT(accepted, 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
