#!/usr/bin/env bash
# The install's refusal to write over a file of a Debian package's, against
# the README's build in TREE (readme_build.sh):
#   install_guard_test.sh TREE
# A stand-in dpkg-query on PATH answers for the package, so that none need be
# installed: it lists score-reset's programs in /usr and in a scratch folder.
# Every spelling of either folder as the prefix, a link to it, and a DESTDIR
# that leads there, are refused before anything is written.
set -u
tree=$1
build=$tree/build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "FAILED: $1"
  status=1
}
program=$(sed -n 's/^CMAKE_INSTALL_BINDIR:[A-Z]*=//p' "$build/CMakeCache.txt")/score-reset
mkdir "$work/bin" "$work/package"
printf '%s\n' "/usr/$program" "$work/package/$program" >"$work/package-files"
cat >"$work/bin/dpkg-query" <<STAND_IN
#!/bin/sh
# dpkg-query --search -- PATH, for the package files listed in $work/package-files.
[ "\$1" = --search ] && [ "\$2" = -- ] || exit 2
if grep -qxF -- "\$3" "$work/package-files"; then echo "score-reset: \$3"; exit 0; fi
echo "dpkg-query: no path found matching pattern \$3" >&2
exit 1
STAND_IN
chmod +x "$work/bin/dpkg-query"
ln -s "$work/package" "$work/alias"
record=$build/install_record.txt

# Installs with PREFIX (and DESTDIR, where given), which must be refused as
# writing over the package's program, with nothing written or recorded.
refused() {  # PREFIX [DESTDIR]
  local before said
  before=$(cat "$record" 2>/dev/null)
  said=$(DESTDIR=${2:-} PATH="$work/bin:$PATH" cmake --install "$build" --prefix "$1" 2>&1)
  # CMake wraps its messages.
  if [ $? -eq 0 ] || ! tr -s ' \n' '  ' <<<"$said" | grep -q 'is a file of the Debian package score-reset'; then
    fail "--prefix $1${2:+ with DESTDIR $2} should be refused as the package's; cmake said: $said"
  fi
  grep -q 'Installing:' <<<"$said" && fail "--prefix $1${2:+ with DESTDIR $2} wrote files: $said"
  [ "$(cat "$record" 2>/dev/null)" = "$before" ] || fail "--prefix $1 was recorded"
}

echo "== the package's files in a scratch folder, however the prefix spells it"
for prefix in "$work/package" "$work/package/." "${work%/*}//${work##*/}/package" \
              "$work/package/share/.." "$work/alias"; do
  refused "$prefix"
done
refused /package "$work"
[ -z "$(find "$work/package" -mindepth 1)" ] || fail "files were written: $(find "$work/package")"

echo "== the package's files in /usr"
prefixes=(/usr /usr/. //usr /usr/local/..)
# On a merged /usr, /bin is /usr/bin.
[ "$(realpath /bin)" = /usr/bin ] && prefixes+=(/)
if [ "$(id -u)" -ne 0 ]; then
  # Nothing can be written there anyway: the refusal must come first.
  for prefix in "${prefixes[@]}"; do refused "$prefix"; done
elif unshare -m true 2>/dev/null; then
  # In a mount namespace of its own, where /usr is read-only, so that a
  # broken guard cannot write over the machine's files.
  export work build record program
  export -f refused fail
  unshare -m bash -c '
    status=0
    mount --bind /usr /usr && mount -o remount,bind,ro /usr || exit 1
    for prefix in "$@"; do refused "$prefix"; done
    exit $status' inside "${prefixes[@]}" || status=1
else
  echo "skipped: root's /usr cases need a mount namespace (unshare -m) to keep /usr safe"
fi
exit $status
