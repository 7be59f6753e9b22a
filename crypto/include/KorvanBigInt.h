/* KorvanCrypto_v20, public-key half: multi-precision integers, modular arithmetic and
 * primes, RSA with PKCS#1 v1.5, the FIPS 186 generator and the statistical self-test.
 *
 * The BigInt record and the first two members of the RSA public key are read and written
 * directly by KorvanSSL, so their layouts are fixed here. Every operation returns a signed
 * 32-bit status (0 success, negative library error code) unless it is documented as
 * returning a value; composite operations may return a bitwise or of their steps' codes,
 * so callers test for non-zero. */
#ifndef KORVAN_BIGINT_H
#define KORVAN_BIGINT_H

#include <stddef.h>
#include <stdint.h>

#include "KorvanCrypto.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Signed magnitude, least significant 32-bit word first. Invariants after every operation:
 * 1 <= used <= allocated; words[used - 1] != 0 unless the value is zero (used == 1,
 * words[0] == 0); zero is never negative. */
typedef struct BigInt {
    int32_t allocated;
    int32_t used;
    int32_t negative;
    uint32_t *words;
} BigInt;

/* Recycles up to 64 temporaries; opaque. */
typedef struct BigIntPool BigIntPool;

/* Public key: KorvanSSL sets the two members directly on a new object, which then owns them. */
typedef struct RsaPublicKey {
    BigInt *modulus;
    BigInt *exponent;
} RsaPublicKey;

/* Private key (the RSAPrivateKey values); opaque. */
typedef struct RsaPrivateKey RsaPrivateKey;

/* FIPS 186-2 generator state, owned by the caller and released with BN_FIPS186_Free. */
typedef struct Fips186State {
    int32_t mode;  /* 1: one block mod q; 2: values in [1, q - 1] */
    int32_t gType; /* 1: the SHA-1 G function */
    BigIntPool *pool;
    BigInt *q;
    int32_t b; /* XKEY length in bytes, 20..64 */
    uint8_t xkey[64];
    uint8_t xseed[64];
    int32_t xseedLen;
} Fips186State;

#if defined(_WIN32) && !defined(_WIN64)
#ifdef __cplusplus
static_assert(sizeof(BigInt) == 16, "BigInt is read by KorvanSSL");
static_assert(offsetof(BigInt, words) == 12, "BigInt is read by KorvanSSL");
static_assert(sizeof(RsaPublicKey) == 8, "RSA public key members are set by KorvanSSL");
static_assert(sizeof(Fips186State) == 152, "Fips186State layout");
#endif
#endif

/* RSA and PKCS#1 failures (the bands -700, -710..-719, -750..-763). */
#define BN_ERR_RSA_NO_KEY (-700)           /* key object or one of its members missing */
#define BN_ERR_RSA_KEY_SIZE (-710)         /* key size or public exponent not supported */
#define BN_ERR_RSA_INPUT_RANGE (-711)      /* representative not below the modulus */
#define BN_ERR_RSA_KEY_INCONSISTENT (-712) /* private key values do not belong together */
#define BN_ERR_RSA_FAULT (-713)            /* private result failed its public check */
#define BN_ERR_PKCS1_DATA_TOO_LONG (-750)  /* data longer than the modulus allows */
#define BN_ERR_PKCS1_BAD_LENGTH (-751)     /* input not as long as the modulus */
#define BN_ERR_PKCS1_DECRYPT (-752)        /* decrypted block is not a valid type 2 block */
#define BN_ERR_PKCS1_VERIFY (-753)         /* signature does not verify */
#define BN_ERR_PKCS1_UNKNOWN_HASH (-755)   /* hash id without a DigestInfo */
#define BN_ERR_PKCS1_KEY_FORMAT (-756)     /* DER key: wrong version, value or trailing bytes */

