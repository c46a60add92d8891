// The statistics the benchmark programs print.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The value below which the share P (0 to 1) of the values lie: the value at
// index P * size of the sorted values (the last one at most).
inline double Percentile(std::vector<double> v, double P) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(P * static_cast<double>(v.size())));
    return v[i];
}

// The middle value (the upper one of an even count).
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
