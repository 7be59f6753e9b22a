#!/usr/bin/env bash
# Builds a libFuzzer target of the decoder with clang (ASan + UBSan) and runs
# it for the given number of seconds. Targets: decode (certificates, seeded
# with the Mozilla roots and the x509 vectors as DER) and kinds (every value
# kind on the hand-built table, seeded with decode_vectors.txt for each type).
# A ten-minute run:  asn1/tests/decoder/fuzz.sh 600
# Usage: fuzz.sh <seconds> [work folder] [decode|kinds]
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
asn1=$(cd "$here/../.." && pwd)
top=$(cd "$asn1/.." && pwd)
target=${3:-decode}
work=${2:-$top/build/fuzz}/$target
mkdir -p "$work/seeds" "$work/corpus"

sources=("$here/fuzz_$target.cpp" "$asn1/generated/schema_table.cpp")
for f in "$asn1"/src/*.cpp "$asn1"/src/memory/*.cpp "$asn1"/src/decoder/*.cpp "$asn1"/src/encoder/*.cpp \
         "$asn1"/src/constraints/*.cpp "$asn1"/src/compare/*.cpp "$asn1"/src/trace/*.cpp; do
  case $(basename "$f") in dll_main.cpp|api_*.cpp|*_win32.cpp) ;; *) sources+=("$f") ;; esac
done
binary=$work/fuzz_$target
rebuild=no
[ -x "$binary" ] || rebuild=yes
for f in "${sources[@]}" "$asn1"/include/*.h "$asn1"/src/memory/*.h "$asn1"/src/decoder/*.h "$asn1"/src/encoder/*.h \
         "$asn1"/src/constraints/*.h "$asn1"/src/trace/*.h "$asn1"/tests/*.h "$here"/*.h; do
  [ "$f" -nt "$binary" ] && rebuild=yes
done
if [ $rebuild = yes ]; then
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$asn1/include" -I"$asn1/generated" -I"$asn1/src/decoder" -I"$asn1/src/memory" -I"$top/outside/KorvanIO_v20/include" \
    "${sources[@]}" -o "$binary"
fi

if [ -z "$(ls -A "$work/seeds")" ] && [ "$target" = kinds ]; then
  # Each vector's octets behind every type's selecting octet.
  python3 - "$here/decode_vectors.txt" "$work/seeds" <<'SEEDS'
import sys
rows = [line.split()[2] for line in open(sys.argv[1]) if line.strip() and not line.startswith("#")]
for i, octets in enumerate(rows):
    for pdu in range(1, 100):
        with open(f"{sys.argv[2]}/v{i}-{pdu}", "wb") as f:
            f.write(bytes([pdu]) + bytes.fromhex(octets))
SEEDS
elif [ -z "$(ls -A "$work/seeds")" ]; then
  for f in /usr/share/ca-certificates/mozilla/*.crt \
           /usr/lib/python3/dist-packages/cryptography_vectors/x509/*.pem; do
    openssl x509 -in "$f" -outform DER -out "$work/seeds/$(basename "$f").der" 2>/dev/null || true
  done
  cp /usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/certs/*.crt "$work/seeds/" 2>/dev/null || true
fi
exec "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  "$work/corpus" "$work/seeds"