/* ---- Records, pool and basic arithmetic ---- */
BigInt *BN_BigInt_New(int words);
int BN_BigInt_Free(BigInt *x);
int BN_BigInt_Copy(BigInt *r, const BigInt *x);
BigInt *BN_BigInt_Dup(const BigInt *x);
int BN_BigInt_Reserve(BigInt *x, int words);
int BN_BigInt_SetInt(BigInt *x, int v);
int BN_BigInt_SetWord(BigInt *x, uint32_t w);
int BN_BigInt_ByteLength(const BigInt *x);
int BN_BigInt_BitLength(const BigInt *x);
int BN_BigInt_CompareAbs(const BigInt *x, const BigInt *y);
int BN_BigInt_Compare(const BigInt *x, const BigInt *y);
int BN_BigInt_ShiftLeft(BigInt *r, const BigInt *x, int bits);
int BN_BigInt_ShiftRight(BigInt *r, const BigInt *x, int bits);
int BN_BigInt_Add(BigInt *r, const BigInt *x, const BigInt *y);
int BN_BigInt_Sub(BigInt *r, const BigInt *x, const BigInt *y);
int BN_BigInt_Mul(BigInt *r, const BigInt *x, const BigInt *y);
int BN_BigInt_Sqr(BigInt *r, const BigInt *x);
int BN_BigInt_AddWord(BigInt *r, const BigInt *x, uint32_t w);
int BN_BigInt_SubWord(BigInt *r, const BigInt *x, uint32_t w);
int BN_BigInt_MulWord(BigInt *r, const BigInt *x, uint32_t w);
int BN_BigInt_IncAbs(BigInt *x);
int BN_BigInt_DecAbs(BigInt *x);
int BN_BigInt_DivMod(BigInt *q, BigInt *r, const BigInt *x, const BigInt *d, BigIntPool *pool);
int BN_BigInt_DivWord(BigInt *q, uint32_t *remainder, const BigInt *x, uint32_t w);
uint32_t BN_BigInt_ModWord(const BigInt *x, uint32_t w);
int BN_BigInt_Mod(BigInt *r, const BigInt *x, const BigInt *m, BigIntPool *pool);
int BN_BigInt_TestBit(const BigInt *x, int i);
int BN_BigInt_SetBit(BigInt *x, int i);
int BN_BigInt_ClearBit(BigInt *x, int i);
int BN_BigInt_Truncate(BigInt *x, int bits);
int BN_BigInt_ToBits(uint8_t *out, const BigInt *x);

/* ---- Conversions ---- */
int BN_BigInt_FromOctets(BigInt *x, const uint8_t *data, int len);
int BN_BigInt_ToOctets(uint8_t *out, const BigInt *x, int len);
/* out NULL: *outLen receives an upper bound (content length + 6) and nothing is written. */
int BN_BigInt_EncodeDER(uint8_t *out, int *outLen, const BigInt *x);
int BN_BigInt_DecodeDER(BigInt *x, const uint8_t *data, int len);
/* text needs 10 bytes per used word plus 2. */
int BN_BigInt_ToDecimal(char *text, const BigInt *x);
int BN_BigInt_FromHex(BigInt *x, const char *text);
int BN_BigInt_FromExponents(BigInt *x, const char *text);
int BN_BigInt_Print(int format, const BigInt *x);

BigIntPool *BN_Pool_New(void);
BigInt *BN_Pool_Get(BigIntPool *pool, int words);
int BN_Pool_Put(BigIntPool *pool, BigInt *x);
int BN_Pool_Free(BigIntPool *pool);

/* ---- Modular arithmetic and primes ---- */
int BN_BigInt_ModAdd(BigInt *r, const BigInt *x, const BigInt *y, const BigInt *m, BigIntPool *pool);
int BN_BigInt_ModSub(BigInt *r, const BigInt *x, const BigInt *y, const BigInt *m, BigIntPool *pool);
int BN_BigInt_ModMul(BigInt *r, const BigInt *x, const BigInt *y, const BigInt *m, BigIntPool *pool);
int BN_BigInt_ModSqr(BigInt *r, const BigInt *x, const BigInt *m, BigIntPool *pool);
int BN_BigInt_ModExp(BigInt *r, const BigInt *base, const BigInt *exponent, const BigInt *m, BigIntPool *pool);
int BN_BigInt_ModInverse(BigInt *r, const BigInt *x, const BigInt *m, BigIntPool *pool);
int BN_BigInt_Gcd(BigInt *r, const BigInt *x, const BigInt *y, BigIntPool *pool);
int BN_BigInt_ExtGcd(BigInt *v, BigInt *a, BigInt *b, const BigInt *x, const BigInt *y, BigIntPool *pool);
int BN_BigInt_ModSqrt(BigInt *r, const BigInt *a, const BigInt *p, BigIntPool *pool);
int BN_BigInt_Lucas(BigInt *v, BigInt *qOut, const BigInt *P, const BigInt *Q, const BigInt *n, const BigInt *k,
                    BigIntPool *pool);
