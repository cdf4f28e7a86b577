#!/bin/sh
# A tour of zelkon on a throwaway store: every command, printed as it runs.
# usage: scripts/demo.sh path/to/zelkon
set -u
ZELKON=$(realpath "$1")
EXAMPLES=$(realpath "$(dirname "$0")/../examples")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
STORE="$WORK/store"

show() {
  printf '\n$ zelkon %s\n' "$*"
  "$ZELKON" --root "$STORE" "$@" 2>&1
  status=$?
  [ $status -eq 0 ] || printf '(exit status %d)\n' $status
}

echo "Throwaway store: --root $STORE"
show validate "$EXAMPLES/clock-1.0.0"
show install "$EXAMPLES/clock-1.0.0"
show enable org.orvix.clock

# The weather widget arrives as an archive, the way widgets are shared.
(cd "$EXAMPLES/weather" && python3 -c '
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for d, _, files in sorted(os.walk(".")):
        for f in sorted(files):
            z.write(os.path.join(d, f), os.path.relpath(os.path.join(d, f), "."))
' "$WORK/weather.zip")
show install "$WORK/weather.zip"
show install "$EXAMPLES/clock-2.0.0"
show enable org.orvix.clock
show rollback org.orvix.clock
show list --json
show search CLOCK
show info org.orvix.weather --json
show disable org.orvix.clock
show install "$EXAMPLES/clock-1.0.0"
show remove org.orvix.weather
show list
show doctor --json
