#!/usr/bin/env python3
"""The names in oid_constants.txt against OpenSSL: each named constant's
dotted value must encode as `openssl asn1parse -genstr OID:<name>` does, and
the indexes must fill exactly the ranges KVL_ASN_GetOID answers for."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "gen"))
from table_compiler.values import oid_bytes  # noqa: E402


def encode(dotted):
    return oid_bytes([int(a) for a in dotted.split(".")])


def openssl_contents(name, scratch):
    subprocess.run(["openssl", "asn1parse", "-genstr", "OID:" + name, "-noout", "-out", scratch],
                   check=True, capture_output=True)
    with open(scratch, "rb") as f:
        der = f.read()
    return der[2:]


def main():
    rows = []
    with open(os.path.join(HERE, "oid_constants.txt"), encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                rows.append(line.split())
    failures = []
    indexes = {int(key) for key, _, _ in rows if key.isdigit()}
    wanted = set(range(0, 285)) | set(range(330, 334)) | set(range(340, 346)) | set(range(350, 361))
    if indexes != wanted:
        failures.append(f"indexes differ from the ranges: {sorted(indexes ^ wanted)}")
    dotted_values = [dotted for key, dotted, _ in rows if not key.startswith("constant")]
    if len(dotted_values) != len(set(dotted_values)):
        failures.append("a value is stored at two indexes")
    with tempfile.TemporaryDirectory() as tmp:
        scratch = os.path.join(tmp, "oid.der")
        for key, dotted, name in rows:
            if name == "-":
                continue
            got = openssl_contents(name, scratch)
            if got != encode(dotted):
                failures.append(f"{key}: {name} is {got.hex()} for OpenSSL, the list says {dotted}")
    for f in failures:
        print(f, file=sys.stderr)
    print(f"{len(rows)} constants checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
