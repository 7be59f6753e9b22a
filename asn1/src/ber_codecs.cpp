// The BER and DER codec entries that the module link installs: the decoder
// in src/decoder, the encoder in src/encoder.
#include "asn_objsets.h"

extern "C" int ber_decode_pdu(AsnContext *ctx, int *pdu, AsnBuffer *in, void **valueOut, uint32_t flags);
extern "C" int ber_encode_pdu(AsnContext *ctx, int pdu, const void *value, AsnBuffer *out, uint32_t flags);

extern "C" AsnCodecFamily asn_ber_codecs(void) {
    return {ber_encode_pdu, ber_decode_pdu};
}
