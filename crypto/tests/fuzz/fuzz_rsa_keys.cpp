// libFuzzer target: the DER RSA key decoders. Input: a kind byte (even: RSAPublicKey, odd:
// RSAPrivateKey), then the DER. A key that decodes encodes to DER that decodes to a key with
// the same encoding (decode, encode, decode, encode agree).
#include <cstdint>
#include <vector>

#include "KorvanBigInt.h"

namespace {

template <typename Key, typename New, typename Free, typename Decode, typename Encode>
void round_trip(const uint8_t *der, int length, New make, Free release, Decode decode, Encode encode) {
    Key *key = make();
    if (!key) __builtin_trap();
    if (decode(key, der, length) == 0) {
        int size = 0;
        if (encode(nullptr, &size, key) != 0 || size <= 0) __builtin_trap();
        std::vector<uint8_t> first(static_cast<size_t>(size));
        if (encode(first.data(), &size, key) != 0 || size != static_cast<int>(first.size())) __builtin_trap();
        Key *again = make();
        if (!again || decode(again, first.data(), size) != 0) __builtin_trap();
        int secondSize = 0;
        if (encode(nullptr, &secondSize, again) != 0 || secondSize != size) __builtin_trap();
        std::vector<uint8_t> second(static_cast<size_t>(secondSize));
        if (encode(second.data(), &secondSize, again) != 0 || second != first) __builtin_trap();
        release(again);
    }
    release(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const int length = static_cast<int>(size - 1);
    if (data[0] & 1)
        round_trip<RsaPrivateKey>(data + 1, length, BN_RSA_PrivateKey_New, BN_RSA_PrivateKey_Free,
                                  BN_PKCS1_PrivateKey_Decode, BN_PKCS1_PrivateKey_Encode);
    else
        round_trip<RsaPublicKey>(data + 1, length, BN_RSA_PublicKey_New, BN_RSA_PublicKey_Free,
                                 BN_PKCS1_PublicKey_Decode, BN_PKCS1_PublicKey_Encode);
    return 0;
}
