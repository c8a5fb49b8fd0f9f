#pragma once
// The telemetry service the table's rules report to. So far it carries the
// one event the logic raises: the position of a ball the stuck-ball barrier
// had to search for. The metric listeners attach their handlers to it.
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/Singleton.h"
#include "qe/Vector.h"

class TelemetryHandler {
public:
    using BallSearchEvent = PlatformLib::Event<void(Qe::Vector3_float)>;

    BallSearchEvent& GetBallSearchEvent() { return m_BallSearchEvent; }
    // Calls every handler with the ball's position, at once, in the order
    // they registered.
    void OnBallSearch(Qe::Vector3_float position);

private:
    BallSearchEvent m_BallSearchEvent;
};
