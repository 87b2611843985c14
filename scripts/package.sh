#!/usr/bin/env bash
# Builds the Debian package into FOLDER/package (FOLDER is build-package by
# default) and prints its path. The same sources and SOURCE_DATE_EPOCH give
# the same bytes, whatever folder they lie in and whatever the caller's umask:
# like dpkg-buildpackage, this sets the umask to 022. SOURCE_DATE_EPOCH is
# the last commit's date where it is not set.
set -euo pipefail
umask 022
source=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source/build-package}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
ls "$build"/package/*.deb
