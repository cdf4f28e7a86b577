#!/bin/sh
# Builds the libFuzzer targets with clang and runs each from a seed corpus of
# the test archives, for SECONDS in total (default 300) split between them.
# Installs clang 16 and its libFuzzer runtime when missing (Debian packages);
# uses sudo when not run as root. Corpora and crashers stay under build/fuzz.
set -eu

SECONDS_TOTAL=${1:-300}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build/fuzz"
FIXTURES="$ROOT/tests/fixtures/zip"
CLANG=clang-16

sh "$ROOT/scripts/install-deps.sh"
if ! command -v clang++-16 >/dev/null 2>&1 ||
   ! ls /usr/lib/llvm-16/lib/clang/16/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends $CLANG libclang-rt-16-dev >/dev/null
fi

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  CC=$CLANG CXX=clang++-16 cmake -S "$ROOT" -B "$BUILD" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELKON_FUZZ=ON >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target zip_fuzz decoder_fuzz

# Seeds: every test archive for the archive target; for the decoder target,
# each method's compressed payload behind the header the target expects.
mkdir -p "$BUILD/corpus/zip" "$BUILD/corpus/decoder" "$BUILD/crashes"
cp "$FIXTURES"/*.zip "$BUILD/corpus/zip/"
python3 "$ROOT/fuzz/decoder_seeds.py" "$FIXTURES" "$BUILD/corpus/decoder"

# Readable stack traces for whatever the runs find, from any symbolizer at
# hand (clang-16 alone does not bring one).
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"

half=$((SECONDS_TOTAL / 2))
status=0
for target in zip decoder; do
  echo "== ${target}_fuzz for ${half}s" >&2
  (cd "$BUILD/crashes" &&
    "$BUILD/fuzz/${target}_fuzz" -max_total_time="$half" -timeout=20 \
      -rss_limit_mb=2560 -print_final_stats=1 \
      "$BUILD/corpus/$target") || status=1
done
exit $status
