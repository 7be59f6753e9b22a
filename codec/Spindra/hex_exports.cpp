#include "Spindra.h"
#include "text_codecs.h"

extern "C" int BNSSL_Encode_Hex(char *out, const unsigned char *in, int length) {
    if (out == nullptr || (in == nullptr && length > 0)) return -1;
    return korvan::codec::EncodeHex(out, in, length);
}

extern "C" int BNSSL_Decode_Hex(unsigned char *out, const char *in, int length) {
    if (out == nullptr || in == nullptr) return -1;
    return korvan::codec::DecodeHex(out, in, length);
}
