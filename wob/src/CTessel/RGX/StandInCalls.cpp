#include "CTessel/RGX/StandInCalls.h"

std::vector<std::string>& StandInCalls::Journal() {
    static std::vector<std::string> journal;
    return journal;
}

void StandInCalls::Record(const std::string& call) { Journal().push_back(call); }
