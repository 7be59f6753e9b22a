// Clears memory that held a PIN with stores the compiler may not drop.
#pragma once

#include <cstddef>

namespace dornell {

inline void Wipe(void *memory, std::size_t size) {
    auto *bytes = static_cast<volatile unsigned char *>(memory);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

}  // namespace dornell