int BN_BigInt_Random(BigInt *r, int bytes);
int BN_BigInt_HasSmallFactor(const BigInt *x, int count);
int BN_BigInt_IsPrime(const BigInt *x, BigIntPool *pool);
int BN_BigInt_RandomPrime(BigInt *r, int bytes, BigIntPool *pool);
int BN_BigInt_StrongPrime(BigInt *r, int bytes, BigIntPool *pool);

/* ---- RSA and PKCS#1 v1.5 ---- */
RsaPublicKey *BN_RSA_PublicKey_New(void);
int BN_RSA_PublicKey_Free(RsaPublicKey *key);
RsaPrivateKey *BN_RSA_PrivateKey_New(void);
int BN_RSA_PrivateKey_Free(RsaPrivateKey *key);
/* modulusBytes: length of the modulus in bytes (128 gives 1024 bits); publicExponent 0
 * selects 65537, otherwise an odd value of at least 3. */
int BN_RSA_GenerateKey(RsaPrivateKey *priv, RsaPublicKey *pub, int modulusBytes, int publicExponent);
/* out NULL: *outLen receives the encoding's length and nothing is written. */
int BN_PKCS1_PrivateKey_Encode(uint8_t *out, int *outLen, const RsaPrivateKey *key);
int BN_PKCS1_PublicKey_Encode(uint8_t *out, int *outLen, const RsaPublicKey *key);
int BN_PKCS1_PrivateKey_Decode(RsaPrivateKey *key, const uint8_t *der, int len);
int BN_PKCS1_PublicKey_Decode(RsaPublicKey *key, const uint8_t *der, int len);
int BN_PKCS1_I2OSP(uint8_t *out, int len, const BigInt *x);
int BN_PKCS1_OS2IP(BigInt *x, const uint8_t *data, int len);
/* hashId -1 signs data as it stands (SSL 3.0's 36-byte digest); any hash id of the hash
 * interface hashes data and wraps the digest in its DigestInfo. */
int BN_PKCS1_V15_Sign(uint8_t *out, int *outLen, int hashId, const uint8_t *data, int dataLen,
                      const RsaPrivateKey *key);
int BN_PKCS1_V15_Verify(const uint8_t *sig, int sigLen, int hashId, const uint8_t *data, int dataLen,
                        const RsaPublicKey *key);
int BN_PKCS1_V15_Encrypt(uint8_t *out, int *outLen, const uint8_t *data, int dataLen, const RsaPublicKey *key);
int BN_PKCS1_V15_Decrypt(uint8_t *out, int *outLen, const uint8_t *data, int dataLen, const RsaPrivateKey *key);

/* ---- FIPS 186 generator and FIPS 140 statistical self-test ---- */
int BN_FIPS186_G(uint8_t *out, int *outLen, const uint8_t *in, int inLen, int gType);
int BN_FIPS186_Init(Fips186State *state, int mode, int gType, const BigInt *q, const uint8_t *xkey, int b,
                    const uint8_t *xseed, int xseedLen);
int BN_FIPS186_SetSeed(Fips186State *state, const uint8_t *xseed, int len);
int BN_FIPS186_Generate(Fips186State *state, BigInt *out);
int BN_FIPS186_Free(Fips186State *state);
int BN_Random_SelfTest(const uint8_t *data, int len);

#ifdef __cplusplus
}
#endif

#endif
