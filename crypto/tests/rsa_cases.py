#!/usr/bin/env python3
"""Flattens the published PKCS#1 v1.5 vectors into one line a case for rsa_test.cpp:
  key I privateDER publicDER    (hex of RSAPrivateKey and RSAPublicKey)
  dec I message ciphertext      (decryption must give the message)
  sig I message signature       (SHA-1 signature, deterministic)
  bad n e hashId message sig    (malformed encoded message: verification must fail)
Usage: rsa_cases.py VECTOR_DIR OUTPUT"""
import os
import re
import sys

KEY_LABELS = ['Modulus', 'Public exponent', 'Exponent', 'Prime 1', 'Prime 2',
              'Prime exponent 1', 'Prime exponent 2', 'Coefficient']
HASH_IDS = {'SHA1': 4, 'SHA224': 10, 'SHA256': 7, 'SHA384': 8, 'SHA512': 9}


def der_length(n):
    if n < 128:
        return bytes([n])
    raw = n.to_bytes((n.bit_length() + 7) // 8, 'big')
    return bytes([0x80 | len(raw)]) + raw


def der_sequence_of_integers(values):
    body = b''
    for v in values:
        raw = v.to_bytes(v.bit_length() // 8 + 1, 'big')
        body += b'\x02' + der_length(len(raw)) + raw
    return (b'\x30' + der_length(len(body)) + body).hex()


def labelled_blocks(path):
    """Yields (label, hex) for every '# Label:' followed by hex lines."""
    label, hexes = None, []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith('#'):
                if label is not None:
                    yield label, ''.join(hexes)
                text = line.lstrip('# ').strip()
                label, hexes = (text[:-1].strip(), []) if text.endswith(':') else (None, [])
                if label is None:
                    yield text, ''
            elif label is not None and re.fullmatch(r'[0-9a-fA-F ]+', line or 'x'):
                hexes.append(line.replace(' ', ''))
    if label is not None:
        yield label, ''.join(hexes)


def rsa_labs(path, kind, out):
    key, private, pending = 0, {}, {}
    in_private = False
    for label, value in labelled_blocks(path):
        if re.match(r'Example \d+:', label):
            key += 1
            private, in_private = {}, False
        elif label == 'Private key':
            in_private = True
        elif label in KEY_LABELS and value and (in_private or label == 'Modulus'):
            private[label] = value
            if len(private) == len(KEY_LABELS):
                n, e, d, p, q, dp, dq, qinv = (int(private[l], 16) for l in KEY_LABELS)
                out.append(f'key {kind}{key} {der_sequence_of_integers([0, n, e, d, p, q, dp, dq, qinv])} '
                           f'{der_sequence_of_integers([n, e])}')
        elif label in ('Message', 'Message to be signed'):
            pending['message'] = value
        elif label in ('Encryption', 'Signature'):
            tag = 'dec' if label == 'Encryption' else 'sig'
            out.append(f'{tag} {kind}{key} {pending["message"] or "-"} {value}')


def sigver(path, out):
    """Each [mod] block starts with its n; every case in it is a malformed encoding."""
    with open(path) as f:
        text = f.read()
    for block in re.split(r'\n(?=n = )', text):
        if not block.startswith('n = '):
            continue
        fields = {}
        for line in block.splitlines():
            m = re.match(r'^(\w+) = (.*)$', line.strip())
            if not m:
                continue
            fields[m.group(1)] = m.group(2).strip()
            if m.group(1) == 'Result':
                e = int(fields['e'], 16)
                out.append(f"bad {fields['n']} {e:x} {HASH_IDS[fields['SHAAlg']]} {fields['Msg']} {fields['S']}")


def main():
    base = os.path.join(sys.argv[1], 'asymmetric', 'RSA')
    out = []
    rsa_labs(os.path.join(base, 'pkcs1v15crypt-vectors.txt'), 'c', out)
    rsa_labs(os.path.join(base, 'pkcs1v15sign-vectors.txt'), 's', out)
    sigver(os.path.join(base, 'SigVer15EMTest.txt'), out)
    with open(sys.argv[2], 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
