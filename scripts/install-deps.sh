#!/bin/sh
# Installs the Debian packages that building, testing and benchmarking need.
# Does nothing when they are all present; uses sudo when not run as root.
set -eu

PACKAGES="g++ cmake make ninja-build pkg-config nlohmann-json3-dev zlib1g-dev
libbz2-dev liblzma-dev libzstd-dev nettle-dev libutf8proc-dev libsodium-dev libgtest-dev
7zip zstd minisign zip unzip openssl python3 python3-jsonschema util-linux time
groff-base strace dpkg-dev file lintian man-db"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "installing:$missing" >&2
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
