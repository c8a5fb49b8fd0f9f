#pragma once
// Frames of the process manager for tests of single processes: Tick runs
// it in steps of 1/60 s from its last time, RunOut until a process has
// finished (at most 200 frames).
#include "Process/PlatformLib/Process.h"

namespace OnlineTest {

class ProcessTicks {
protected:
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            now += 1.0 / 60;
            PlatformLib::gProcessManager.UpdateAt(now);
        }
    }
    void RunOut(PlatformLib::Process* process)
    {
        for (int i = 0; i < 200 && process->GetState() != PlatformLib::eProcessState::Finished; ++i) Tick();
    }

    double now = PlatformLib::gProcessManager.GetLastTime();
};

} // namespace OnlineTest
