#!/usr/bin/env bash
# The Debian package made by the README's route: its contents, lintian's
# verdict, hardened binaries, the same bytes from another folder under
# another umask, a plain install without Debian's own files, and install
# destinations that follow CMAKE_INSTALL_BINDIR.
set -eu
source=$1
for tool in cmake cpack dpkg-deb lintian hardening-check; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing tool: $tool (scripts/install-dependencies.sh test installs it)"
    exit 1
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The date of the latest release, as NEWS gives it.
release=$(grep -m1 -E '^[0-9]+\.[0-9]+\.[0-9]+, [0-9-]+$' "$source/NEWS" | sed 's/^.*, //')
export SCORE_RESET_MAINTAINER="Package Test <package-test@example.org>"
# Built under the strictest umask, dated by hand as the release: the
# package's folders are 0755 all the same.
deb=$(umask 077 && SOURCE_DATE_EPOCH=$(date -u -d "$release" +%s) \
  "$source/scripts/package.sh" "$work/build")
contents=$(dpkg-deb -c "$deb")
echo "$contents"
status=0

# The same sources exported to another folder, with no .git and no date
# given, built under another umask: the release's date reaches cpack, and
# the bytes are the same.
mkdir "$work/elsewhere"
tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/elsewhere" -xf -
again=$(umask 002 && env -u SOURCE_DATE_EPOCH "$work/elsewhere/scripts/package.sh" "$work/elsewhere/build")
if ! cmp "$deb" "$again"; then
  echo "the package differs when built from an exported tree without a date, under umask 002"
  status=1
fi
if [ "$(dpkg-deb --fsys-tarfile "$again" | tar -tv --full-time | awk '{print $4}' | sort -u)" != \
     "$(date -u -d "$release" +%Y-%m-%d)" ]; then
  echo "the exported tree's package is not dated as the release in NEWS ($release)"
  status=1
fi
if grep -v '^d' <<<"$contents" | grep -qv -e '^-rw-r--r-- ' -e '^-rwxr-xr-x '; then
  echo "files other than 0644 and 0755 in the package"
  status=1
fi
if grep '^d' <<<"$contents" | grep -qv '^drwxr-xr-x '; then
  echo "folders other than 0755 in the package"
  status=1
fi
for path in ./usr/bin/score-reset ./usr/bin/score-reset-passwd \
    ./usr/share/man/man1/score-reset.1.gz ./usr/share/man/man1/score-reset-passwd.1.gz \
    ./usr/share/doc/score-reset/copyright ./usr/share/doc/score-reset/changelog.Debian.gz; do
  if ! grep -q " $path\$" <<<"$contents"; then
    echo "missing from the package: $path"
    status=1
  fi
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libcrypt1' <<<"$depends" || { echo "no dependency on libcrypt1"; status=1; }

# Only an upload to Debian's archive can close a bug; the tag speaks of that.
verdict=$(lintian --pedantic --suppress-tags initial-upload-closes-no-bugs "$deb" 2>&1 || true)
echo "lintian: ${verdict:-no tags}"
if grep -q '^[EW]:' <<<"$verdict"; then
  echo "lintian gives errors or warnings"
  status=1
fi

dpkg-deb -x "$deb" "$work/unpacked"
# What hardening-check does not look for: stack-clash and control-flow
# protection, read from the build that made the package.
"$source/tests/hardening_check.sh" "$work/build" \
  "$work/unpacked/usr/bin/score-reset" "$work/unpacked/usr/bin/score-reset-passwd" || status=1
for program in score-reset score-reset-passwd; do
  report=$(hardening-check "$work/unpacked/usr/bin/$program" 2>&1 || true)
  echo "$report"
  for property in "Position Independent Executable" "Stack protected" \
      "Fortify Source functions" "Read-only relocations" "Immediate binding"; do
    if ! grep -q "$property: yes" <<<"$report"; then
      echo "$program is not hardened: $property"
      status=1
    fi
  done
