#!/bin/sh
# Start-up cost: `zelkon list` on an empty store against a static C program
# that prints "{}".
# usage: bench/startup.sh ZELKON REFERENCE
set -eu
ZELKON=$(realpath "$1")
REFERENCE=$(realpath "$2")
. "$(dirname "$0")/lib.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$ZELKON" --root "$WORK/store" list >/dev/null
bench_pair "list, empty store (vs static C printing {})" 300 "" \
  "$ZELKON --root $WORK/store list" "$REFERENCE"
