"""Curves and signatures against independent peers: python3-cryptography (ECDSA on all eight
curves, Diffie-Hellman), OpenSSL's CLI (point forms, public-key check), Java's NONEwithDSA,
Botan's CLI (EC-KCDSA on prime curves) and a Python EC-KCDSA reference (binary curves,
HAS-160 through rhash)."""
import base64
import os
import random
import subprocess
import sys

import pytest
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import dh, ec, utils

sys.path.insert(0, os.path.dirname(__file__))
import eckcdsa_reference as reference  # noqa: E402

TOOL = os.path.join(os.environ.get('KORVAN_BUILD', 'build/native'), 'bin', 'KorvanCrypto_ec_tool')
HERE = os.path.dirname(os.path.abspath(__file__))
CURVES = {0x201: ec.SECP192R1, 0x202: ec.SECP224R1, 0x203: ec.SECP256R1, 0x204: None,
          0x101: ec.SECT163K1, 0x102: ec.SECT163R2, 0x103: ec.SECT233K1, 0x104: ec.SECT233R1}
BOTAN_CURVES = {0x201: 'secp192r1', 0x202: 'secp224r1', 0x203: 'secp256r1'}
SHA1, HAS160 = 4, 5
# Signatures made here for the peer to check, per curve; the other way fewer, as every
# verification here costs two scalar multiplications in the sanitizer build.
SIGNED_HERE = 1000
SIGNED_THERE = 100


class SECP224K1(ec.EllipticCurve):
    """OpenSSL carries secp224k1; cryptography 38 reaches it by its short name once listed."""
    name = 'secp224k1'
    key_size = 225


ec._CURVE_TYPES.setdefault(SECP224K1.name, SECP224K1)


def crypto_curve(curve_id):
    return (CURVES[curve_id] or SECP224K1)()


def tool(*args, data=None):
    proc = subprocess.run([TOOL, *map(str, args)], input=data, capture_output=True, text=True)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout.split('\n')[:-1]


def openssl(*args, data=None):
    return subprocess.run(['openssl', *map(str, args)], input=data, capture_output=True, check=True).stdout


def der_integers(der):
    """The contents of the INTEGERs of a two-element DER SEQUENCE."""
    items = reference.der_items(reference.der_items(der)[0][1])
    return [content for _, content in items]


@pytest.mark.parametrize('curve_id', sorted(CURVES))
def test_ecdsa_signed_here_verifies_in_cryptography(curve_id):
    lines = tool('ecdsa-sign', curve_id, SIGNED_HERE)
    key = ec.EllipticCurvePublicKey.from_encoded_point(crypto_curve(curve_id), bytes.fromhex(lines[0].split()[1]))
    padded = 0
    for line in lines[1:]:
        digest, der = (bytes.fromhex(v) for v in line.split())
        key.verify(der, digest, ec.ECDSA(utils.Prehashed(hashes.SHA1())))
        # r or s with the high bit set carries a leading zero octet in DER.
        padded += any(c[0] == 0 and len(c) > 1 for c in der_integers(der))
    assert len(lines) == SIGNED_HERE + 1
    assert padded > 0
    # A changed digest fails there too.
    digest, der = (bytes.fromhex(v) for v in lines[1].split())
    with pytest.raises(InvalidSignature):
        key.verify(der, bytes([digest[0] ^ 1]) + digest[1:], ec.ECDSA(utils.Prehashed(hashes.SHA1())))


@pytest.mark.parametrize('curve_id', sorted(CURVES))
def test_ecdsa_signed_in_cryptography_verifies_here(curve_id):
    private = ec.generate_private_key(crypto_curve(curve_id))
    point = private.public_key().public_bytes(serialization.Encoding.X962,
                                              serialization.PublicFormat.UncompressedPoint).hex()
    cases = []
    for _ in range(SIGNED_THERE):
        digest = os.urandom(20)
        der = private.sign(digest, ec.ECDSA(utils.Prehashed(hashes.SHA1())))
        cases.append(f'{point} {digest.hex()} {der.hex()}')
    tampered = f'{point} {bytes(20).hex()} {der.hex()}'
    results = tool('ecdsa-verify', curve_id, data='\n'.join(cases + [tampered]) + '\n')
    assert results[:-1] == ['0'] * SIGNED_THERE
    assert results[-1] == '-655'


