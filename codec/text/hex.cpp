#include "text_codecs.h"

namespace korvan::codec {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Lower-case letters are not digits here: they count as zero like any other
// stray character, which is what peers of this format have always done.
unsigned NibbleOf(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 0;
}

}  // namespace

int EncodeHex(char *out, const unsigned char *in, int length) {
    int written = 0;
    for (int i = 0; i < length; ++i) {
        out[written++] = kDigits[in[i] >> 4];
        out[written++] = kDigits[in[i] & 0x0f];
    }
    out[written] = '\0';
    return written;
}

int DecodeHex(unsigned char *out, const char *in, int length) {
    const int count = length > 0 ? length / 2 : 0;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>((NibbleOf(in[2 * i]) << 4) | NibbleOf(in[2 * i + 1]));
    return count;
}

}  // namespace korvan::codec
