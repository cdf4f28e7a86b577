#!/bin/sh
# A tour of zelkon on a throwaway store: every command, printed as it runs.
# usage: scripts/demo.sh path/to/zelkon
set -u
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/zelkon" >&2
  exit 2
fi
ZELKON=$(realpath "$1")
cd "$(dirname "$0")/../examples" || exit 1
WORK=
trap '[ -z "$WORK" ] || rm -rf "$WORK"' EXIT
# An interrupted tour still removes its store: exiting runs the EXIT trap.
trap 'exit 130' HUP INT TERM
WORK=$(mktemp -d) || exit 1
STORE="$WORK/store"

# Prints the command as a user would type it, then runs it on the store.
show() {
  printf '\n$ zelkon %s\n' "$*"
  "$ZELKON" --root "$STORE" "$@" 2>&1
  status=$?
  [ $status -eq 0 ] || printf '(exit status %d)\n' $status
}

note() {
  printf '\n# %s\n' "$*"
}

echo "Every zelkon command below runs with --root $STORE,"
echo "a throwaway store that is removed at the end. Widget paths are"
echo "relative to the examples/ directory."

note "Check a widget directory, then install it and enable it."
show validate clock-1.0.0
show install clock-1.0.0
show enable org.orvix.clock

note "Widgets are often shared as .zip archives: make one and install it."
printf '\n$ (cd weather && zip -qr %s .)\n' "$WORK/weather.zip"
(cd weather && zip -qr "$WORK/weather.zip" .) || exit 1
show install "$WORK/weather.zip"

note "A second version of the clock; enable picks the most recent install."
show install clock-2.0.0
show enable org.orvix.clock

note "Back to the version that was active before."
show rollback org.orvix.clock
show list --json

note "Search looks in ids, names and descriptions, ignoring case."
show search CLOCK
show info org.orvix.weather --json

note "Disabling keeps the files and remembers the active version."
show disable org.orvix.clock

note "A version that is installed already is refused."
show install clock-1.0.0

note "Remove deletes a widget with all its versions."
show remove org.orvix.weather
show list
show doctor --json
