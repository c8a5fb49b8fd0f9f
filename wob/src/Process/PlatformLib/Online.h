#pragma once
// The network type as a service: polled once per second and announced
// through networkTypeChanged(old, new) when it changes. Only 0 (no network)
// and "any other value" matter to the platform library.
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/Singleton.h"

namespace PlatformLib {

using NetworkType = s32;

class Online : public Service {
public:
    Online();
    ~Online() override;

    static Online* Get() { return Singleton<Online>::Get(); }

    // The first call asks for the type before answering.
    NetworkType GetNetworkType();
    void UpdateNetworkType();

    bool OnStart(double dt) override;
    bool OnWork(double dt) override;

    Event<void(NetworkType, NetworkType)> networkTypeChanged;

private:
    double m_Elapsed = 1.0;
    NetworkType m_NetworkType = -1;
};

} // namespace PlatformLib
