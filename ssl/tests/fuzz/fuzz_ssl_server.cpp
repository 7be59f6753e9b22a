// libFuzzer target: our server against a client whose bytes come from the input (its first
// byte holds the server's options, ServerOption), including SSLv2-format hellos.
#include "fuzz_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sslfuzz::check_replay(true, {data, size});
    return 0;
}
