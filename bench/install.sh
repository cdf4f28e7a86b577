#!/bin/sh
# Installing a widget directory against copying the same tree with cp and
# hashing it with openssl, on three shapes of tree.
# usage: bench/install.sh ZELKON [RUNS]  (alone, or from bench/run.sh)
#
# Before every run both outputs are removed and the file system flushed, so
# neither side pays for the other's write-back. The install flushes its
# version to disk before recording it and the copy does not: the ratio
# includes the price of that durability. The reference pays openssl's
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

# install_case NAME TREE: one row, zelkon install against cp + sha256.
install_case() {
  bench_pair "$1" "$RUNS" "rm -rf $WORK/root $WORK/copy && sync" \
    "$ZELKON --root $WORK/root install $2" \
    "cp -r $2 $WORK/copy && find $WORK/copy -type f -print0 | sort -z | xargs -0 cat | openssl dgst -sha256"
}

make_tree "$WORK/small" 200 4096 0
make_tree "$WORK/large" 20 5242880 0
make_tree "$WORK/nested" 2000 1024 10
install_case "install 200 x 4 KiB (vs cp -r + sha256)" "$WORK/small"
install_case "install 20 x 5 MiB (vs cp -r + sha256)" "$WORK/large"
install_case "install 2000 x 1 KiB nested (vs cp -r + sha256)" "$WORK/nested"
