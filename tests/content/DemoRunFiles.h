#pragma once
// Where the content tests find what they play: the packages this build
// made (QE_CONTENT_DIR) and the demo's key scripts under the source data
// (QE_TEST_DATA).
#include "CTessel/Common/TSTarget.h"
#include "CTessel/RGX/TSTable.h"
#include "qcontent/TableRun.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Steps the run until an event of that kind ("frame kind data" lines);
// false after `limit` frames without one.
inline bool stepUntilEvent(QContent::TableRun& run, char const* kind, int limit)
{
    size_t seen = run.events().lines().size();
    for (int i = 0; i < limit; ++i) {
        run.step();
        std::vector<std::string> const& lines = run.events().lines();
        for (; seen < lines.size(); ++seen)
            if (lines[seen].find(std::string(" ") + kind) != std::string::npos)
                return true;
    }
    return false;
}

// Calls a void slot of a description object by its short id, as a signal
// would.
inline bool callSlot(TSTable& table, char const* shortId, char const* slot)
{
    TSTarget* object = table.FindObjectByShortID(TSStr(shortId));
    if (!object)
        return false;
    unsigned const index = object->FindSlot(TSStr(slot));
    if (index == TSTarget::kNotFound)
        return false;
    s64 const zero = 0;
    TSConnector(object, int(index))._Call(nullptr, &zero);
    return true;
}

} // namespace DemoRun
