#!/usr/bin/env bash
# Unpacks the package in $1 into a throw-away root and runs it there as an installed
# program runs: root prepares the shared data folder as the package's install step does
# (and again for an upgrade), an ordinary user of the operators' group works in it and
# starts the console, a second start brings the first one's window back, and a user
# outside the group is told which group to join. It acts as other users, so it needs
# root; it is skipped otherwise.
set -euo pipefail
[[ $(id -u) == 0 ]] || { echo "skipped: running programs as other users needs root"; exit 77; }
deb=$(echo "$1"/kelmarvoxen_*.deb)
# The group "users" stands in for the package's group kelmarvoxen, which this machine
# need not have: the programs name whatever group the shared folder belongs to.
group=users
gid=$(getent group "$group" | cut -d: -f3) || { echo "skipped: no group $group"; exit 77; }
operator=nobody
uid=$(id -u "$operator")

work=$(mktemp -d)
console_pid=
cleanup() {
  if [[ -n $console_pid ]]; then
    kill -KILL "$console_pid" 2>/dev/null || true
    wait "$console_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
root=$work/root
programs=$root/usr/lib/kelmarvoxen
data=$root/var/lib/kelmarvoxen/
dpkg-deb -x "$deb" "$root"
mkdir -p "$work/home" "$work/run"
chown "$uid" "$work/home" "$work/run"
chmod 700 "$work/run"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_in() { grep -qF -- "$2" <<<"$3" || fail "$1: expected '$2' in: $3"; }

# The command line that runs a command as the operator, in the operators' group ("in")
# or outside it ("out"), with a home and runtime folder of its own and no display or
# sound server of the test run: $1 the seconds it may take (0: no limit), $2 in or out.
# Left in the array as_operator_command.
operator_command() {
  local limit=() groups=(--clear-groups)
  [[ $1 != 0 ]] && limit=(timeout "$1")
  [[ $2 == in ]] && groups=(--groups "$gid")
  as_operator_command=(env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$work/home"
    XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
    XDG_STATE_HOME="$work/home/.local/state" XDG_CACHE_HOME="$work/home/.cache"
    QT_QPA_PLATFORM=offscreen "${limit[@]}"
    /usr/bin/setpriv --reuid "$uid" --regid "$(id -g "$operator")" "${groups[@]}" --)
}
as_operator() {
  operator_command 60 "$1"
  shift
  "${as_operator_command[@]}" "$@"
}
operator_count() { as_operator "$1" "$programs/kelmarvoxen-setup" --operator-count 2>&1; }

# Before the install step there is no data folder, and only root may make it.
out=$(as_operator in "$programs/kelmarvoxen-setup" 2>&1) && fail "an operator made the data folder"
expect_in "no folder yet" "the data folder $data does not exist" "$out"

# The install step: the folder made for the group (the package's step looks the group
# kelmarvoxen up), its tables by the setup, the first administrator added.
install -d -m 2770 -g "$group" "$data"
out=$("$programs/kelmarvoxen-setup" 2>&1) || fail "setup as root: $out"
expect_in "setup as root" "data folder ready: ${data%/}" "$out"
for db in "$data"schedule.db "$data"operator.db; do
  [[ $(stat -c '%a %G' "$db") == "660 $group" ]] || fail "$db: $(stat -c '%a %G' "$db")"
done
printf 'Chief123\n' | "$programs/kelmarvoxen-setup" --admin chief >/dev/null || fail "--admin as root"

# A user outside the group is told which group to join.
out=$(operator_count out) && fail "a user outside the group read the operators: $out"
expect_in "outside the group" "shared by the members of the group $group" "$out"
expect_in "outside the group" "sudo adduser $operator $group" "$out"

# A member reads and writes the tables.
[[ $(operator_count in) == 1 ]] || fail "a member counts: $(operator_count in)"
printf 'Clerk123\n' | as_operator in "$programs/kelmarvoxen-setup" --admin clerk >/dev/null ||
  fail "a member could not add an operator"

# An upgrade: the package unpacked over the tree and the install step run again.
dpkg-deb -x "$deb" "$root"
"$programs/kelmarvoxen-setup" >/dev/null 2>&1 || fail "setup at the upgrade"
[[ $(operator_count in) == 2 ]] || fail "after the upgrade: $(operator_count in) operators"

# The console, started by the member through the link on the PATH, uses that folder.
# (A simple command, so that its process becomes the console itself.)
operator_command 0 in
"${as_operator_command[@]}" "$root/usr/bin/kelmarvoxen" >"$work/console.log" 2>&1 &
console_pid=$!
socket=$work/run/TCardMainForm$uid
for _ in $(seq 100); do
  [[ -S $socket ]] && break
  kill -0 "$console_pid" 2>/dev/null || break
  sleep 0.2
done
if [[ -S $socket ]]; then
  log=$(cat "$work/console.log")
  expect_in "the console's data folder" "data folder: \"$data\"" "$log"
  grep -q "cannot be used" <<<"$log" && fail "the console cannot use its folder: $log"

  # A second start ends at once and brings the first one's window back.
  as_operator in "$root/usr/bin/kelmarvoxen" >"$work/second.log" 2>&1 ||
    fail "the second start: $(cat "$work/second.log")"
  for _ in $(seq 50); do
    grep -q "the window is shown" "$work/console.log" && break
    sleep 0.1
  done
  grep -q "the window is shown" "$work/console.log" || fail "the first console was not asked: $(cat "$work/console.log")"
  kill -TERM "$console_pid"
  wait "$console_pid" || fail "the console ended with $?: $(cat "$work/console.log")"
else
  fail "the console never listened: $(cat "$work/console.log")"
fi
console_pid=

# A console started by a user outside the group says why it cannot use the folder,
# naming the group (the login's message says the same).
operator_command 0 out
"${as_operator_command[@]}" "$root/usr/bin/kelmarvoxen" >"$work/outsider.log" 2>&1 &
console_pid=$!
for _ in $(seq 100); do
  grep -q "cannot be used" "$work/outsider.log" && break
  sleep 0.1
done
expect_in "a console outside the group" "sudo adduser $operator $group" "$(cat "$work/outsider.log")"
# (It may not have set up its own ending yet: how it ends is not looked at here.)
kill -TERM "$console_pid"
wait "$console_pid" || true
console_pid=

[[ $failures == 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "installed tree: data folder, group, console and second start all right"
