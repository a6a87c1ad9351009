#!/usr/bin/env bash
# The start-up cost of a silent run, as root in the sandbox, against a bare Qt core
# application (build/bench/bench_bare_core_app), N alternated runs each, median.
#
# The silent run is one with nothing to do: the demo installation whose product bundle
# is already gone (as after an earlier uninstallation whose product folder stayed). The
# run starts headless, gets the administrator right, scans the process table, reads the
# path list, finds no product bundle, shows the "uninstaller is damaged" alert as text
# on stderr and ends; it removes nothing, which the script checks once. Then the
# shared libraries that run loads (the dynamic loader's own list, LD_DEBUG=libs) are
# printed, GUI libraries marked.
#
#   bench/bench_headless_start.sh BUILD_DIR [N]      (N defaults to 30)
#
# Target: at most 1.20 times the bare core application, with no GUI library loaded.
set -euo pipefail

readonly kTarget=1.20
readonly kGuiLibraries='^lib(Qt6Gui|Qt6Widgets|Qt6UiTools|Qt6XcbQpa|Qt6OpenGL|xcb|X11|Xext|Xrender|xkbcommon|fontconfig|freetype|harfbuzz|png|EGL|GL|GLX|OpenGL|wayland)'

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$repo/bench/lib.sh"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The libraries a program loads, by file name, in the order the loader starts them.
libraries_of() {
  (cd / && env -u DISPLAY LD_DEBUG=libs "$@" 2>&1 >/dev/null </dev/null) |
    sed -n 's/^ *[0-9]*:[[:space:]]*calling init: //p' | xargs -r -n 1 basename | awk '!seen[$0]++'
}

inside() {
  local runs=$1 bundle=$2 bare=$3 timer=$4
  local uninstaller="$kProduct/$kBundleName/Contents/MacOS/TsUninstall"
  bash "$repo/scripts/install-demo" --bundle "$bundle" >/dev/null
  rm -rf -- "$kProduct/Tessarin 2019.app"
  local before after err
  before=$(find /Applications /Library /Users /var/db/receipts | LC_ALL=C sort)
  err=$(cd / && env -u DISPLAY "$uninstaller" -silent 2>&1 >/dev/null </dev/null)
  after=$(find /Applications /Library /Users /var/db/receipts | LC_ALL=C sort)
  if [ "$before" != "$after" ] || [[ "$err" != *"Can't find the product bundle path"* ]]; then
    echo "bench: the run with nothing to do did not end as expected:" >&2
    printf '%s\n' "$err" >&2
    exit 1
  fi

  local i line
  : >/tmp/ours
  : >/tmp/bare
  for i in $(seq 0 "$runs"); do
    line=$(cd / && env -u DISPLAY "$timer" -- "$uninstaller" -silent 2>/dev/null </dev/null)
    [ "$i" -eq 0 ] || echo "${line%% *}" >>/tmp/ours # the first pair warms the caches
    line=$(cd / && env -u DISPLAY "$timer" -- "$bare" 2>/dev/null </dev/null)
    [ "$i" -eq 0 ] || echo "${line%% *}" >>/tmp/bare
  done
  local o b
  o=$(median </tmp/ours)
  b=$(median </tmp/bare)

  local ours_libs bare_libs gui
  ours_libs=$(libraries_of "$uninstaller" -silent)
  bare_libs=$(libraries_of "$bare")
  gui=$(grep -E "$kGuiLibraries" <<<"$ours_libs" | paste -sd " " || true)

  echo "headless start (silent run, product bundle already gone): median of $runs alternated runs each"
  awk -v o="$o" -v b="$b" -v t="$kTarget" 'BEGIN {
    printf "%-28s %10s\n", "", "ms"
    printf "%-28s %10.2f\n", "silent run, nothing to do", o / 1000
    printf "%-28s %10.2f\n", "bare QCoreApplication", b / 1000
    printf "%-28s %10.2f   (target <= %s, no GUI library loaded)\n", "ratio", o / b, t }'
  echo "shared libraries of the silent run ($(wc -l <<<"$ours_libs"); the bare program loads $(wc -l <<<"$bare_libs")), GUI ones marked *:"
  while IFS= read -r line; do
    if grep -qE "$kGuiLibraries" <<<"$line"; then echo "  * $line"; else echo "    $line"; fi
  done <<<"$ours_libs"
  echo "GUI libraries loaded: ${gui:-none}"
}

if [ "${1:-}" = --inside ]; then
  [ "${TS_SANDBOX:-}" = 1 ] || { echo "bench: --inside runs only in the sandbox" >&2; exit 2; }
  shift
  inside "$@"
  exit 0
fi

bench_host_prepare runs 30 "$@" -- bench/bench_bare_core_app bench/timed_run
runs=$count

"$repo/scripts/sandbox" --bind-ro "$repo" --bind-ro "$build" -- \
  bash "$(realpath "$0")" --inside "$runs" "$bundle" "$build/bench/bench_bare_core_app" "$build/bench/timed_run"
