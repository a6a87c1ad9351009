#!/usr/bin/env bash
# The finalizer scripts on their own, in the sandbox, with a stand-in for the
# uninstaller that holds the FIFO beside the scripts as the program does.
# bootstrap.sh returns at once; the watcher waits, without a time limit and
# without polling, for that very process, and removes the uninstaller bundle
# and the product folder promptly once it has ended, and nothing else. A live
# process with the same id but another start time counts as ended. The watcher
# removes nothing at all when the product bundle it is told of lies elsewhere,
# the product folder is not the bundle's parent, is protected, is a link, or an
# argument is malformed; bootstrap starts nothing without the FIFO. The scripts
# are the bundle's: the build puts the protection rules into tsremwatch.sh, and
# the template without them refuses everything.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly kScripts=/tmp/finalizer # where the program deploys them: a private folder

# lay_out PRODUCT: a product folder with an uninstaller bundle and a sibling.
lay_out() {
  mkdir -p "$1/U n'i \$x.app/Contents/MacOS" "$1/Tessarin 2019.app/Contents"
  echo x >"$1/U n'i \$x.app/Contents/MacOS/TsUninstall"
  echo x >"$1/Tessarin 2019.app/Contents/Info.plist"
}

# An ended process's id: the watcher may act at once.
ended_pid() {
  /bin/true &
  local pid=$!
  wait "$pid"
  echo "$pid"
}

