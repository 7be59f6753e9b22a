// The two generator designs behind BN_GetRandom and the process-wide service that
// serialises them. The service takes its entropy poll as a parameter so that tests can
// watch and steer the reseeds.
#pragma once

#include "entropy.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace korvan::crypto {

// Type 2: eight secret slots; refills hash pairs of slots into a 140-byte buffer.
struct Type2State {
    uint8_t slots[8][20];
    uint8_t buffer[140];
    int32_t position;  // next unread byte of buffer; 140 means empty
    int32_t a;         // the slot the next refill starts from
};

// Type 1: two banks of nine cells stepped through nibble tables.
struct Type1State {
    uint32_t w[9];
    uint32_t v[9];
};

struct RandomGenerator {
    int32_t type;
    Type1State type1;
    Type2State type2;
};

int GeneratorSetup(RandomGenerator *gen, int type, const uint8_t *seed, size_t len, EntropyPoll poll);
int GeneratorReseed(RandomGenerator *gen, const uint8_t *bytes, size_t len, EntropyPoll poll);
int GeneratorGenerate(RandomGenerator *gen, uint8_t *out, size_t len);

// The process-wide generator: one-time start, one mutex, a reseed every 100,000 bytes.
class RandomService {
public:
    static constexpr uint32_t kReseedInterval = 100000;

    explicit RandomService(EntropyPoll poll) : poll_(poll) {}

    // Starts the generator once; later calls, also racing ones, wait for that start.
    void Start(int type, const uint8_t *seed, size_t len);
    void Get(uint8_t *out, size_t len);
    void AddSeed(const uint8_t *data, size_t len);

    // For tests: the state as it is now (under the lock).
    RandomGenerator Snapshot();
    uint32_t OutputCounter();

private:
    EntropyPoll poll_;
    std::once_flag started_;
    std::mutex lock_;
    RandomGenerator generator_{};
    uint32_t outputCounter_ = 0;
};

}  // namespace korvan::crypto