def spki_der(curve_id, point):
    key = ec.EllipticCurvePublicKey.from_encoded_point(crypto_curve(curve_id), point)
    return key.public_bytes(serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)


@pytest.mark.parametrize('curve_id', sorted(CURVES))
def test_point_forms_match_openssl(curve_id, tmp_path):
    point = bytes.fromhex(tool('ecdsa-sign', curve_id, 0)[0].split()[1])
    ours = tool('encode', curve_id, data=point.hex() + '\n')[0].split()
    assert ours[1] == point.hex() and ours[3] == '0'
    (tmp_path / 'key.der').write_bytes(spki_der(curve_id, point))
    for form, index in (('compressed', 0), ('hybrid', 2)):
        der = openssl('ec', '-pubin', '-inform', 'DER', '-in', tmp_path / 'key.der', '-conv_form', form,
                      '-outform', 'DER')
        theirs = der[-len(bytes.fromhex(ours[index])):]
        assert theirs.hex() == ours[index], form
        # Their form decodes here to the same point.
        assert tool('encode', curve_id, data=theirs.hex() + '\n')[0].split()[1] == point.hex()
    out = openssl('pkey', '-pubin', '-inform', 'DER', '-in', tmp_path / 'key.der', '-pubcheck', '-noout')
    assert b'valid' in out.lower() or out == b''


@pytest.mark.parametrize('p_octets', [64, 96, 128])
def test_dsa_with_java_nonewithdsa(p_octets):
    lines = tool('dsa-sign', p_octets, 20)
    p, q, g = lines[0].split()[1:]
    x, y = lines[1].split()[1:]
    assert int(p, 16).bit_length() == 8 * p_octets and int(q, 16).bit_length() == 160
    requests = [f'verify {p} {q} {g} {y} {line}' for line in lines[2:]]
    digests = [os.urandom(20).hex() for _ in range(20)]
    requests += [f'sign {p} {q} {g} {x} {d}' for d in digests]
    java = subprocess.run(['java', os.path.join(HERE, 'peers', 'DsaPeer.java')], input='\n'.join(requests) + '\n',
                          capture_output=True, text=True, check=True).stdout.split()
    assert java[:20] == ['true'] * 20
    ours = tool('dsa-verify', data=''.join(f'{p} {q} {g} {y} {d} {sig}\n' for d, sig in zip(digests, java[20:])))
    assert ours == ['0'] * 20
    bad = tool('dsa-verify', data=f'{p} {q} {g} {y} {bytes(20).hex()} {java[20]}\n')
    assert bad == ['-625']


@pytest.mark.parametrize('p_octets', [64, 128])
def test_dh_shared_secret_with_cryptography(p_octets):
    p, g, q = (int(v, 16) for v in tool('dh-params', p_octets)[0].split())
    assert (p - 1) % (2 * q) == 0
    numbers = dh.DHParameterNumbers(p, g, q)
    # OpenSSL generates keys with q only for the (L, N) pairs of FIPS 186-4; the key is made
    # from its numbers instead, so 512-bit groups take part too.
    their_x = random.randrange(2, q)
    their_y = pow(g, their_x, p)
    theirs = dh.DHPrivateNumbers(their_x, dh.DHPublicNumbers(their_y, numbers)).private_key()
    our_y, secret, check = tool('dh-exchange', data=f'{p:x} {g:x} {q:x} {their_y:x}\n')[0].split()
    assert check == '0'
    ours = dh.DHPublicNumbers(int(our_y, 16), dh.DHParameterNumbers(p, g, q)).public_key()
    assert int.from_bytes(theirs.exchange(ours), 'big') == int(secret, 16)


def botan(*args, data=None):
    return subprocess.run(['botan', *map(str, args)], input=data, capture_output=True, check=True).stdout


