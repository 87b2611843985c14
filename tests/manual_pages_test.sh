#!/usr/bin/env bash
# The manual pages render without a single remark, by mandoc down to its
# style level and by groff.
set -u
status=0
for page in "$@"; do
  if ! mandoc -T lint -W style "$page"; then
    echo "mandoc remarks on $page"
    status=1
  fi
  warnings=$(groff -man -ww -z -t "$page" 2>&1)
  if [ -n "$warnings" ]; then
    printf 'groff warns about %s:\n%s\n' "$page" "$warnings"
    status=1
  fi
done
exit $status
