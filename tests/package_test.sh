#!/usr/bin/env bash
# The Debian package holds both programs and both manual pages, and depends on
# the crypt library.
set -eu
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/*.deb)
contents=$(dpkg-deb -c "$deb")
echo "$contents"
for path in ./usr/bin/score-reset ./usr/bin/score-reset-passwd \
    ./usr/share/man/man1/score-reset.1 ./usr/share/man/man1/score-reset-passwd.1; do
  if ! grep -q " $path\$" <<<"$contents"; then
    echo "missing from the package: $path"
    exit 1
  fi
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libcrypt1' <<<"$depends" || { echo "no dependency on libcrypt1"; exit 1; }
