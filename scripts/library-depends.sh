#!/bin/sh
# The Depends of a Debian package whose program opens the libraries named
# by their sonames: for each, the dependency that the library's own package
# asks of every program linked with it (its shlibs entry), joined with ", ".
# The package's tools find those only for libraries that the loader loads
# at start, and zelkon opens its libraries when it needs them.
# usage: scripts/library-depends.sh MULTIARCH SONAME...
set -eu
multiarch=$1
shift
depends=""
for soname in "$@"; do
  # "zlib1g:amd64: /lib/x86_64-linux-gnu/libz.so.1"
  package=$(dpkg-query -S "*/$multiarch/$soname" | head -n 1 | cut -d ' ' -f 1)
  package=${package%:}
  shlibs=$(dpkg-query --control-path "$package" shlibs)
  # "libz 1 zlib1g (>= 1:1.2.3.3.dfsg-1)": the name and version of the
  # soname, then the dependency.
  dependency=$(awk -v name="${soname%%.so.*}" -v version="${soname#*.so.}" '
    $1 == name && $2 == version { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }
  ' "$shlibs")
  if [ -z "$dependency" ]; then
    echo "library-depends.sh: $package has no shlibs entry for $soname" >&2
    exit 1
  fi
  depends="${depends:+$depends, }$dependency"
done
printf '%s\n' "$depends"
