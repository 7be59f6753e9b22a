#include "critical_count.h"

#include "KorvanCrypto.h"

int32_t NewCriticalCount() {
    // Zero is what a fresh slot holds, so it is drawn again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned char bytes[4] = {};
        if (BN_GetRandom(bytes, sizeof bytes) != 0) return -1;
        uint32_t value = (static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                          static_cast<uint32_t>(bytes[2]) << 8 | bytes[3]) &
                         0x7FFFFFFFu;
        if (value != 0) return static_cast<int32_t>(value);
    }
    return -1;
}
