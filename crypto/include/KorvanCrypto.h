/* KorvanCrypto_v20: ciphers, hashes, random generator, big integers and public-key schemes.
 *
 * Every operation returns a signed 32-bit status: 0 for success or a negative library
 * error code (BN_ERR_*), whose text BN_GetErrorReason gives. Data operations take
 * (output, &outputLength, input, inputLength, key, keyLength, algorithm id, parameters).
 * Contexts are fixed-size blocks the caller may allocate itself; they hold no pointers,
 * so a byte copy of a running context is an independent second context. Every free
 * function overwrites the block with zeros before releasing it. */
#ifndef KORVAN_CRYPTO_H
#define KORVAN_CRYPTO_H

#ifdef __cplusplus
extern "C" {
#endif

#define BN_API

/* ---- library error codes ------------------------------------------------------------ */
#define BN_ERR_INVALID_ARGUMENT (-10)
#define BN_ERR_EC_ENCODING_LENGTH (-11)
#define BN_ERR_OUT_OF_MEMORY (-12)
#define BN_ERR_DER_UNEXPECTED_TAG (-80)
#define BN_ERR_DER_LENGTH (-81)
#define BN_ERR_UNKNOWN_CIPHER (-100)
#define BN_ERR_BAD_MODE (-101)
#define BN_ERR_BAD_PADDING_TYPE (-102)
#define BN_ERR_BAD_PADDING (-103)
#define BN_ERR_BAD_IV_LENGTH (-110)
#define BN_ERR_BAD_FEEDBACK (-111)
#define BN_ERR_KEY_TOO_SHORT (-112)
#define BN_ERR_INCOMPLETE_BLOCK (-120)
#define BN_ERR_INCOMPLETE_CIPHERTEXT (-121)
#define BN_ERR_EXTERNAL_MODULE_A (-130)
#define BN_ERR_EXTERNAL_MODULE_B (-131)
#define BN_ERR_UNKNOWN_HASH (-200)
#define BN_ERR_UNKNOWN_MAC (-310)
#define BN_ERR_MAC_CIPHER (-320)
#define BN_ERR_NO_INVERSE (-500)
#define BN_ERR_BIGINT_BUFFER_SHORT (-501)
#define BN_ERR_NO_SQUARE_ROOT (-502) /* no text: not in the text table */
#define BN_ERR_GF2_EVEN_DEGREE (-550)
#define BN_ERR_GF2_NO_QUADRATIC_ROOT (-551)
#define BN_ERR_EC_FIELD_TYPE (-570)
#define BN_ERR_EC_INVALID_POINT (-571)
#define BN_ERR_EC_POINT_AT_INFINITY (-572)
#define BN_ERR_EC_BUFFER_SHORT (-573)
#define BN_ERR_EC_UNKNOWN_CURVE (-574)
#define BN_ERR_DH_PARAMETERS (-610)
#define BN_ERR_DH_PUBLIC_VALUE (-612)
#define BN_ERR_DH_KEY_MISMATCH (-613)
#define BN_ERR_DSA_PARAMETERS (-620)
#define BN_ERR_DSA_PUBLIC_KEY (-622)
#define BN_ERR_DSA_KEY_MISMATCH (-623)
#define BN_ERR_DSA_SIGNATURE (-625)
#define BN_ERR_ECDSA_PUBLIC_POINT (-652)
#define BN_ERR_ECDSA_KEY_MISMATCH (-653)
#define BN_ERR_ECDSA_SIGNATURE (-655)
#define BN_ERR_ECKCDSA_KEY_MISMATCH (-663)
#define BN_ERR_ECKCDSA_SIGNATURE (-665)
/* RSA: -700 and -710 to -719; PKCS#1: -750 to -753, -755 to -757, -760 to -763.
 * Each has its own text in BN_GetErrorReason; the RSA half names them in its header. */

/* The constant text of a library error code; "" for 0 and for codes outside the table. */
BN_API const char *BN_GetErrorReason(int code);

typedef struct BN_LibraryInfo {
    const char *name;
    const char *version; /* four dot-separated numbers */
    int majorVersion;
    int minorVersion;
} BN_LibraryInfo;
BN_API const BN_LibraryInfo *BN_GetLibraryInfo(void);

/* ---- accelerator hooks (no provider: they always decline) ---------------------------- */
struct BigInt;
/* 0 only when it computed result = base^exponent mod modulus; -10, or -1 for a NULL. */
BN_API int BN_HookModExp(struct BigInt *result, const struct BigInt *base, const struct BigInt *exponent,
                         const struct BigInt *modulus);
/* 0 only when it filled size bytes from an outside entropy source; -10, or -1 for NULL. */
BN_API int BN_HookEntropy(unsigned char *buffer, int size);
BN_API int BN_HookReserved(void *a, void *b, void *c, void *d, void *e, void *f, void *g);

/* ---- symmetric ciphers ------------------------------------------------------------------ */
#define BN_CIPHER_AES 1
#define BN_CIPHER_BLOWFISH 2
#define BN_CIPHER_CAST128 3
#define BN_CIPHER_DES 4
#define BN_CIPHER_RC2 6
#define BN_CIPHER_RC4 7
#define BN_CIPHER_RC5 8
#define BN_CIPHER_SEED 9
#define BN_CIPHER_SKIPJACK 10
#define BN_CIPHER_TDES 11
#define BN_CIPHER_ARIA 12
#define BN_CIPHER_EXT_A 21    /* external cipher A, block words as stored (little-endian) */
#define BN_CIPHER_EXT_A_BE 22 /* external cipher A, block words big-endian */
#define BN_CIPHER_EXT_B 31    /* external cipher B */

#define BN_MODE_ECB 1
#define BN_MODE_CBC 2
#define BN_MODE_CFB 3
#define BN_MODE_OFB 4
#define BN_MODE_CTR 5

#define BN_PAD_NONE 1
#define BN_PAD_ZERO 2
#define BN_PAD_ONE_ZEROS 3 /* one 0x80 byte, then zeros */
#define BN_PAD_PKCS5 4

#define BN_ENCRYPT 0
#define BN_DECRYPT 1

typedef struct CipherInfo {
    int isBlockCipher; /* 0 for the stream cipher */
    int blockSize;     /* 1 for the stream cipher */
    int defaultKeyLen;
    int minKeyLen;
    int maxKeyLen;
    int keyLenStep;
} CipherInfo;

/* The caller's parameter block; read only during init. */
typedef struct CipherParams {
    int cipherParam;       /* RC2 effective key bits, RC5 rounds; ignored otherwise */
    int mode;              /* BN_MODE_* */
    unsigned char iv[32];  /* CBC IV, CFB/OFB register, CTR counter */
    unsigned int ivLen;    /* bytes of iv in use: block size to 32 */
    unsigned int feedback; /* CFB/OFB segment bytes, 1 to the block size */
    int padding;           /* BN_PAD_* */
} CipherParams;

#define BN_CIPHER_CONTEXT_SIZE 4580
/* Opaque streaming context; callers may allocate BN_CIPHER_CONTEXT_SIZE zeroed bytes. */
typedef struct CipherContext {
    unsigned int opaque[BN_CIPHER_CONTEXT_SIZE / 4];
} CipherContext;

BN_API int BN_Cipher_GetInfo(CipherInfo *info, int cipherId);
BN_API CipherContext *BN_Cipher_New(void);
BN_API void BN_Cipher_Free(CipherContext *ctx);
BN_API int BN_Cipher_Encrypt_Init(CipherContext *ctx, const unsigned char *key, unsigned int keyLen, int cipherId,
                                  const CipherParams *params);
BN_API int BN_Cipher_Decrypt_Init(CipherContext *ctx, const unsigned char *key, unsigned int keyLen, int cipherId,
                                  const CipherParams *params);
/* out holds at most inLen plus one segment less one byte. */
BN_API int BN_Cipher_Encrypt_Update(CipherContext *ctx, unsigned char *out, unsigned int *outLen,
                                    const unsigned char *in, unsigned int inLen);
BN_API int BN_Cipher_Decrypt_Update(CipherContext *ctx, unsigned char *out, unsigned int *outLen,
                                    const unsigned char *in, unsigned int inLen);
/* Writes the held-back bytes and the padding: at most one block. */
BN_API int BN_Cipher_Encrypt_Final(CipherContext *ctx, unsigned char *out, unsigned int *outLen);
/* Writes nothing; padLen is how many bytes at the end of the returned plaintext are padding. */
BN_API int BN_Cipher_Decrypt_Final(CipherContext *ctx, unsigned int *padLen);
BN_API int BN_Cipher_Encrypt(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                             const unsigned char *key, unsigned int keyLen, int cipherId, const CipherParams *params);
/* out must hold inLen bytes: padding is written before the length cuts it off. */
BN_API int BN_Cipher_Decrypt(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                             const unsigned char *key, unsigned int keyLen, int cipherId, const CipherParams *params);

/* One-shot block cipher calls: outLen = inLen on success, -10 for a bad argument with
 * nothing written. iv holds one block: the IV on entry, the last chaining value or
 * register on return. direction: BN_ENCRYPT or BN_DECRYPT. */
BN_API int BN_AES_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, int direction);
BN_API int BN_AES_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, unsigned char *iv, int direction);
BN_API int BN_AES_CFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, unsigned char *iv, unsigned int segmentBytes,
                      int direction);
