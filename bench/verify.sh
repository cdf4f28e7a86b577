#!/bin/sh
# verify against sha256sum over the same files, on stores of 10 and 1,000
# widgets of small files and on one widget holding a large file: verify
# should stay within 1.1 times its reference, and its peak memory flat
# whatever the size of a file.
# usage: bench/verify.sh ZELKON  (alone, or from bench/run.sh)
set -eu
ZELKON=$(realpath "$1")
HERE=$(dirname "$0")
. "$HERE/lib.sh"
bench_standalone "$ZELKON"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# verify_row NAME RUNS WIDGETS FILES BYTES
verify_row() {
  store="$WORK/store$3x$5"
  python3 "$HERE/make_digest_store.py" "$store" "$3" "$4" "$5"
  # The timings mean something only when every version was checked and found
  # whole.
  expected="{\"checked\":$3,\"problems\":[]}"
  found=$("$ZELKON" --root "$store" verify)
  [ "$found" = "$expected" ] || { echo "verify reported $found" >&2; exit 1; }
  bench_pair "$1" "$2" "" "$ZELKON --root $store verify" \
    "sha256sum $store/plugins/*/*/*"
  rm -rf "$store"
}

verify_row "verify, 10 widgets (vs sha256sum of their files)" 50 10 8 16384
verify_row "verify, 1000 widgets (vs sha256sum of their files)" 10 1000 8 16384
verify_row "verify, 1 widget of 256 MiB (vs sha256sum)" 5 1 1 268435456
