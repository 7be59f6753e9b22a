// libFuzzer target: what the certificate dialogs show of any certificate: names as text,
// times, serial and fingerprints.
#include <cstdint>

#include "cert_summary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto summary = brisca::summarize_certificate({data, size});
    if (summary && (summary->sha1.size() != 59 || summary->sha256.size() != 95)) __builtin_trap();
    return 0;
}
