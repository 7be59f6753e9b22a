#!/bin/sh
# 10 MB of the generator's output through rngtest's FIPS 140-2 tests. A good source
# fails a block now and then (about 1 in 1,250), so a handful of failures is expected.
set -eu
dump=$1
blocks=4000
report=$("$dump" $((blocks * 2500 + 2500)) | rngtest -c "$blocks" 2>&1 || true)
echo "$report"
failures=$(echo "$report" | sed -n 's/.*FIPS 140-2 failures: *\([0-9]*\).*/\1/p')
successes=$(echo "$report" | sed -n 's/.*FIPS 140-2 successes: *\([0-9]*\).*/\1/p')
[ -n "$failures" ] && [ "$successes" -ge $((blocks - 16)) ] && [ "$failures" -le 16 ]
