// libFuzzer target: the base64 decoder over any text, into a buffer of exactly the size its
// contract names, then back through the encoder: decode(encode(decoded)) == decoded, and any
// input survives encode then decode.
#include <cstdint>
#include <vector>

#include "text_codecs.h"

using namespace korvan::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    const int length = static_cast<int>(size);
    const size_t room = 3 * (TrimBase64Text(text, length).size() / 4);
    std::vector<unsigned char> decoded(room);
    const int n = Base64Decode(decoded.data(), text, length);
    if (n > static_cast<int>(room) || n < -1) __builtin_trap();

    // The input's own bytes round trip.
    std::vector<char> encoded(4 * ((size + 2) / 3) + 1);
    const int written = Base64Encode(encoded.data(), data, length);
    if (written != static_cast<int>(encoded.size()) - 1) __builtin_trap();
    std::vector<unsigned char> back(3 * (encoded.size() / 4));
    if (Base64Decode(back.data(), encoded.data(), written) != length) __builtin_trap();
    if (!std::equal(back.begin(), back.begin() + length, data)) __builtin_trap();

    // What the input decoded to, encoded and decoded again, is the same.
    if (n > 0) {
        std::vector<char> again(4 * ((static_cast<size_t>(n) + 2) / 3) + 1);
        const int w = Base64Encode(again.data(), decoded.data(), n);
        std::vector<unsigned char> twice(3 * (static_cast<size_t>(w) / 4));
        if (Base64Decode(twice.data(), again.data(), w) != n) __builtin_trap();
        if (!std::equal(twice.begin(), twice.begin() + n, decoded.begin())) __builtin_trap();
    }
    return 0;
}
