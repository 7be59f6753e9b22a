// Steps shared by Diffie-Hellman and DSA over a prime-order subgroup of GF(p)*.
#pragma once

#include "KorvanEC.h"
#include "bigint_internal.h"

namespace korvan::bn {

// q a random prime of qOctets octets, p = 1 mod 2q a prime of exactly 8*pOctets bits, and
// g = h^((p-1)/q) != 1 for random h of hOctets octets (0: four times p's word count).
int generate_group(BigInt *p, BigInt *q, BigInt *g, int pOctets, int qOctets, int hOctets, BigIntPool *pool);
// 1 when v^q mod p = 1, 0 when not, negative on failure.
int has_order_q(const BigInt *v, const BigInt *p, const BigInt *q, BigIntPool *pool);
// 1 < y < p - 1
bool in_open_range(const BigInt *y, const BigInt *p, BigIntPool *pool);
// 1 when g^x mod p = y, 0 when not, negative on failure.
int power_matches(const BigInt *g, const BigInt *x, const BigInt *p, const BigInt *y, BigIntPool *pool);

}  // namespace korvan::bn
