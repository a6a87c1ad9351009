#!/bin/sh
# Finishes an uninstallation once the uninstaller has ended: removes the uninstaller
# bundle and then the product folder, and nothing else. It refuses to remove anything
# unless the product folder is the bundle's parent and is not a protected folder (the
# root, the top level, standard library folders, home folders and the folders above
# them, the system's own trees). Every action and failure goes to the system log.
#
#   tsremwatch.sh UNINSTALLER_PID PRODUCT_FOLDER UNINSTALLER_BUNDLE

kMaxWaitSeconds=600
set -f # no file-name expansion of the paths handled here

say() { logger -t TsUninstall -- "tsremwatch: $*" 2>/dev/null || :; }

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

protected() { echo "its rules were not built in"; return 0; } # @TS_PROTECTED_RULES@ (the build puts the rules here)

check() {
  if why=$(protected "$1"); then
    refuse "$2 $1 is $why"
  fi
}

if [ $# -ne 3 ]; then
  refuse "expected 3 arguments, got $#"
fi
pid=$1 product=$2 bundle=$3

case $pid in
'' | *[!0-9]*) refuse "'$pid' is not a process id" ;;
esac
is_plain_absolute "$product" || refuse "the product folder '$product' is not a plain absolute path"
is_plain_absolute "$bundle" || refuse "the uninstaller '$bundle' is not a plain absolute path"
[ "${bundle%/*}" = "$product" ] || refuse "the product folder $product does not hold the uninstaller $bundle"
[ ! -L "$product" ] || refuse "the product folder $product is a symbolic link"
check "$product" "the product folder"
# Where rm acts: the real folder that holds the product folder, joined with its name.
parent=${product%/*}
real_parent=$(realpath -e -- "${parent:-/}" 2>/dev/null) || refuse "the folder of $product cannot be resolved"
real_product=${real_parent%/}/${product##*/}
check "$real_product" "the product folder (really)"

# The uninstaller's process ends, and may linger as a zombie until its parent collects
# it: either way it has ended.
running() {
  if [ -d /proc/self ]; then
    [ -e "/proc/$pid" ] || return 1
    state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$pid/status" 2>/dev/null)
    [ -n "$state" ] && [ "$state" != Z ]
  else
    kill -0 "$pid" 2>/dev/null
  fi
}

say "waiting for process $pid to end"
deadline=$(($(date +%s) + kMaxWaitSeconds))
while running; do
  if [ "$(date +%s)" -ge "$deadline" ]; then
    say "process $pid still runs after $kMaxWaitSeconds seconds; giving up, nothing removed"
    exit 1
  fi
  sleep 0.2 2>/dev/null || sleep 1
done
say "process $pid has ended"

status=0
if [ -e "$bundle" ] || [ -L "$bundle" ]; then
  if rm -rf --one-file-system -- "$bundle" 2>/dev/null && [ ! -e "$bundle" ] && [ ! -L "$bundle" ]; then
    say "removed the uninstaller $bundle"
  else
    say "failed to remove the uninstaller $bundle"
    status=1
  fi
else
  say "the uninstaller $bundle is already gone"
fi

if [ -e "$product" ] || [ -L "$product" ]; then
  if rm -rf --one-file-system -- "$product" 2>/dev/null && [ ! -e "$product" ] && [ ! -L "$product" ]; then
    say "removed the product folder $product"
  elif [ -d "$product" ] && [ -z "$(ls -A -- "$product" 2>/dev/null)" ]; then
    say "failed to remove the product folder $product: it is empty, but its folder may not be written; it stays"
    status=1
  else
    say "failed to remove the product folder $product"
    status=1
  fi
else
  say "the product folder $product is already gone"
fi
exit $status
