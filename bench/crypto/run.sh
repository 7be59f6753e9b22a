#!/usr/bin/env bash
# Builds the optimised native libraries and prints MB/s of KorvanCrypto_v20 beside
# OpenSSL's EVP (and beside OpenSSL's portable code, OPENSSL_ia32cap="0:0").
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
"$top/tools/build" release >/dev/null
bench=$top/build/native-release/bin/crypto_bench
json=$(mktemp -d)
"$bench" --benchmark_format=json --benchmark_min_time=0.2 "$@" >"$json/native.json"
OPENSSL_ia32cap="0:0" "$bench" --benchmark_format=json --benchmark_min_time=0.2 --benchmark_filter=openssl "$@" >"$json/portable.json"
python3 - "$json/native.json" "$json/portable.json" <<'PY'
import json, sys
def rates(path):
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        out[b["name"]] = b["bytes_per_second"] / 1e6
    return out
native, portable = rates(sys.argv[1]), rates(sys.argv[2])
rows = sorted({n.split("/", 1)[1] for n in native})
print("%-26s %12s %12s %16s %7s" % ("suite / buffer", "korvan MB/s", "openssl", "openssl portable", "ratio"))
for r in rows:
    ours, theirs = native.get("korvan/" + r), native.get("openssl/" + r)
    plain = portable.get("openssl/" + r)
    if ours is None or theirs is None:
        continue
    print("%-26s %12.0f %12.0f %16s %7.2f" % (r, ours, theirs, "%.0f" % plain if plain else "-", ours / theirs))
PY
rm -rf "$json"
