#!/usr/bin/env bash
# Builds score-reset and score-reset-passwd and runs all their tests: the test
# suite, the same suite built unoptimised for debugging and under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets for 30
# seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh test
jobs=$(nproc)

echo "== The tests"
cmake -S . -B build -DSCORE_RESET_WERROR=ON -DBUILD_TESTING=ON \
  -DSCORE_RESET_PACKAGE_TEST=ON >/dev/null
cmake --build build -j"$jobs"
# The tests that change a setting of the whole machine (fs.protected_hardlinks)
# run only where the caller asks, with SCORE_RESET_SYSTEM_TESTS=1 (as CI
# does); each puts the old value back however it ends.
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== The tests, built unoptimised for debugging"
# At -O0 the compiler keeps copies that optimisation would drop: the wipe of
# the typed entry must hold there too.
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug -DSCORE_RESET_WERROR=ON \
  -DBUILD_TESTING=ON >/dev/null
cmake --build build-debug -j"$jobs"
ctest --test-dir build-debug --output-on-failure -j"$jobs"

echo "== The tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# Built with clang, so that both compilers build everything with -Werror.
CC=clang CXX=clang++ cmake -S . -B build-sanitize -DSCORE_RESET_SANITIZE=ON \
  -DSCORE_RESET_WERROR=ON \
  -DBUILD_TESTING=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
# A report ends the program with a status no test expects. The fault library
# is preloaded beside the sanitizer's runtime, which must not object to it.
ASAN_OPTIONS=exitcode=86:detect_leaks=1:verify_asan_link_order=0 \
UBSAN_OPTIONS=exitcode=86:halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

echo "== Fuzzing"
scripts/fuzz.sh 30
