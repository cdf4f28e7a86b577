#!/bin/sh
# Every command on stores of 10 to 10,000 widgets with two versions each,
# all enabled. search is set against cat reading every manifest of the same
# store, info against cat reading one widget's manifests and
# installations.json, list against cat reading installations.json: search
# should stay within its reference and grow linearly with the store, info
# and list should follow what they read. The writing commands (enable,
# disable, rollback, and install of a small widget) are set against the
# same command on the 10-widget store: they should stay flat, but for the
# flush of the rewritten registry, which has a row of its own.
# usage: bench/queries.sh ZELKON (alone, or from bench/run.sh)
set -eu
ZELKON=$(realpath "$1")
HERE=$(dirname "$0")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Alone, the pair timer is built from its source here.
if [ -z "${PAIR_TIMER:-}" ]; then
  PAIR_TIMER="$WORK/pair_timer"
  cc -O2 -o "$PAIR_TIMER" "$HERE/pair_timer.c"
  WRITER_FLOOR="$WORK/writer_floor"
  cc -O2 -o "$WRITER_FLOOR" "$HERE/writer_floor.c"
  STANDALONE=1
fi
export PAIR_TIMER
. "$HERE/lib.sh"
if [ -n "${STANDALONE:-}" ]; then bench_header; fi

# make_store DIR N: the tree and installations.json as installs would leave
# them, written directly because installing thousands of widgets one
# process at a time would take minutes. One widget in ten has "Clock" in
# its name, one in seven a Greek description.
make_store() {
  awk -v n="$2" -v dir="$1/plugins" 'BEGIN {
    for (i = 1; i <= n; i++) {
      id = sprintf("org.bench.w%05d", i)
      print dir "/" id "/1.0.0"
      print dir "/" id "/1.1.0"
    }
  }' | xargs mkdir -p
  awk -v n="$2" -v root="$1" '
  function manifest(path, id, i, version) {
    name = (i % 10 == 0) ? "Clock " i : "Widget " i
    description = (i % 7 == 0) ? "Ρολόι τοίχου ΜΕ ΔΕΙΚΤΕΣ" : "Shows item " i " on the desktop"
    printf "{\n  \"schemaVersion\": 1,\n  \"id\": \"%s\",\n  \"name\": \"%s\",\n", id, name > path
    printf "  \"version\": \"%s\",\n  \"description\": \"%s\",\n", version, description > path
    printf "  \"author\": \"Bench\",\n  \"license\": \"MIT\",\n  \"kind\": \"desktop-widget\",\n" > path
    printf "  \"runtime\": {\"type\": \"hosted\", \"entry\": \"main.qml\"},\n" > path
    printf "  \"compatibility\": {\"compositors\": [\"orvix\"], \"architectures\": [\"x86_64\", \"aarch64\"]},\n" > path
    printf "  \"permissions\": {\"network\": false, \"processExecution\": false}\n}\n" > path
    close(path)
  }
  BEGIN {
    registry = root "/installations.json"
    sha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
    printf "{\n" > registry
    for (i = 1; i <= n; i++) {
      id = sprintf("org.bench.w%05d", i)
      for (v = 0; v <= 1; v++) {
        version = "1." v ".0"
        dir = root "/plugins/" id "/" version
        manifest(dir "/manifest.json", id, i, version)
        print "Item {}" > (dir "/main.qml")
        close(dir "/main.qml")
      }
      printf "  \"%s\": {\n    \"active\": \"1.1.0\",\n    \"versions\": [\n", id > registry
      printf "      {\n        \"sha256\": \"%s\",\n        \"version\": \"1.0.0\"\n      },\n", sha > registry
      printf "      {\n        \"sha256\": \"%s\",\n        \"version\": \"1.1.0\"\n      }\n", sha > registry
      printf "    ]\n  }%s\n", (i < n ? "," : "") > registry
    }
    printf "}\n" > registry
    enabled = root "/config/enabled.json"
    printf "{\n" > enabled
    for (i = 1; i <= n; i++) {
      printf "  \"%s\": \"1.1.0\"%s\n", sprintf("org.bench.w%05d", i), (i < n ? "," : "") > enabled
    }
    printf "}\n" > enabled
  }'
  cp "$1/installations.json" "$1/installations.saved"
}

