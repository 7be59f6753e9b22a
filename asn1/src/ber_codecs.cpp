// The BER and DER codec entries that the module link installs. The decoder
// is in src/decoder; the encoder is not part of the library yet, so asking
// to encode reports that no codec is linked for the rules.
#include "asn_objsets.h"

extern "C" int ber_decode_pdu(AsnContext *ctx, int *pdu, AsnBuffer *in, void **valueOut, uint32_t flags);

extern "C" AsnCodecFamily asn_ber_codecs(void) {
    return {nullptr, ber_decode_pdu};
}
