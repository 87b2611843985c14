#!/usr/bin/env bash
# The Debian package made by the README's route: its contents, lintian's
# verdict, hardened binaries, and install destinations that follow
# CMAKE_INSTALL_BINDIR.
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
cmake -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" -j"$(nproc)" >/dev/null
(cd "$work/build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/*.deb)
contents=$(dpkg-deb -c "$deb")
echo "$contents"
status=0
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

verdict=$(lintian --pedantic "$deb" 2>&1 || true)
echo "lintian: ${verdict:-no tags}"
if grep -q '^[EW]:' <<<"$verdict"; then
  echo "lintian gives errors or warnings"
  status=1
fi

dpkg-deb -x "$deb" "$work/unpacked"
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
cmake --install "$work/build" --prefix "$work/root" >/dev/null
for program in score-reset score-reset-passwd; do
  if [ ! -x "$work/root/games/$program" ]; then
    echo "CMAKE_INSTALL_BINDIR=games did not move $program"
    status=1
  fi
done
exit $status
