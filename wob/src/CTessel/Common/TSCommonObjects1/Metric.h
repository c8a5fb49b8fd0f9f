#pragma once
// The metrics of InterpolatorNG: how a range measures the way between two
// values, brings a value into the range and tells when two values are near.
// Linear ranges clamp, elastic ones mirror at their ends, circular ones wrap
// and are travelled the shorter way (or always upward, or always downward).
//
// Metrics are plain counted objects (TSPtr over the platform count), not
// logic objects. MetricList holds one shared entry of each class, built once
// for the process and used only to make instances.
#include "CTessel/Common/TSMemory.h"
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "qe/Types.h"

class Metric : public PlatformLib::ReferenceCountedObject {
public:
    // A new, empty object of the same class.
    virtual Metric* Create(float min, float max) = 0;
    // A new object of the same class, initialised with the range.
    Metric* CreateInstance(float min, float max);
    virtual void Init(float min, float max) {
        m_Min = min;
        m_Max = max;
    }
    // The signed way from b to a.
    virtual float Distance(float a, float b) = 0;
    virtual float Normalize(float x) = 0;
    virtual bool Near(float a, float b, float tolerance) = 0;

    float m_Min = 0.0f;
    float m_Max = 0.0f;
};

// a - b, clamped into [min, max].
class LinearMetric : public Metric {
public:
    Metric* Create(float, float) override { return new LinearMetric(); }
    float Distance(float a, float b) override { return a - b; }
    float Normalize(float x) override;
    bool Near(float a, float b, float tolerance) override;
};

// A value past an end is mirrored at that end until it lies inside. An
// infinite value counts as the nearer end, a range whose min is not below
// its max as the one point min, and a value far outside folds over the
// period 2 (max - min) at once rather than mirror by mirror.
class LinearElasticMetric : public LinearMetric {
public:
    Metric* Create(float, float) override { return new LinearElasticMetric(); }
    float Normalize(float x) override;
};

// The range [min, max] as a circle of the period max - min starting at min.
// A period of 0 gives NaN positions.
class CircularMetric : public Metric {
public:
    Metric* Create(float, float) override { return new CircularMetric(); }
    // The base's min and max stay 0.
    void Init(float min, float max) override {
        m_Origin = min;
        m_Period = max - min;
    }
    // The shorter signed way round; at exactly half a period, the way round.
    float Distance(float a, float b) override;
    // Into [origin, origin + period]; the top end only for negative values.
    float Normalize(float x) override;
    bool Near(float a, float b, float tolerance) override;

    float m_Origin = 0.0f;
    float m_Period = 0.0f;
};

// Never positive: the interpolator moves only toward larger values.
class CWMetric : public CircularMetric {
public:
    Metric* Create(float, float) override { return new CWMetric(); }
    float Distance(float a, float b) override;
};

// Never negative: the interpolator moves only toward smaller values.
class CCWMetric : public CircularMetric {
public:
    Metric* Create(float, float) override { return new CCWMetric(); }
    float Distance(float a, float b) override;
};

// The five metrics by label ("Linear", "LinearElastic", "Circular",
// "CircularCW", "CircularCCW"), the list of the "Metric" property.
struct MetricList {
    static unsigned GetCount() { return 5; }
    static const char* GetLabel(unsigned index);
    // The shared entry; null past the list.
    static TSPointer<Metric> GetValue(unsigned index);
    static const char* GetSignature() { return "Metric"; }
};
