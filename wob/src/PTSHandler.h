#pragma once
// The catalogue handler. For now only the registration-server address the
// game-server connections use; the catalogue subsystem fills it at Init and
// from the catalogue's "RegServerIP".
#include "qe/String.h"

class PTSHandler {
public:
    const Qe::String& GetRegServerIP() const { return m_RegServerIP; }
    void SetRegServerIP(Qe::PureString address) { m_RegServerIP = Qe::String(address); }

private:
    Qe::String m_RegServerIP;
};

inline PTSHandler gPTSHandler;
