/* KorvanCrypto_v20, public-key half: elliptic curves over GF(p) and GF(2^m), binary-field
 * arithmetic, Diffie-Hellman, DSA, ECDSA and EC-KCDSA.
 *
 * Statuses as in KorvanBigInt.h: 0 success, a negative library error code otherwise;
 * composite operations may return a bitwise or of their steps' codes, so callers test for
 * non-zero. Every operation that takes a pool also accepts NULL and then uses its own. */
#ifndef KORVAN_EC_H
#define KORVAN_EC_H

#include <stddef.h>
#include <stdint.h>

#include "KorvanBigInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Curve groups and points ---- */

#define BN_EC_FIELD_PRIME 1
#define BN_EC_FIELD_BINARY 2

/* Named curves: bit 0x100 marks a binary-field curve, bit 0x200 a prime-field curve. */
#define BN_EC_SECT163K1 0x101
#define BN_EC_SECT163R2 0x102
#define BN_EC_SECT233K1 0x103
#define BN_EC_SECT233R1 0x104
#define BN_EC_SECP192R1 0x201
#define BN_EC_SECP224R1 0x202
#define BN_EC_SECP256R1 0x203
#define BN_EC_SECP224K1 0x204

/* Point encodings. */
#define BN_EC_FORM_COMPRESSED 2
#define BN_EC_FORM_UNCOMPRESSED 4
#define BN_EC_FORM_HYBRID 6

#define BN_EC_METHODS_MARKER 0x0CEE6867
#define BN_EC_COMB_TABLES 10
#define BN_EC_COMB_ENTRIES 14

/* A finite point in Jacobian coordinates (x/z^2, y/z^3); z = 1 is affine. The point at
 * infinity has bit 0 of flags set and z = 0. */
typedef struct EcPoint {
    BigInt *x;
    BigInt *y;
    BigInt *z;
    int32_t flags;
} EcPoint;

#define BN_EC_POINT_INFINITY 1

struct EcGroup;
typedef int (*BN_EcAddFn)(struct EcGroup *group, EcPoint *r, const EcPoint *p, const EcPoint *q, BigIntPool *pool);
typedef int (*BN_EcUnaryFn)(struct EcGroup *group, EcPoint *r, const EcPoint *p, BigIntPool *pool);
typedef int (*BN_EcMulFn)(struct EcGroup *group, EcPoint *r, const EcPoint *p, const BigInt *k, BigIntPool *pool);
typedef int (*BN_EcFieldFn)(BigInt *r, const BigInt *x, const BigInt *modulus, BigIntPool *pool);
typedef int (*BN_EcFieldMulFn)(BigInt *r, const BigInt *x, const BigInt *y, const BigInt *modulus, BigIntPool *pool);

/* The group's operations; copied whole into the group. */
typedef struct EcMethods {
    int32_t marker; /* BN_EC_METHODS_MARKER once installed */
    BN_EcAddFn add;
    BN_EcUnaryFn dbl;
    BN_EcUnaryFn negate;
    BN_EcMulFn mul;
    BN_EcMulFn mulBase; /* may be NULL: the generator then goes through mul */
    BN_EcFieldFn fieldReduce;
    BN_EcFieldMulFn fieldMul;
    BN_EcFieldFn fieldSqr;
    BN_EcFieldFn fieldInv;
} EcMethods;

typedef struct EcGroup {
    BigInt *a;
    BigInt *b;
    BigInt *order;
    BigInt *cofactor;
    EcPoint *generator;
    int32_t curveId;
    int32_t fieldType; /* BN_EC_FIELD_*, 0 while unset */
    BigInt *modulus;   /* p, or the reduction polynomial f(x) */
    EcMethods methods;
    int32_t combCount;
    int32_t combLengths[BN_EC_COMB_TABLES];
    EcPoint *combTables[BN_EC_COMB_TABLES][BN_EC_COMB_ENTRIES]; /* entries 2 to 15 */
} EcGroup;

