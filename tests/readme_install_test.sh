#!/usr/bin/env bash
# The README's lines, run as it gives them, on the build it makes in TREE
# (readme_build.sh): the install into /usr/local, the shared directory's
# set-up, adding operators, an operator's --check, changing the password,
# removing an operator, the set-up in a directory the game made, the undoing
# of both and the uninstall:
#   readme_install_test.sh TREE
# Root's commands run with root's default PATH, and the programs must also be
# found through sudo's default secure_path. It runs in a mount namespace of its
# own, where /usr/local is an empty tmpfs and /etc a copy, so that the
# machine's own are untouched; the games directory is a scratch folder in
# place of /var/games/quest, and the operators are scratch users with names
# that are free on this machine, in place of op1. It needs root and unshare,
# and skips otherwise.
set -u
tree=$1
readme=$tree/README.md
# Debian's defaults: root's PATH (/etc/profile, ENV_SUPATH) and sudo's
# secure_path (/etc/sudoers).
root_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
sudo_secure_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing into /usr/local and adding an operator need root"
  exit 77
fi
if ! unshare -m true 2>/dev/null; then
  echo "skipped: this machine gives no mount namespace (unshare -m) to install in"
  exit 77
fi

# The one line of the README's shell blocks that matches PATTERN, its
# comment cut (the same line may stand in several blocks).
readme_line() {
  local lines
  lines=$(awk '/^```sh$/ { inside = 1; next } /^```$/ { inside = 0 } inside' "$readme" |
    grep -E -- "$1" | sed 's/ *#.*$//' | sort -u)
  if [ "$(grep -c . <<<"$lines")" -ne 1 ]; then
    echo "the README should have one line matching /$1/ in its shell blocks; it has: ${lines:-none}" >&2
    exit 1
  fi
  echo "$lines"
}
install_line=$(readme_line '^cmake --install build') || exit 1
directory_line=$(readme_line '^install -d .* /var/games/quest') || exit 1
setting_line=$(readme_line '^cd /var/games/quest && score-reset-passwd') || exit 1
operator_line=$(readme_line 'games op1$') || exit 1
check_line=$(readme_line 'score-reset --check$') || exit 1
undo_lines=$(awk '/^```sh$/ { inside = 1; next } /^```$/ { inside = 0 } inside' "$readme" |
  grep -E '^rm .*/var/games/quest' | sed 's/ *#.*$//')
