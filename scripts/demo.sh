#!/usr/bin/env bash
# Builds score-reset and starts it in a scratch directory, build/demo, that
# holds a sample score list and a setting whose password is tulip.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh demo
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target score-reset score-reset-passwd
demo=build/demo
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
printf '"ANN",9200\r\n"BOB",8100\r\n"CY",7000\r\n' > score.seq
printf 'tulip\ntulip\n' | ../passwd/score-reset-passwd
echo "score.seq before:"
cat score.seq
echo "Starting score-reset in $PWD; the password is tulip."
sleep 2
status=0
../reset/score-reset || status=$?
echo
echo "score-reset ended with status $status; score.seq now holds:"
cat score.seq
