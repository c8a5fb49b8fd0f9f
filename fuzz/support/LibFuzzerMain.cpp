// The libFuzzer side of a target: each fuzz program links one target file
// with this one. With QE_FUZZ_WRITE_SEEDS=DIR set, the program writes its
// target's seeds into DIR and exits instead of fuzzing (./fuzz.sh makes the
// seed corpora this way).
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::vector<QeFuzz::Target>& all = QeFuzz::targets();
    if (all.size() != 1) {
        std::fprintf(stderr, "a fuzz program links exactly one target (found %zu)\n", all.size());
        std::exit(2);
    }
    QeFuzz::prepareEngine();
    if (const char* dir = std::getenv("QE_FUZZ_WRITE_SEEDS")) {
        QeFuzz::Seeds seeds;
        all[0].seeds(seeds);
        int written = 0;
        for (const QeFuzz::Seed& s : seeds.list) {
            std::string path = std::string(dir) + "/" + s.name;
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (!f || std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size()) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                std::exit(2);
            }
            std::fclose(f);
            ++written;
        }
        std::printf("%s: %d seeds\n", all[0].name, written);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QeFuzz::targets()[0].entry(data, size);
    return 0;
}
