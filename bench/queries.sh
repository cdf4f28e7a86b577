#!/bin/sh
# search, info and list on stores of 10 to 5000 widgets with two versions
# each. search is set against cat reading every manifest of the same store,
# info against cat reading one widget's manifests, list against cat reading
# installations.json: search should stay within a small multiple of its
# reference and grow linearly with the store, info should stay flat, list
# should follow the registry's size.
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
  }'
}

for n in 10 100 1000 5000; do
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
  bench_pair "info, $n widgets (vs cat its manifests)" "$runs" "" \
    "$ZELKON --root $store info org.bench.w00001" \
    "cat $store/plugins/org.bench.w00001/*/manifest.json >/dev/null"
  bench_pair "list, $n widgets (vs cat installations.json)" "$runs" "" \
    "$ZELKON --root $store list" "cat $store/installations.json"
  rm -rf "$store"
done
