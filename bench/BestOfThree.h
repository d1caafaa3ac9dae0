#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

/// The shortest of three runs of `action`, in seconds: the run least disturbed by the rest of
/// the machine.
inline double bestOfThree(const std::function<void()>& action) {
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        action();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}
