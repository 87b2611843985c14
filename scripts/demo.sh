#!/usr/bin/env bash
# Builds score-reset and starts it in a scratch directory, build/demo, that
# holds a sample score list and a setting whose password is tulip.
set -euo pipefail
cd "$(dirname "$0")/.."

# Checked before the build, which takes a while: the program needs a terminal
# of at least 80 columns by 23 rows.
if [ -t 0 ] && [ -t 1 ]; then
  read -r rows columns < <(stty size)
  if [ "$columns" -lt 80 ] || [ "$rows" -lt 23 ]; then
    echo "This terminal is ${columns}x${rows}; score-reset needs at least 80x23." >&2
    echo "Make the window larger (or the font smaller) and run this again." >&2
    exit 2
  fi
else
  echo "score-reset needs a terminal: run this in one, not from a pipe." >&2
  exit 2
fi

scripts/install-dependencies.sh demo
cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target score-reset score-reset-passwd
demo=build/demo
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
printf '"ANN",9200\r\n"BOB",8100\r\n"CY",7000\r\n' > score.seq
printf 'tulip\ntulip\n' | ../passwd/score-reset-passwd
before=$(cat score.seq)
echo
echo "score.seq before:"
echo "$before"
echo
echo "score-reset will run in $PWD."
echo "The password is tulip: press the space bar there, then type it and press"
echo "Enter. To back out and keep the list, press Ctrl-C at either screen, or"
echo "press Enter on an empty entry."
read -r -n 1 -s -p "Press any key to start. "
echo
status=0
../reset/score-reset || status=$?
echo
echo "score-reset ended with status $status."
echo "score.seq before:"
echo "$before"
echo "score.seq after:"
cat score.seq
