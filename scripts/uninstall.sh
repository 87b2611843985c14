#!/usr/bin/env bash
# Takes back every `cmake --install BUILD` made, whatever its prefix and
# whether it was staged under DESTDIR, as BUILD/install_record.txt records
# them (cmake/install_ends.cmake): each file that is still as that install
# left it, then each folder the install made, where it is empty. BUILD is
# build by default.
#
# The record decides what root removes, so it is trusted only as the
# programs trust their setting: a regular file of root's or of the user
# running this, with one name and writable by nobody else, in folders that
# nobody else may change, all the way from /. Each recorded file must be one
# that the build installs (BUILD/install_files.txt), below its install's
# prefix; a prefix or DESTDIR of /, a path with `.` or `..` in it or with a
# symbolic link on the way, and a file or folder in a folder that anyone else
# may change (who could swap it for a link between the check and the
# removal), are refused whole, before anything is removed.
#
# What is no longer the install's is kept and named: a file changed since,
# or written again by another install (another build folder's, or the Debian
# package's), and a file that dpkg lists as a package's, however its path is
# spelt (scripts/package-owner.sh), staged or live.
set -euo pipefail
build=${1:-build}
record=$build/install_record.txt
known_list=$build/install_files.txt
owner_of_package=$(dirname -- "$0")/package-owner.sh
me=$(id -u)
if [ ! -e "$record" ] && [ ! -L "$record" ]; then
  echo "uninstall: $record is missing: nothing was installed from $build" >&2
  exit 2
fi

refuse() {
  echo "uninstall: $record${line:+, line $line}: $1; nothing was removed" >&2
  exit 2
}
# A user as the messages name them.
user_name() {
  getent passwd "$1" | cut -d: -f1 | grep . || echo "uid $1"
}
# Why someone but root and this user could change the folder `$1`, or
# nothing where nobody could. A sticky folder's entries are changed by
# their owners alone.
others_may_change() {
  local owner mode
  read -r owner mode < <(stat --format='%u %a' -- "$1")
  if [ "$owner" -ne 0 ] && [ "$owner" -ne "$me" ]; then
    echo "the folder $1 is $(user_name "$owner")'s"
  elif (( (8#$mode & 8#022) != 0 && (8#$mode & 8#1000) == 0 )); then
    echo "the folder $1 may be written by others than its owner"
  fi
}
# Why the folder `$1` (an absolute path) or one above it could be changed,
# or could lead elsewhere, by someone but root and this user, or nothing.
unsafe_way() {
  local step="" part parts why
  IFS=/ read -ra parts <<<"${1#/}"
  why=$(others_may_change /)
  for part in "${parts[@]}"; do
    [ -n "$why" ] && break
    step=$step/$part
    if [ -L "$step" ]; then why="$step is a symbolic link"; break; fi
    [ -d "$step" ] || break
    why=$(others_may_change "$step")
  done
  echo "$why"
}
# An absolute path of plain names: no `.`, `..` or empty step.
plain_path() {
  [[ $1 == /* && $1 != */ && $1 != *//* && /$1/ != */./* && /$1/ != */../* ]]
}
# Whether `$1` is `$2` or lies below it.
within() {
  [ "$1" = "$2" ] || [[ $1 == "${2%/}"/* ]]
}
# Refuses a file that someone else could have written or put there: the
# record, or the list of the files that the build installs.
trusted_file() {
  local why owner mode links
  [ -f "$1" ] && [ ! -L "$1" ] || refuse "$1 is not a regular file"
  read -r owner mode links < <(stat --format='%u %a %h' -- "$1")
  if [ "$owner" -ne 0 ] && [ "$owner" -ne "$me" ]; then
    refuse "$1 is $(user_name "$owner")'s, who could have written anything into it"
  fi
  (( (8#$mode & 8#022) == 0 )) || refuse "$1 may be written by others than its owner"
  [ "$links" -eq 1 ] || refuse "$1 has more than one name"
  why=$(unsafe_way "$(cd -- "$(dirname -- "$1")" && pwd -P)")
  [ -z "$why" ] || refuse "$why, and the files in it could have been changed"
}

line=""
trusted_file "$record"
[ -f "$known_list" ] || refuse "$known_list, the list of the files that $build installs, is missing"
trusted_file "$known_list"
mapfile -t known <"$known_list"

# The record, checked whole. The last install of a path is the one that
# counts: an earlier one's file was written again by it.
declare -A file_sum file_stat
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
      [ -z "$destdir" ] || plain_path "$destdir" || refuse "the DESTDIR $destdir is not a plain absolute path, nor /"
      plain_path "$prefix" || refuse "the prefix $prefix is not a plain absolute path, nor /"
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
      why=$(unsafe_way "$destdir$second")
      [ -z "$why" ] || refuse "the folder $destdir$second cannot be removed safely: $why"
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
      installed=""
      for name in "${known[@]}"; do
        [ "$prefix/$name" = "$third" ] && installed=yes
      done
      [ -n "$installed" ] || refuse "the file $third is none that $build installs under the prefix $prefix"
      path=$destdir$third
      why=$(unsafe_way "$(dirname -- "$path")")
      [ -z "$why" ] || refuse "the file $path cannot be removed safely: $why"
      [ -n "${file_sum[$path]+set}" ] || files+=("$path")
      file_sum[$path]=$first
      file_stat[$path]=$second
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
  if package=$(bash "$owner_of_package" "$path"); then
    echo "kept $path: it is a file of the Debian package $package"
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
