#!/usr/bin/env bash
# Takes back every `cmake --install BUILD` made, whatever its prefix and
# whether it was staged under DESTDIR, as BUILD/install_record.txt records
# them (cmake/install_ends.cmake): each file that is still as that install
# left it, then each folder the install made, where it is empty. BUILD is
# build by default.
#
# What is no longer the install's is kept and named: a file changed since,
# or written again by another install (another build folder's, or the Debian
# package's), and a file that dpkg lists as a package's. A record that names
# a path outside its install's prefix, with a `.` or `..` in it, or with a
# symbolic link on the way, is refused whole, before anything is removed. A
# staged install's files are taken from under its DESTDIR, never from the
# live system.
set -euo pipefail
build=${1:-build}
record=$build/install_record.txt
if [ ! -f "$record" ]; then
  echo "uninstall: $record is missing: nothing was installed from $build" >&2
  exit 2
fi

refuse() {
  echo "uninstall: $record, line $line: $1; nothing was removed" >&2
  exit 2
}
# An absolute path of plain names: no `.`, `..` or empty step.
plain_path() {
  [[ $1 == /* && $1 != */ && $1 != *//* && /$1/ != */./* && /$1/ != */../* ]] || [ "$1" = / ]
}
# Whether `$1` (a path under `$2`, or `$2` itself) is there through
# symbolic links: any step from / down that is one.
through_link() {
  local step="" part parts
  IFS=/ read -ra parts <<<"${1#/}"
  for part in "${parts[@]}"; do
    step=$step/$part
    if [ -L "$step" ]; then return 0; fi
  done
  return 1
}
# Whether `$1` is `$2` or lies below it.
within() {
  [ "$1" = "$2" ] || [[ $1 == "${2%/}"/* ]]
}

# The record, checked whole. The last install of a path is the one that
# counts: an earlier one's file was written again by it.
declare -A file_sum file_stat file_live
files=()
folders=()
destdir="" prefix="" line=0
while IFS= read -r text || [ -n "$text" ]; do
  line=$((line + 1))
  # Split at each tab; a field may be empty (a live install's DESTDIR).
  fields=()
  while [[ $text == *$'\t'* ]]; do
    fields+=("${text%%$'\t'*}")
    text=${text#*$'\t'}
  done
  fields+=("$text")
  kind=${fields[0]} first=${fields[1]:-} second=${fields[2]:-} third=${fields[3]:-}
  [ ${#fields[@]} -le 4 ] || refuse "a line has more than four fields"
  case "$kind" in
    install)
      destdir=$first prefix=$second
      [ -z "$third" ] || refuse "an install line has more than a DESTDIR and a prefix"
      [ -z "$destdir" ] || plain_path "$destdir" || refuse "the DESTDIR $destdir is not a plain absolute path"
      plain_path "$prefix" || refuse "the prefix $prefix is not a plain absolute path"
      ;;
    folder)
      [ -n "$prefix" ] || refuse "a folder comes before its install"
      [[ $first =~ ^[0-9]+$ ]] || refuse "the folder $second has no inode number"
      plain_path "$second" || refuse "the folder $second is not a plain absolute path"
      # A live install makes its prefix, what lies below it, and the folders
      # above it that were missing; a staged one only what lies in DESTDIR.
      if [ -z "$destdir" ] && ! within "$second" "$prefix" && ! within "$prefix" "$second"; then
        refuse "the folder $second is neither within the prefix $prefix nor above it"
      fi
      if through_link "$destdir$second"; then refuse "the folder $destdir$second is reached through a symbolic link"; fi
      folders+=("$first"$'\t'"$destdir$second")
      ;;
    file)
      [[ $first =~ ^[0-9a-f]{64}$ ]] || refuse "the file $third has no SHA-256 sum"
      [[ $second =~ ^[0-9]+:[0-9]+\.[0-9]+$ ]] || refuse "the file $third has no inode and change time"
      plain_path "$third" || refuse "the file $third is not a plain absolute path"
      [ -n "$prefix" ] || refuse "a file comes before its install"
      if [ "$third" = "$prefix" ] || ! within "$third" "$prefix"; then
        refuse "the file $third lies outside the prefix $prefix"
      fi
      path=$destdir$third
      if through_link "$(dirname -- "$path")"; then refuse "the file $path is reached through a symbolic link"; fi
      [ -n "${file_sum[$path]+set}" ] || files+=("$path")
      file_sum[$path]=$first
      file_stat[$path]=$second
      # Where the record's DESTDIR is empty the file is live, and dpkg is
      # asked about it.
      [ -n "$destdir" ] || file_live[$path]=1
      ;;
    *)
      refuse "\"$kind\" is not an install, a folder or a file"
      ;;
  esac
done <"$record"

for path in "${files[@]}"; do
  if [ ! -e "$path" ] && [ ! -L "$path" ]; then continue; fi
  if [ -L "$path" ] || [ ! -f "$path" ] ||
     [ "$(stat --format=%i:%.9Z -- "$path")" != "${file_stat[$path]}" ] ||
     [ "$(sha256sum <"$path" | cut -d' ' -f1)" != "${file_sum[$path]}" ]; then
    echo "kept $path: it was changed or installed again since"
    continue
  fi
  if [ -n "${file_live[$path]:-}" ] && owner=$(dpkg-query --search -- "$path" 2>/dev/null); then
    echo "kept $path: it belongs to the Debian package ${owner%%:*}"
    continue
  fi
  rm -f -- "$path"
done
# The deepest first, so that a folder is empty once what it held is gone; a
# folder that is not the one the install made (another inode) is left.
if [ ${#folders[@]} -gt 0 ]; then
  printf '%s\n' "${folders[@]}" | awk -F'\t' '{ print length($2) "\t" $0 }' | sort -rn |
    cut -f2- | while IFS=$'\t' read -r inode folder; do
      if [ -d "$folder" ] && [ ! -L "$folder" ] && [ "$(stat --format=%i -- "$folder")" = "$inode" ]; then
        rmdir --ignore-fail-on-non-empty -- "$folder"
      fi
    done
fi
rm -f -- "$record"