EcGroup *BN_EC_Group_New(const EcMethods *methods);
int BN_EC_Group_Copy(EcGroup *dst, const EcGroup *src);
EcGroup *BN_EC_Group_Dup(const EcGroup *group);
int BN_EC_Group_Clear(EcGroup *group);
int BN_EC_Group_Free(EcGroup *group);
int BN_EC_Group_SetGFpCurve(EcGroup *group, const BigInt *p, const BigInt *a, const BigInt *b);
int BN_EC_Group_SetGF2mCurve(EcGroup *group, const BigInt *f, const BigInt *a, const BigInt *b);
int BN_EC_Group_SetGenerator(EcGroup *group, const EcPoint *g, const BigInt *n, const BigInt *h);
EcPoint *BN_EC_Group_Generator(const EcGroup *group);
BigInt *BN_EC_Group_Order(const EcGroup *group);
int BN_EC_Group_GetOrder(const EcGroup *group, BigInt *r);
int BN_EC_Group_GetCofactor(const EcGroup *group, BigInt *r);
int BN_EC_Group_FieldLength(const EcGroup *group);
int BN_EC_Group_SetNamedCurve(EcGroup *group, int curveId, BigIntPool *pool);
int BN_EC_CurveOID(uint8_t *out, int *outLen, int outSize, int curveId);
int BN_EC_CurveIdFromOID(const uint8_t *content, int len);
/* out NULL: *outLen receives the content length plus 12. */
int BN_EC_Group_EncodeOID(const EcGroup *group, uint8_t *out, int *outLen);
int BN_EC_Group_DecodeOID(EcGroup *group, const uint8_t *data, int len);

EcPoint *BN_EC_Point_New(const EcGroup *group);
int BN_EC_Point_Copy(EcPoint *dst, const EcPoint *src);
EcPoint *BN_EC_Point_Dup(const EcPoint *point);
int BN_EC_Point_Clear(EcPoint *point);
int BN_EC_Point_Free(EcPoint *point);
int BN_EC_Point_Wipe(EcPoint *point);
int BN_EC_Point_SetAffine(const EcGroup *group, EcPoint *point, const BigInt *x, const BigInt *y, BigIntPool *pool);
int BN_EC_Point_GetAffine(const EcGroup *group, BigInt *x, BigInt *y, const EcPoint *point, BigIntPool *pool);
/* 1 on the curve, 0 not (or a failed step, or no pool); -570 for an unknown field type. */
int BN_EC_Point_IsOnCurve(const EcGroup *group, const EcPoint *point, BigIntPool *pool);
/* 0 the same point, 1 different, negative on failure. */
int BN_EC_Point_Compare(const EcGroup *group, const EcPoint *p, const EcPoint *q, BigIntPool *pool);
/* out NULL: *outLen receives the length of the form. */
int BN_EC_Point_Encode(const EcGroup *group, uint8_t *out, int *outLen, int outSize, const EcPoint *point, int form,
                       BigIntPool *pool);
int BN_EC_Point_Decode(const EcGroup *group, EcPoint *point, const uint8_t *data, int len, BigIntPool *pool);
int BN_EC_Point_Decompress(const EcGroup *group, EcPoint *point, const BigInt *x, int yBit, BigIntPool *pool);
int BN_EC_Point_EncodeDER(const EcGroup *group, uint8_t *out, int *outLen, int outSize, const EcPoint *point);
int BN_EC_Point_DecodeDER(const EcGroup *group, EcPoint *point, const uint8_t *data, int len);
int BN_EC_Point_Print(const EcGroup *group, int format, const EcPoint *point);
int BN_EC_Point_Add(EcGroup *group, EcPoint *r, const EcPoint *p, const EcPoint *q, BigIntPool *pool);
int BN_EC_Point_Double(EcGroup *group, EcPoint *r, const EcPoint *p, BigIntPool *pool);
int BN_EC_Point_Negate(EcGroup *group, EcPoint *r, const EcPoint *p, BigIntPool *pool);
int BN_EC_Point_Mul(EcGroup *group, EcPoint *r, const EcPoint *p, const BigInt *k, BigIntPool *pool);
int BN_EC_Point_MulBase(EcGroup *group, EcPoint *r, const EcPoint *p, const BigInt *k, BigIntPool *pool);
const EcMethods *BN_EC_GFp_Methods1(void);
const EcMethods *BN_EC_GFp_Methods2(void);
const EcMethods *BN_EC_GF2m_Methods1(void);
const EcMethods *BN_EC_GF2m_Methods2(void);

