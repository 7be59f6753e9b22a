#!/usr/bin/env python3
"""Writes the prime case table with OpenSSL's verdicts: one "hex verdict" line each
(verdict 1 prime, 0 composite). Usage: prime_cases.py OUTPUT"""
import random
import subprocess
import sys

CASES = [
    0, 1, 2, 3, 4, 9, 15, 97, 561, 1105, 41041, 825265, 3215031751, 3825123056546413051,
    2**31 - 1, 2**32 - 5, 2**32 + 15, 2**61 - 1, 2**64 - 59, 2**89 - 1, 2**127 - 1, 2**107 - 1,
    27449, 27449 * 27457, 2**521 - 1, 2**607 - 1, 2**255 - 19,
    2**256 - 2**224 + 2**192 + 2**96 - 1, 2**224 - 2**96 + 1,
    318665857834031151167461,            # strong pseudoprime to the first twelve prime bases
    3317044064679887385961981,           # ... and to the first thirteen
    (2**127 - 1) * (2**89 - 1), (2**61 - 1) ** 2, 2**512, 2**512 + 2, 2**1024 - 2,
]


def openssl_says_prime(n):
    out = subprocess.run(['openssl', 'prime', str(n)], capture_output=True, text=True, check=True).stdout
    return 0 if 'is not prime' in out else 1


def main():
    rng = random.Random(5)
    cases = list(CASES)
    cases += [rng.getrandbits(bits) | 1 for bits in (40, 64, 96, 128, 200, 256, 512, 1024) for _ in range(4)]
    for bits in (33, 64, 100, 256, 512, 1024, 1500):  # primes from OpenSSL's generator
        out = subprocess.run(['openssl', 'prime', '-generate', '-bits', str(bits)],
                             capture_output=True, text=True, check=True).stdout
        cases.append(int(out.strip()))
    with open(sys.argv[1], 'w') as f:
        for n in cases:
            f.write(f'{n:x} {openssl_says_prime(n)}\n')


if __name__ == '__main__':
    main()
