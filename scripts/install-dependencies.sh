#!/usr/bin/env bash
# Installs, on Debian 12 and later, the packages that score-reset needs for a
# purpose, where any is missing, marked as installed automatically:
#   demo     the compiler, CMake and libcrypt-dev: enough to build and run it
#   package  and what a hardened Debian package with its Depends needs
#   test     everything the tests, the fuzzing and the package checks need
set -euo pipefail
purpose=${1:-test}

packages=(
  cmake g++ make pkg-config         # the build
  libcrypt-dev                      # password hashing
)
case "$purpose" in
  demo) ;;
  package)
    packages+=(dpkg-dev file) ;;
  test)
    packages+=(
      libgtest-dev libvterm-dev       # the tests, and their terminal emulator
      libicu-dev                      # Unicode's categories, for the tests of messages
      clang libclang-rt-dev           # fuzzing and the sanitizers
      mandoc groff-base man-db        # checking the manual pages
      dpkg-dev file lintian devscripts  # the Debian package and its checks
    ) ;;
  *)
    echo "usage: $0 [demo | package | test]" >&2
    exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "These packages are missing, and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  run_as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${run_as_root[@]}" apt-get update -qq
"${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# What was installed here only for building or testing is marked as installed
# automatically: `apt-get autoremove` takes it away once nothing needs it,
# but for what an installed package suggests (apt suggests dpkg-dev), which
# the README's line with APT::AutoRemove::SuggestsImportant=false takes too.
"${run_as_root[@]}" apt-mark auto "${missing[@]}" >/dev/null
