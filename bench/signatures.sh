#!/bin/sh
# Installing a signed archive while signatures are checked, against an
# install with checking off followed by `minisign -V` of the same archive:
# the check's whole cost is one copy of the archive while BLAKE2b hashes it,
# and two Ed25519 checks, which minisign -V makes too. The bar is 1.1.
# usage: bench/signatures.sh ZELKON [RUNS]  (alone, or from bench/run.sh)
set -eu
ZELKON=$(realpath "$1")
RUNS=${2:-9}
HERE=$(dirname "$0")
. "$HERE/lib.sh"
bench_standalone "$ZELKON"
command -v minisign >/dev/null || { echo "signatures: minisign is not installed" >&2; exit 0; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# 40 MiB that no method compresses, in 8 files: the archive is as large as
# its contents, within the 50 MiB an archive may declare.
python3 "$HERE/make_tree.py" "$WORK/tree" 8 5242880 0 random
(cd "$WORK/tree" && zip -q -r -D "$WORK/signed.zip" .)
minisign -G -W -p "$WORK/key.pub" -s "$WORK/key.key" >/dev/null
minisign -S -s "$WORK/key.key" -m "$WORK/signed.zip" -t 'zelkon-widget:bench.widget@1.0.0' >/dev/null
mkdir -p "$WORK/on/config/trusted-keys"
cp "$WORK/key.pub" "$WORK/on/config/trusted-keys/bench.pub"

RESET="rm -rf $WORK/on/plugins $WORK/on/installations.json $WORK/off && sync"
bench_pair "zip 40 MiB signed (vs unchecked + minisign -V)" "$RUNS" "$RESET" \
  "$ZELKON --root $WORK/on install $WORK/signed.zip" \
  "$ZELKON --root $WORK/off install $WORK/signed.zip && minisign -Vq -p $WORK/key.pub -m $WORK/signed.zip"
