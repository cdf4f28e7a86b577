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
if [ -z "${PAIR_TIMER:-}" ]; then
  # Alone: the timer is built beside zelkon (target pair_timer).
  PAIR_TIMER="$(dirname "$ZELKON")/bench/pair_timer"
  STANDALONE=1
fi
export PAIR_TIMER
. "$HERE/lib.sh"
[ -n "${STANDALONE:-}" ] && bench_header

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# make_tree DIR FILES BYTES FANOUT: a valid widget holding FILES random files
# of BYTES bytes, over two levels of FANOUT directories (0: all at the top).
# One process writes them all; a process per file would take longer than
# the benchmark.
make_tree() {
  python3 - "$@" <<'PY'
import json, os, sys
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
for i in range(files):
    sub = root
    if fanout:
        sub = os.path.join(root, f"d{i % fanout}", f"e{i // fanout % fanout}")
        os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, f"f{i}.bin"), "wb") as out:
        out.write(os.urandom(size))
PY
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
