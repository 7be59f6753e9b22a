#include "pbkdf2.h"

#include <algorithm>

#include "KorvanCrypto.h"

namespace brisca {
namespace {

// Wipes a buffer of key material when it goes out of scope.
struct Wiped {
    std::vector<uint8_t> bytes;
    ~Wiped() { std::fill(bytes.begin(), bytes.end(), uint8_t{0}); }
};

// One keyed HMAC, its padded keys derived once and reused for every message.
class Hmac {
public:
    Hmac(int hashId, ByteSpan key) : hashId_(hashId) {
        HashInfo info{};
        if (BN_Hash_GetInfo(&info, hashId) != 0 || info.blockSize <= 0) return;
        digestSize_ = static_cast<size_t>(info.digestSize);
        Wiped block{std::vector<uint8_t>(static_cast<size_t>(info.blockSize), 0)};
        if (key.size() > block.bytes.size()) {
            int length = 0;
            if (BN_Hash(block.bytes.data(), &length, key.data(), static_cast<int>(key.size()), hashId) != 0) return;
        } else {
            std::copy(key.begin(), key.end(), block.bytes.begin());
        }
        inner_.bytes = outer_.bytes = block.bytes;
        for (auto &b : inner_.bytes) b ^= 0x36;
        for (auto &b : outer_.bytes) b ^= 0x5C;
    }

    bool valid() const { return digestSize_ != 0; }
    size_t digest_size() const { return digestSize_; }

    // HMAC of the concatenation of the parts into out (digest_size() bytes).
    bool compute(std::initializer_list<ByteSpan> parts, uint8_t *out) const {
        uint8_t innerDigest[BN_HASH_MAX_DIGEST];
        return hash({ByteSpan(inner_.bytes)}, parts, innerDigest) &&
               hash({ByteSpan(outer_.bytes)}, {ByteSpan(innerDigest, digestSize_)}, out);
    }

private:
    bool hash(std::initializer_list<ByteSpan> head, std::initializer_list<ByteSpan> tail, uint8_t *out) const {
        HashContext context;
        if (BN_Hash_Init(&context, hashId_) != 0) return false;
        for (const auto &list : {head, tail})
            for (ByteSpan part : list)
                if (BN_Hash_Update(&context, part.data(), static_cast<int>(part.size())) != 0) return false;
        int length = 0;
        return BN_Hash_Final(&context, out, &length) == 0 && static_cast<size_t>(length) == digestSize_;
    }

    int hashId_;
    size_t digestSize_ = 0;
    Wiped inner_, outer_;
};

}  // namespace

std::vector<uint8_t> hmac(int hashId, ByteSpan key, ByteSpan data) {
    const Hmac mac(hashId, key);
    if (!mac.valid()) return {};
    std::vector<uint8_t> out(mac.digest_size());
    if (!mac.compute({data}, out.data())) return {};
    return out;
}

std::vector<uint8_t> pbkdf2(int hashId, ByteSpan password, ByteSpan salt, uint32_t iterations, size_t length) {
    const Hmac mac(hashId, password);
    if (!mac.valid() || iterations == 0 || length == 0 || length > 1024) return {};
    const size_t digestSize = mac.digest_size();
    std::vector<uint8_t> key;
    key.reserve(length);
    uint8_t u[BN_HASH_MAX_DIGEST], t[BN_HASH_MAX_DIGEST];
    for (uint32_t blockIndex = 1; key.size() < length; ++blockIndex) {
        const uint8_t counter[4] = {static_cast<uint8_t>(blockIndex >> 24), static_cast<uint8_t>(blockIndex >> 16),
                                    static_cast<uint8_t>(blockIndex >> 8), static_cast<uint8_t>(blockIndex)};
        if (!mac.compute({salt, ByteSpan(counter)}, u)) return {};
        std::copy(u, u + digestSize, t);
        for (uint32_t i = 1; i < iterations; ++i) {
            if (!mac.compute({ByteSpan(u, digestSize)}, u)) return {};
            for (size_t j = 0; j < digestSize; ++j) t[j] ^= u[j];
        }
        key.insert(key.end(), t, t + std::min(digestSize, length - key.size()));
    }
    std::fill(std::begin(u), std::end(u), uint8_t{0});
    std::fill(std::begin(t), std::end(t), uint8_t{0});
    return key;
}

}  // namespace brisca
