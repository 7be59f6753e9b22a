#pragma once

#include <cstddef>
#include <cstdint>

namespace korvan::crypto {

// Whether this processor has the SHA extensions (checked once).
bool HasShaExtensions();
// SHA-1 compression of count 64-byte blocks with those extensions.
void Sha1CompressShaNi(uint32_t h[5], const uint8_t *blocks, size_t count);

// The same in plain C++, for every processor.
void Sha1CompressPortable(uint32_t h[5], const uint8_t *blocks, size_t count);

}  // namespace korvan::crypto
