/*
 * Builds the fixed-size blocks sent to the agent by copying text into zero-filled arrays, so the
 * bytes left after each copied text serve as its terminator.
 */
#include "agent_blocks.h"

#include <algorithm>

namespace browser {
namespace {

// Copies at most max bytes and writes no terminator; callers pass a max that leaves a zeroed byte
// after the field.
void CopyField(std::string_view text, char *field, std::size_t max) {
    const std::size_t n = std::min(text.size(), max);
    std::copy_n(text.data(), n, field);
}

}  // namespace

HostBlock HostRegistrationBlock(std::string_view host, std::string_view port) {
    HostBlock block{};
    CopyField(host, block.data(), kHostFieldMax);
    CopyField(port, block.data() + kPortOffset, kHostFieldMax);
    return block;
}

std::optional<ExceptListBlock> ExceptProxyListBlock(std::size_t characters, std::string_view bytes) {
    // The caller's character count is checked, not bytes.size(): 4096 or more is refused, while
    // the bytes are cut to fit anyway.
    if (characters >= kExceptListBlockSize) return std::nullopt;
    ExceptListBlock block{};
    CopyField(bytes, block.data(), kExceptListBlockSize - 1);
    return block;
}

}  // namespace browser
