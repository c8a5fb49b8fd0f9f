/*
 * Keeps the internet flag in step with the platform's network type and gates online features on
 * it. ForceSignInIfNeeded trusts the flag from the last Update, and hands a missing player or
 * connection to the shell hooks.
 */
#include "shell/Net.h"

#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "shell/ShellHooks.h"
#include "qe/Log.h"

Net net;

namespace {
Qe::Log log_net(Qe::log, "network", Qe::INFO);
}

void Net::Update() {
    const bool internet = PlatformLib::NetworkStatus::GetNetworkType() != 0;
    if (internet == m_Internet) return;
    // Stored before the event fires, so a handler calling IsInternet sees the new value.
    m_Internet = internet;
    networkEvent(1);
}

PlatformLib::OnlineID Net::MakeOnlineID(Qe::PureString platformId) {
    if (platformId.length() <= 2) return PlatformLib::OnlineID();
    return PlatformLib::OnlineID(Qe::PureString(platformId.data() + 2, platformId.length() - 2));
}

bool Net::ForceSignInIfNeeded(Qe::Delegate<void(bool)> done) {
    if (IsInternet() && IsUserOnline()) return true;
    if (IsInternet()) {
        shellHooks.startSignIn(done);
        return false;
    }
    if (shellHooks.showMessageBox.isEmpty())
        log_net.write(Qe::WARNING, "no message boxes to show \"%n\"", Qe::PureString("GO_ONLINE"));
    else
        shellHooks.showMessageBox("GO_ONLINE", "MBOK");
    return false;
}
