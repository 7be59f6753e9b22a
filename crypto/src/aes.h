// AES's two block routines (portable tables, processor instructions) over one schedule.
#pragma once

#include "block_cipher.h"

#include <cstddef>
#include <cstdint>

namespace korvan::crypto {

// The schedule: word 0 the number of rounds, the round keys as big-endian words from word 4,
// and the same round keys again in byte order from this word on, as the AES instructions
// take them.
inline constexpr size_t kAesByteOrderKeys = 64;

// One block with the lookup tables, whatever the processor.
void AesPortableCrypt(const uint32_t *schedule, int direction, const uint8_t *in, uint8_t *out);

// The same with the processor's AES instructions (only where UseFeature(CpuFeature::kAes)).
void AesNiCrypt(const uint32_t *schedule, int direction, const uint8_t *in, uint8_t *out);
// ECB, CBC and CTR with a 16-byte counter over whole blocks, several blocks in flight where
// the mode allows; false for any other mode, which the caller then runs block by block.
bool AesNiBlocks(const ModeRun &run, bool decrypt, uint8_t *out, const uint8_t *in, size_t blocks);

}  // namespace korvan::crypto
