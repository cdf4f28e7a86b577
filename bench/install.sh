#!/bin/sh
# Installing a widget directory against two references on three shapes of
# tree: copying it with cp and hashing it with openssl, and the least that a
# durable install can do, copying it with cp and flushing the copy's file
# system (sync -f), which hashes nothing.
# usage: bench/install.sh ZELKON [RUNS]  (alone, or from bench/run.sh)
#
# Before every run both outputs are removed and the file system flushed, so
# neither side pays for the other's write-back. The install flushes its
# version to disk before recording it and the first reference does not: that
# ratio includes the price of durability. That reference pays openssl's
# start-up, which is most of its time on the small trees.
set -eu
ZELKON=$(realpath "$1")
RUNS=${2:-9}
HERE=$(dirname "$0")
. "$HERE/lib.sh"
bench_standalone "$ZELKON"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# make_tree DIR FILES BYTES FANOUT: see make_tree.py.
make_tree() {
  python3 "$HERE/make_tree.py" "$@" random
}

# install_case NAME TREE REFERENCE: one row, zelkon install against the
# reference, which copies TREE into $WORK/copy.
install_case() {
  bench_pair "$1" "$RUNS" "rm -rf $WORK/root $WORK/copy && sync" \
    "$ZELKON --root $WORK/root install $2" "$3"
}

# Both rows of one tree.
install_cases() {
  install_case "install $1 (vs cp -r + sha256)" "$2" \
    "cp -r $2 $WORK/copy && find $WORK/copy -type f -print0 | sort -z | xargs -0 cat | openssl dgst -sha256"
  install_case "install $1 (vs cp -r + sync -f)" "$2" \
    "cp -r $2 $WORK/copy && sync -f $WORK/copy"
}

make_tree "$WORK/small" 200 4096 0
make_tree "$WORK/large" 20 5242880 0
make_tree "$WORK/nested" 2000 1024 10
install_cases "200 x 4 KiB" "$WORK/small"
install_cases "20 x 5 MiB" "$WORK/large"
install_cases "2000 x 1 KiB nested" "$WORK/nested"