/* ---- Binary fields GF(2^m), polynomial basis (bit i = coefficient of x^i) ---- */
int BN_GF2m_Add(BigInt *r, const BigInt *x, const BigInt *y);
int BN_GF2m_MulPoly(BigInt *r, const BigInt *x, const BigInt *y, BigIntPool *pool);
int BN_GF2m_SqrPoly(BigInt *r, const BigInt *x);
int BN_GF2m_Reduce(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *pool);
/* Modulo x^163 + x^7 + x^6 + x^3 + 1 whatever f holds (f must not be NULL). */
int BN_GF2m_Reduce163(BigInt *r, const BigInt *x, const BigInt *f);
int BN_GF2m_DivPoly(BigInt *q, BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *pool);
int BN_GF2m_ModPoly(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *pool);
int BN_GF2m_Mul(BigInt *r, const BigInt *x, const BigInt *y, const BigInt *f, BigIntPool *pool);
int BN_GF2m_Sqr(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *pool);
/* r = 0 when x has no inverse. */
int BN_GF2m_InvEuclid(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *pool);
/* -10 for x = 0. */
int BN_GF2m_InvBinary(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *pool);
int BN_GF2m_Trace(BigInt *r, const BigInt *beta, const BigInt *f, BigIntPool *pool);
int BN_GF2m_HalfTrace(BigInt *r, const BigInt *beta, const BigInt *f, BigIntPool *pool);
int BN_GF2m_SolveQuadratic(BigInt *z, const BigInt *beta, const BigInt *f, BigIntPool *pool);
int BN_GF2m_Degree(const BigInt *x);

/* ---- Diffie-Hellman ---- */
typedef struct DhParams {
    BigInt *p;
    BigInt *g;
    BigInt *q;                  /* optional */
    BigInt *optionalA;          /* kept and freed with the record; no operation reads it */
    int32_t privateBits;        /* without q: private values below 2^privateBits (0: below p - 1) */
    uint8_t optionalBuffer[20]; /* e.g. a generation seed; wiped with the record */
    BigInt *optionalB;          /* kept and freed with the record; no operation reads it */
} DhParams;

DhParams *BN_DH_Params_New(void);
int BN_DH_Params_Free(DhParams *params);
int BN_DH_GenerateParams(DhParams *params, int pOctets, int qOctets);
int BN_DH_CheckParams(const DhParams *params);
int BN_DH_GenerateKey(BigInt *x, BigInt *y, const DhParams *params);
int BN_DH_CheckPublicKey(const BigInt *y, const DhParams *params);
int BN_DH_CheckKeyPair(const BigInt *x, const BigInt *y, const DhParams *params);
int BN_DH_ComputeKey(BigInt *z, const DhParams *params, const BigInt *x, const BigInt *y);
int BN_DH_EncodeParams(uint8_t *out, int *outLen, const DhParams *params);
int BN_DH_DecodeParams(DhParams *params, const uint8_t *data, int len);
int BN_DH_EncodeKey(uint8_t *out, int *outLen, const BigInt *key);
int BN_DH_DecodeKey(BigInt *key, const uint8_t *data, int len);

/* ---- DSA (160-bit q, 20-octet digests) ---- */
typedef struct DsaParams {
    BigInt *p;
    BigInt *q;
    BigInt *g;
} DsaParams;

typedef struct DsaSignature {
    BigInt *r;
    BigInt *s;
} DsaSignature;

DsaParams *BN_DSA_Params_New(void);
int BN_DSA_Params_Free(DsaParams *params);
DsaSignature *BN_DSA_Signature_New(void);
int BN_DSA_Signature_Free(DsaSignature *signature);
int BN_DSA_GenerateParams(DsaParams *params, int pOctets);
int BN_DSA_CheckParams(const DsaParams *params);
int BN_DSA_GenerateKey(BigInt *x, BigInt *y, const DsaParams *params);
int BN_DSA_CheckPublicKey(const BigInt *y, const DsaParams *params);
int BN_DSA_CheckKeyPair(const BigInt *x, const BigInt *y, const DsaParams *params);
int BN_DSA_Sign(DsaSignature *signature, const uint8_t *digest, const DsaParams *params, const BigInt *x);
int BN_DSA_Verify(const DsaSignature *signature, const uint8_t *digest, const DsaParams *params, const BigInt *y);
int BN_DSA_EncodeParams(uint8_t *out, int *outLen, const DsaParams *params);
int BN_DSA_DecodeParams(DsaParams *params, const uint8_t *data, int len);
int BN_DSA_EncodeSignature(uint8_t *out, int *outLen, const DsaSignature *signature);
int BN_DSA_DecodeSignature(DsaSignature *signature, const uint8_t *data, int len);
int BN_DSA_EncodeKey(uint8_t *out, int *outLen, const BigInt *key);
int BN_DSA_DecodeKey(BigInt *key, const uint8_t *data, int len);

/* ---- ECDSA (20-octet digests) ---- */
typedef struct EcParams {
    EcGroup *group; /* owned */
} EcParams;

