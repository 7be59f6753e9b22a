// libFuzzer target: the hex decoder over any text into exactly length / 2 bytes, then
// decode(encode(decoded)) == decoded.
#include <cstdint>
#include <vector>

#include "text_codecs.h"

using namespace korvan::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int length = static_cast<int>(size);
    std::vector<unsigned char> decoded(size / 2);
    const int n = DecodeHex(decoded.data(), reinterpret_cast<const char *>(data), length);
    if (n != length / 2) __builtin_trap();
    std::vector<char> encoded(2 * decoded.size() + 1);
    if (EncodeHex(encoded.data(), decoded.data(), n) != 2 * n || encoded[2 * decoded.size()] != '\0') __builtin_trap();
    std::vector<unsigned char> again(decoded.size());
    if (DecodeHex(again.data(), encoded.data(), 2 * n) != n || again != decoded) __builtin_trap();
    return 0;
}
