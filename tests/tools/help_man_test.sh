#!/usr/bin/env bash
# A program's commands against its help and its man page:
#   help_man_test.sh PROGRAM MANPAGE
# The commands are those `PROGRAM --help` names, so a new command is checked
# as soon as it is in the usage text. Each answers `COMMAND --help` with its
# own usage (exit 0), shows the same usage on a bad command line (exit 2), and
# has a section of the man page that names every option of its usage.
set -uo pipefail
program=$1
manpage=$2
name=$(basename "$program")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

help=$("$program" --help) || fail "$name --help exits $?"
[[ $help == usage:* ]] || fail "$name --help does not start with 'usage:'"
mapfile -t commands < <(grep -oE "(^|[[:space:]])$name [a-z]+" <<<"$help" | awk '{print $2}' | sort -u)
[ ${#commands[@]} -ge 3 ] || fail "$name --help names only ${#commands[@]} commands"

# The man page as plain text per command section; options are written \-\-x.
sections=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$manpage")
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z -Tutf8 "$manpage" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $manpage: $warnings"
fi

for cmd in "${commands[@]}"; do
  usage=$("$program" "$cmd" --help)
  rc=$?
  [ $rc -eq 0 ] || fail "$name $cmd --help exits $rc"
  grep -q "$name $cmd " <<<"$usage" || fail "$name $cmd --help does not show '$name $cmd': $usage"
  others=$(grep -oE "(^|[[:space:]])$name [a-z]+" <<<"$usage" | awk '{print $2}' | sort -u | grep -vx "$cmd")
  [ -z "$others" ] || fail "$name $cmd --help also shows: $others"
  # A bad command line: no arguments at all, an unknown option, and an option
  # only other commands take.
  foreign=$(grep -oE -- "--[a-z][a-z-]*" <<<"$help" | sort -u | grep -vxF -f <(grep -oE -- "--[a-z][a-z-]*" <<<"$usage") | grep -vx -- "--help" | head -n 1)
  for bad in "" "--no-such-option" $foreign; do
    stderr=$("$program" "$cmd" $bad 2>&1 >/dev/null)
    rc=$?
    [ $rc -eq 2 ] || fail "'$name $cmd $bad' exits $rc, not 2"
    [[ $stderr == *"$usage"* ]] || fail "'$name $cmd $bad' does not show the usage of $cmd: $stderr"
  done
  # The man page section of the command, up to the next section.
  section=$(awk -v c="$cmd" '$0 == ".SS " c {on = 1; next} /^\.S[SH] / {on = 0} on' <<<"$sections")
  if [ -z "$section" ]; then
    fail "$manpage has no section '.SS $cmd'"
    continue
  fi
  for option in $(grep -oE -- "--[a-z][a-z-]*" <<<"$usage" | grep -vx -- "--help" | sort -u); do
    grep -qe "$option" <<<"$section" || fail "$manpage, section $cmd, does not describe $option"
  done
done
echo "checked ${#commands[@]} commands of $name: ${commands[*]}"
[ $failures -eq 0 ]
