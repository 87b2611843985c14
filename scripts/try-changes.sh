#!/usr/bin/env bash
# Makes each usual change of DEVELOPING.md's table of changes in a scratch
# copy of the checkout's last commit, as a maintainer would, and runs the
# whole suite after it: each change must touch only the files the table
# names, and leave every test passing. Takes a few minutes a change.
#
#   scripts/try-changes.sh [CHANGE...]    all of them where none is named
set -euo pipefail
cd "$(dirname "$0")/.."

# Each change: its files, then the sed program that makes it in them.
declare -A files edits
files[title_colour]="reset/screen_layout.h tests/score_reset_screens.cpp"
edits[title_colour]='s/"SCORE ERASING UTILITY", 5}/"SCORE ERASING UTILITY", 14}/; s/"SCORE ERASING UTILITY", PcColour::kMagenta}/"SCORE ERASING UTILITY", PcColour::kYellow}/'
files[entries]="reset/score_list.h tests/score_reset_screens.cpp"
edits[entries]='s/kEntries = 10;/kEntries = 20;/; /^const std::string kResetList =$/{n;p;p}'

changes=("$@")
[ ${#changes[@]} -gt 0 ] || changes=(title_colour entries)
for change in "${changes[@]}"; do
  [ -n "${files[$change]:-}" ] || { echo "try-changes: no change named $change" >&2; exit 2; }
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  git archive HEAD | tar -x -C "$scratch"
  git -C "$scratch" init -q && git -C "$scratch" add -A &&
    git -C "$scratch" -c user.name=try -c user.email=try@localhost commit -qm base
  for file in ${files[$change]}; do sed -i -e "${edits[$change]}" "$scratch/$file"; done
  touched=$(git -C "$scratch" diff --name-only | sort | tr '\n' ' ')
  wanted=$(printf '%s\n' ${files[$change]} | sort | tr '\n' ' ')
  if [ "$touched" != "$wanted" ]; then
    echo "try-changes: $change touched '$touched', not '$wanted'" >&2
    exit 1
  fi
  echo "== $change: $touched"
  cmake -S "$scratch" -B "$scratch/build" -DSCORE_RESET_WERROR=ON -DBUILD_TESTING=ON >/dev/null
  cmake --build "$scratch/build" -j"$(nproc)" >/dev/null
  ctest --test-dir "$scratch/build" --output-on-failure -j"$(nproc)" | grep -E "tests passed|\(Failed\)"
  rm -rf "$scratch"
  trap - EXIT
done
