#!/usr/bin/env bash
# The exit statuses each program's --help gives, from its one table, are the
# ones its manual page and the README's table explain, no more and no fewer:
#   exit_status_tables_test.sh SOURCE SCORE_RESET SCORE_RESET_PASSWD
set -u
source=$1
status=0
# The README's table: a column for each program, "-" where it has no row.
readme_statuses() {
  awk -v column="$1" -F'|' '
    /^## Exit status/ { inside = 1; next }
    /^## / { inside = 0 }
    inside && $2 ~ /^ [0-9]+ $/ && $column !~ /^ *- *$/ { gsub(/ /, "", $2); print $2 }' \
    "$source/README.md" | tr '\n' ' '
}
for program in "$2" "$3"; do
  name=$(basename "$program")
  said=$("$program" --help | sed -n '/^Exit status:/,$p' | tr '\n' ' ')
  from_help=$(grep -oE '(: |; )[0-9]+ ' <<<"$said" | tr -dc '0-9 \n' | tr -s ' ' | tr '\n' ' ' |
    sed 's/^ *//; s/  */ /g')
  from_manual=$(sed -n '/^\.SH "EXIT STATUS"/,/^\.SH /p' "$source/man/$name.1.in" |
    sed -n 's/^\.B \([0-9][0-9]*\)$/\1/p' | tr '\n' ' ')
  column=3
  [ "$name" = score-reset ] || column=4
  from_readme=$(readme_statuses $column)
  echo "$name: --help $from_help; manual $from_manual; README $from_readme"
  if [ "$from_help" != "$from_manual" ]; then
    echo "$name: the manual page explains the statuses $from_manual, and --help gives $from_help"
    status=1
  fi
  if [ "$from_help" != "$from_readme" ]; then
    echo "$name: the README's table explains the statuses $from_readme, and --help gives $from_help"
    status=1
  fi
done
exit $status
