"""The public-key half against independent peers: OpenSSL's CLI and rngtest."""
import os
import random
import subprocess

import pytest

TOOL = os.path.join(os.environ.get('KORVAN_BUILD', 'build/native'), 'bin', 'KorvanCrypto_pk_tool')
HASH_SHA256 = 7


def tool(*args, check=True):
    return subprocess.run([TOOL, *map(str, args)], capture_output=True, check=check)


def openssl(*args, data=None):
    return subprocess.run(['openssl', *map(str, args)], input=data, capture_output=True, check=True).stdout


@pytest.fixture(scope='module')
def keys(tmp_path_factory):
    """Fifty generated key pairs: 45 of 512 bits and 5 of 1024 bits, with PEM forms."""
    d = tmp_path_factory.mktemp('keys')
    tool('genkeys', 45, 64, d / 'small')
    tool('genkeys', 5, 128, d / 'large')
    pairs = [(d / f'small{i}') for i in range(45)] + [(d / f'large{i}') for i in range(5)]
    for base in pairs:
        openssl('rsa', '-inform', 'DER', '-in', f'{base}.priv.der', '-out', f'{base}.priv.pem')
        openssl('rsa', '-RSAPublicKey_in', '-inform', 'DER', '-in', f'{base}.pub.der', '-pubout',
                '-out', f'{base}.pub.pem')
    return pairs


def test_generated_keys_pass_openssl_check(keys):
    for base in keys:
        out = openssl('rsa', '-inform', 'DER', '-in', f'{base}.priv.der', '-check', '-noout')
        assert b'RSA key ok' in out, base
    bits = openssl('rsa', '-in', f'{keys[-1]}.priv.pem', '-noout', '-text').split(b'\n')[0]
    assert b'1024 bit' in bits


def test_encryption_both_ways(keys, tmp_path):
    base = keys[-1]
    secret = os.urandom(48)
    (tmp_path / 'secret').write_bytes(secret)
    tool('encrypt', f'{base}.pub.der', tmp_path / 'secret', tmp_path / 'ours.enc')
    assert len((tmp_path / 'ours.enc').read_bytes()) == 128
    assert openssl('pkeyutl', '-decrypt', '-inkey', f'{base}.priv.pem', '-in', tmp_path / 'ours.enc') == secret
    openssl('pkeyutl', '-encrypt', '-pubin', '-inkey', f'{base}.pub.pem', '-in', tmp_path / 'secret',
            '-out', tmp_path / 'theirs.enc')
    tool('decrypt', f'{base}.priv.der', tmp_path / 'theirs.enc', tmp_path / 'back')
    assert (tmp_path / 'back').read_bytes() == secret


def test_raw_ssl3_signature_both_ways(keys, tmp_path):
    base = keys[-1]
    digest = os.urandom(36)
    (tmp_path / 'digest').write_bytes(digest)
    tool('sign', f'{base}.priv.der', -1, tmp_path / 'digest', tmp_path / 'ours.sig')
    recovered = openssl('pkeyutl', '-verifyrecover', '-pubin', '-inkey', f'{base}.pub.pem',
                        '-in', tmp_path / 'ours.sig')
    assert recovered == digest
    openssl('pkeyutl', '-sign', '-inkey', f'{base}.priv.pem', '-in', tmp_path / 'digest',
            '-out', tmp_path / 'theirs.sig')
    assert (tmp_path / 'theirs.sig').read_bytes() == (tmp_path / 'ours.sig').read_bytes()
    assert tool('verify', f'{base}.pub.der', -1, tmp_path / 'digest', tmp_path / 'theirs.sig').returncode == 0
    (tmp_path / 'short').write_bytes(digest[:35])
    assert tool('verify', f'{base}.pub.der', -1, tmp_path / 'short', tmp_path / 'theirs.sig',
                check=False).returncode != 0


def test_digest_info_signature_verifies_with_openssl(keys, tmp_path):
    base = keys[-1]
    message = os.urandom(1000)
    (tmp_path / 'msg').write_bytes(message)
    tool('sign', f'{base}.priv.der', HASH_SHA256, tmp_path / 'msg', tmp_path / 'ours.sig')
    out = openssl('dgst', '-sha256', '-verify', f'{base}.pub.pem', '-signature', tmp_path / 'ours.sig',
                  tmp_path / 'msg')
    assert b'Verified OK' in out


@pytest.mark.parametrize('kind,nbytes', [('prime', 64), ('prime', 128), ('strongprime', 64)])
def test_generated_primes_are_prime_for_openssl(kind, nbytes):
    for _ in range(3):
        p = int(tool(kind, nbytes).stdout)
        assert p.bit_length() in (8 * nbytes, 8 * nbytes + 1)
        assert b'is prime' in openssl('prime', p) and b'not' not in openssl('prime', p)


def rngtest_verdicts(data):
    """rngtest's pass (0) or fail (-1) per 2,500-byte block; it takes 4 bytes first for its
    continuous-run test."""
    proc = subprocess.run(['rngtest', '-c', str(len(data) // 2500)], input=b'\0\1\2\3' + data,
                          capture_output=True)
    text = proc.stderr.decode()
    ok = int(text.split('FIPS 140-2 successes: ')[1].split()[0])
    bad = int(text.split('FIPS 140-2 failures: ')[1].split()[0])
    return ok, bad


def test_self_test_agrees_with_rngtest(tmp_path):
    rng = random.Random(140)
    blocks = [rng.randbytes(2500) for _ in range(20)]
    # Biased blocks: ones with probability 0.45 fail monobit in both (outside 140-1's interval too).
    blocks += [bytes(sum((rng.random() < 0.45) << b for b in range(8)) for _ in range(2500)) for _ in range(5)]
    # Nibble-skewed blocks fail poker.
    blocks += [bytes(rng.choice([0x00, 0x0F, 0xF0, 0xFF, rng.getrandbits(8)]) for _ in range(2500))
               for _ in range(5)]
    data = b''.join(blocks)
    (tmp_path / 'sample').write_bytes(data)
    ours = [int(v) for v in tool('selftest', tmp_path / 'sample').stdout.split()]
    assert ours[:20] == [0] * 20
    assert ours[20:] == [-1] * 10
    ok, bad = rngtest_verdicts(data)
    assert (ok, bad) == (ours.count(0), ours.count(-1))
