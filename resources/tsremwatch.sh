#!/bin/sh
# Finishes an uninstallation once the uninstaller has ended: removes the uninstaller
# bundle and then the product folder, and nothing else. It refuses to remove anything
# unless the product folder is the bundle's parent, is the real folder of the product
# bundle the uninstaller acted for, and is not a protected folder (the root, the top
# level, standard library folders, home folders and the folders above them, the system's
# own trees). Every action and failure goes to the system log.
#
#   tsremwatch.sh UNINSTALLER_PID PRODUCT_FOLDER UNINSTALLER_BUNDLE PRODUCT_BUNDLE START_TIME [3<FIFO 4<PASSWD]
#
# START_TIME is the uninstaller's start time as /proc/PID/stat gives it: a process with
# that id and another start time is another process, and the uninstaller has ended.
# There is no time limit: the uninstaller may stay open as long as its user likes. On
# descriptor 3, bootstrap.sh passes the read end of a FIFO whose only write end the
# uninstaller holds until its own end: a read there returns at end-of-file just then.
# Without it, the process table is looked at five times a second. With it, on descriptor
# 4, comes what `getent passwd` writes, which bootstrap.sh started beside this script: the
# homes that the protection rules need (without it, the rules ask getent themselves).

set -f # no file-name expansion of the paths handled here

# The system log, where one listens; without its socket, logger would only fail.
if [ -S /dev/log ]; then
  say() { logger -t TsUninstall -- "tsremwatch: $*" 2>/dev/null || :; }
else
  say() { :; }
fi

refuse() {
  say "refusing to remove anything: $*"
  exit 1
}

# A plain absolute path: no empty, "." or ".." component, no trailing "/".
is_plain_absolute() {
  case $1 in
  /*) ;;
  *) return 1 ;;
  esac
  case $1 in
  */ | *//* | */./* | */../* | */. | */..) return 1 ;;
  esac
  return 0
}

# The password database that bootstrap.sh passes on descriptor 4, read by the rules.
if [ -p /proc/self/fd/3 ] && [ -p /proc/self/fd/4 ]; then
  ts_pr_db_fd=4
fi
ts_pr_protected() { ts_pr_why="its rules were not built in"; return 0; } # @TS_PROTECTED_RULES@ (the build puts the rules here)

[ -z "${ts_pr_db_fd:-}" ] || exec 4<&- # read to its end

check() {
  if ts_pr_protected "$1"; then
    refuse "$2 $1 is $ts_pr_why"
  fi
}

if [ $# -ne 5 ]; then
  refuse "expected 5 arguments, got $#"
fi
pid=$1 product=$2 bundle=$3 product_bundle=$4 started=$5

case $pid in
'' | *[!0-9]*) refuse "'$pid' is not a process id" ;;
esac
case $started in
'' | *[!0-9]*) refuse "'$started' is not a process start time" ;;
esac
[ -r /proc/self/stat ] || refuse "no process table at /proc: the uninstaller cannot be told from another process"
is_plain_absolute "$product" || refuse "the product folder '$product' is not a plain absolute path"
is_plain_absolute "$bundle" || refuse "the uninstaller '$bundle' is not a plain absolute path"
is_plain_absolute "$product_bundle" || refuse "the product bundle '$product_bundle' is not a plain absolute path"
[ "${bundle%/*}" = "$product" ] || refuse "the product folder $product does not hold the uninstaller $bundle"
[ ! -L "$product" ] || refuse "the product folder $product is a symbolic link"
check "$product" "the product folder"
# Where rm acts: the real folder that holds the product folder, joined with its name.
parent=${product%/*}
cd -P -- "${parent:-/}" 2>/dev/null || refuse "the folder of $product cannot be resolved"
real_parent=$PWD
cd /
real_product=${real_parent%/}/${product##*/}
check "$real_product" "the product folder (really)"
# The uninstaller names the product bundle by its real path.
[ "${product_bundle%/*}" = "$real_product" ] ||
  refuse "the product folder $product is not the folder of the product bundle $product_bundle"

