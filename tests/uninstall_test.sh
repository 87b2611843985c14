#!/usr/bin/env bash
# scripts/uninstall.sh against installs from the README's build in TREE
# (readme_build.sh), each into throwaway prefixes:
#   uninstall_test.sh TREE
# It takes back every install from a build folder, whatever the prefixes
# and whether staged; keeps and names a file changed since or installed
# again by another build folder; leaves the folders that were there before;
# refuses, with nothing removed, a record that reaches outside its prefix or
# its build's files or through a link, one that someone else wrote or could
# have, and a tree that someone else may change; never removes a file that
# dpkg lists as a package's (a stand-in dpkg-query answers for one).
set -u
tree=$1
build=$tree/build
uninstall=$tree/scripts/uninstall.sh
# The uninstall refuses a record that others could have changed.
for folder in "$(cd "$build" && pwd -P)" "$(cd "${TMPDIR:-/tmp}" && pwd -P)"; do
  while :; do
    read -r owner mode < <(stat --format='%u %a' -- "$folder")
    if [ "$owner" -ne 0 ] && [ "$owner" -ne "$(id -u)" ] ||
       (( (8#$mode & 8#022) != 0 && (8#$mode & 8#1000) == 0 )); then
      echo "skipped: others than root and this user may change $folder, where this test installs"
      exit 77
    fi
    [ "$folder" = / ] && break
    folder=$(dirname -- "$folder")
  done
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Searchable, for the user who owns a staged install's folder below.
chmod 0755 "$work"
status=0
fail() {
  echo "FAILED: $1"
  status=1
}
# A stand-in dpkg-query, for the files of a package listed in
# $work/package-files.
mkdir "$work/bin"
: >"$work/package-files"
cat >"$work/bin/dpkg-query" <<STAND_IN
#!/bin/sh
[ "\$1" = --search ] && [ "\$2" = -- ] || exit 2
if grep -qxF -- "\$3" "$work/package-files"; then echo "score-reset: \$3"; exit 0; fi
exit 1
STAND_IN
chmod +x "$work/bin/dpkg-query"
export PATH="$work/bin:$PATH"
install_to() {  # PREFIX [BUILD]: a live install, as the README makes one
  cmake --install "${2:-$build}" --prefix "$1" --strip >/dev/null || fail "cmake --install --prefix $1"
}
# Runs the uninstall of BUILD, keeping what it said in $said and its status
# in $ended.
run_uninstall() {
  said=$("$uninstall" "${1:-$build}" 2>&1)
  ended=$?
}
files_in() { (cd "$1" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' '); }
program=$(sed -n 's/^CMAKE_INSTALL_BINDIR:[A-Z]*=//p' "$build/CMakeCache.txt")/score-reset

echo "== two installs from one build folder, to two prefixes, then uninstalled at once"
install_to "$work/first"
install_to "$work/second"
run_uninstall
[ "$ended" -eq 0 ] || fail "uninstall ended $ended: $said"
for prefix in "$work/first" "$work/second"; do
  [ ! -e "$prefix" ] || fail "after uninstall, $prefix still holds: $(files_in "$prefix")"
done
run_uninstall
if [ "$ended" -ne 2 ] || ! grep -q 'nothing was installed' <<<"$said"; then
  fail "a second uninstall should say nothing was installed, status 2; it said ($ended): $said"
fi

echo "== the same prefix twice from one build folder"
install_to "$work/again"
install_to "$work/again"
run_uninstall
[ "$ended" -eq 0 ] && [ ! -e "$work/again" ] ||
  fail "after two installs to one prefix, uninstall ($ended: $said) left: $(files_in "$work/again")"

echo "== a staged install, with the same files live at its prefix"
DESTDIR="$work/stage" cmake --install "$build" --prefix "$work/live" >/dev/null
mkdir -p "$work/live"
cp -a "$work/stage$work/live/." "$work/live/"
live_before=$(files_in "$work/live")
run_uninstall
[ "$ended" -eq 0 ] || fail "uninstall of a staged install ended $ended: $said"
[ -z "$(find "$work/stage" -type f)" ] || fail "the staged files are left: $(find "$work/stage" -type f)"
[ "$(files_in "$work/live")" = "$live_before" ] ||
  fail "a staged record removed live files: before $live_before, after $(files_in "$work/live")"

echo "== a file changed since the install is kept and named"
install_to "$work/changed"
page=$(find "$work/changed" -name 'score-reset.1.gz')
echo "a local note" >>"$page"
run_uninstall
[ -f "$page" ] || fail "the changed manual page was removed"
grep -qF "kept $page" <<<"$said" || fail "the kept page is not named: $said"
[ ! -e "$work/changed/$program" ] || fail "the unchanged program was kept"
rm -rf "$work/changed"

echo "== what folders were there before stay, empty or not"
mkdir -p "$work/before/share/doc" "$work/before/bin"
install_to "$work/before"
run_uninstall
[ "$(files_in "$work/before")" = "./bin ./share ./share/doc " ] ||
  fail "uninstall should leave just the folders that were there before; it left: $(files_in "$work/before")"
rm -rf "$work/before"

echo "== another build folder's later install of the same files is kept"
other=$tree/build-other
if ! output=$(cmake -S "$tree" -B "$other" -DBUILD_TESTING=OFF \
      -DDPKG_BUILDFLAGS=/nowhere/dpkg-buildflags 2>&1 && cmake --build "$other" -j"$(nproc)" 2>&1); then
  echo "$output"
  fail "the second build folder could not be built"
fi
install_to "$work/shared"
install_to "$work/shared" "$other"
shared_files=$(cd "$work/shared" && find . -type f | sort | tr '\n' ' ')
run_uninstall
[ "$ended" -eq 0 ] || fail "uninstall ended $ended: $said"
[ "$(cd "$work/shared" && find . -type f | sort | tr '\n' ' ')" = "$shared_files" ] ||
  fail "uninstall removed another build folder's files: $(files_in "$work/shared")"
for file in $shared_files; do
  grep -qF "kept $work/shared/${file#./}" <<<"$said" || fail "the kept $file is not named: $said"
done
# The folders are the first install's, which kept them for the files in
# them: they stay, empty, and the second install's files go.
run_uninstall "$other"
[ -z "$(find "$work/shared" -type f)" ] ||
  fail "the second build folder's uninstall left: $(find "$work/shared" -type f)"
rm -rf "$work/shared"

echo "== a file that dpkg lists as a package's is kept, live or staged"
install_to "$work/packaged"
DESTDIR="$work/stage" cmake --install "$build" --prefix /packaged >/dev/null
printf '%s\n' "$work/packaged/$program" "$work/stage/packaged/$program" >"$work/package-files"
run_uninstall
: >"$work/package-files"
[ "$ended" -eq 0 ] || fail "uninstall ended $ended: $said"
for kept in "$work/packaged/$program" "$work/stage/packaged/$program"; do
  [ -f "$kept" ] || fail "the package's $kept was removed"
  grep -qF "kept $kept: it is a file of the Debian package score-reset" <<<"$said" ||
    fail "the package's $kept is not named: $said"
done
[ "$(find "$work/packaged" "$work/stage" -type f | wc -l)" -eq 2 ] ||
  fail "the install's other files were kept: $(find "$work/packaged" "$work/stage" -type f)"
rm -rf "$work/packaged" "$work/stage"

echo "== records that reach outside their prefix or through a link are refused whole"
victim=$work/victim
refused_case() {  # NAME, then the record's lines to add
  local name=$1
  shift
  install_to "$work/forged"
  echo "precious" >"$victim"
  printf '%s\n' "$@" >>"$build/install_record.txt"
  local before
  before=$(files_in "$work/forged")
  run_uninstall
  if [ "$ended" -ne 2 ] || ! grep -q 'nothing was removed' <<<"$said"; then
    fail "$name: the record should be refused, status 2; uninstall said ($ended): $said"
  fi
  [ -f "$victim" ] || fail "$name: the victim outside the prefix was removed"
  [ "$(files_in "$work/forged")" = "$before" ] || fail "$name: files were removed from the refused install"
  rm -rf "$work/forged" "$build/install_record.txt"
}
sum=$(sha256sum <"$build/CMakeCache.txt" | cut -d' ' -f1)
refused_case "a .. in a file's path" \
  "$(printf 'file\t%s\t1:1.0\t%s' "$sum" "$work/forged/bin/../../victim")"
refused_case "a file outside the prefix" "$(printf 'file\t%s\t1:1.0\t%s' "$sum" "$victim")"
refused_case "a folder outside the prefix" "$(printf 'folder\t1\t%s' "$work/elsewhere")"
refused_case "a line of no kind" "remove everything"
refused_case "a forged prefix" "$(printf 'install\t\t%s' "$work")" \
  "$(printf 'file\t%s\t1:1.0\t%s' "$sum" "$victim")"
refused_case "a prefix of /" "$(printf 'install\t\t/')" \
  "$(printf 'file\t%s\t1:1.0\t/%s' "$sum" "$program")"
refused_case "a DESTDIR of /" "$(printf 'install\t/\t%s' "$work/forged")" \
  "$(printf 'file\t%s\t1:1.0\t%s' "$sum" "$work/forged/$program")"

# Refused as the record or the tree, whatever else it holds: STEP makes it so.
refused_as_written() {  # NAME STEP
  install_to "$work/forged"
  local before
  before=$(files_in "$work/forged")
  eval "$2"
  run_uninstall
  if [ "$ended" -ne 2 ] || ! grep -q 'nothing was removed' <<<"$said"; then
    fail "$1: the uninstall should refuse, status 2; it said ($ended): $said"
  fi
  [ "$(files_in "$work/forged")" = "$before" ] || fail "$1: files were removed"
  chmod -R go-w "$work/forged" && rm -rf "$work/forged" "$build/install_record.txt"
}
refused_as_written "a record others may write" 'chmod g+w "$build/install_record.txt"'
refused_as_written "a record with a second name" \
  'ln "$build/install_record.txt" "$build/install_record.again"'
rm -f "$build/install_record.again"
refused_as_written "a folder of the install that others may write" 'chmod o+w "$work/forged/share"'
refused_as_written "a list of the build's files that others may write" \
  'chmod g+w "$build/install_files.txt"'
chmod go-w "$build/install_files.txt"
if [ "$(id -u)" -eq 0 ]; then
  refused_as_written "a record that someone else wrote" \
    'chown nobody "$build/install_record.txt"'
  # Its owner could swap any folder in it for a link between the check and
  # the removal, and does try, all along.
  refused_as_written "a staged install in someone else's folder" '
    DESTDIR="$work/theirs" cmake --install "$build" --prefix /usr >/dev/null
    chown -R nobody "$work/theirs"
    runuser -u nobody -- bash -c "while :; do mv \"$work/theirs/usr/share\" \"$work/theirs/usr/moved\";
      ln -s \"$work/forged/share\" \"$work/theirs/usr/share\"; rm \"$work/theirs/usr/share\";
      mv \"$work/theirs/usr/moved\" \"$work/theirs/usr/share\"; done" 2>/dev/null &
    swapper=$!'
  kill "$swapper" 2>/dev/null
  wait "$swapper" 2>/dev/null
  [ -n "$(find "$work/theirs" -type f)" ] || fail "the staged files in someone else's folder were removed"
  rm -rf "$work/theirs"
else
  echo "skipped: a record and a tree of someone else's need root to give them away"
fi

# The install's share folder moved away and a link put in its place: the
# record's files, and its folders where the install made share, lie behind
# the link.
refused_through_a_link() {  # NAME PREFIX
  install_to "$2"
  mv "$2/share" "$2.real-share"
  ln -s "$2.real-share" "$2/share"
  local before
  before=$(files_in "$2.real-share")
  run_uninstall
  [ "$ended" -eq 2 ] && grep -q 'symbolic link' <<<"$said" ||
    fail "$1: the uninstall should refuse; it said ($ended): $said"
  [ "$(files_in "$2.real-share")" = "$before" ] || fail "$1: files were removed through the link"
  rm -rf "$2" "$2.real-share" "$build/install_record.txt"
}
echo "== files reached through a symbolic link are refused"
# Where share was there before, only the files' check can see the link.
mkdir -p "$work/kept/share"
refused_through_a_link "files in folders that were there before" "$work/kept"
refused_through_a_link "files and the folders the install made" "$work/linked"
exit $status
