#!/bin/sh
# Hands the removal of the product folder and of the uninstaller over to tsremwatch.sh,
# which lies beside this script: starts it in a session of its own, detached from the
# uninstaller's terminal and standard streams, and returns at once, so that the
# uninstaller can finish and end.
#
#   bootstrap.sh UNINSTALLER_PID PRODUCT_FOLDER UNINSTALLER_BUNDLE
#
# The uninstaller copies both scripts into a folder of its run's own, which nobody else
# may write, and starts this one from there with a fixed environment; it waits for it a
# few seconds at most. Meanwhile it holds tsremwatch.fifo (beside this script) open until
# its own end, with one line in it: the real path of the product
# bundle it acted for. The watcher gets that line, the uninstaller's start time (so that
# a reused process id is not taken for it) and the FIFO's read end on descriptor 3, where
# end-of-file comes exactly when the uninstaller has ended.
#
#   tsremwatch.sh UNINSTALLER_PID PRODUCT_FOLDER UNINSTALLER_BUNDLE PRODUCT_BUNDLE START_TIME 3<FIFO 4<PASSWD
#
# On descriptor 4 the watcher reads what `getent passwd` writes (the homes its protection
# rules need): getent starts here, beside the watcher, so that its look-up does not wait
# until the watcher has started.

set -f # no file-name expansion of the paths handled here

# The system log, where one listens; without its socket, logger would only fail.
if [ -S /dev/log ]; then
  say() { logger -t TsUninstall -- "bootstrap: $*" 2>/dev/null || :; }
else
  say() { :; }
fi

if [ $# -ne 3 ]; then
  say "expected 3 arguments, got $#; nothing started"
  exit 2
fi
case $1 in
'' | *[!0-9]*)
  say "'$1' is not a process id; nothing started"
  exit 2
  ;;
esac

case $0 in
*/*) here=${0%/*} ;;
*) here=. ;;
esac
watcher=$here/tsremwatch.sh
fifo=$here/tsremwatch.fifo
if [ ! -f "$watcher" ]; then
  say "no $watcher; nothing started"
  exit 1
fi

# start_time PID: the process's start time (field 22 of /proc/PID/stat, read after the
# last ")", since the name before it may hold anything) in `started`; status 1 when the
# process is gone or has ended.
start_time() {
  stat=
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || [ -n "$stat" ] || return 1
  # shellcheck disable=SC2086 # split into its fields; set -f keeps names unexpanded
  set -- ${stat##*\)}
  [ $# -ge 20 ] || return 1
  case $1 in Z | X) return 1 ;; esac
  shift 19
  started=$1
}

if ! start_time "$1"; then
  say "process $1 is not running; nothing started"
  exit 1
fi

if [ ! -p "$fifo" ] || [ -L "$fifo" ]; then
  say "no FIFO $fifo; nothing started"
  exit 1
fi
# Opening a FIFO's read end waits for a writer: holding a write end for a moment makes
# the open return at once, and a FIFO that no uninstaller holds then reads as empty.
# The watcher must get no write end, or its wait would never end.
if ! { command exec 4<>"$fifo" && command exec 3<"$fifo"; } 2>/dev/null; then
  say "cannot open $fifo; nothing started"
  exit 1
fi
exec 4>&-
product_bundle=
read -r product_bundle <&3 || :
if [ -z "$product_bundle" ]; then
  say "no product bundle named in $fifo; nothing started"
  exit 1
fi

# The uninstaller may be read through a pipe: nothing of ours may keep its streams open.
getent passwd </dev/null 2>/dev/null 3<&- |
  /usr/bin/setsid /bin/sh "$watcher" "$1" "$2" "$3" "$product_bundle" "$started" 4<&0 </dev/null >/dev/null 2>&1 &
# setsid runs the watcher in its own process (no job control here, so it leads no group):
# its id (the pipeline's last process), for the uninstaller to name in its report.
echo "$!" >"$here/tsremwatch.pid"
say "started $watcher for process $1 (start time $started)"
exit 0
