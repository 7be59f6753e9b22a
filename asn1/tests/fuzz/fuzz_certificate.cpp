// libFuzzer target: the input decoded as a certificate (PDU 136) the way the library's API
// decodes every certificate of the suite (DER, the library's flags), then leniently. What
// decodes encodes again, and decode, encode and decode agree.
#include "fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    asn1fuzz::decode_and_check(136, ASN_DER, asn1fuzz::kLibraryFlags, data, size, true);
    asn1fuzz::decode_and_check(136, ASN_DER, asn1fuzz::kLibraryFlags | asn1fuzz::kLenient, data, size, true);
    return 0;
}
