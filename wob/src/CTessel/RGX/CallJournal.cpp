/*
 * Holds the journal and its switch as function-local statics, created on first use.
 */
#include "CTessel/RGX/CallJournal.h"

std::vector<std::string>& CallJournal::Calls() {
    static std::vector<std::string> journal;
    return journal;
}

bool& CallJournal::Recording() {
    static bool recording = false;
    return recording;
}