# A small widget for the install rows.
new="$WORK/new"
mkdir -p "$new"
printf '%s\n' '{"schemaVersion": 1, "id": "org.bench.new", "name": "New",' \
  '"version": "1.0.0", "description": "A new widget", "author": "Bench",' \
  '"license": "MIT", "kind": "desktop-widget",' \
  '"runtime": {"type": "hosted", "entry": "main.qml"},' \
  '"compatibility": {"compositors": ["orvix"], "architectures": ["x86_64"]},' \
  '"permissions": {"network": false, "processExecution": false}}' \
  > "$new/manifest.json"
echo 'Item {}' > "$new/main.qml"

# writer_rows N STORE SMALL RUNS: each writing command on STORE against the
# same command on the 10-widget store SMALL.
writer_rows() {
  for command in "enable org.bench.w00001 1.0.0" "disable org.bench.w00001" \
                 "rollback org.bench.w00001"; do
    # disable changes nothing where the widget is not enabled: it is
    # enabled again, untimed, before every run.
    setup=""
    if [ "${command%% *}" = disable ]; then
      setup="$ZELKON --root $2 enable org.bench.w00001 1.1.0 >/dev/null"
      setup="$setup && $ZELKON --root $3 enable org.bench.w00001 1.1.0 >/dev/null"
    fi
    bench_pair "${command%% *}, $1 widgets (vs 10 widgets)" "$4" "$setup" \
      "$ZELKON --root $2 $command" "$ZELKON --root $3 $command"
    # Against the least any writer does under the one-file registry: both
    # registry files read, written anew, flushed and renamed into place.
    bench_pair "${command%% *}, $1 widgets (vs the writer floor)" "$4" "$setup" \
      "$ZELKON --root $2 $command" \
      "$WRITER_FLOOR $2/installations.json $2/config/enabled.json"
  done
  # What no writer can skip: installations.json written anew and flushed,
  # as every change of it is made.
  bench_pair "flush of installations.json, $1 widgets (vs 10 widgets)" "$4" "" \
    "dd if=$2/installations.json of=$2/copy.tmp bs=1M conv=fsync status=none" \
    "dd if=$3/installations.json of=$3/copy.tmp bs=1M conv=fsync status=none"
  # The store as it was before each install, and nothing left to flush.
  restore="rm -rf $2/plugins/org.bench.new $3/plugins/org.bench.new"
  restore="$restore && cp $2/installations.saved $2/installations.json"
  restore="$restore && cp $3/installations.saved $3/installations.json && sync"
  bench_pair "install, $1 widgets (vs 10 widgets)" "$4" "$restore" \
    "$ZELKON --root $2 install $new" "$ZELKON --root $3 install $new"
}

small="$WORK/store10"
for n in 10 100 1000 10000; do
  case $n in
    10) runs=100 ;; 100) runs=50 ;; 1000) runs=20 ;; *) runs=10 ;;
  esac
  store="$WORK/store$n"
  mkdir -p "$store/plugins" "$store/config"
  make_store "$store" "$n"
  # The queries must see every version, or the timings would mean nothing.
  hits=$("$ZELKON" --root "$store" search "" | grep -o '"id":' | wc -l)
  [ "$hits" -eq $((2 * n)) ] || { echo "search found $hits of $((2 * n))" >&2; exit 1; }
  "$ZELKON" --root "$store" info org.bench.w00001 >/dev/null
  bench_pair "search clock, $n widgets (vs cat manifests)" "$runs" "" \
    "$ZELKON --root $store search clock" \
    "cat $store/plugins/*/*/manifest.json >/dev/null"
  bench_pair "info, $n widgets (vs cat its files)" "$runs" "" \
    "$ZELKON --root $store info org.bench.w00001" \
    "cat $store/plugins/org.bench.w00001/*/manifest.json $store/installations.json >/dev/null"
  bench_pair "list, $n widgets (vs cat installations.json)" "$runs" "" \
    "$ZELKON --root $store list" "cat $store/installations.json"
  # The view for a person: its output a terminal, and so is cat's, both
  # through the same pseudo-terminal of script(1). Bar: 2 times cat of
  # both registry files.
  bench_pair "list on a terminal, $n widgets (vs cat registry)" "$runs" "" \
    "script -qec '$ZELKON --root $store list' /dev/null" \
    "script -qec 'cat $store/installations.json $store/config/enabled.json' /dev/null"
  if [ "$n" -gt 10 ]; then
    writer_rows "$n" "$store" "$small" "$runs"
    rm -rf "$store"
  fi
done
