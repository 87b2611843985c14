#!/usr/bin/env bash
# Makes each usual change of DEVELOPING.md's table of changes in a scratch
# copy of the checkout's last commit, as a maintainer would, and runs the
# whole suite after it. Each change is a patch in scripts/changes/, the
# change as a maintainer would make it, tests included. It must touch
# exactly the files the table names, of which one product file (two for a
# second setting key or a new refusal), and leave every test passing. A
# change that no longer applies is made again by hand and its patch written
# anew.
#
# The suite also runs after the product's edit alone (with its manual and
# README), before the tests' part: the tests that fail then must be just the
# contract tests of the fact that changed, which spell it as a person sees
# it; every other test takes the fact from the product.
#
#   scripts/try-changes.sh [CHANGE...]    all of them where none is named
#
# The scratch copy is built once; each change is built on it, tried and
# taken back. The suite runs twice a change: about two hours in all on two
# cores.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each change: the files it touches, product files first.
declare -A files products
files[title_colour]="reset/screen_layout.h tests/score_reset_terminal_test.cpp"
files[entries]="reset/score_list.h README.md man/score-reset.1.in tests/game_files_test.cpp"
files[ending_signal]="console/terminal/terminal_session.cpp"
files[hash_method]="setting/hash_form.cpp tests/hash_form_test.cpp man/score-reset.1.in"
files[second_key]="setting/password_setting.cpp setting/password_setting.h
  tests/new_password_test.cpp tests/password_setting_test.cpp"
products[second_key]=2
files[placeholder_entry]="reset/score_list.h man/score-reset.1.in tests/game_files_test.cpp"
files[least_terminal]="reset/screen_layout.h README.md man/score-reset.1.in
  tests/score_reset_hostile_test.cpp"
files[setting_name]="setting/file_names.h README.md man/score-reset.1.in
  man/score-reset-passwd.1.in tests/game_files_test.cpp"
files[new_refusal]="reset/judgement.cpp reset/score_list.h man/score-reset.1.in
  tests/score_reset_hostile_test.cpp"
products[new_refusal]=2
all=(title_colour entries ending_signal hash_method second_key
  placeholder_entry least_terminal setting_name new_refusal)

# The contract tests that the product's edit alone turns red, as ctest names
# them: none for a new refusal, which no test before it meets, nor for one
# more ending signal, which every signal test takes from the table. The
# tests that fail after the product's edit must be these and no others.
declare -A contracts
contracts[title_colour]="ScoreReset.TitleScreenShowsEachTextInPlaceAndColour"
contracts[ending_signal]=""
contracts[hash_method]="Values/HashForm.IsJudgedByItsFormAlone/scrypt"
contracts[second_key]="Texts/BrokenSetting.IsRefusedWithItsLine/unknown_key"
contracts[entries]="GameFiles.AreNamedAndWrittenAsAnOperatorFindsThem"
contracts[placeholder_entry]="GameFiles.AreNamedAndWrittenAsAnOperatorFindsThem"
contracts[least_terminal]="Starts/StartRefusal.StopsTheProgramBeforeItDraws/terminal_80x22"
contracts[setting_name]="GameFiles.AreNamedAndWrittenAsAnOperatorFindsThem"
contracts[new_refusal]=""

# Every signal whose default ends a process is in the session's table
# already, so one more is tried as the last one was added: the scratch copy
# first lacks SIGSTKFLT's row, which the table's test must notice, and the
# change is the one row that brings it back. Every signal test then runs for
# it with no other edit.
declare -A before before_fails
before[ending_signal]='s/      {SIGSTKFLT, Role::kEnds},//'
before_fails[ending_signal]="SignalTable"

fail() { echo "try-changes: $*" >&2; exit 1; }

changes=("$@")
[ ${#changes[@]} -gt 0 ] || changes=("${all[@]}")
for change in "${changes[@]}"; do
  [ -n "${files[$change]:-}" ] || { echo "try-changes: no change named $change" >&2; exit 2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git archive HEAD | tar -x -C "$scratch"
git -C "$scratch" init -q && git -C "$scratch" add -A &&
  git -C "$scratch" -c user.name=try -c user.email=try@localhost commit -qm base
cmake -S "$scratch" -B "$scratch/build" -DSCORE_RESET_WERROR=ON -DBUILD_TESTING=ON >/dev/null
build() { cmake --build "$scratch/build" -j"$(nproc)" >/dev/null; }
suite() { ctest --test-dir "$scratch/build" --output-on-failure -j"$(nproc)" "$@"; }
build
base=$(git -C "$scratch" rev-parse HEAD)

for change in "${changes[@]}"; do
  echo "== $change"
  if [ -n "${before[$change]:-}" ]; then
    sed -i -e "${before[$change]}" "$scratch/${files[$change]%% *}"
    git -C "$scratch" diff --quiet && fail "$change: the step before it changed nothing"
    git -C "$scratch" -c user.name=try -c user.email=try@localhost commit -qam before
    build
    if suite -R "${before_fails[$change]}" >/dev/null 2>&1; then
      fail "$change: ${before_fails[$change]} passes without the change"
    fi
    echo "   without it, ${before_fails[$change]} fails"
  fi
  git -C "$scratch" apply --whitespace=error-all "$PWD/scripts/changes/$change.patch" ||
    fail "$change: scripts/changes/$change.patch no longer applies; make the change again"
  touched=$(git -C "$scratch" diff --name-only | sort | tr '\n' ' ')
  wanted=$(printf '%s\n' ${files[$change]} | sort | tr '\n' ' ')
  [ "$touched" = "$wanted" ] || fail "$change touched '$touched', not '$wanted'"
  product=$(printf '%s\n' ${files[$change]} | grep -cv '^tests/\|^man/\|\.md$' || true)
  [ "$product" -le "${products[$change]:-1}" ] ||
    fail "$change touches $product product files, not ${products[$change]:-1}"
  echo "   touched: $touched($product product file$([ "$product" = 1 ] || echo s))"
  # The product's part alone: the tests' part is taken back for a while.
  git -C "$scratch" diff -- tests >"$scratch/tests.patch"
  git -C "$scratch" checkout -q -- tests
  build
  failed=$({ suite 2>&1 || true; } |
    sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|Subprocess aborted\|Exception\))$/\1/p' |
    sed 's/ *#.*$//' | sort | tr '\n' ' ')
  expected=$(printf '%s\n' ${contracts[$change]} | sed '/^$/d' | sort | tr '\n' ' ')
  echo "   after the product's edit alone, failed: ${failed:-none}"
  [ "$failed" = "$expected" ] ||
    fail "$change: after the product's edit alone, the tests that failed were '${failed:-none}', not its contract tests '${expected:-none}'"
  [ ! -s "$scratch/tests.patch" ] || git -C "$scratch" apply "$scratch/tests.patch"
  rm "$scratch/tests.patch"
  build
  suite | grep -E "tests passed|\(Failed\)"
  git -C "$scratch" reset -q --hard "$base"
done
