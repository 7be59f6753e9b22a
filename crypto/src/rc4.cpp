// RC4, the library's stream cipher: state i, j and the permutation S, kept as bytes in
// the schedule area.
#include "block_cipher.h"

#include "KorvanCrypto.h"
#include "bytes.h"

#include <bit>
#include <cstring>
#include <utility>

namespace korvan::crypto {
namespace {

// The permutation is held in 32-bit cells: byte-wide cells make every swap a partial
// register write, which costs more than the larger state.
struct Rc4State {
    uint32_t i, j;
    uint32_t s[256];
};
static_assert(sizeof(Rc4State) <= kScheduleWords * 4);

Rc4State &StateOf(uint32_t *schedule) {
    return *reinterpret_cast<Rc4State *>(schedule);
}

int Setup(uint32_t *schedule, const uint8_t *key, size_t keyLen, int, int) {
    if (keyLen == 0) return BN_ERR_INVALID_ARGUMENT;
    Rc4State &st = StateOf(schedule);
    for (uint32_t k = 0; k < 256; ++k) st.s[k] = k;
    uint32_t j = 0;
    for (size_t k = 0; k < 256; ++k) {
        j = (j + st.s[k] + key[k % keyLen]) & 0xff;
        std::swap(st.s[k], st.s[j]);
    }
    st.i = st.j = 0;
    return 0;
}

// One keystream byte: the swap and the lookup of the standard's output step.
inline uint8_t NextKeyByte(uint32_t *s, uint8_t &i, uint8_t &j) {
    i = uint8_t(i + 1);
    uint32_t si = s[i];
    j = uint8_t(j + si);
    uint32_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    return uint8_t(s[uint8_t(si + sj)]);
}

void Stream(uint32_t *schedule, uint8_t *out, const uint8_t *in, size_t len) {
    Rc4State &st = StateOf(schedule);
    uint8_t i = uint8_t(st.i), j = uint8_t(st.j);
    uint32_t *s = st.s;
    size_t n = 0;
    // Eight keystream bytes at a time, XORed over the input as one 64-bit word.
    for (; n + 8 <= len; n += 8) {
        uint64_t key = 0;
        for (int k = 0; k < 8; ++k) key |= uint64_t(NextKeyByte(s, i, j)) << (8 * k);
        uint64_t data;
        std::memcpy(&data, in + n, 8);
        if constexpr (std::endian::native == std::endian::big) key = __builtin_bswap64(key);
        data ^= key;
        std::memcpy(out + n, &data, 8);
    }
    for (; n < len; ++n) out[n] = in[n] ^ NextKeyByte(s, i, j);
    st.i = i;
    st.j = j;
}

}  // namespace

const CipherMember kRc4 = {1, Setup, nullptr, Stream};

}  // namespace korvan::crypto

extern "C" BN_API int BN_RC4(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                             const unsigned char *key, unsigned int keyLen) {
    using namespace korvan::crypto;
    if (!out || !outLen || !in || !key || keyLen == 0) return BN_ERR_INVALID_ARGUMENT;
    uint32_t state[sizeof(Rc4State) / 4];
    kRc4.setup(state, key, keyLen, kForward, 0);
    kRc4.stream(state, out, in, inLen);
    *outLen = inLen;
    SecureZero(state, sizeof state);
    return 0;
}
