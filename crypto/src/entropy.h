// The entropy record that a poll of the system fills, and the helpers that feed it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvan::crypto {

struct EntropyRecord {
    uint8_t ring[512];
    uint32_t count;     // bytes fed, saturating at 512
    uint32_t position;  // next ring index, taken modulo 512
};

// XORs len bytes into the ring, wrapping; NULL record or bytes feed nothing.
void FeedEntropy(EntropyRecord *record, const void *bytes, size_t len);

template <class T>
void FeedValue(EntropyRecord &record, const T &value) {
    FeedEntropy(&record, &value, sizeof value);
}

// Packs runs of equal bytes in place (n >= 2 equal bytes become n, byte); returns the
// packed length, never more than len. The result is entropy input only.
size_t RunLengthPack(uint8_t *bytes, size_t len);

// A poll of the system: level 1 the cheap sources, level 2 also the screen strips. It
// always ends with bytes from the operating system's own generator.
using EntropyPoll = void (*)(EntropyRecord &record, int level);
void SystemEntropyPoll(EntropyRecord &record, int level);

// Fills out from the operating system's generator; false when it cannot.
bool SystemRandomBytes(uint8_t *out, size_t len);

}  // namespace korvan::crypto
