// The figures a benchmark prints for repeated runs: the least and the median, in milliseconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

struct Timing {
    double least, median;
};

inline Timing timing(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

inline double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
