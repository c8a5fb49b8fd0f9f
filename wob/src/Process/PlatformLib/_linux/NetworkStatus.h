#pragma once
// The network-status stand-in of the application delegate: a thread probes
// the network every 2 s and publishes the type the platform library reads
// with GetNetworkType. 0 no network (also before the first probe), 2 a
// network that is not cellular, 255 the cellular data network.
//
// A probe finds a network when an interface other than loopback is up and,
// when a probe host ("host:port") is set, a TCP connection to it succeeds.
// The probe host is empty by default, so nothing leaves the machine.
#include "qe/String.h"
#include "qe/Types.h"

namespace PlatformLib {
namespace NetworkStatus {

constexpr s32 kNone = 0;
constexpr s32 kWifi = 2;
constexpr s32 kCellular = 255;

// The last published type; lock-free, any thread.
s32 GetNetworkType();
// Publishes a type (tests set 0, 2 or 255 and start no thread).
void SetNetworkType(s32 type);

void SetProbeHost(Qe::PureString hostAndPort);
Qe::String GetProbeHost();
// One probe on the calling thread: 2 or 0.
s32 Probe();

// Starts the probing thread once; later calls do nothing. Stop ends it and
// waits for it (at most one probe's time).
void Start();
void Stop();
bool IsRunning();

} // namespace NetworkStatus
} // namespace PlatformLib
