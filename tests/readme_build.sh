#!/usr/bin/env bash
# Makes the build that the README's lines make, in TREE, a copy of the
# sources in SOURCE, as on a machine without dpkg-dev:
#   readme_build.sh SOURCE TREE
# The README's build line is run as it stands but for dpkg-buildflags, which
# its configure is told is nowhere. The tests that read the programs and
# install from TREE/build need it first.
set -eu
source=$1
tree=$2
rm -rf "$tree"
mkdir -p "$tree"
tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$tree" -xf -
# The first line of the README that configures and builds.
line=$(grep -m1 -E '^cmake -S \. -B build .*cmake --build build' "$source/README.md") || {
  echo "the README has no build line (cmake -S . -B build ... && cmake --build build)"
  exit 1
}
echo "the README's build: $line"
line=${line/cmake -S/cmake -DDPKG_BUILDFLAGS=/nowhere/dpkg-buildflags -S}
if ! output=$(cd "$tree" && bash -c "set -e; $line" 2>&1); then
  echo "$output"
  echo "the README's build failed"
  exit 1
fi
if grep -q 'dpkg-buildflags' "$tree/build/CMakeCache.txt" &&
   [ "$(sed -n 's/^DPKG_BUILDFLAGS:[A-Z]*=//p' "$tree/build/CMakeCache.txt")" != /nowhere/dpkg-buildflags ]; then
  echo "the build found dpkg-buildflags, which it was to go without"
  exit 1
fi
