// RSA key records and the raw RSA operations shared by key handling, DER and PKCS#1.
#pragma once

#include "bigint_internal.h"

namespace korvan::bn {
struct RsaPrecomputed;
}

// The RSAPrivateKey values; the members are owned by the record. `pre` holds what the
// private operation derives once per key (NULL until the key is complete).
struct RsaPrivateKey {
    BigInt *n, *e, *d, *p, *q, *dP, *dQ, *qInv;
    korvan::bn::RsaPrecomputed *pre;
};

namespace korvan::bn {

// Montgomery contexts for n, p and q, made when a key is generated or decoded.
int prepare_private(RsaPrivateKey *key);
void release_precomputed(RsaPrivateKey *key);

// Members of a private key in RSAPrivateKey order (after the version).
inline BigInt **private_members(RsaPrivateKey *key) {
    return &key->n;
}
constexpr int kPrivateMembers = 8;

bool usable_public(const BigInt *n, const BigInt *e);
bool usable_private(const RsaPrivateKey *key);

// r = x^e mod n for 0 <= x < n (-711 otherwise).
int rsa_public(BigInt *r, const BigInt *x, const BigInt *n, const BigInt *e);
// r = x^d mod n with the CRT, a random blinding factor and a check of the result by the
// public exponent.
int rsa_private(BigInt *r, const BigInt *x, const RsaPrivateKey *key);

// Replaces *slot with a fresh copy of x (or frees it for NULL x).
int replace(BigInt **slot, const BigInt *x);

}  // namespace korvan::bn
