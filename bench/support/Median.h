#pragma once
// The median of paired timings: benchmarks that run ours and the well-known
// implementation in turns report it, steadier than a mean under load.
#include <algorithm>
#include <vector>

namespace QeBench {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t const m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

} // namespace QeBench
