#!/bin/sh
# Every benchmark, as ratios against reference commands measured in one run.
# usage: bench/run.sh BUILD_DIR (a Release build holding zelkon, pair_timer
# and the print_empty_object programs)
set -eu
BUILD=$(realpath "$1")
HERE=$(dirname "$0")
export PAIR_TIMER="$BUILD/bench/pair_timer"
export WRITER_FLOOR="$BUILD/bench/writer_floor"
. "$HERE/lib.sh"
echo "zelkon benchmarks, $(date -u +%Y-%m-%d), $(nproc) cores; times are medians"
bench_header
sh "$HERE/startup.sh" "$BUILD/zelkon" "$BUILD/bench/print_empty_object" \
  "$BUILD/bench/print_empty_object_cxx"
for script in install.sh zip.sh signatures.sh queries.sh verify.sh; do
  if [ -f "$HERE/$script" ]; then sh "$HERE/$script" "$BUILD/zelkon"; fi
done
