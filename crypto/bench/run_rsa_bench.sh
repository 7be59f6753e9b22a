#!/usr/bin/env bash
# Builds the optimised native library and prints our RSA figures beside OpenSSL's, with
# and without OpenSSL's assembly. Usage: crypto/bench/run_rsa_bench.sh
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
KORVAN_JOBS=${KORVAN_JOBS:-2} "$top/tools/build" release >/dev/null
source "$top/tools/wine-env"
ours=$("$KORVAN_BUILD_ROOT/native-release/bin/KorvanCrypto_rsa_bench")

# openssl speed prints "rsa N bits  sign/s-time verify/s-time  sign/s verify/s"
openssl_rates() {  # bits, extra env
  env $2 openssl speed -seconds 2 "rsa$1" 2>/dev/null |
    awk -v b="$1" '$1 == "rsa" && $2 == b { print $(NF-1), $NF }'
}
read -r asm_sign1 asm_verify1 < <(openssl_rates 1024 "")
read -r asm_sign2 asm_verify2 < <(openssl_rates 2048 "")
read -r c_sign1 c_verify1 < <(openssl_rates 1024 "OPENSSL_ia32cap=:0")
read -r c_sign2 c_verify2 < <(openssl_rates 2048 "OPENSSL_ia32cap=:0")
value() { awk -v k="$1" '$1 == k { print $2 }' <<<"$ours"; }

printf '%-24s %12s %16s %16s\n' "figure" "ours" "openssl (no asm)" "openssl (asm)"
printf '%-24s %12s %16s %16s\n' "rsa1024 private ops/s" "$(value rsa1024_private)" "$c_sign1" "$asm_sign1"
printf '%-24s %12s %16s %16s\n' "rsa1024 public ops/s" "$(value rsa1024_public)" "$c_verify1" "$asm_verify1"
printf '%-24s %12s %16s %16s\n' "rsa2048 private ops/s" "$(value rsa2048_private)" "$c_sign2" "$asm_sign2"
printf '%-24s %12s %16s %16s\n' "rsa2048 public ops/s" "$(value rsa2048_public)" "$c_verify2" "$asm_verify2"
printf '%-24s %12s\n' "keygen1024 median ms" "$(value keygen1024_median)"
printf '%-24s %12s\n' "keygen1024 p95 ms" "$(value keygen1024_p95)"
