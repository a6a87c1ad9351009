#!/bin/sh
# Hands the removal of the product folder and of the uninstaller over to tsremwatch.sh,
# which lies beside this script: starts it in a session of its own, detached from the
# uninstaller's terminal and standard streams, with the same three arguments, and
# returns at once, so that the uninstaller can finish and end.
#
#   bootstrap.sh UNINSTALLER_PID PRODUCT_FOLDER UNINSTALLER_BUNDLE

say() { logger -t TsUninstall -- "bootstrap: $*" 2>/dev/null || :; }

if [ $# -ne 3 ]; then
  say "expected 3 arguments, got $#; nothing started"
  exit 2
fi

case $0 in
*/*) here=${0%/*} ;;
*) here=. ;;
esac
watcher=$here/tsremwatch.sh
if [ ! -f "$watcher" ]; then
  say "no $watcher; nothing started"
  exit 1
fi

# The uninstaller may be read through a pipe: nothing of ours may keep its streams open.
setsid /bin/sh "$watcher" "$1" "$2" "$3" </dev/null >/dev/null 2>&1 &
say "started $watcher for process $1"
exit 0
