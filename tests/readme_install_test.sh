#!/usr/bin/env bash
# The README's lines, run as it gives them, on the build it makes in TREE
# (readme_build.sh): the install into /usr/local, the shared directory's
# set-up, adding an operator, the operator's --check, the undoing of the
# set-up and the uninstall:
#   readme_install_test.sh TREE
# Root's commands run with root's default PATH, and the programs must also be
# found through sudo's default secure_path. It runs in a mount namespace of its
# own, where /usr/local is an empty tmpfs and /etc a copy, so that the
# machine's own are untouched; the games directory is a scratch folder in
# place of /var/games/quest. It needs root and unshare, and skips otherwise.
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
# comment cut.
readme_line() {
  local lines
  lines=$(awk '/^```sh$/ { inside = 1; next } /^```$/ { inside = 0 } inside' "$readme" |
    grep -E -- "$1" | sed 's/ *#.*$//')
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
quest=$work/games/quest
export tree work quest setting root_path sudo_secure_path install_line directory_line \
  setting_line operator_line check_line undo_lines uninstall_line
unshare -m bash -s <<'INSIDE'
set -u
status=0
fail() {
  echo "FAILED: $1"
  status=1
}
# Runs a README line as root's login shell would: root's default PATH and
# nothing else of this environment; the games directory is the scratch one.
as_root() {
  local line=${1//\/var\/games\/quest/$quest}
  echo "# $line"
  said=$(cd "$tree" && env -i PATH="$root_path" HOME=/root bash -c "$line" 2>&1 <<<"${2:-}")
  ended=$?
  echo "$said"
}
mount -t tmpfs -o mode=0755 tmpfs /usr/local || exit 1
cp -a /etc "$work/etc" && mount --bind "$work/etc" /etc || exit 1
useradd --no-create-home op1 || exit 1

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
grep -q 'note: there is no score.seq' <<<"$said" ||
  fail "score-reset-passwd did not note the missing list, as the README says it does"
[ "$(stat -c '%U:%G %a' "$quest/$setting")" = "root:games 640" ] ||
  fail "the setting is $(stat -c '%U:%G %a' "$quest/$setting"), not root:games 0640 as the README says"
as_root "$operator_line"
[ "$ended" -eq 0 ] || fail "adding the operator failed ($ended)"
as_root "$check_line"
[ "$ended" -eq 0 ] || fail "the operator's --check refused ($ended)"

while IFS= read -r line; do
  as_root "$line"
  [ "$ended" -eq 0 ] || fail "undoing the set-up failed ($ended)"
done <<<"$undo_lines"
[ ! -e "$quest" ] || fail "after the README's undo lines, $quest is still there"

as_root "$uninstall_line"
[ "$ended" -eq 0 ] || fail "the README's uninstall failed ($ended)"
left=$(find /usr/local -mindepth 1)
[ -z "$left" ] || fail "after the README's uninstall, /usr/local holds: $left"
exit $status
INSIDE
