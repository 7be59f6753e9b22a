#!/usr/bin/env python3
"""Writes differential cases for the BigInt tests, with Python integers as the oracle.

One case a line: an operation name, then its operands and expected results, integers in
signed hexadecimal ("-1f"), other fields as described per operation in bigint_diff_test.cpp.
Usage: bigint_cases.py OUTPUT [SEED]
"""
import random
import sys

P256 = 2**256 - 2**224 + 2**192 + 2**96 - 1                      # 3 mod 4
SECP224K1 = 2**224 - 2**32 - 6803                                 # 5 mod 8
P224 = 2**224 - 2**96 + 1                                         # 1 mod 8


def h(v):
    return ('-' if v < 0 else '') + format(abs(v), 'x')


def der(v):
    if v >= 0:
        body = v.to_bytes(v.bit_length() // 8 + 1, 'big')
    else:
        n = 1
        while not -(1 << (8 * n - 1)) <= v:
            n += 1
        body = (v + (1 << (8 * n))).to_bytes(n, 'big')
    if len(body) < 128:
        head = bytes([2, len(body)])
    else:
        size = len(body).to_bytes((len(body).bit_length() + 7) // 8, 'big')
        head = bytes([2, 0x80 | len(size)]) + size
    return (head + body).hex()


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def shaped(self, bits):
        """Random values plus the shapes that stress carries and quotient estimates."""
        r = self.r
        if bits == 0:
            return 0
        kind = r.randrange(8)
        if kind == 0:
            return (1 << bits) - 1
        if kind == 1:
            return 1 << (bits - 1)
        if kind == 2:  # runs of all-ones and all-zero words
            words = (bits + 31) // 32
            v = 0
            for _ in range(words):
                v = (v << 32) | r.choice([0, 0xFFFFFFFF, 0x80000000, 1, r.getrandbits(32)])
            return v & ((1 << bits) - 1) | (1 << (bits - 1))
        return r.getrandbits(bits) | (1 << (bits - 1))

    def signed(self, bits):
        v = self.shaped(bits)
        return -v if self.r.random() < 0.4 else v

    def bits(self, top=1100):
        r = self.r
        return r.choice([0, 1, 31, 32, 33, 63, 64, 65, 95, 96, 97, 127, 128, 129]
                        + [r.randrange(1, top) for _ in range(6)])


def knuth_adds_back(u, v):
    """True when long division of u by v (32-bit digits) needs the add-back step."""
    digits = lambda x: [(x >> (32 * i)) & 0xFFFFFFFF for i in range((x.bit_length() + 31) // 32)]
    vd = digits(v)
    n = len(vd)
    if n < 2 or u < v:
        return False
    s = 32 - vd[-1].bit_length()
    vn, un = digits(v << s), digits(u << s)
    while len(un) < len(digits(u)) + 1:
        un.append(0)
    m = len(un) - 1
    b = 1 << 32
    for j in range(m - n, -1, -1):
        top = (un[j + n] << 32) | un[j + n - 1]
        qhat, rhat = divmod(top, vn[-1])
        while qhat >= b or qhat * vn[-2] > ((rhat << 32) | un[j + n - 2]):
            qhat -= 1
            rhat += vn[-1]
            if rhat >= b:
                break
        part = sum(d << (32 * i) for i, d in enumerate(un[j:j + n + 1]))
        rest = part - qhat * v_shifted(vn)
        if rest < 0:
            return True
        for i in range(n + 1):
            un[j + i] = (rest >> (32 * i)) & 0xFFFFFFFF
    return False


def v_shifted(vn):
    return sum(d << (32 * i) for i, d in enumerate(vn))


def add_back_cases(g, count):
    """Divisions that take the rare add-back path: the top words of u are an exact multiple
    of the top two words of v, so the estimate only overshoots through v's lower words.
    Every case is confirmed by simulating the algorithm."""
    found = []
    r = g.r
    while len(found) < count:
        top = (r.getrandbits(31) | (1 << 31)) << 32 | r.getrandbits(32)
        low = r.getrandbits(32) | (1 << 31)
        extra = r.randrange(0, 3)
        shift = r.choice([0, 0, r.randrange(1, 32)])
        v = ((top << 32) | low) << (32 * extra)
        u = (r.getrandbits(32) * top) << (32 + 32 * extra)
        if extra:
            u |= r.getrandbits(32 * extra)
        u, v = u >> shift, v >> shift
        if knuth_adds_back(u, v):
            found.append((u, v))
    return found


def main():
    out = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 20261214
    g = Gen(seed)
    r = g.r
    lines = []
    emit = lines.append

    for _ in range(14000):
        x, y = g.signed(g.bits()), g.signed(g.bits())
        emit(f'add {h(x)} {h(y)} {h(x + y)}')
        emit(f'sub {h(x)} {h(y)} {h(x - y)}')
        emit(f'mul {h(x)} {h(y)} {h(x * y)}')
        emit(f'sqr {h(x)} {h(x * x)}')
        w = r.choice([0, 1, 3, 0xFFFFFFFF, r.getrandbits(32)])
        emit(f'addw {h(x)} {w:x} {h(x + w)}')
        emit(f'subw {h(x)} {w:x} {h(x - w)}')
        emit(f'mulw {h(x)} {w:x} {h(x * w)}')
    for _ in range(12000):
        x = g.shaped(g.bits(2200))
        d = g.shaped(max(1, g.bits(1100)))
        emit(f'divmod {h(x)} {h(d)} {h(x // d)} {h(x % d)}')
        w = r.choice([1, 10, 0xFFFFFFFF, r.getrandbits(32) | 1])
        emit(f'divw {h(x)} {w:x} {h(x // w)} {x % w:x}')
        m = g.signed(g.bits())
        if d:
            sx = g.signed(g.bits(2200))
            emit(f'mod {h(sx)} {h(d)} {h(sx % d)}')
    for u, v in add_back_cases(g, 300):
        emit(f'divmod {h(u)} {h(v)} {h(u // v)} {h(u % v)}')
    for _ in range(6000):
        x = g.signed(g.bits())
        n = r.choice([0, 1, 31, 32, 33, 64, r.randrange(0, 300)])
        shifted_right = -(abs(x) >> n) if x < 0 else x >> n
        emit(f'shl {h(x)} {n} {h(x << n if x >= 0 else -(abs(x) << n))}')
        emit(f'shr {h(x)} {n} {h(shifted_right)}')
        emit(f'trunc {h(abs(x))} {n} {h(abs(x) % (1 << n))}')
    for _ in range(6000):
        x = g.signed(g.bits(1200))
        emit(f'dec {h(x)} {x}')
        emit(f'der {h(x)} {der(x)}')
        if x >= 0:
            length = (x.bit_length() + 7) // 8 + r.randrange(0, 3)
            emit(f'oct {h(x)} {length} {x.to_bytes(length, "big").hex() if length else "-"}')
    for v in [0, 1, 127, 128, 255, 256, -1, -127, -128, -129, -255, -256, -32768, -32769,
              (1 << (8 * 126)) + 5, (1 << (8 * 127 - 1)), (1 << (8 * 128 - 1)) - 1, 1 << (8 * 255),
              -(1 << (8 * 127 - 1)), -(1 << (8 * 255))]:
        emit(f'der {h(v)} {der(v)}')
    for _ in range(4000):
        bits = r.choice([64, 160, 256, 512, 521, 1024, r.randrange(2, 1100)])
        m = g.shaped(bits) | 1
        if m < 3:
            m = 3
        base = g.shaped(g.bits(bits + 64))  # often above the modulus
        ebits = r.choice([0, 1, 17, 101, 160, bits, r.randrange(1, bits + 40)])
        e = g.shaped(ebits)
        if r.random() < 0.2:
            e = (1 << r.randrange(101, 140)) - 1  # more than 100 one bits
        emit(f'modexp {h(base)} {h(e)} {h(m)} {h(pow(base, e, m))}')
    for _ in range(4000):
        m = g.shaped(r.choice([2, 32, 64, 160, 256, 1024, r.randrange(2, 1100)]))
        if m < 2:
            m = 2
        x = g.shaped(g.bits(m.bit_length() + 1)) % m
        try:
            inv = pow(x, -1, m)
            emit(f'inv {h(x)} {h(m)} {h(inv)}')
        except ValueError:
            emit(f'inv {h(x)} {h(m)} none')
        y = g.shaped(g.bits(700))
        a = g.shaped(g.bits(700))
        if a and y:
            import math
            emit(f'gcd {h(a)} {h(y)} {h(math.gcd(a, y))}')
    for p in (P256, SECP224K1, P224, 7, 13, 17):
        for _ in range(150 if p > 100 else 10):
            root = r.randrange(1, p)
            emit(f'sqrt {h(root * root % p)} {h(p)} 1')
            nonsquare = r.randrange(1, p)
            is_square = pow(nonsquare, (p - 1) // 2, p) == 1
            emit(f'sqrt {h(nonsquare)} {h(p)} {1 if is_square else 0}')

    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
