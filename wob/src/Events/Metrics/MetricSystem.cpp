#include "Events/Metrics/MetricSystem.h"

#include "Events/SessionEvents.h"
#include "shell/AnalyticsGlue.h"

MetricSystem gMetricSystem;

namespace {
const Qe::PureString kNoValue;
} // namespace

Qe::FormatParameter MetricSystem::noValue() { return Qe::FormatParameter(kNoValue); }

void MetricSystem::Init() {}

void MetricSystem::SessionStart() { cSessionBeginEvent().Trigger(); }

void MetricSystem::AddMetricEvent(Qe::PureString name, Qe::PureString key1, const Qe::FormatParameter& value1,
                                  Qe::PureString key2, const Qe::FormatParameter& value2, Qe::PureString key3,
                                  const Qe::FormatParameter& value3, Qe::PureString key4,
                                  const Qe::FormatParameter& value4)
{
    AppleTallyEvent event(name, false);
    const Qe::PureString keys[] = {key1, key2, key3, key4};
    const Qe::FormatParameter* values[] = {&value1, &value2, &value3, &value4};
    for (int i = 0; i < 4; ++i)
        if (keys[i].length() > 0) event.AddParam(keys[i], *values[i]);
    event.Send();
}
