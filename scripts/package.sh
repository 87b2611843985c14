#!/usr/bin/env bash
# Builds the Debian package into FOLDER/package (FOLDER is build-package by
# default) and prints its path. The package's Maintainer is the packager's:
#   SCORE_RESET_MAINTAINER="Your Name <you@example.net>" scripts/package.sh
# The same sources and SOURCE_DATE_EPOCH give the same bytes, whatever folder
# they lie in and whatever the caller's umask. SOURCE_DATE_EPOCH is the last
# commit's date where it is not set, or, outside a git checkout, the date of
# the latest release in NEWS.
set -euo pipefail
# cpack gives the members of the .deb archive the modes its files were made
# with; like dpkg-buildpackage, this sets the umask, so that they do not
# depend on the caller's. The folders inside are 0755 under any umask.
umask 022
source=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source/build-package}
if [ -z "${SCORE_RESET_MAINTAINER:-}" ]; then
  echo "Set the package's Maintainer first, for instance:" >&2
  echo "  SCORE_RESET_MAINTAINER=\"Your Name <you@example.net>\" $0" >&2
  exit 2
fi
"$source/scripts/install-dependencies.sh" package >&2
# The checkout's own history only: an exported tree inside another
# repository must not take that one's date. Without it, the build takes the
# release's date from NEWS.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] &&
   [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$source" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DSCORE_RESET_MAINTAINER="$SCORE_RESET_MAINTAINER" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
ls "$build"/package/*.deb