def botan_key(curve_id, tmp_path):
    """A Botan EC-KCDSA key: the PEM file, the private x and the public point."""
    while True:
        pem = botan('keygen', '--algo=ECKCDSA', f'--params={BOTAN_CURVES[curve_id]}')
        (tmp_path / 'key.pem').write_bytes(pem)
        (tmp_path / 'pub.pem').write_bytes(botan('pkcs8', '--pub-out', tmp_path / 'key.pem'))
        der = base64.b64decode(b''.join(l for l in pem.split(b'\n') if l and not l.startswith(b'-----')))
        inner = reference.der_items(reference.der_items(der)[0][1])[2][1]  # PrivateKeyInfo.privateKey
        x = int.from_bytes(reference.der_items(reference.der_items(inner)[0][1])[1][1], 'big')
        curve = reference.Curve(curve_id)
        Q = curve.multiply(pow(x, -1, curve.n), curve.G)
        # Botan writes coordinates in the digest prefix at their minimal length.
        if Q[0] >> (8 * curve.L - 8) and Q[1] >> (8 * curve.L - 8):
            return x, curve.encode(Q), curve


@pytest.mark.parametrize('curve_id', sorted(BOTAN_CURVES))
def test_eckcdsa_with_botan(curve_id, tmp_path):
    x, point, curve = botan_key(curve_id, tmp_path)
    # Signed here with Botan's key, verified by Botan (but for a W whose x is short: see below).
    lines = tool('eckcdsa-sign', curve_id, SHA1, 20, f'{x:x}')
    assert lines[0].split()[2] == point.hex()
    for line in lines[1:]:
        message, r, s = line.split()
        W = reference.commitment(curve, SHA1, curve.decode(point), bytes.fromhex(message), bytes.fromhex(r), int(s, 16))
        if not W[0] >> (8 * curve.L - 8):
            continue
        (tmp_path / 'msg').write_bytes(bytes.fromhex(message))
        sig = bytes.fromhex(r) + int(s, 16).to_bytes((curve.n.bit_length() + 7) // 8, 'big')
        (tmp_path / 'sig').write_bytes(base64.b64encode(sig))
        out = botan('verify', '--hash=SHA-1', tmp_path / 'pub.pem', tmp_path / 'msg', tmp_path / 'sig')
        assert b'Signature is valid' in out
    # Signed by Botan, verified here; Botan may hash a short x of W at its minimal length, so
    # those signatures (one in 256) are left out by the reference's check.
    cases = []
    for _ in range(20):
        message = os.urandom(random.randint(1, 80))
        (tmp_path / 'msg').write_bytes(message)
        sig = base64.b64decode(botan('sign', '--hash=SHA-1', tmp_path / 'key.pem', tmp_path / 'msg'))
        r, s = sig[:20], int.from_bytes(sig[20:], 'big')
        if reference.verify(curve, SHA1, curve.decode(point), message, r, s):
            cases.append(f'{point.hex()} {message.hex()} {r.hex()} {s:x}')
    assert len(cases) >= 15
    assert tool('eckcdsa-verify', curve_id, SHA1, data='\n'.join(cases) + '\n') == ['0'] * len(cases)


@pytest.mark.parametrize('curve_id', sorted(CURVES))
@pytest.mark.parametrize('hash_id', [SHA1, HAS160])
def test_eckcdsa_with_the_python_reference(curve_id, hash_id):
    curve = reference.Curve(curve_id)
    lines = tool('eckcdsa-sign', curve_id, hash_id, 3)
    x, point = int(lines[0].split()[1], 16), bytes.fromhex(lines[0].split()[2])
    Q = curve.decode(point)
    assert Q == curve.multiply(pow(x, -1, curve.n), curve.G)
    for line in lines[1:]:
        message, r, s = line.split()
        assert reference.verify(curve, hash_id, Q, bytes.fromhex(message), bytes.fromhex(r), int(s, 16))
    cases = []
    for _ in range(3):
        message = os.urandom(random.randint(0, 80))
        r, s = reference.sign(curve, hash_id, x, message, random.randrange(1, curve.n))
        cases.append(f'{point.hex()} {message.hex() or "-"} {r.hex()} {s:x}')
    changed = cases[0].split()
    changed[2] = f'{int(changed[2][:2], 16) ^ 1:02x}' + changed[2][2:]
    results = tool('eckcdsa-verify', curve_id, hash_id, data='\n'.join(cases + [' '.join(changed)]) + '\n')
    assert results == ['0'] * 3 + ['-665']