BN_API int BN_AES_OFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, unsigned char *iv, unsigned int segmentBytes,
                      int direction);
BN_API int BN_SEED_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                       const unsigned char *key, int direction);
BN_API int BN_SEED_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                       const unsigned char *key, unsigned char *iv, int direction);
BN_API int BN_DES_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, int direction);
BN_API int BN_DES_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned char *iv, int direction);
BN_API int BN_DES_CFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned char *iv, unsigned int segmentBytes, int direction);
BN_API int BN_DES_OFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned char *iv, unsigned int segmentBytes);
BN_API int BN_TDES_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                       const unsigned char *key, unsigned int keyLen, int direction);
BN_API int BN_TDES_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                       const unsigned char *key, unsigned int keyLen, unsigned char *iv, int direction);
BN_API int BN_TDES_CFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                       const unsigned char *key, unsigned int keyLen, unsigned char *iv, unsigned int segmentBytes,
                       int direction);
BN_API int BN_TDES_OFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                       const unsigned char *key, unsigned int keyLen, unsigned char *iv, unsigned int segmentBytes);
/* 1 when one of the key's whole 8-byte groups is a DES weak or semi-weak key (parity
 * bits ignored), else 0. */
BN_API int BN_DES_IsWeakKey(const unsigned char *key, unsigned int keyLen);
BN_API int BN_RC4(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                  const unsigned char *key, unsigned int keyLen);

