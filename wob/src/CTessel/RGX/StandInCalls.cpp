/*
 * Keeps one shared journal and switch, made on first use, recording off.
 */
#include "CTessel/RGX/StandInCalls.h"

std::vector<std::string>& StandInCalls::Journal() {
    static std::vector<std::string> journal;
    return journal;
}

bool& StandInCalls::Recording() {
    static bool recording = false;
    return recording;
}
