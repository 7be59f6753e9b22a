#include "entropy.h"

namespace korvan::crypto {

void FeedEntropy(EntropyRecord *record, const void *bytes, size_t len) {
    if (!record || !bytes) return;
    record->count = uint32_t(len >= 512 || record->count + len >= 512 ? 512 : record->count + len);
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    for (size_t i = 0; i < len; ++i) {
        uint32_t at = record->position % 512;
        record->ring[at] ^= p[i];
        record->position = at + 1;
    }
}

size_t RunLengthPack(uint8_t *bytes, size_t len) {
    size_t out = 0;
    for (size_t i = 0; i < len;) {
        size_t run = 1;
        while (i + run < len && bytes[i + run] == bytes[i] && run < 255) ++run;
        uint8_t value = bytes[i];
        if (run >= 2) {
            bytes[out++] = uint8_t(run);
            bytes[out++] = value;
        } else {
            bytes[out++] = value;
        }
        i += run;
    }
    return out;
}

}  // namespace korvan::crypto
