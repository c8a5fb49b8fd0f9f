#pragma once
// A fuzz target: an entry that takes any bytes and must neither crash nor
// stop the program, and the seed inputs the project's own writers make for
// it. Each file in fuzz/ defines one target and registers it:
//
//   void run(const uint8_t* data, size_t size) { ... }
//   void seeds(QeFuzz::Seeds& out) { out.add("two_members", bytes); }
//   QE_FUZZ_TARGET(package, run, seeds)
//
// The same file builds into a libFuzzer program (support/LibFuzzerMain.cpp,
// by ./fuzz.sh) and into the replay test ./test.sh runs (tests/fuzz), which
// feeds every seed and every file under fuzz/regressions/<target>/ through
// the entry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QeFuzz {

using Bytes = std::vector<uint8_t>;

struct Seed {
    std::string name;  // a file name: letters, digits, '_', '-' and '.'
    Bytes bytes;
};

class Seeds {
public:
    void add(std::string name, Bytes bytes) { list.push_back({std::move(name), std::move(bytes)}); }
    void add(std::string name, std::string_view text) {
        add(std::move(name), Bytes(text.begin(), text.end()));
    }
    std::vector<Seed> list;
};

using Entry = void (*)(const uint8_t* data, size_t size);
using SeedMaker = void (*)(Seeds& out);

struct Target {
    const char* name;
    Entry entry;
    SeedMaker seeds;
};

// Every target linked into the program, in registration order.
const std::vector<Target>& targets();
const Target* findTarget(std::string_view name);

struct Registration {
    Registration(const char* name, Entry entry, SeedMaker seeds);
};

// A broken promise the entry checks for itself (a state that no longer
// loads, a copy that differs): says what and aborts, so the fuzzer records
// the input and the replay test fails with the reason.
[[noreturn]] void fault(const char* what);

// Engine state every target expects: logs below errors kept quiet (a fuzzer
// runs millions of inputs), the package cache sized. Called once per program.
void prepareEngine();

} // namespace QeFuzz

// Each target's code sits in a namespace of its own inside an unnamed one,
// so the replay test can build the targets several to a unit; CMake names
// it per source there, a target built alone takes this name.
#ifndef QE_TEST_FILE_SCOPE
#define QE_TEST_FILE_SCOPE qe_fuzz_target
#endif

#define QE_FUZZ_TARGET(NAME, ENTRY, SEEDS) \
    static const ::QeFuzz::Registration qeFuzzRegistration_##NAME(#NAME, ENTRY, SEEDS);
