#!/usr/bin/env python3
"""Flattens the published ECDSA and DSA FIPS 186-2 vectors and the compressed-point
vectors into one line a case for ec_vectors_test.cpp (hex fields, SHA-1 digests):
  keypair CURVE d Qx Qy
  pkv CURVE Qx Qy P|F
  siggen CURVE digest d Qx Qy k R S
  sigver CURVE digest Qx Qy R S P|F
  compressed CURVE point X Y
  dsa_siggen P Q G digest X Y K R S
  dsa_sigver P Q G digest Y R S P|F
CURVE is the library's curve id; curves the library does not carry are left out.
Usage: ec_cases.py VECTOR_DIR OUTPUT"""
import hashlib
import os
import sys

CURVES = {'P-192': 0x201, 'P-224': 0x202, 'P-256': 0x203, 'K-163': 0x101, 'B-163': 0x102,
          'K-233': 0x103, 'B-233': 0x104, 'SECP256R1': 0x203}


def blocks(path):
    """Yields (section, fields) for every blank-line separated record."""
    section, fields = None, {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith('['):
                section = line.strip('[]')
                if section.startswith('mod = '):
                    fields = {}
                continue
            if line.startswith('#'):
                continue
            if not line:
                if fields:
                    yield section, dict(fields)
                fields = {k: v for k, v in fields.items() if k in ('P', 'Q', 'G')}
                continue
            key, _, value = line.partition(' = ')
            fields[key] = value
    if fields:
        yield section, fields


def digest(msg):
    return hashlib.sha1(bytes.fromhex(msg)).hexdigest()


def verdict(result):
    return result[0]


def main(vectors, output):
    out = []
    ecdsa = os.path.join(vectors, 'asymmetric', 'ECDSA', 'FIPS_186-2')
    dsa = os.path.join(vectors, 'asymmetric', 'DSA', 'FIPS_186-2')
    for section, f in blocks(os.path.join(ecdsa, 'KeyPair.rsp')):
        if section in CURVES and 'd' in f:
            out.append(f'keypair {CURVES[section]} {f["d"]} {f["Qx"]} {f["Qy"]}')
    for section, f in blocks(os.path.join(ecdsa, 'PKV.rsp')):
        if section in CURVES and 'Qx' in f:
            out.append(f'pkv {CURVES[section]} {f["Qx"]} {f["Qy"]} {verdict(f["Result"])}')
    for section, f in blocks(os.path.join(ecdsa, 'SigGen.txt')):
        if section in CURVES and 'k' in f:
            out.append(f'siggen {CURVES[section]} {digest(f["Msg"])} {f["d"]} {f["Qx"]} {f["Qy"]} '
                       f'{f["k"]} {f["R"]} {f["S"]}')
    for section, f in blocks(os.path.join(ecdsa, 'SigVer.rsp')):
        if section in CURVES and 'R' in f:
            out.append(f'sigver {CURVES[section]} {digest(f["Msg"])} {f["Qx"]} {f["Qy"]} {f["R"]} {f["S"]} '
                       f'{verdict(f["Result"])}')
    for _, f in blocks(os.path.join(vectors, 'asymmetric', 'EC', 'compressed_points.txt')):
        if f.get('CURVE') in CURVES:
            out.append(f'compressed {CURVES[f["CURVE"]]} {f["POINT"]} {f["X"]} {f["Y"]}')
    for _, f in blocks(os.path.join(dsa, 'SigGen.txt')):
        if 'K' in f:
            out.append(f'dsa_siggen {f["P"]} {f["Q"]} {f["G"]} {digest(f["Msg"])} {f["X"]} {f["Y"]} '
                       f'{f["K"]} {f["R"]} {f["S"]}')
    for _, f in blocks(os.path.join(dsa, 'SigVer.rsp')):
        if 'R' in f:
            out.append(f'dsa_sigver {f["P"]} {f["Q"]} {f["G"]} {digest(f["Msg"])} {f["Y"]} {f["R"]} {f["S"]} '
                       f'{verdict(f["Result"])}')
    with open(output, 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
