/*
 * Passes a searched ball's position on to the event's handlers.
 */
#include "Events/TelemetryHandler.h"

void TelemetryHandler::OnBallSearch(Qe::Vector3_float position) { m_BallSearchEvent.Trigger(position); }
