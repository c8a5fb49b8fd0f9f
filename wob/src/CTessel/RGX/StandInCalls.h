#pragma once
// Classes whose own work is not built yet stand in with the members the
// table calls; while recording is on (tests switch it on), each such call
// is noted here, in order, so the table's start-up and frame order can be
// checked before those classes exist. Off, nothing is kept.
#include <string>
#include <vector>

struct StandInCalls {
    static std::vector<std::string>& Journal();
    static bool& Recording();
    static void Record(const std::string& call) {
        if (Recording()) Journal().push_back(call);
    }
    // The frame calls note a literal: no text is made while recording is
    // off.
    static void Record(const char* call) {
        if (Recording()) Journal().emplace_back(call);
    }
    static void Clear() { Journal().clear(); }
};
