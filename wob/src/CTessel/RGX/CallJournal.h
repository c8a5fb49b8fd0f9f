#pragma once
// The table's start-up and frame order, for tests: while recording is on
// (the table rigs switch it on), the camera manager, the controller and the
// ball manager note each call the table makes of them here, in order, so a
// test can compare the order with the one the table promises. Off, nothing
// is kept and a note costs one test of a flag.
#include <string>
#include <vector>

struct CallJournal {
    static std::vector<std::string>& Calls();
    static bool& Recording();
    static void Record(const std::string& call) {
        if (Recording()) Calls().push_back(call);
    }
    // The frame calls note a literal: no text is made while recording is
    // off.
    static void Record(const char* call) {
        if (Recording()) Calls().emplace_back(call);
    }
    static void Clear() { Calls().clear(); }
};
