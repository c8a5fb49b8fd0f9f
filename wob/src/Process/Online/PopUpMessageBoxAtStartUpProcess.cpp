#include "Process/Online/PopUpMessageBoxAtStartUpProcess.h"

namespace {
int gStartUpMessageStarts = 0;
bool gStartUpMessageFirst = false;
} // namespace

cPopUpMessageBoxAtStartUpProcess::cPopUpMessageBoxAtStartUpProcess(bool firstStart)
{
    ++gStartUpMessageStarts;
    gStartUpMessageFirst = firstStart;
}

int cPopUpMessageBoxAtStartUpProcess::GetStartCount()
{
    return gStartUpMessageStarts;
}

bool cPopUpMessageBoxAtStartUpProcess::WasLastFirstStart()
{
    return gStartUpMessageFirst;
}

void cPopUpMessageBoxAtStartUpProcess::Reset()
{
    gStartUpMessageStarts = 0;
    gStartUpMessageFirst = false;
}
