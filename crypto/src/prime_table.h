// The first 3,000 primes (2 to 27,449), computed at compile time: trial division screens
// with the first 500 to 3,000 of them and Miller-Rabin takes its bases from entries 500 on.
#pragma once

#include <array>
#include <cstdint>

namespace korvan::bn {

constexpr int kSmallPrimeCount = 3000;

constexpr std::array<uint16_t, kSmallPrimeCount> make_small_primes() {
    std::array<uint16_t, kSmallPrimeCount> primes{};
    int count = 0;
    for (uint32_t candidate = 2; count < kSmallPrimeCount; ++candidate) {
        bool prime = true;
        for (int i = 0; i < count && static_cast<uint32_t>(primes[i]) * primes[i] <= candidate; ++i)
            if (candidate % primes[i] == 0) {
                prime = false;
                break;
            }
        if (prime) primes[count++] = static_cast<uint16_t>(candidate);
    }
    return primes;
}

inline constexpr std::array<uint16_t, kSmallPrimeCount> kSmallPrimes = make_small_primes();
static_assert(kSmallPrimes[kSmallPrimeCount - 1] == 27449);

}  // namespace korvan::bn
