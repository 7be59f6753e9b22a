// The critical count that ties a client's session cookies to its secure slot: the
// only thing between a cached, client-authenticated session and any local program
// that presents the slot's cookie, so it comes from the crypto library's generator.
#pragma once

#include <cstdint>

// A count from 1 to 2147483647; -1 when the generator fails.
int32_t NewCriticalCount();
// A presented count resumes a slot only when it is a real count equal to the slot's.
inline bool CriticalCountMatches(int32_t presented, int32_t stored) {
    return presented > 0 && presented == stored;
}
