#!/usr/bin/env bash
# Each folder of the programs includes only itself and the folders below it,
# so that no folder includes one that includes it:
#
#   reset/  passwd/       the two programs; passwd/ knows nothing of reset/
#   console/  setting/    the console; the setting and the password rule
#   files/                the durable file layer
#   base/                 what every layer shares
set -u
root=${1:?usage: layers_test.sh SOURCE_DIR}
declare -A below=(
  [base]=""
  [files]="base"
  [console]="base files"
  [setting]="base files"
  [reset]="base files console setting"
  [passwd]="base console setting"
)
status=0
for folder in "${!below[@]}"; do
  allowed=" $folder ${below[$folder]} "
  while IFS= read -r line; do
    file=${line%%:*}
    included=${line#*:}
    included=${included#*\"}
    included=${included%%/*}
    if [[ "$allowed" != *" $included "* ]]; then
      echo "$file includes $included/, which $folder/ stands below or beside: ${line#*:}"
      status=1
    fi
  done < <(cd "$root" && grep -rE --include='*.cpp' --include='*.h' '^#include "[^"]*/' "$folder")
done
exit $status
