#include "qe/AudioSession.h"

void AudioNotifyHandler::handleInterruption(int interruptionType)
{
    if (!m_output)
        return;
    switch (interruptionType) {
    case InterruptionBegan:
        m_output->stop();
        break;
    case InterruptionEnded:
        // There is no separate session to re-activate here: starting the
        // output claims the device again.
        m_output->start();
        break;
    default:
        break;
    }
}