/* Blowfish: any key of 1 byte or more (bytes past the 72nd have no effect). CAST-128: keys
 * under 16 bytes are padded with zeros, 12 rounds up to 10 key bytes. RC2: key of 1 to 128
 * bytes (longer keys use the first 128), effectiveBits 0 or above 1024 mean 1024. RC5-32:
 * key of 1 to 255 bytes (longer keys use the first 255), rounds 0 mean 12, above 255 mean
 * 255. SKIPJACK: 10-byte keys. Negative effectiveBits or rounds and empty keys are -10. */
BN_API int BN_Blowfish_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                           const unsigned char *key, unsigned int keyLen, int direction);
BN_API int BN_Blowfish_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                           const unsigned char *key, unsigned int keyLen, unsigned char *iv, int direction);
BN_API int BN_CAST128_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                          const unsigned char *key, unsigned int keyLen, int direction);
BN_API int BN_CAST128_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                          const unsigned char *key, unsigned int keyLen, unsigned char *iv, int direction);
BN_API int BN_RC2_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, int effectiveBits, int direction);
BN_API int BN_RC2_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, int effectiveBits, unsigned char *iv,
                      int direction);
BN_API int BN_RC5_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, int rounds, int direction);
BN_API int BN_RC5_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, int rounds, unsigned char *iv, int direction);
BN_API int BN_RC5_CFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, int rounds, unsigned char *iv,
                      unsigned int segmentBytes, int direction);
BN_API int BN_RC5_OFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, int rounds, unsigned char *iv,
                      unsigned int segmentBytes);
BN_API int BN_SKIPJACK_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                           const unsigned char *key, int direction);
BN_API int BN_SKIPJACK_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                           const unsigned char *key, unsigned char *iv, int direction);
BN_API int BN_SKIPJACK_CFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                           const unsigned char *key, unsigned char *iv, unsigned int segmentBytes, int direction);
BN_API int BN_SKIPJACK_OFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                           const unsigned char *key, unsigned char *iv, unsigned int segmentBytes);

/* External cipher modules: the file each is loaded from (at most 255 characters kept;
 * "" returns to the module's default file beside this library). */
BN_API int BN_SetExtCipherPathA(const char *path);
BN_API int BN_SetExtCipherPathB(const char *path);

/* ---- hashes ----------------------------------------------------------------------------- */
#define BN_HASH_MD2 1
#define BN_HASH_MD5 2
#define BN_HASH_SHA1 4
#define BN_HASH_HAS160 5
#define BN_HASH_RIPEMD160 6
#define BN_HASH_SHA256 7
#define BN_HASH_SHA384 8
#define BN_HASH_SHA512 9
#define BN_HASH_SHA224 10
#define BN_HASH_MAX_DIGEST 64

typedef struct HashInfo {
    int blockSize;
    int digestSize;
} HashInfo;

#define BN_HASH_CONTEXT_SIZE 224
typedef struct HashContext {
    unsigned int opaque[BN_HASH_CONTEXT_SIZE / 4];
} HashContext;

