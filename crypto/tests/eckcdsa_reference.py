"""A plain Python EC-KCDSA (ISO/IEC 14888-3) over prime and binary curves, written from the
standard to check the library against: affine point arithmetic, curve parameters read from
OpenSSL's explicit encoding, SHA-1 from hashlib and HAS-160 from rhash."""
import hashlib
import subprocess

HASH_SHA1, HASH_HAS160 = 4, 5
CURVE_NAMES = {0x201: 'prime192v1', 0x202: 'secp224r1', 0x203: 'prime256v1', 0x204: 'secp224k1',
               0x101: 'sect163k1', 0x102: 'sect163r2', 0x103: 'sect233k1', 0x104: 'sect233r1'}


def digest(hash_id, data):
    if hash_id == HASH_SHA1:
        return hashlib.sha1(data).digest()
    out = subprocess.run(['rhash', '--has160', '--printf=%x{has160}', '-'], input=data, capture_output=True,
                         check=True).stdout
    return bytes.fromhex(out.decode())


def der_items(data):
    """The TLVs of one level of DER: (tag, content) pairs."""
    items, pos = [], 0
    while pos < len(data):
        tag, n = data[pos], data[pos + 1]
        pos += 2
        if n & 0x80:
            count = n & 0x7F
            n = int.from_bytes(data[pos:pos + count], 'big')
            pos += count
        items.append((tag, data[pos:pos + n]))
        pos += n
    return items


class Curve:
    """y^2 = x^3 + ax + b over GF(p), or y^2 + xy = x^3 + ax^2 + b over GF(2^m) mod f."""

    def __init__(self, curve_id):
        der = subprocess.run(['openssl', 'ecparam', '-name', CURVE_NAMES[curve_id], '-param_enc', 'explicit',
                              '-outform', 'DER'], capture_output=True, check=True).stdout
        _, version, field, coeffs, base, order, *_ = [None] + der_items(der_items(der)[0][1])
        field_items = der_items(field[1])
        self.binary = field_items[0][1] == bytes.fromhex('2a8648ce3d0102')
        if self.binary:
            basis = der_items(field_items[1][1])
            m = int.from_bytes(basis[0][1], 'big')
            terms = [m, 0] + [int.from_bytes(c, 'big') for _, c in
                              (der_items(basis[2][1]) if basis[2][0] == 0x30 else [basis[2]])]
            self.f = sum(1 << t for t in terms)
            self.m = m
        else:
            self.p = int.from_bytes(field_items[1][1], 'big')
        a, b = der_items(coeffs[1])[:2]
        self.a, self.b = int.from_bytes(a[1], 'big'), int.from_bytes(b[1], 'big')
        self.n = int.from_bytes(order[1], 'big')
        self.L = (self.m + 7) // 8 if self.binary else (self.p.bit_length() + 7) // 8
        self.G = self.decode(base[1])

    # -- field --
    def mul(self, x, y):
        if not self.binary:
            return x * y % self.p
        r = 0
        while y:
            if y & 1:
                r ^= x
            x <<= 1
            y >>= 1
        return self.reduce(r)

    def reduce(self, r):
        while r.bit_length() > self.m:
            r ^= self.f << (r.bit_length() - 1 - self.m)
        return r

    def inv(self, x):
        if not self.binary:
            return pow(x, -1, self.p)
        # Extended Euclid on polynomials: g1 x = u and g2 x = v modulo f throughout.
        u, v, g1, g2 = x, self.f, 1, 0
        while u != 1:
            j = u.bit_length() - v.bit_length()
            if j < 0:
                u, v, g1, g2, j = v, u, g2, g1, -j
            u ^= v << j
            g1 ^= g2 << j
        return self.reduce(g1)

    def add_f(self, x, y):
        return x ^ y if self.binary else (x + y) % self.p

    def sub_f(self, x, y):
        return x ^ y if self.binary else (x - y) % self.p

    # -- points (None is the point at infinity) --
    def on_curve(self, P):
        x, y = P
        if self.binary:
            return self.mul(y, y) ^ self.mul(x, y) == self.mul(self.mul(x, x), x ^ self.a) ^ self.b
        return (y * y - x * x * x - self.a * x - self.b) % self.p == 0

    def add(self, P, Q):
        if P is None:
            return Q
        if Q is None:
            return P
        (x1, y1), (x2, y2) = P, Q
        if self.binary:
            if x1 == x2:
                if y1 != y2 or x1 == 0:
                    return None
                lam = x1 ^ self.mul(y1, self.inv(x1))
                x3 = self.mul(lam, lam) ^ lam ^ self.a
            else:
                lam = self.mul(y1 ^ y2, self.inv(x1 ^ x2))
                x3 = self.mul(lam, lam) ^ lam ^ x1 ^ x2 ^ self.a
            return x3, self.mul(lam, x1 ^ x3) ^ x3 ^ y1
        if x1 == x2:
            if (y1 + y2) % self.p == 0:
                return None
            lam = (3 * x1 * x1 + self.a) * pow(2 * y1, -1, self.p) % self.p
        else:
            lam = (y2 - y1) * pow(x2 - x1, -1, self.p) % self.p
        x3 = (lam * lam - x1 - x2) % self.p
        return x3, (lam * (x1 - x3) - y1) % self.p

    def multiply(self, k, P):
        R = None
        for bit in bin(k)[2:]:
            R = self.add(R, R)
            if bit == '1':
                R = self.add(R, P)
        return R

    def encode(self, P):
        return b'\x04' + P[0].to_bytes(self.L, 'big') + P[1].to_bytes(self.L, 'big')

    def decode(self, data):
        assert data[0] == 4 and len(data) == 1 + 2 * self.L
        return int.from_bytes(data[1:1 + self.L], 'big'), int.from_bytes(data[1 + self.L:], 'big')


def message_digest(curve, hash_id, Q, message):
    z = curve.encode(Q)[1:]
    z = (z + bytes(64))[:64]
    return digest(hash_id, z + message)


def sign(curve, hash_id, x, message, k):
    Q = curve.multiply(pow(x, -1, curve.n), curve.G)
    H = message_digest(curve, hash_id, Q, message)
    W = curve.multiply(k, curve.G)
    r = digest(hash_id, W[0].to_bytes(curve.L, 'big'))
    e = int.from_bytes(bytes(a ^ b for a, b in zip(r, H)), 'big') % curve.n
    s = x * (k - e) % curve.n
    return r, s


def commitment(curve, hash_id, Q, message, r, s):
    """W = sQ + eG, the point whose x coordinate r hashes."""
    H = message_digest(curve, hash_id, Q, message)
    e = int.from_bytes(bytes(a ^ b for a, b in zip(r, H)), 'big') % curve.n
    return curve.add(curve.multiply(s, Q), curve.multiply(e, curve.G))


def verify(curve, hash_id, Q, message, r, s):
    if not 0 < s < curve.n or not curve.on_curve(Q):
        return False
    W = commitment(curve, hash_id, Q, message, r, s)
    return W is not None and digest(hash_id, W[0].to_bytes(curve.L, 'big')) == r
