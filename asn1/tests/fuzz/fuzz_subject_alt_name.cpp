// libFuzzer target: the input decoded as a subjectAltName extension value (PDU 16), which the
// agent decodes from every server certificate to match the host. What decodes encodes again,
// and decode, encode and decode agree.
#include "fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    asn1fuzz::decode_and_check(16, ASN_DER, asn1fuzz::kLibraryFlags, data, size, true);
    return 0;
}
