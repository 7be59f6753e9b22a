"""Spindra's keyed encryption against independent peers: Python's hashlib (MD5, SHA-1) and
rhash (HAS-160) for the keyed digest, OpenSSL's command line for the ciphers."""
import base64
import hashlib
import os
import random
import subprocess

import pytest

TOOL = os.path.join(os.environ.get('KORVAN_BUILD', 'build/native'), 'bin', 'Spindra_kw_tool')

# cipher type: (OpenSSL cipher, key bytes, IV bytes OpenSSL takes)
CIPHERS = {21: ('des-ede-cbc', 16, 8), 31: ('seed-cbc', 16, 16), 33: ('aria-128-cbc', 16, 16),
           34: ('aria-256-cbc', 32, 16)}
# digest type: (name, digest and key bytes, pad bytes)
DIGESTS = {1: ('md5', 16, 48), 11: ('sha1', 20, 40), 21: ('has160', 20, 40)}

SHIPPED_KEY_TEXT = b'$Qmtv@Pardolesk$'
SHIPPED_PASSPHRASE = '바람개비노을'.encode('cp949')


def tool(*args, env=None):
    out = subprocess.run([TOOL, *map(str, args)], capture_output=True, check=True, env=env).stdout.decode()
    status, result = out.split('\n')[:2]
    return int(status), result


def openssl_encrypt(name, key, iv, data):
    return subprocess.run(['openssl', 'enc', '-e', f'-{name}', '-K', key.hex(), '-iv', iv.hex(),
                           '-provider', 'legacy', '-provider', 'default'],
                          input=data, capture_output=True, check=True).stdout


def digest(name, data):
    if name == 'has160':
        out = subprocess.run(['rhash', '--has160', '--simple', '-'], input=data, capture_output=True, check=True)
        return bytes.fromhex(out.stdout.split()[0].decode())
    return hashlib.new(name, data).digest()


def keyed_digest(digest_type, key, data):
    name, _, pad = DIGESTS[digest_type]
    inner = digest(name, key + b'\x36' * pad + data)
    return digest(name, key + b'\x5c' * pad + inner)


CASES = [(c, d) for c in CIPHERS for d in DIGESTS]


@pytest.mark.parametrize('cipher_type,digest_type', CASES)
def test_encryption_matches_peers(cipher_type, digest_type):
    rng = random.Random(cipher_type * 100 + digest_type)
    name, key_bytes, iv_bytes = CIPHERS[cipher_type]
    for length in (5, 45):
        digest_key = rng.randbytes(DIGESTS[digest_type][1])
        cipher_key, iv, plain = rng.randbytes(key_bytes), rng.randbytes(16), rng.randbytes(length)
        status, text = tool('encrypt', cipher_type, digest_type, digest_key.hex(), cipher_key.hex(), iv.hex(),
                            plain.hex())
        assert status == 0
        cipher_part, digest_part = text.split(';')
        assert base64.b64decode(cipher_part) == openssl_encrypt(name, cipher_key, iv[:iv_bytes], plain)
        assert base64.b64decode(digest_part) == keyed_digest(digest_type, digest_key, plain)


@pytest.mark.parametrize('cipher_type,digest_type', CASES)
def test_decryption_of_peer_texts(cipher_type, digest_type):
    rng = random.Random(cipher_type * 1000 + digest_type)
    name, key_bytes, iv_bytes = CIPHERS[cipher_type]
    digest_key = rng.randbytes(DIGESTS[digest_type][1])
    cipher_key, iv, plain = rng.randbytes(key_bytes), rng.randbytes(16), rng.randbytes(33)
    text = (base64.b64encode(openssl_encrypt(name, cipher_key, iv[:iv_bytes], plain)) + b';' +
            base64.b64encode(keyed_digest(digest_type, digest_key, plain))).decode()
    status, result = tool('decrypt', cipher_type, digest_type, digest_key.hex(), cipher_key.hex(), iv.hex(), text)
    assert status == 0
    assert bytes.fromhex(result) == plain


@pytest.fixture
def shipped_settings(tmp_path):
    (tmp_path / 'key-text').write_bytes(SHIPPED_KEY_TEXT)
    (tmp_path / 'passphrase').write_bytes(SHIPPED_PASSPHRASE)
    return dict(os.environ, SPINDRA_HEX_KEY_TEXT_FILE=str(tmp_path / 'key-text'),
                SPINDRA_HEX_PASSPHRASE_FILE=str(tmp_path / 'passphrase'))


def test_hex_form_is_seed_cbc_under_the_settings(shipped_settings):
    key = hashlib.sha256(SHIPPED_PASSPHRASE).digest()[:16]
    for plain in (b'', b'x', b'sixteen bytes!!!', os.urandom(50)):
        want = openssl_encrypt('seed-cbc', key, SHIPPED_KEY_TEXT, plain).hex().upper()
        status, text = tool('hexenc', plain.hex() or '-', env=shipped_settings)
        assert status == 0
        assert bytes.fromhex(text).decode() == want
        status, back = tool('hexdec', want, env=shipped_settings)
        assert status == 0
        assert bytes.fromhex(back) == plain
