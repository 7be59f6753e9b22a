// libFuzzer target: the key-file reader over any file, opened with the seeds' password
// ("fuzz"). A key it opens is an RSAPrivateKey that the certificate core loads.
#include <cstdint>

#include "private_key_file.h"
#include "rsa_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto open = brisca::open_private_key({data, size}, "fuzz");
    if (open.result == brisca::KeyFileResult::Ok) {
        if (open.rsaPrivateKey.empty() || !korvan::cert::load_private_key(open.rsaPrivateKey)) __builtin_trap();
    } else if (!open.rsaPrivateKey.empty()) {
        __builtin_trap();
    }
    return 0;
}
