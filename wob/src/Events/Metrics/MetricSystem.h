#pragma once
// The metric system: the listeners that turn the game's events into
// analytics events and game-server telemetry records, built at boot from the
// game data's "game_cfg.qep|metric_events.cfg", and a direct call for code
// that reports an analytics event without an event object.
//
//   gMetricSystem.AddMetricEvent("Purchase", "item", itemName, "price", cents);
#include "qe/Print.h"
#include "qe/String.h"

class MetricSystem {
public:
    // Builds the listeners the metric configuration lists (once, at boot).
    void Init();
    // Raises the session-begin event (right after Init).
    void SessionStart();
    // Sends one analytics event named `name` with the pairs whose key is not
    // empty, in order; each value is printed as "%n" prints it.
    void AddMetricEvent(Qe::PureString name, Qe::PureString key1 = {}, const Qe::FormatParameter& value1 = noValue(),
                        Qe::PureString key2 = {}, const Qe::FormatParameter& value2 = noValue(),
                        Qe::PureString key3 = {}, const Qe::FormatParameter& value3 = noValue(),
                        Qe::PureString key4 = {}, const Qe::FormatParameter& value4 = noValue());

private:
    static Qe::FormatParameter noValue();
};

extern MetricSystem gMetricSystem;
