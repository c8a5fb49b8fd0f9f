/*
 * Keeps a current answer to whether the device has a network. A background thread started by Start
 * runs Probe, stores the result in an atomic and sleeps two seconds, until Stop wakes it and joins
 * it. GetNetworkType just reads the atomic, so it never waits for a probe. The mutex guards the
 * probe host and the thread's flags.
 */
#include "Process/PlatformLib/_linux/NetworkStatus.h"

#include "Process/PlatformLib/Socket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace PlatformLib {
namespace NetworkStatus {

namespace {
std::atomic<s32> gNetworkType{kNone};

struct ProbeThread {
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
    bool stopping = false;
    bool running = false;
    Qe::String probeHost;
};

ProbeThread& state() {
    // Destroying a std::thread that is still joinable ends the process, so this object is never
    // destroyed, even if Stop was not called before exit.
    static ProbeThread* probe = new ProbeThread(); // outlives static destructors
    return *probe;
}

bool hasNonLoopbackInterface() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* at = list; at && !found; at = at->ifa_next) {
        // getifaddrs can list interfaces without an address, so the pointer is tested before the
        // family is read.
        if (!at->ifa_addr || !(at->ifa_flags & IFF_UP) || (at->ifa_flags & IFF_LOOPBACK)) continue;
        found = at->ifa_addr->sa_family == AF_INET || at->ifa_addr->sa_family == AF_INET6;
    }
    freeifaddrs(list);
    return found;
}

// A bounded TCP connect: two seconds at most.
bool canReach(Qe::PureString hostAndPort) {
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    if (SocketBase::GetNetworkAddress(hostAndPort, address) != kSocketOK) return false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool reached = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (!reached && errno == EINPROGRESS) {
        pollfd entry{fd, POLLOUT, 0};
        // A ready socket means only that the attempt has ended; SO_ERROR tells whether it
        // succeeded. After a timeout, reached stays false.
        if (poll(&entry, 1, 2000) == 1) {
            int error = 0;
            socklen_t size = sizeof(error);
            reached = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
    }
    close(fd);
    return reached;
}

void run() {
    ProbeThread& probe = state();
    std::unique_lock<std::mutex> hold(probe.lock);
    while (!probe.stopping) {
        // Probe takes the same mutex through GetProbeHost, so holding it here would deadlock; Stop
        // can also set its flag during a slow probe.
        hold.unlock();
        gNetworkType.store(Probe());
        hold.lock();
        // The condition is checked before sleeping, so a stop requested during the probe is not
        // missed.
        probe.wake.wait_for(hold, std::chrono::seconds(2), [&] { return probe.stopping; });
    }
}
} // namespace

s32 GetNetworkType() { return gNetworkType.load(std::memory_order_relaxed); }
// While the thread runs, the next probe overwrites a value set here.
void SetNetworkType(s32 type) { gNetworkType.store(type); }

void SetProbeHost(Qe::PureString hostAndPort) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().probeHost = hostAndPort;
}

Qe::String GetProbeHost() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().probeHost;
}

s32 Probe() {
    if (!hasNonLoopbackInterface()) return kNone;
    const Qe::String host = GetProbeHost();
    // Without a probe host, an interface that is up is enough. The kind of link is not examined,
    // so a wired one gives kWifi as well.
    if (!host.isEmpty() && !canReach(host)) return kNone;
    return kWifi;
}

void Start() {
    ProbeThread& probe = state();
    std::lock_guard<std::mutex> hold(probe.lock);
    if (probe.running) return;
    probe.stopping = false;
    probe.running = true;
    probe.thread = std::thread(run);
}

void Stop() {
    ProbeThread& probe = state();
    {
        std::lock_guard<std::mutex> hold(probe.lock);
        if (!probe.running) return;
        probe.stopping = true;
    }
    probe.wake.notify_all();
    // The lock is released before joining because the thread needs it to see the flag and leave.
    // Until the join is over running stays true, so a Start in between returns without replacing a
    // thread that is still joinable.
    probe.thread.join();
    std::lock_guard<std::mutex> hold(probe.lock);
    probe.running = false;
}

bool IsRunning() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().running;
}

} // namespace NetworkStatus
} // namespace PlatformLib
