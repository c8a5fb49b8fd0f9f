#include "shell/Net.h"

#include "Process/PlatformLib/_linux/NetworkStatus.h"

Net net;

void Net::Update() {
    const bool internet = PlatformLib::NetworkStatus::GetNetworkType() != 0;
    if (internet == m_Internet) return;
    m_Internet = internet;
    networkEvent(1);
}
