#include "shell/Net.h"

#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "shell/ShellHooks.h"

Net net;

void Net::Update() {
    const bool internet = PlatformLib::NetworkStatus::GetNetworkType() != 0;
    if (internet == m_Internet) return;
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
    PlatformLib::RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess("GO_ONLINE", 0, 0, 0));
    box->AddFunction("MBOK", 0, cGUIMsgBoxProcess::Handler(), 0);
    return false;
}