# start_time PID: field 22 of /proc/PID/stat.
start_time() {
  local stat
  read -r stat <"/proc/$1/stat"
  # shellcheck disable=SC2086
  set -- ${stat##*)}
  echo "${20}"
}

# parent PID: PID's parent process id (field 4 of /proc/PID/stat).
parent() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
  # shellcheck disable=SC2086
  set -- ${stat##*)}
  echo "$2"
}

# The ids of the running watchers; not the subshells a watcher forks for a moment.
watchers() {
  local entry cmdline all=" "
  for entry in /proc/[0-9]*; do
    cmdline=$({ tr '\0' ' ' <"$entry/cmdline"; } 2>/dev/null) || continue
    [[ "$cmdline" != *"/tsremwatch.sh "* ]] || all+="${entry#/proc/} "
  done
  for entry in $all; do
    [[ "$all" == *" $(parent "$entry") "* ]] || echo "$entry"
  done
}

# settle PID: waits (5 s at most) until the watcher PID has done its checks and
# sleeps in a read of its FIFO.
settle() {
  local waited=0 wchan=""
  while [[ "$wchan" != *pipe* ]] && [ "$waited" -lt 50 ]; do
    sleep 0.1
    wchan=$(cat "/proc/$1/wchan" 2>/dev/null) || wchan=""
    waited=$((waited + 1))
  done
}

# children PID: the ids of PID's child processes.
children() {
  local entry
  for entry in /proc/[0-9]*; do
    [ "$(parent "${entry#/proc/}")" != "$1" ] || echo "${entry#/proc/}"
  done
}

# stand_in LINE: a stand-in uninstaller in the background (its id in
# $stand_in_pid) that makes the FIFO as the program does, writes LINE to it and
# holds it open until it is killed. This shell holds no end of it.
stand_in() {
  rm -f "$kScripts/tsremwatch.fifo"
  mkfifo -m 600 "$kScripts/tsremwatch.fifo"
  sh -c 'exec 4<>"$1" && printf "%s\n" "$2" >&4 && exec sleep 600' sh "$kScripts/tsremwatch.fifo" "$1" &
  stand_in_pid=$!
  local waited=0
  while [ "$(readlink "/proc/$stand_in_pid/exe" 2>/dev/null)" != "$(readlink -f /bin/sleep)" ] &&
    [ "$waited" -lt 100 ]; do
    sleep 0.05
    waited=$((waited + 1))
  done
}

end_stand_in() {
  kill "$stand_in_pid" 2>/dev/null || true
  wait "$stand_in_pid" 2>/dev/null || true
}

# gone_within SECONDS PATH...: waits until every PATH is gone; yes when they are.
gone_within() {
  local limit=$(($1 * 10)) waited=0 path left
  shift
  while :; do
    left=0
    for path in "$@"; do [ ! -e "$path" ] || left=1; done
    if [ "$left" -eq 0 ] || [ "$waited" -ge "$limit" ]; then break; fi
    sleep 0.1
    waited=$((waited + 1))
  done
  [ "$left" -eq 0 ]
}

# no_watcher_within SECONDS: waits until no watcher runs.
no_watcher_within() {
  local limit=$(($1 * 10)) waited=0
  while [ -n "$(watchers)" ] && [ "$waited" -lt "$limit" ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  [ -z "$(watchers)" ]
}

handover() {
  local product="/Applications/Tess \"2019\" \`q\` Ü" start end
  lay_out "$product"
  mkdir -p "/Applications/Other Product.app"
  local bundle="$product/U n'i \$x.app"

  echo "== hand-over: the watcher waits for as long as the uninstaller runs"
  stand_in "$product/Tessarin 2019.app"
  start=$(date +%s%N)
  sh "$kScripts/bootstrap.sh" "$stand_in_pid" "$product" "$bundle"
  end=$(date +%s%N)
  assert_eq yes "$([ $(((end - start) / 1000000)) -lt 1000 ] && echo yes || echo no)" "bootstrap returned at once"
  local watcher
  watcher=$(watchers)
  assert_eq 1 "$(printf '%s\n' "$watcher" | grep -c .)" "one watcher runs"
  settle "$watcher"
  assert_eq p "$(stat -L -c %A "/proc/$watcher/fd/3" | cut -c1)" "the watcher holds the FIFO on descriptor 3"
  assert_eq 0 "$((0$(sed -n 's/^flags:[[:space:]]*//p' "/proc/$watcher/fdinfo/3") & 3))" \
    "the watcher holds the FIFO's read end only"
  # Polling would start a sleep every 0.2 s; waiting on the FIFO starts nothing.
  local seen helpers=""
  for _ in $(seq 1 30); do
    seen=$(children "$watcher" | xargs)
    [ -z "$seen" ] || helpers+="$seen "
    sleep 0.1
  done
  assert_eq "" "$helpers" "the watcher starts no helper program while it waits"
  assert_exists "$bundle"
  assert_exists "$product"
  assert_eq "$watcher" "$(watchers)" "the watcher still waits after 3 s"
  end_stand_in
  if gone_within 5 "$bundle" "$product"; then ts_pass "removed promptly once the uninstaller has ended"; else
    ts_fail "still there 5 s after the uninstaller has ended"
  fi
  assert_missing "$bundle"
  assert_missing "$product"
  assert_exists "/Applications/Other Product.app"

  echo "== bootstrap: a product bundle elsewhere, or no FIFO"
  lay_out "$product"
  stand_in "/Applications/Other Product.app/Tessarin 2019.app"
  sh "$kScripts/bootstrap.sh" "$stand_in_pid" "$product" "$bundle"
  end_stand_in
  if no_watcher_within 5; then ts_pass "the watcher ended"; else ts_fail "the watcher still runs"; fi
  assert_exists "$bundle"
  rm -f "$kScripts/tsremwatch.fifo"
  sleep 600 &
  local live=$!
  assert_fails "bootstrap without the FIFO fails" sh "$kScripts/bootstrap.sh" "$live" "$product" "$bundle"
  assert_eq "" "$(watchers)" "bootstrap without the FIFO starts no watcher"
  mkfifo -m 600 "$kScripts/tsremwatch.fifo"
  assert_fails "bootstrap with a FIFO that no uninstaller holds fails" \
    sh "$kScripts/bootstrap.sh" "$live" "$product" "$bundle"
  assert_eq "" "$(watchers)" "nor with a FIFO that no one holds"
  kill "$live"
  wait "$live" 2>/dev/null || true
  assert_exists "$bundle"
  rm -rf -- "$product"
}

# The watcher started directly, without a FIFO: it falls back to looking at the
# process table, and tells the uninstaller from another process by its start time.
by_start_time() {
  local product=/Applications/Tessarin bundle=/Applications/Tessarin/U.app
  echo "== no FIFO: the right start time waits, another one counts as ended"
  mkdir -p "$bundle"
  sleep 600 &
  local live=$! started
  started=$(start_time "$live")
  (cd / && setsid sh "$kScripts/tsremwatch.sh" "$live" "$product" "$bundle" "$product/T.app" "$started" \
    </dev/null >/dev/null 2>&1 &)
  sleep 2
  assert_exists "$bundle"
  assert_eq 1 "$(watchers | grep -c .)" "the watcher still waits for the live process"
  kill "$live"
  wait "$live" 2>/dev/null || true
  if gone_within 5 "$product"; then ts_pass "removed once the process has ended"; else ts_fail "still there"; fi

  mkdir -p "$bundle"
  sleep 600 &
  live=$!
  started=$(start_time "$live")
  local rc=0
  (cd / && timeout 10 sh "$kScripts/tsremwatch.sh" "$live" "$product" "$bundle" "$product/T.app" \
    "$((started + 1))") || rc=$?
  assert_eq 0 "$rc" "the watcher acts at once for a reused process id"
  assert_missing "$product"
  assert_succeeds "the process with the reused id still runs" kill -0 "$live"
  kill "$live"
  wait "$live" 2>/dev/null || true
}

refusals() {
  echo "== refusals"
  mkdir -p /Users/someone/U.app /Users/Shared/T/U.app /Applications/Real/U.app /Applications/B/U.app /Applications/A
  ln -s /Applications/Real /Applications/Link
  local pid
  pid=$(ended_pid)
  local -a refusals=(
    "$pid|/Applications/A|/Applications/B/U.app|/Applications/A/T.app|1|the product folder is not the bundle's parent"
    "$pid|/Users/someone|/Users/someone/U.app|/Users/someone/T.app|1|a home folder"
    "$pid|/Users/Shared/T|/Users/Shared/T/U.app|/Users/Shared/T/T.app|1|a folder inside /Users/Shared"
    "$pid|/Applications|/Applications/B|/Applications/T.app|1|a top-level folder"
    "$pid|/Applications/Link|/Applications/Link/U.app|/Applications/Real/T.app|1|a link as product folder"
    "$pid|Applications/B|Applications/B/U.app|/Applications/B/T.app|1|relative paths"
    "$pid|/Applications/B/|/Applications/B//U.app|/Applications/B/T.app|1|paths that are not plain"
    "12a|/Applications/B|/Applications/B/U.app|/Applications/B/T.app|1|a malformed process id"
    "$pid|/Applications/B|/Applications/B/U.app|/Applications/B/T.app|1x|a malformed start time"
    "$pid|/Applications/B|/Applications/B/U.app|/Applications/A/T.app|1|a product bundle in another folder"
    "$pid|/Applications/B|/Applications/B/U.app|/Applications/B/U.app/T.app|1|a product bundle below the folder"
    "$pid|/Applications/B|/Applications/B/U.app|/Applications/T.app|1|a product bundle above the folder"
    "$pid|/Applications/B|/Applications/B/U.app|Applications/B/T.app|1|a relative product bundle"
    "$pid|/Applications/B|/Applications/B/U.app||1|no product bundle"
  )
  local row rc args
  for row in "${refusals[@]}"; do
    IFS='|' read -r -a args <<<"$row"
    rc=0
    (cd / && sh "$kScripts/tsremwatch.sh" "${args[0]}" "${args[1]}" "${args[2]}" "${args[3]}" "${args[4]}") ||
      rc=$?
    assert_eq 1 "$rc" "refused: ${args[5]}"
  done
  assert_fails "three arguments are refused" sh "$kScripts/tsremwatch.sh" "$pid" /Applications/B /Applications/B/U.app
  # As bootstrap.sh starts it: the password database on descriptor 4 (its last entry here
  # without a line feed), the FIFO on 3.
  mkdir -p /Applications/H/U.app
  rc=0
  (cd / && printf 'a:x:1:1::/nowhere:/bin/sh\nh:x:2:2::/Applications/H' |
    sh "$kScripts/tsremwatch.sh" "$pid" /Applications/H /Applications/H/U.app /Applications/H/T.app 1 4<&0 \
      3< <(:) </dev/null) || rc=$?
  assert_eq 1 "$rc" "refused: a home that the database on descriptor 4 names"
  assert_exists /Applications/H/U.app
  rm -rf /Applications/H
  assert_fails "the template without the rules refuses" sh "$TS_E2E_REPO/resources/tsremwatch.sh" "$pid" \
    /Applications/B /Applications/B/U.app /Applications/B/T.app 1
  local left
  left=$(cd / && find /Applications/A /Applications/B /Applications/Real /Users/someone /Users/Shared | LC_ALL=C sort | xargs)
  assert_eq "/Applications/A /Applications/B /Applications/B/U.app /Applications/Real /Applications/Real/U.app /Users/Shared /Users/Shared/T /Users/Shared/T/U.app /Users/someone /Users/someone/U.app" \
    "$left" "nothing was removed by a refused call"
  assert_exists /Applications/Link
  # The control: the same call with the right product bundle acts.
  rc=0
  (cd / && sh "$kScripts/tsremwatch.sh" "$pid" /Applications/B /Applications/B/U.app /Applications/B/T.app 1) || rc=$?
  assert_eq 0 "$rc" "the call with the product bundle in the product folder acts"
  assert_missing /Applications/B
}

inside() {
  mkdir -m 700 "$kScripts"
  cp "$TS_E2E_BUNDLE/Contents/Resources/bootstrap.sh" "$TS_E2E_BUNDLE/Contents/Resources/tsremwatch.sh" "$kScripts/"
  handover
  by_start_time
  refusals
}

outside() {
  ts_require_bundle
  echo "== in the sandbox"
  ts_inside --
}

ts_main "$@"
