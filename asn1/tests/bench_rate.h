// The rate of a benchmark step: how many items a second it takes over a
// set of items, measured for about two seconds.
#ifndef KORVAN_ASN_BENCH_RATE_H
#define KORVAN_ASN_BENCH_RATE_H

#include <chrono>
#include <cstddef>

template <class Step>
double per_second(size_t count, Step step) {
    using Clock = std::chrono::steady_clock;
    constexpr double kSeconds = 2.0;
    size_t done = 0;
    auto start = Clock::now();
    std::chrono::duration<double> elapsed{};
    do {
        for (size_t i = 0; i < count; ++i) step(i);
        done += count;
        elapsed = Clock::now() - start;
    } while (elapsed.count() < kSeconds);
    return static_cast<double>(done) / elapsed.count();
}

#endif
