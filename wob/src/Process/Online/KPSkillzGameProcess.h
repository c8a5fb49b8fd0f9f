#pragma once
// The game process of the outside tournament service. The service is not
// offered on this platform: the process finishes on its first step.
#include "Process/PlatformLib/Process.h"

class cKPSkillzGameProcess : public PlatformLib::Process {
public:
    cKPSkillzGameProcess() : PlatformLib::Process(Qe::PureString("cSkillzGameProcess"), true) {}
    bool OnWork(double) override { return true; }

private:
    s32 m_Value = 0;
};
