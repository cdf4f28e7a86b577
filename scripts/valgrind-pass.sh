#!/bin/sh
# A tour of every command under valgrind's memcheck, on a throwaway store.
# The sanitizer build cannot run under valgrind, and the release build has
# no debugging information for memcheck's reports: this builds a plain
# binary of its own.
# usage: scripts/valgrind-pass.sh [build directory, default build/valgrind]
set -eu
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
SOURCE=$(realpath "$(dirname "$0")/..")
BUILD=${1:-$SOURCE/build/valgrind}
mkdir -p "$BUILD"
if ! { cmake -S "$SOURCE" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DZELKON_SANITIZE=OFF -DZELKON_TESTS=OFF &&
       cmake --build "$BUILD" -j 2 --target zelkon; } >"$BUILD/build.log" 2>&1
then
  cat "$BUILD/build.log" >&2
  exit 1
fi
ZELKON="$BUILD/zelkon"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
STORE="$WORK/store"
export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"
EXAMPLES="$SOURCE/examples"
(cd "$EXAMPLES/weather" && zip -qrX "$WORK/weather.zip" .)

runs=0
# run STATUS ARGS...: one command under memcheck, which must exit STATUS.
run() {
  expected=$1
  shift
  set +e
  valgrind -q --error-exitcode=99 --leak-check=full \
    "$ZELKON" --root "$STORE" "$@" >"$WORK/out" 2>"$WORK/err"
  status=$?
  set -e
  runs=$((runs + 1))
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: zelkon $* exited with $status, not $expected" >&2
    cat "$WORK/err" >&2
    exit 1
  fi
  echo "ok: zelkon $*"
}

run 0 validate "$EXAMPLES/clock-1.0.0"
run 0 install "$EXAMPLES/clock-1.0.0"
run 0 install "$EXAMPLES/clock-2.0.0"
run 0 install "$WORK/weather.zip"
run 1 install "$EXAMPLES/clock-1.0.0"
run 0 enable org.orvix.clock
run 0 rollback org.orvix.clock
run 0 search CLOCK
run 0 info org.orvix.clock
run 0 --json list
run 0 disable org.orvix.clock
run 0 remove org.orvix.weather
run 1 remove org.orvix.weather
run 0 list
run 0 doctor
run 1 validate "$WORK"
echo "valgrind: $runs runs, no memcheck error"
