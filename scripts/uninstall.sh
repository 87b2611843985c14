#!/usr/bin/env bash
# Removes what `cmake --install BUILD` put on the machine: the files listed in
# BUILD/install_manifest.txt, then the folders that the install made, where
# they are empty (BUILD/install_folders.txt); no folder that was there before
# the install is touched. BUILD is build by default; DESTDIR, where the install
# was staged under one, must be given again (the folders are recorded with
# it).
set -euo pipefail
build=${1:-build}
manifest=$build/install_manifest.txt
folders=$build/install_folders.txt
if [ ! -f "$manifest" ]; then
  echo "uninstall: $manifest is missing: nothing was installed from $build" >&2
  exit 2
fi
# The manifest's last line has no line end.
while IFS= read -r file || [ -n "$file" ]; do
  if [ -n "$file" ]; then rm -f -- "${DESTDIR:-}$file"; fi
done <"$manifest"
if [ -f "$folders" ]; then
  # The deepest first, so that a folder is empty once what it held is gone.
  awk '{ print length, $0 }' "$folders" | sort -rn | cut -d' ' -f2- |
    while IFS= read -r folder && [ -n "$folder" ]; do
      if [ -d "$folder" ]; then rmdir --ignore-fail-on-non-empty -- "$folder"; fi
    done
fi
rm -f -- "$manifest" "$folders"
