#!/usr/bin/env bash
# The manual pages render without a single warning, by mandoc and by groff.
set -u
status=0
for page in "$@"; do
  if ! mandoc -T lint -W warning "$page"; then
    echo "mandoc warns about $page"
    status=1
  fi
  warnings=$(groff -man -ww -z -t "$page" 2>&1)
  if [ -n "$warnings" ]; then
    printf 'groff warns about %s:\n%s\n' "$page" "$warnings"
    status=1
  fi
done
exit $status
