#include "CTessel/Common/TSCommonObjects1/Metric.h"

#include <cmath>

Metric* Metric::CreateInstance(float min, float max) {
    Metric* metric = Create(min, max);
    metric->Init(min, max);
    return metric;
}

float LinearMetric::Normalize(float x) {
    const float y = m_Max > x ? x : m_Max;
    return y > m_Min ? y : m_Min;
}

bool LinearMetric::Near(float a, float b, float tolerance) { return std::fabs(a - b) < tolerance; }

float LinearElasticMetric::Normalize(float x) {
    const float min = m_Min, max = m_Max;
    if (!(min < max)) return min;
    if (std::isinf(x)) return x < 0.0f ? min : max;
    if (!(x < min || x > max)) return x; // inside, or NaN
    // In double: the ends of a range as wide as floats go may not be
    // doubled in single precision. A few mirrors as they come ...
    const double lo = min, hi = max;
    double y = x;
    for (int mirrors = 0; mirrors < 4 && (y < lo || y > hi); ++mirrors) y = y < lo ? 2.0 * lo - y : 2.0 * hi - y;
    if (y < lo || y > hi) {
        // ... then the rest at once: far outside, a step of 2 (max - min)
        // may not move the value at all.
        const double width = hi - lo;
        double r = std::fmod(y - lo, 2.0 * width);
        if (r < 0.0) r += 2.0 * width;
        y = r <= width ? lo + r : lo + 2.0 * width - r;
    }
    const float result = float(y);
    return result < min ? min : (result > max ? max : result);
}

float CircularMetric::Distance(float a, float b) {
    const float diff = (a - m_Origin) - (b - m_Origin);
    const float alt = std::fabs(std::fabs(diff) - m_Period);
    const float around = diff > 0.0f ? -alt : alt;
    return std::fabs(diff) < alt ? diff : around;
}

float CircularMetric::Normalize(float x) {
    const float offset = x - m_Origin;
    if (offset >= 0.0f) return m_Origin + std::fmod(offset, m_Period);
    return m_Origin + m_Period - std::fmod(-offset, m_Period);
}

bool CircularMetric::Near(float a, float b, float tolerance) {
    const float d = std::fabs(a - b);
    return d < tolerance || std::fabs(m_Period - d) < tolerance;
}

float CWMetric::Distance(float a, float b) {
    const float diff = (a - m_Origin) - (b - m_Origin);
    return diff <= 0.0f ? diff : -std::fabs(diff - m_Period);
}

float CCWMetric::Distance(float a, float b) {
    const float diff = (a - m_Origin) - (b - m_Origin);
    return diff >= 0.0f ? diff : std::fabs(std::fabs(diff) - m_Period);
}

namespace {
const char* const kMetricLabels[] = {"Linear", "LinearElastic", "Circular", "CircularCW", "CircularCCW"};

// The shared entries, made together on first use; never given a range.
struct SharedMetrics {
    LinearMetric linear;
    LinearElasticMetric elastic;
    CircularMetric circular;
    CWMetric cw;
    CCWMetric ccw;
    Metric* entries[5] = {&linear, &elastic, &circular, &cw, &ccw};
};
} // namespace

const char* MetricList::GetLabel(unsigned index) { return index < 5 ? kMetricLabels[index] : ""; }

TSPointer<Metric> MetricList::GetValue(unsigned index) {
    static SharedMetrics shared;
    return TSPointer<Metric>(index < 5 ? shared.entries[index] : nullptr);
}
