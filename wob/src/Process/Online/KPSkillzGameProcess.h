#pragma once
// The game process of the outside tournament service. The service is not
// offered on this platform: the process finishes on its first tick.
#include "Process/PlatformLib/Process.h"

class cKPSkillzGameProcess : public PlatformLib::Process {
public:
    cKPSkillzGameProcess() : PlatformLib::Process(Qe::PureString("cKPSkillzGameProcess"), true) {}
    bool OnWork(double) override { return true; }
};
