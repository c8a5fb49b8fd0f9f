#pragma once
// Classes whose own work is not built yet stand in with the members the
// table calls; each such call is recorded here, in order, so the table's
// start-up and frame order can be checked before those classes exist.
#include <string>
#include <vector>

struct StandInCalls {
    static std::vector<std::string>& Journal();
    static void Record(const std::string& call);
    static void Clear() { Journal().clear(); }
};
