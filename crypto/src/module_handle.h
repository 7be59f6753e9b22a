#pragma once

namespace korvan::crypto {
// The library's own module handle, recorded at load (Windows); null elsewhere.
inline void *g_libraryModule = nullptr;
}  // namespace korvan::crypto