done

cmake "$work/build" -DCMAKE_INSTALL_BINDIR=games >/dev/null
(umask 077 && cmake --install "$work/build" --prefix "$work/root" --strip >/dev/null)
if [ -n "$(find "$work/root" -type d ! -perm 0755)" ]; then
  echo "a plain install under umask 077 makes folders other than 0755"
  status=1
fi
for program in score-reset score-reset-passwd; do
  if [ ! -x "$work/root/games/$program" ]; then
    echo "CMAKE_INSTALL_BINDIR=games did not move $program"
    status=1
  fi
  # The README's install strips the programs of their debugging information.
  if ! file "$work/root/games/$program" | grep -q ', stripped'; then
    echo "the README's install leaves $program unstripped: $(file "$work/root/games/$program")"
    status=1
  fi
done
installed=$(cd "$work/root" && find . -type f | sort | tr '\n' ' ')
expected="./games/score-reset ./games/score-reset-passwd ./share/doc/score-reset/copyright ./share/man/man1/score-reset-passwd.1.gz ./share/man/man1/score-reset.1.gz "
if [ "$installed" != "$expected" ]; then
  echo "a plain install holds: $installed"
  echo "and should hold only:  $expected"
  status=1
fi
# scripts/uninstall.sh takes back all that the install made, folders too.
"$source/scripts/uninstall.sh" "$work/build"
if [ -e "$work/root" ]; then
  echo "after scripts/uninstall.sh, the install's folder still holds:"
  find "$work/root"
  status=1
fi
# A staged install makes the folders above the prefix too (DESTDIR/usr for
# /usr/local), and a package made from the tree would carry their modes.
(umask 077 && DESTDIR="$work/staged" cmake --install "$work/build" --prefix /usr/local >/dev/null)
if [ -n "$(find "$work/staged" -mindepth 1 -type d ! -perm 0755)" ]; then
  echo "a DESTDIR install under umask 077 makes folders other than 0755:"
  find "$work/staged" -mindepth 1 -type d ! -perm 0755 -printf '%m %p\n'
  status=1
fi
# Staged, every folder under DESTDIR is the install's own: none is left.
DESTDIR="$work/staged" "$source/scripts/uninstall.sh" "$work/build"
if [ -n "$(find "$work/staged" -mindepth 1)" ]; then
  echo "after a staged install and scripts/uninstall.sh, there is still:"
  find "$work/staged" -mindepth 1
  status=1
fi
# Without dpkg-dev's tools no package is made at all, rather than one that
# is unhardened and has no Depends.
cmake -S "$source" -B "$work/bare" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DSCORE_RESET_MAINTAINER="$SCORE_RESET_MAINTAINER" \
  -DDPKG_BUILDFLAGS="$work/none/dpkg-buildflags" \
  -DDPKG_SHLIBDEPS="$work/none/dpkg-shlibdeps" >/dev/null 2>&1
if refusal=$(cd "$work/bare" && cpack -G DEB -B "$work/bare/package" 2>&1); then
  echo "a package was made without dpkg-buildflags and dpkg-shlibdeps"
  status=1
elif ! grep -q "apt-get install dpkg-dev" <<<"$refusal"; then
  echo "cpack failed without saying what is missing: $refusal"
  status=1
fi

# The packager's DEB_BUILD_MAINT_OPTIONS have the last word.
DEB_BUILD_MAINT_OPTIONS=hardening=-all cmake -S "$source" -B "$work/unhardened" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
flags=reset/CMakeFiles/score-reset.dir/flags.make
if ! grep -q -- '-fstack-protector-strong' "$work/build/$flags" ||
   grep -q -- '-fstack-protector-strong' "$work/unhardened/$flags"; then
  echo "DEB_BUILD_MAINT_OPTIONS=hardening=-all was not heeded"
  status=1
fi
exit $status
