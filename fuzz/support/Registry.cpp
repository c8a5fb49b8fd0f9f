#include "FuzzTarget.h"

#include "qe/Log.h"
#include "qe/Qep.h"

#include <cstdio>
#include <cstdlib>

namespace QeFuzz {
namespace {

std::vector<Target>& registry() {
    static std::vector<Target> list;
    return list;
}

} // namespace

const std::vector<Target>& targets() { return registry(); }

const Target* findTarget(std::string_view name) {
    for (const Target& t : registry())
        if (name == t.name)
            return &t;
    return nullptr;
}

Registration::Registration(const char* name, Entry entry, SeedMaker seeds) {
    registry().push_back({name, entry, seeds});
}

void fault(const char* what) {
    std::fprintf(stderr, "fuzz target fault: %s\n", what);
    std::abort();
}

void prepareEngine() {
    static bool done = false;
    if (done)
        return;
    done = true;
    Qe::Log::update();
    Qe::qepManager.setSize(16);
}

} // namespace QeFuzz