typedef struct EcdsaSignature {
    BigInt *r;
    BigInt *s;
} EcdsaSignature;

EcParams *BN_ECDSA_Params_New(void);
int BN_ECDSA_Params_Free(EcParams *params);
EcdsaSignature *BN_ECDSA_Signature_New(void);
int BN_ECDSA_Signature_Free(EcdsaSignature *signature);
int BN_ECDSA_GenerateKey(BigInt *d, EcPoint *q, EcParams *params);
int BN_ECDSA_CheckPublicKey(const EcPoint *q, EcParams *params);
int BN_ECDSA_CheckKeyPair(const BigInt *d, const EcPoint *q, EcParams *params);
int BN_ECDSA_Sign(EcdsaSignature *signature, const uint8_t *digest, EcParams *params, const BigInt *d);
int BN_ECDSA_Verify(const EcdsaSignature *signature, const uint8_t *digest, EcParams *params, const EcPoint *q);
int BN_ECDSA_EncodeParams(uint8_t *out, int *outLen, const EcParams *params);
int BN_ECDSA_DecodeParams(EcParams *params, const uint8_t *data, int len);
int BN_ECDSA_EncodeSignature(uint8_t *out, int *outLen, const EcdsaSignature *signature);
int BN_ECDSA_DecodeSignature(EcdsaSignature *signature, const uint8_t *data, int len);
int BN_ECDSA_EncodePublicKey(uint8_t *out, int *outLen, int outSize, const EcPoint *q, const EcParams *params);
int BN_ECDSA_DecodePublicKey(EcPoint *q, const uint8_t *data, int len, const EcParams *params);

/* ---- EC-KCDSA with SHA-1 (hash id 4) or HAS-160 (5); public key x^-1 * G ---- */
#define BN_ECKCDSA_R_OCTETS 20

typedef struct EckcdsaSignature {
    uint8_t r[BN_ECKCDSA_R_OCTETS];
    BigInt *s;
} EckcdsaSignature;

EcParams *BN_ECKCDSA_Params_New(void);
int BN_ECKCDSA_Params_Free(EcParams *params);
EckcdsaSignature *BN_ECKCDSA_Signature_New(void);
int BN_ECKCDSA_Signature_Free(EckcdsaSignature *signature);
int BN_ECKCDSA_GenerateKey(BigInt *x, EcPoint *q, EcParams *params);
int BN_ECKCDSA_CheckPublicKey(const EcPoint *q, EcParams *params);
int BN_ECKCDSA_CheckKeyPair(const BigInt *x, const EcPoint *q, EcParams *params);
/* H = hash(z || message), z the signer's public key; H holds 20 octets. */
int BN_ECKCDSA_HashMessage(uint8_t *h, int *hLen, const uint8_t *message, int messageLen, int hashId, const EcPoint *q,
                           EcParams *params);
int BN_ECKCDSA_Sign(EckcdsaSignature *signature, int hashId, const uint8_t *h, int unused, EcParams *params,
                    const BigInt *x);
int BN_ECKCDSA_Verify(const EckcdsaSignature *signature, int hashId, const uint8_t *h, int unused, EcParams *params,
                      const EcPoint *q);
int BN_ECKCDSA_EncodeParams(uint8_t *out, int *outLen, const EcParams *params);
int BN_ECKCDSA_DecodeParams(EcParams *params, const uint8_t *data, int len);
/* out NULL: *outLen receives the octet length of s plus 38. */
int BN_ECKCDSA_EncodeSignature(uint8_t *out, int *outLen, const EckcdsaSignature *signature);
int BN_ECKCDSA_DecodeSignature(EckcdsaSignature *signature, const uint8_t *data, int len);

#if defined(_WIN32) && !defined(_WIN64)
#ifdef __cplusplus
static_assert(sizeof(EcPoint) == 16, "EcPoint layout");
static_assert(sizeof(EcMethods) == 40, "EcMethods layout");
static_assert(offsetof(EcGroup, curveId) == 20 && offsetof(EcGroup, modulus) == 28, "EcGroup layout");
static_assert(offsetof(EcGroup, methods) == 32 && offsetof(EcGroup, combCount) == 72, "EcGroup layout");
static_assert(offsetof(EcGroup, combTables) == 116 && sizeof(EcGroup) == 676, "EcGroup layout");
static_assert(sizeof(DhParams) == 44, "DhParams layout");
static_assert(sizeof(EckcdsaSignature) == 24, "EckcdsaSignature layout");
#endif
#endif

#ifdef __cplusplus
}
#endif

#endif
