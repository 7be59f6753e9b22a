// What every component of the library shares: error texts, the library record,
// the cipher id table and the accelerator hooks.
#include "KorvanCrypto.h"

#include "cipher_table.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

struct ErrorText {
    int code;
    const char *text;
};

// One fixed text per code; the bands follow the components of the library.
constexpr ErrorText kErrorTexts[] = {
    {-10, "invalid argument"},
    {-11, "point coordinates do not fit the field element length"},
    {-12, "out of memory"},
    {-20, "reserved error -20"},
    {-21, "reserved error -21"},
    {-22, "reserved error -22"},
    {-30, "reserved error -30"},
    {-31, "reserved error -31"},
    {-32, "reserved error -32"},
    {-33, "reserved error -33"},
    {-40, "reserved error -40"},
    {-41, "reserved error -41"},
    {-42, "reserved error -42"},
    {-80, "DER: unexpected tag"},
    {-81, "DER: length runs past the end of the data"},
    {-100, "unknown cipher id"},
    {-101, "cipher mode must be 1 to 5"},
    {-102, "padding type must be 1 to 4"},
    {-103, "invalid padding in decrypted data"},
    {-104, "cipher: reserved error"},
    {-110, "invalid IV length"},
    {-111, "feedback size must be 1 to the block size"},
    {-112, "key shorter than the cipher's minimum"},
    {-120, "data is not a whole number of blocks and no padding is chosen"},
    {-121, "ciphertext does not fill a whole block or segment"},
    {-130, "external cipher module A cannot be loaded or lacks an entry point"},
    {-131, "external cipher module B cannot be loaded or lacks an entry point"},
    {-200, "unknown hash id"},
    {-201, "hash: reserved error"},
    {-310, "unknown MAC id class"},
    {-311, "MAC: reserved error"},
    {-320, "cipher id not usable for a cipher MAC"},
    {-500, "no modular inverse exists"},
    {-501, "output buffer too short for the integer"},
    {-550, "binary field of odd degree required"},
    {-551, "z^2 + z = beta has no solution"},
    {-570, "curve field is neither prime nor binary"},
    {-571, "invalid point encoding or point not on the curve"},
    {-572, "point at infinity where a finite point is required"},
    {-573, "curve: output buffer too short"},
    {-574, "unknown named curve"},
    {-600, "Diffie-Hellman: reserved error -600"},
    {-603, "Diffie-Hellman: reserved error -603"},
    {-610, "Diffie-Hellman: domain parameter check failed"},
    {-612, "Diffie-Hellman: public value check failed"},
    {-613, "Diffie-Hellman: private and public value do not belong together"},
    {-620, "DSA: domain parameter check failed"},
    {-622, "DSA: public key check failed"},
    {-623, "DSA: private and public key do not belong together"},
    {-625, "DSA: signature does not verify"},
    {-630, "DSA: reserved error -630"},
    {-632, "DSA: reserved error -632"},
    {-633, "DSA: reserved error -633"},
    {-635, "DSA: reserved error -635"},
    {-652, "ECDSA: public point check failed"},
    {-653, "ECDSA: private and public key do not belong together"},
    {-655, "ECDSA: signature does not verify"},
    {-662, "EC-KCDSA: reserved error"},
    {-663, "EC-KCDSA: private and public key do not belong together"},
    {-665, "EC-KCDSA: signature does not verify"},
    {-700, "RSA operation failed"},
    {-710, "RSA operation failed (-710)"},
    {-711, "RSA operation failed (-711)"},
    {-712, "RSA operation failed (-712)"},
    {-713, "RSA operation failed (-713)"},
    {-714, "RSA operation failed (-714)"},
    {-715, "RSA operation failed (-715)"},
    {-716, "RSA operation failed (-716)"},
    {-717, "RSA operation failed (-717)"},
    {-718, "RSA operation failed (-718)"},
    {-719, "RSA operation failed (-719)"},
    {-750, "PKCS#1 operation failed (-750)"},
    {-751, "PKCS#1 operation failed (-751)"},
    {-752, "PKCS#1 operation failed (-752)"},
    {-753, "PKCS#1 operation failed (-753)"},
    {-755, "PKCS#1 operation failed (-755)"},
    {-756, "PKCS#1 operation failed (-756)"},
    {-757, "PKCS#1 operation failed (-757)"},
    {-760, "PKCS#1 operation failed (-760)"},
    {-761, "PKCS#1 operation failed (-761)"},
    {-762, "PKCS#1 operation failed (-762)"},
    {-763, "PKCS#1 operation failed (-763)"},
};
static_assert(std::size(kErrorTexts) == 82);

// Records whose sizes callers rely on when they allocate them themselves.
static_assert(sizeof(CipherInfo) == 24);
static_assert(sizeof(CipherParams) == 52);
static_assert(sizeof(HashInfo) == 8);
static_assert(sizeof(HashContext) == 224);
static_assert(sizeof(CipherContext) == 4580);

constexpr BN_LibraryInfo kLibraryInfo = {"KorvanCrypto_v20", "2.0.0.0", 2, 0};

}  // namespace

extern "C" {

BN_API const char *BN_GetErrorReason(int code) {
    for (const auto &entry : kErrorTexts)
        if (entry.code == code) return entry.text;
    return "";
}

BN_API const BN_LibraryInfo *BN_GetLibraryInfo(void) {
    return &kLibraryInfo;
}

BN_API int BN_Cipher_GetInfo(CipherInfo *info, int cipherId) {
    if (!info) return BN_ERR_INVALID_ARGUMENT;
    const CipherInfo *known = korvan::crypto::FindCipherInfo(cipherId);
    if (!known) return BN_ERR_UNKNOWN_CIPHER;
    *info = *known;
    return 0;
}

BN_API int BN_HookModExp(BigInt *result, const BigInt *base, const BigInt *exponent, const BigInt *modulus) {
    if (!result || !base || !exponent || !modulus) return -1;
    return BN_ERR_INVALID_ARGUMENT;
}

BN_API int BN_HookEntropy(unsigned char *buffer, int size) {
    if (!buffer) return -1;
    return BN_ERR_INVALID_ARGUMENT;
}

BN_API int BN_HookReserved(void *a, void *b, void *c, void *d, void *e, void *f, void *g) {
    if (!a || !b || !c || !d || !e || !f || !g) return -1;
    return BN_ERR_INVALID_ARGUMENT;
}

}  // extern "C"
