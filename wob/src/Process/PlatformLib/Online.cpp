/*
 * Keeps the last network type from NetworkStatus, refreshing it from OnWork after more than a
 * second or at the first GetNetworkType.
 */
#include "Process/PlatformLib/Online.h"

#include "Process/PlatformLib/_linux/NetworkStatus.h"

namespace PlatformLib {

Online::Online() : Service("Online", true) {}

Online::~Online() = default;

NetworkType Online::GetNetworkType() {
    if (m_NetworkType == -1) UpdateNetworkType();
    return m_NetworkType;
}

void Online::UpdateNetworkType() {
    const NetworkType type = NetworkStatus::GetNetworkType();
    if (type != m_NetworkType) {
        const NetworkType old = m_NetworkType;
        // Stored before the event goes out, so a handler that calls GetNetworkType gets the new
        // type.
        m_NetworkType = type;
        networkTypeChanged(old, type);
    }
    m_Elapsed = 0.0;
}

bool Online::OnStart(double) {
    m_Elapsed = 0.0;
    return true;
}

bool Online::OnWork(double dt) {
    m_Elapsed += dt;
    if (m_Elapsed > 1.0) UpdateNetworkType();
    return false;
}

} // namespace PlatformLib
