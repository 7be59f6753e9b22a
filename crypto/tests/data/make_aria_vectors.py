#!/usr/bin/env python3
"""Writes ARIA multi-block vectors for each mode, computed by the OpenSSL 3 command line
(aria-*-cbc, -cfb, -cfb8, -ofb, -ctr), in the NIST form the cipher tests read."""
import hashlib
import subprocess

MODES = {"cbc": "cbc", "cfb128": "cfb", "cfb8": "cfb8", "ofb": "ofb", "ctr": "ctr"}


def stream(label, n):
    out = b""
    i = 0
    while len(out) < n:
        out += hashlib.sha256(("%s/%d" % (label, i)).encode()).digest()
        i += 1
    return out[:n]


for name, mode in MODES.items():
    with open("aria-%s.txt" % name, "w") as f:
        f.write("# computed by: openssl enc -aria-<bits>-%s -nopad\n\n" % mode)
        count = 0
        for bits in (128, 192, 256):
            for blocks in (1, 2, 5, 16):
                label = "%s/%d/%d" % (name, bits, blocks)
                key, iv = stream(label + "k", bits // 8), stream(label + "iv", 16)
                plain = stream(label + "p", 16 * blocks)
                cipher = subprocess.run(
                    ["openssl", "enc", "-aria-%d-%s" % (bits, mode), "-K", key.hex(), "-iv", iv.hex(), "-nopad"],
                    input=plain, capture_output=True, check=True).stdout
                f.write("COUNT = %d\nKEY = %s\nIV = %s\nPLAINTEXT = %s\nCIPHERTEXT = %s\n\n"
                        % (count, key.hex(), iv.hex(), plain.hex(), cipher.hex()))
                count += 1
