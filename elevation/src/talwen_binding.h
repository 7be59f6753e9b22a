// Talwen's judgement of whether a certificate may be offered, bound at run time.
#pragma once

#include <cstdint>
#include <span>

namespace hexmire {

// Talwen's BNKW_IsAcceptableCert (x1, x2, x3, certificate): Talwen is taken from the process
// when it is loaded, else loaded from the agent's folder for this call only. A Talwen that
// cannot be loaded or lacks the function accepts every certificate. Non-zero: acceptable.
int CheckAcceptableCert(int x1, int x2, int x3, std::span<const uint8_t> certificate);

}  // namespace hexmire
