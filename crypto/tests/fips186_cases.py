#!/usr/bin/env python3
"""Writes "message sha1(message)" for messages of 0 to 55 bytes (one padded SHA-1 block),
with hashlib as the oracle. Usage: fips186_cases.py OUTPUT"""
import hashlib
import random
import sys

rng = random.Random(186)
with open(sys.argv[1], 'w') as f:
    for n in range(56):
        msg = bytes(rng.getrandbits(8) for _ in range(n))
        f.write(f'{msg.hex() or "-"} {hashlib.sha1(msg).hexdigest()}\n')
