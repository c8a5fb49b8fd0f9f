/*
 * Registers the listener's class record with the metric listener base as parent.
 */
#include "Events/VP/VPMetricEventListener.h"

tClassRTI<cVPMetricEventListener> cVPMetricEventListener::s_ClassRTI(
    "cVPMetricEventListener", [](tChildRTIClass& rti) { rti.AddParent<cMetricEventListenerBase>(); });