# running: whether the uninstaller still runs: a process with its id and its start time
# (field 22 of /proc/PID/stat, read after the last ")", since the name before it may hold
# anything) that has not ended; a zombie waiting for its parent has ended.
running() {
  stat=
  { read -r stat <"/proc/$pid/stat"; } 2>/dev/null || [ -n "$stat" ] || return 1
  # shellcheck disable=SC2086 # split into its fields; set -f keeps names unexpanded
  set -- ${stat##*\)}
  [ $# -ge 20 ] || return 1
  case $1 in Z | X) return 1 ;; esac
  shift 19
  [ "$1" = "$started" ]
}

say "waiting for process $pid (start time $started) to end"
interval=0.2
looks=0
report='' report_done='' report_stayed=''
if [ -p /proc/self/fd/3 ]; then
  # Returns at end-of-file, when the uninstaller's end has closed its write end. Before
  # that, a run with -report names its report and the two finished versions of it that
  # it wrote beside it: one for a removal that succeeds, one for one that fails.
  while IFS= read -r line <&3; do
    case $line in
    report=/*) report=${line#report=} ;;
    report-done=/*) report_done=${line#report-done=} ;;
    report-stayed=/*) report_stayed=${line#report-stayed=} ;;
    esac
  done
  # Its descriptors close while it exits, a little before the process table shows it
  # ended: from here on its end is a matter of milliseconds, most often of a few looks
  # at the table, which cost less than starting sleep once.
  interval=0.005
  looks=200
fi
exec 3<&-
# Only when the process still runs (it is exiting), or there was no FIFO.
while running; do
  if [ "$looks" -gt 0 ]; then
    looks=$((looks - 1))
    continue
  fi
  sleep "$interval" 2>/dev/null || sleep 1
done
say "process $pid has ended"

# This run's folder of the finalizer (the uninstaller made it for this run alone): its
# known entries, then the folder itself, which rm removes only when it is then empty.
# Nothing below needs them: that rm runs beside the removal of the uninstaller and the
# product folder, and this script ends once it has ended too.
here=${0%/*}
own=
case $here in
*/TsUninstall.??????)
  rm -f -d -- "$here/bootstrap.sh" "$here/tsremwatch.fifo" "$here/tsremwatch.pid" "$here/tsremwatch.sh" \
    "$here" 2>/dev/null &
  own=$!
  ;;
esac

# exists PATH: anything at PATH, a dangling link included.
exists() { [ -e "$1" ] || [ -L "$1" ]; }

# One rm takes both: the uninstaller first, then the folder that holds it.
status=0
bundle_there=0 product_there=0
exists "$bundle" && bundle_there=1
exists "$product" && product_there=1
if [ "$bundle_there" -eq 1 ] || [ "$product_there" -eq 1 ]; then
  set --
  [ "$bundle_there" -eq 0 ] || set -- "$bundle"
  [ "$product_there" -eq 0 ] || set -- "$@" "$product"
  rm -rf --one-file-system -- "$@" 2>/dev/null || :
fi
if [ "$bundle_there" -eq 0 ]; then
  say "the uninstaller $bundle is already gone"
elif ! exists "$bundle"; then
  say "removed the uninstaller $bundle"
else
  say "failed to remove the uninstaller $bundle"
  status=1
fi
if [ "$product_there" -eq 0 ]; then
  say "the product folder $product is already gone"
elif ! exists "$product"; then
  say "removed the product folder $product"
elif [ -d "$product" ] && [ -z "$(ls -A -- "$product" 2>/dev/null)" ]; then
  say "failed to remove the product folder $product: it is empty, but its folder may not be written; it stays"
  status=1
else
  say "failed to remove the product folder $product"
  status=1
fi
# The report says what became of the product folder: the finished version that fits is
# renamed over it (atomically, in its own folder), the other one removed.
if [ -n "$report" ] && [ -n "$report_done" ] && [ -n "$report_stayed" ] &&
  [ "${report_done%/*}" = "${report%/*}" ] && [ "${report_stayed%/*}" = "${report%/*}" ]; then
  if [ "$status" -eq 0 ]; then
    keep=$report_done drop=$report_stayed
  else
    keep=$report_stayed drop=$report_done
  fi
  if [ -f "$keep" ] && [ ! -L "$keep" ] && mv -f -T -- "$keep" "$report" 2>/dev/null; then
    say "the report $report says what became of the product folder"
  else
    say "the report $report could not be finished"
  fi
  rm -f -- "$drop" 2>/dev/null
fi

[ -z "$own" ] || wait "$own" || :
exit $status
