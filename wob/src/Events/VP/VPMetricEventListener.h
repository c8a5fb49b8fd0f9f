#pragma once
// The product's own metric listener: the configuration may name it; it
// reads no keys and reports nothing.
#include "Events/Metrics/MetricSystem.h"

class cVPMetricEventListener : public cMetricEventListenerBase {
public:
    static tClassRTI<cVPMetricEventListener> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostSerialize() override {}
};
