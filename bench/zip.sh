#!/bin/sh
# Installing from .zip archives, against the usual tools doing the same work:
# unzip followed by hashing every extracted file in one stream, unzip
# followed by a flush of the output's file system (sync -f), and 7zz for the
# two methods unzip cannot read.
# usage: bench/zip.sh ZELKON [RUNS]  (alone, or from bench/run.sh)
#
# Before every run both outputs are removed and the file system flushed, so
# neither side pays for the other's write-back. The install also flushes its
# version to disk before recording it, which only the sync -f reference does
# too.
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
  python3 "$HERE/make_tree.py" "$@" text
}

# deflate_archive TREE ZIP: the tree's files at the top of a .zip, without
# entries for directories, which would count against the archive's 1000.
deflate_archive() {
  (cd "$1" && zip -q -r -D "$2" .)
}

# sevenzip_archive TREE ZIP METHOD: the same, in a method zip cannot write.
sevenzip_archive() {
  (cd "$1" && 7zz a -tzip -mm="$3" -mx=5 "$2" . >/dev/null)
}

RESET="rm -rf $WORK/root $WORK/out && sync"
HASH="find $WORK/out -type f -print0 | sort -z | xargs -0 cat | openssl dgst -sha256"

unzip_case() {
  bench_pair "$1 (vs unzip + sha256)" "$RUNS" "$RESET" \
    "$ZELKON --root $WORK/root install $2" \
    "unzip -q $2 -d $WORK/out && $HASH"
  bench_pair "$1 (vs unzip + sync -f)" "$RUNS" "$RESET" \
    "$ZELKON --root $WORK/root install $2" \
    "unzip -q $2 -d $WORK/out && sync -f $WORK/out"
}

sevenzip_case() {
  bench_pair "$1" "$RUNS" "$RESET" \
    "$ZELKON --root $WORK/root install $2" \
    "7zz x -y -o$WORK/out $2 >/dev/null"
}

make_tree "$WORK/large" 9 5242880 0
make_tree "$WORK/nested" 958 1024 10  # with the two widget files: 960
make_tree "$WORK/payload" 1 20971520 0
deflate_archive "$WORK/large" "$WORK/large.zip"
deflate_archive "$WORK/nested" "$WORK/nested.zip"
sevenzip_archive "$WORK/payload" "$WORK/deflate64.zip" Deflate64
sevenzip_archive "$WORK/payload" "$WORK/ppmd.zip" PPMd
unzip_case "zip 9 x 5 MiB" "$WORK/large.zip"
unzip_case "zip 960 x 1 KiB nested" "$WORK/nested.zip"
sevenzip_case "zip 20 MiB, Deflate64 (vs 7zz x)" "$WORK/deflate64.zip"
sevenzip_case "zip 20 MiB, PPMd (vs 7zz x)" "$WORK/ppmd.zip"
