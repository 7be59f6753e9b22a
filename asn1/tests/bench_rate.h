// The rates of benchmark steps, items a second over a set of items: the steps take turns
// of about a tenth of a second for ten rounds and each keeps its best turn, so on a machine
// shared with other work all steps meet the same disturbance and the least disturbed turn
// counts.
#ifndef KORVAN_ASN_BENCH_RATE_H
#define KORVAN_ASN_BENCH_RATE_H

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>

template <class Step>
double turn_rate(size_t count, Step &step) {
    using Clock = std::chrono::steady_clock;
    size_t done = 0;
    const auto start = Clock::now();
    std::chrono::duration<double> elapsed{};
    do {
        for (size_t i = 0; i < count; ++i) step(i);
        done += count;
        elapsed = Clock::now() - start;
    } while (elapsed.count() < 0.1);
    return static_cast<double>(done) / elapsed.count();
}

template <class... Steps>
std::array<double, sizeof...(Steps)> best_rates(size_t count, Steps... steps) {
    std::array<double, sizeof...(Steps)> best{};
    for (int round = 0; round < 10; ++round) {
        size_t k = 0;
        ((best[k] = std::max(best[k], turn_rate(count, steps)), ++k), ...);
    }
    return best;
}

#endif
