#!/usr/bin/env bash
# Says which hardening the programs lack, and fails if any:
#   hardening_check.sh BUILD PROGRAM...
# Each PROGRAM (as built in the build folder BUILD, or as a package carries
# it) must be a position-independent executable with full RELRO and
# BIND_NOW that calls the stack protector's and FORTIFY's checks. What a
# linked program cannot show is read where it can be: the control-flow
# protection note on the objects BUILD compiled the programs from (the
# system's start-up files carry none, and the link keeps only what all its
# inputs have), where the compiler accepts -fcf-protection; stack-clash
# protection, which leaves no mark on small frames, on their compile lines.
set -eu
build=$1
shift
status=0
lacks() {
  echo "$1 is not hardened: $2"
  status=1
}
for program in "$@"; do
  name=$(basename "$program")
  readelf -h "$program" | grep -q 'Type: *DYN' || lacks "$name" "not position-independent"
  dynamic=$(readelf -d "$program")
  grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || lacks "$name" "no PIE flag"
  grep -Eq 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || lacks "$name" "no BIND_NOW (immediate binding)"
  readelf -lW "$program" | grep -q GNU_RELRO || lacks "$name" "no RELRO segment"
  symbols=$(nm -D "$program")
  grep -q ' __stack_chk_fail' <<<"$symbols" || lacks "$name" "no stack protector (__stack_chk_fail)"
  grep -Eq ' __[a-z_]+_chk(@|$)' <<<"$symbols" || lacks "$name" "no FORTIFY checks (__*_chk)"
done
for target in reset/CMakeFiles/score-reset.dir passwd/CMakeFiles/score-reset-passwd.dir; do
  flags=$build/$target/flags.make
  if [ ! -f "$flags" ]; then
    lacks "$target" "$flags is missing"
    continue
  fi
  grep -q -- '-fstack-clash-protection' "$flags" ||
    lacks "$target" "compiled without -fstack-clash-protection"
  if echo 'int main() {}' | c++ -fcf-protection -x c++ -c -o /dev/null - 2>/dev/null; then
    object=$build/$target/main.cpp.o
    readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' ||
      lacks "$target" "$(basename "$object") carries no control-flow protection note (IBT, SHSTK)"
  fi
done
exit $status