BN_API int BN_Hash_GetInfo(HashInfo *info, int hashId);
BN_API HashContext *BN_Hash_New(void);
BN_API void BN_Hash_Free(HashContext *ctx);
BN_API int BN_Hash_Init(HashContext *ctx, int hashId);
/* len 0 changes nothing; NULL data with a non-zero or negative length is -10. */
BN_API int BN_Hash_Update(HashContext *ctx, const unsigned char *data, int len);
/* Writes the digest and its length, then wipes the context (it must be initialised again). */
BN_API int BN_Hash_Final(HashContext *ctx, unsigned char *out, int *outLen);
BN_API int BN_Hash(unsigned char *out, int *outLen, const unsigned char *in, int inLen, int hashId);
/* Per-member one-shots: no argument checks; out receives the member's digest. */
BN_API int BN_MD2(unsigned char *out, const unsigned char *in, int len);
BN_API int BN_MD5(unsigned char *out, const unsigned char *in, int len);
BN_API int BN_SHA1(unsigned char *out, const unsigned char *in, int len);
BN_API int BN_HAS160(unsigned char *out, const unsigned char *in, int len);
BN_API int BN_RIPEMD160(unsigned char *out, const unsigned char *in, int len);
BN_API int BN_SHA224(unsigned char *out, const unsigned char *in, int len);
BN_API int BN_SHA256(unsigned char *out, const unsigned char *in, int len);
BN_API int BN_SHA384(unsigned char *out, const unsigned char *in, int len);
BN_API int BN_SHA512(unsigned char *out, const unsigned char *in, int len);

/* ---- MACs ------------------------------------------------------------------------------ */
/* A MAC id names the kind in bits 8 to 11 and what it runs on below them: HMAC over a hash
 * id (0x101, 0x102, 0x104 to 0x10A), CBC-MAC over a cipher id with a zero IV and zero
 * padding (0x201 to 0x20B; 0x23F is DES with one more block of zeros chained on when the
 * data fills whole blocks), and MD5-MAC with a 16-byte key and an 8-byte result (0x400). */
#define BN_MAC_HMAC 0x100
#define BN_MAC_CBC 0x200
#define BN_MAC_MD5MAC 0x400
#define BN_MAC_CBC_DES_FINAL 0x23F

typedef struct MacInfo {
    int macLength;
    int defaultKeyLength;
    int minKeyLength;
    int maxKeyLength;
    int keyLengthStep;
} MacInfo;

#define BN_MAC_CONTEXT_SIZE 4592
typedef struct MacContext {
    unsigned int opaque[BN_MAC_CONTEXT_SIZE / 4];
} MacContext;

BN_API MacContext *BN_MAC_New(void);
BN_API void BN_MAC_Free(MacContext *ctx);
BN_API int BN_MAC_GetInfo(MacInfo *info, int macId);
/* param points to RC2's effective key bits or RC5's rounds for those cipher MACs (required
 * there) and is ignored otherwise. key must not be NULL, even for keyLen 0. */
BN_API int BN_MAC_Init(MacContext *ctx, const unsigned char *key, int keyLen, int macId, const int *param);
/* NULL data with a non-zero len is -10. */
BN_API int BN_MAC_Update(MacContext *ctx, const unsigned char *data, int len);
/* Writes the MAC and its length; the context needs a new BN_MAC_Init for the next MAC. */
BN_API int BN_MAC_Final(MacContext *ctx, unsigned char *out, int *outLen);
BN_API int BN_MAC(unsigned char *out, int *outLen, const unsigned char *data, int dataLen, const unsigned char *key,
                  int keyLen, int macId, const int *param);
BN_API int BN_HMAC(unsigned char *out, int *outLen, const unsigned char *data, int dataLen, const unsigned char *key,
                   int keyLen, int hashId);
BN_API int BN_HMAC_MD5(unsigned char *out, int *outLen, const unsigned char *data, int dataLen,
                       const unsigned char *key, int keyLen);
BN_API int BN_HMAC_SHA1(unsigned char *out, int *outLen, const unsigned char *data, int dataLen,
                        const unsigned char *key, int keyLen);
/* cipherId: a cipher id of the CBC-MAC table, or 63 for DES with the extra final block. */
BN_API int BN_CBCMAC(unsigned char *out, int *outLen, const unsigned char *data, int dataLen, const unsigned char *key,
                     int keyLen, int cipherId, const int *param);
BN_API int BN_MD5MAC(unsigned char *out, int *outLen, const unsigned char *data, int dataLen, const unsigned char *key,
                     int keyLen);

/* ---- random generator (process-wide, thread-safe) ---------------------------------------- */
/* Fills buf with len random bytes; -10 for NULL buf with len > 0 or a negative len. */
BN_API int BN_GetRandom(unsigned char *buf, int len);
/* type 1 or 2 (others mean 2) and an optional seed; effective only as the very first call. */
BN_API int BN_Random_Init(int type, const unsigned char *seed, int seedLen);
/* Reseeds with the caller's bytes (may be NULL) and a fresh entropy poll. */
BN_API int BN_Random_AddSeed(const unsigned char *data, int len);

#ifdef __cplusplus
}
#endif

#endif
