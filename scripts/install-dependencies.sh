#!/usr/bin/env bash
# Installs, on Debian 12, the packages that building and testing score-reset
# need, where any is missing.
set -euo pipefail

packages=(
  cmake g++ make                    # the build
  libcrypt-dev                      # password hashing
  libgtest-dev libvterm-dev         # the tests, and their terminal emulator
  clang libclang-rt-14-dev          # fuzzing
  mandoc groff-base man-db          # checking the manual pages
  dpkg-dev file                     # the Debian package
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
run_as_root=()
[ "$(id -u)" -eq 0 ] || run_as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${run_as_root[@]}" apt-get update -qq
"${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
