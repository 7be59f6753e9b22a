#!/usr/bin/env python3
"""Writes HAS-160 and MD2 vectors computed by independent tools (rhash, nettle-hash)
in the NIST "Len / Msg / MD" form that the hash tests read."""
import hashlib
import subprocess
import sys


def messages():
    yield b"abc"
    yield b"a" * 1000
    for n in list(range(0, 140)) + [255, 256, 257, 1000, 4099]:
        # deterministic, not all bytes equal: SHA-256 counter stream
        stream = b"".join(hashlib.sha256(n.to_bytes(4, "big") + i.to_bytes(4, "big")).digest()
                          for i in range(n // 32 + 1))
        yield stream[:n]


def digest(command, message):
    out = subprocess.run(command, input=message, capture_output=True, check=True).stdout
    return out.split()[0].decode() if b" " in out else out.decode().strip()


def write(path, command):
    with open(path, "w") as f:
        f.write("# computed by: %s\n\n" % " ".join(command))
        for m in messages():
            f.write("Len = %d\nMsg = %s\nMD = %s\n\n" % (8 * len(m), m.hex() or "00", digest(command, m)))


write("has160.txt", ["rhash", "--has160", "-"])
write("md2.txt", ["sh", "-c", "nettle-hash --raw -a md2 | od -An -tx1 | tr -d ' \\n'"])
