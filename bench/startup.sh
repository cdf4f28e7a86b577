#!/bin/sh
# Start-up cost: `zelkon list` on an empty store against a C program that
# loads the libraries zelkon loads, and a dynamically linked C++ program,
# that print "{}".
# usage: bench/startup.sh ZELKON C_REFERENCE DYNAMIC_CXX_REFERENCE
set -eu
ZELKON=$(realpath "$1")
C_HELLO=$(realpath "$2")
DYNAMIC_CXX=$(realpath "$3")
. "$(dirname "$0")/lib.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$ZELKON" --root "$WORK/store" list >/dev/null
bench_pair "list, empty store (vs C printing {} with the same libraries)" 300 "" \
  "$ZELKON --root $WORK/store list" "$C_HELLO"
bench_pair "list, empty store (vs dynamic C++ printing {})" 300 "" \
  "$ZELKON --root $WORK/store list" "$DYNAMIC_CXX"