[ -n "$undo_lines" ] || { echo "the README gives no lines that undo the set-up"; exit 1; }
# The setting, as the line that removes it names it.
setting=$(sed -n 's|^rm -f /var/games/quest/||p' <<<"$undo_lines")
[ -n "$setting" ] || { echo "the README gives no line that removes the setting"; exit 1; }
uninstall_line=$(readme_line '^scripts/uninstall.sh build$') || exit 1
share_line=$(readme_line '^chgrp games /var/games/quest/score-reset.conf') || exit 1
list_mode_line=$(readme_line '^chmod g\+w /var/games/quest/score.seq') || exit 1
# The block that removes an operator: the lines from the one that takes op1
# out of the group to the end of that block.
removal_lines=$(awk '/^```sh$/ { inside = 1; found = 0; next } /^```$/ { inside = 0 }
  inside && /^gpasswd -d op1 games/ { found = 1 } inside && found' "$readme" | sed 's/ *#.*$//')
[ -n "$removal_lines" ] || { echo "the README gives no lines that remove an operator"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
quest=$work/games/quest
# Names that no user or group of this machine has, for the operators.
free_name() {
  local n=1
  while getent passwd "$1$n" >/dev/null || getent group "$1$n" >/dev/null; do n=$((n + 1)); done
  echo "$1$n"
}
op1=$(free_name srop)
op2=$(free_name sropx)
export tree work quest setting root_path sudo_secure_path install_line directory_line \
  setting_line operator_line check_line undo_lines uninstall_line share_line \
  list_mode_line removal_lines op1 op2
unshare -m bash -s <<'INSIDE'
set -u
status=0
fail() {
  echo "FAILED: $1"
  status=1
}
# Runs a README line as root's login shell would: root's default PATH and
# nothing else of this environment; the games directory is the scratch one,
# and the operator OPERATOR (op1 by default) is the scratch one of that name.
as_root() {  # LINE [INPUT] [OPERATOR]
  local line=${1//\/var\/games\/quest/$quest}
  line=${line//op1/${3:-$op1}}
  echo "# $line"
  said=$(cd "$tree" && env -i PATH="$root_path" HOME=/root bash -c "$line" 2>&1 <<<"${2:-}")
  ended=$?
  echo "$said"
}
# Runs COMMAND as the user, with the groups of a new login; gives its status.
as_user() {  # USER COMMAND...
  local user=$1
  shift
  (cd "$quest" && runuser -u "$user" -- "$@") >/dev/null 2>&1
}
mount -t tmpfs -o mode=0755 tmpfs /usr/local || exit 1
cp -a /etc "$work/etc" && mount --bind "$work/etc" /etc || exit 1
useradd --no-create-home "$op1" && useradd --no-create-home "$op2" || exit 1

as_root "$install_line"
[ "$ended" -eq 0 ] || fail "the README's install failed ($ended)"
for program in score-reset score-reset-passwd; do
  for path in "$root_path" "$sudo_secure_path"; do
    found=$(env -i PATH="$path" bash -c "command -v $program")
    [ "$found" = "/usr/local/bin/$program" ] ||
      fail "$program is not found through PATH=$path (found: ${found:-nothing})"
  done
done

as_root "$directory_line"
[ "$ended" -eq 0 ] || fail "the directory's line failed ($ended)"
as_root "$setting_line" $'tulip\ntulip'
[ "$ended" -eq 0 ] || fail "score-reset-passwd failed ($ended)"
grep -q 'note: no score.seq here' <<<"$said" ||
  fail "score-reset-passwd did not note the missing list, as the README says it does"
[ "$(stat -c '%U:%G %a' "$quest/$setting")" = "root:games 640" ] ||
  fail "the setting is $(stat -c '%U:%G %a' "$quest/$setting"), not root:games 0640 as the README says"
as_root "$operator_line"
[ "$ended" -eq 0 ] || fail "adding the operator failed ($ended)"
as_root "$check_line"
[ "$ended" -eq 0 ] || fail "the operator's --check refused ($ended)"
as_root "$operator_line" "" "$op2"
[ "$ended" -eq 0 ] || fail "adding a second operator failed ($ended)"

echo "== changing the password"
before=$(cat "$quest/$setting")
as_root "$setting_line" $'daisy\ndaisy'
[ "$ended" -eq 0 ] || fail "changing the password failed ($ended)"
grep -q "note: this replaces root's password in $setting" <<<"$said" ||
  fail "changing the password did not say whose password it replaces"
[ "$(cat "$quest/$setting")" != "$before" ] || fail "the password was not changed"

echo "== removing an operator"
# What op1 may have left: the list, after op1's reset, a setting of op1's
# own, a file others may write, a folder of saves, a link, and a session
# that began while op1 was in the group.
as_user "$op1" sh -c 'printf "op1 9\n" >new.seq && chmod 0664 new.seq && mv new.seq score.seq' ||
  fail "the operator could not replace the list"
as_user "$op1" sh -c "rm -f $setting && printf 'tulip\ntulip\n' | score-reset-passwd" ||
  fail "the operator could not make a setting of its own"
as_user "$op1" sh -c 'printf x >notes && chmod 0666 notes && mkdir saves && printf x >saves/one &&
  ln -s score.seq shortcut' || fail "the operator could not make its files"
runuser -u "$op1" -- sleep 600 </dev/null >/dev/null 2>&1 &
session=$!
sleep 0.2
while IFS= read -r line; do
  as_root "$line" $'lilac\nlilac'
  [ "$ended" -eq 0 ] || fail "removing the operator failed ($ended)"
done <<<"$removal_lines"
sleep 0.2
if kill -0 "$session" 2>/dev/null; then
  fail "the operator's session that began in the group is still running"
  pkill -KILL -u "$op1"
fi
wait "$session" 2>/dev/null
left=$(cd "$quest" && find . -user "$op1")
[ -z "$left" ] || fail "the removed operator still owns: $left"
[ ! -e "$quest/shortcut" ] && [ ! -L "$quest/shortcut" ] || fail "the removed operator's link is left"
writable=$(cd "$quest" && find . ! -type l -perm -o+w)
[ -z "$writable" ] || fail "others may still write: $writable"
[ "$(stat -c '%U:%G %a' "$quest/$setting")" = "root:games 640" ] ||
  fail "the setting is $(stat -c '%U:%G %a' "$quest/$setting") after the removal, not root:games 0640"
[ "$(stat -c '%U:%G %a' "$quest/score.seq")" = "root:games 664" ] ||
  fail "the list is $(stat -c '%U:%G %a' "$quest/score.seq") after the removal, not root:games 0664"
for attempt in 'printf x >>score.seq' 'chmod 0666 score.seq' 'rm -f score.seq' 'touch new' \
               'chmod 0777 notes' 'printf x >>notes' 'printf x >>saves/one' 'touch saves/two' \
               "rm -f $setting" 'mv score.seq moved'; do
  if as_user "$op1" sh -c "$attempt"; then fail "the removed operator could still: $attempt"; fi
done
if as_user "$op1" score-reset --check; then fail "the removed operator's --check says ready"; fi
as_root "$check_line" "" "$op2"
[ "$ended" -eq 0 ] || fail "the other operator's --check refused after the removal ($ended)"

while IFS= read -r line; do
  as_root "$line"
  [ "$ended" -eq 0 ] || fail "undoing the set-up failed ($ended)"
done <<<"$undo_lines"
[ ! -e "$quest" ] || fail "after the README's undo lines, $quest is still there"

echo "== the set-up where the game made its directory"
quest=$work/games/own
install -d -o games -g games -m 0755 "$quest" || exit 1
printf 'ann 10\n' >"$quest/score.seq" && chown games:games "$quest/score.seq" &&
  chmod 0644 "$quest/score.seq" || exit 1
for line in "$setting_line" "$share_line" "$list_mode_line"; do
  as_root "$line" $'tulip\ntulip'
  [ "$ended" -eq 0 ] || fail "the set-up in the game's directory failed ($ended)"
done
[ "$(stat -c '%U:%G %a' "$quest")" = "games:games 755" ] ||
  fail "the game's directory was changed to $(stat -c '%U:%G %a' "$quest")"
[ "$(stat -c '%U:%G %a' "$quest/score.seq")" = "games:games 664" ] ||
  fail "the game's list is $(stat -c '%U:%G %a' "$quest/score.seq"), not games:games 0664"
[ "$(stat -c '%U:%G %a' "$quest/$setting")" = "root:games 640" ] ||
  fail "the setting is $(stat -c '%U:%G %a' "$quest/$setting"), not root:games 0640"
as_root "$check_line" "" "$op2"
[ "$ended" -eq 0 ] || fail "the operator's --check refused in the game's directory ($ended)"
as_root "$(head -n 1 <<<"$undo_lines")"
[ "$ended" -eq 0 ] || fail "removing the setting from the game's directory failed ($ended)"
[ ! -e "$quest/$setting" ] && [ "$(stat -c '%U:%G %a' "$quest")" = "games:games 755" ] &&
  [ "$(cat "$quest/score.seq")" = "ann 10" ] ||
  fail "undoing the set-up in the game's directory left: $(ls -la "$quest")"

as_root "$uninstall_line"
[ "$ended" -eq 0 ] || fail "the README's uninstall failed ($ended)"
left=$(find /usr/local -mindepth 1)
[ -z "$left" ] || fail "after the README's uninstall, /usr/local holds: $left"
exit $status
INSIDE
