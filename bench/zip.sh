#!/bin/sh
# Installing from .zip archives, against the usual tools doing the same work:
# unzip followed by hashing every extracted file in one stream, and 7zz for
# the two methods unzip cannot read.
# usage: bench/zip.sh ZELKON [RUNS]  (alone, or from bench/run.sh)
#
# Before every run both outputs are removed and the file system flushed, so
# neither side pays for the other's write-back. The install also flushes its
# version to disk before recording it, which the references do not.
set -eu
ZELKON=$(realpath "$1")
RUNS=${2:-9}
HERE=$(dirname "$0")
if [ -z "${PAIR_TIMER:-}" ]; then
  PAIR_TIMER="$(dirname "$ZELKON")/bench/pair_timer"
  STANDALONE=1
fi
export PAIR_TIMER
. "$HERE/lib.sh"
[ -n "${STANDALONE:-}" ] && bench_header

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# make_tree DIR FILES BYTES FANOUT: a valid widget holding FILES text-like
# files of BYTES bytes (words drawn at random, so that every method has
# something to compress), over two levels of FANOUT directories (0: flat).
make_tree() {
  python3 - "$@" <<'PY'
import json, os, random, sys
root, files, size, fanout = sys.argv[1], *map(int, sys.argv[2:5])
os.makedirs(root)
manifest = {
    "schemaVersion": 1, "id": "bench.widget", "name": "Bench",
    "version": "1.0.0", "description": "benchmark tree", "author": "bench",
    "license": "MIT", "kind": "desktop-widget",
    "runtime": {"type": "hosted", "entry": "index.html"},
    "compatibility": {"compositors": [], "architectures": []},
    "permissions": {"network": False, "processExecution": False},
}
with open(os.path.join(root, "manifest.json"), "w") as out:
    json.dump(manifest, out)
with open(os.path.join(root, "index.html"), "w") as out:
    out.write("<p>bench</p>\n")
rng = random.Random(7)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
         for _ in range(4000)]
# A pool of text cut into files, so that writing 45 MiB stays quick.
pool = " ".join(rng.choice(words) for _ in range(400000)).encode()
for i in range(files):
    sub = root
    if fanout:
        sub = os.path.join(root, f"d{i % fanout}", f"e{i // fanout % fanout}")
        os.makedirs(sub, exist_ok=True)
    data = bytearray()
    while len(data) < size:
        start = rng.randrange(len(pool) // 2)
        data += pool[start:start + size - len(data)]
    with open(os.path.join(sub, f"f{i}.txt"), "wb") as out:
        out.write(data)
PY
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
  bench_pair "$1" "$RUNS" "$RESET" \
    "$ZELKON --root $WORK/root install $2" \
    "unzip -q $2 -d $WORK/out && $HASH"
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
unzip_case "zip 9 x 5 MiB (vs unzip + sha256)" "$WORK/large.zip"
unzip_case "zip 960 x 1 KiB nested (vs unzip + sha256)" "$WORK/nested.zip"
sevenzip_case "zip 20 MiB, Deflate64 (vs 7zz x)" "$WORK/deflate64.zip"
sevenzip_case "zip 20 MiB, PPMd (vs 7zz x)" "$WORK/ppmd.zip"
