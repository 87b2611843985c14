#!/usr/bin/env bash
# Names the Debian package whose file PATH is, as dpkg lists it, and fails
# (status 1) where none is, or where there is no dpkg:
#   package-owner.sh PATH
# dpkg knows a file by the path its package spelt, so PATH is resolved first
# (symbolic links, `.`, `..`, doubled slashes, as far as it exists), and on
# a merged /usr both spellings of the same file are asked about: /bin/bash
# is the package's name for /usr/bin/bash. Used by the install, before it
# writes a file, and by scripts/uninstall.sh, before it removes one.
set -u
command -v dpkg-query >/dev/null || exit 1
real=$(realpath -m -- "$1") || exit 1
case $real in
  /usr/*) other=${real#/usr} ;;
  *) other=/usr$real ;;
esac
spellings=("$real")
[ "$(realpath -m -- "$other")" = "$real" ] && spellings+=("$other")
for path in "${spellings[@]}"; do
  if owner=$(dpkg-query --search -- "$path" 2>/dev/null); then
    echo "${owner%%:*}"
    exit 0
  fi
done
exit 1
