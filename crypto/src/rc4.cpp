// RC4, the library's stream cipher: state i, j and the permutation S, kept as bytes in
// the schedule area.
#include "block_cipher.h"

#include "KorvanCrypto.h"
#include "bytes.h"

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

Rc4State &StateOf(uint32_t *schedule) { return *reinterpret_cast<Rc4State *>(schedule); }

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

void Stream(uint32_t *schedule, uint8_t *out, const uint8_t *in, size_t len) {
    Rc4State &st = StateOf(schedule);
    uint32_t i = st.i, j = st.j;
    uint32_t *s = st.s;
    for (size_t n = 0; n < len; ++n) {
        i = (i + 1) & 0xff;
        uint32_t si = s[i];
        j = (j + si) & 0xff;
        uint32_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        out[n] = in[n] ^ uint8_t(s[(si + sj) & 0xff]);
    }
    st.i = i;
    st.j = j;
}

}  // namespace

const CipherMember kRc4 = {1, Setup, nullptr, Stream};

}  // namespace korvan::crypto

extern "C" BN_API int BN_RC4(unsigned char *out, unsigned int *outLen, const unsigned char *in,
                             unsigned int inLen, const unsigned char *key, unsigned int keyLen) {
    using namespace korvan::crypto;
    if (!out || !outLen || !in || !key || keyLen == 0) return BN_ERR_INVALID_ARGUMENT;
    uint32_t state[sizeof(Rc4State) / 4];
    kRc4.setup(state, key, keyLen, kForward, 0);
    kRc4.stream(state, out, in, inLen);
    *outLen = inLen;
    SecureZero(state, sizeof state);
    return 0;
}
