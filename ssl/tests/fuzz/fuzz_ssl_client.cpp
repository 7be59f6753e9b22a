// libFuzzer target: our client against a server whose bytes come from the input (its first
// byte holds the client's options, ClientOption). The seeds are handshakes recorded between
// our own client and server (make_ssl_seeds), so mutations start from complete, valid flights.
#include "fuzz_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sslfuzz::check_replay(false, {data, size});
    return 0;
}
