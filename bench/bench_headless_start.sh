#!/usr/bin/env bash
# The start-up cost of a silent run, as root in the sandbox, against its floor: a
# program that does nothing (build/bench/do_nothing) started with the very libraries the
# silent run loads preloaded (LD_PRELOAD, the run's own list in its order), so that it
# pays for loading and initializing them and for nothing else. For reference, a bare Qt
# core application (build/bench/bench_bare_core_app). N alternated runs each, median.
#
# The silent run is one with nothing to do: the demo installation whose uninstaller has
# lost its path list (a damaged copy). The run starts headless, scans the process table,
# finds no path list, shows the "uninstaller is damaged" alert as text on stderr and
# ends; it removes nothing, which the script checks once. (A run whose product bundle is
# already gone is no longer one with nothing to do: it goes on with the rest.) Then the
# shared libraries that run loads (the dynamic loader's own list, LD_DEBUG=libs) are
# printed, GUI libraries marked, and how many names of the list of start functions, whose
# order the executable's text follows (scripts/list-start-functions), it no longer defines.
#
#   bench/bench_headless_start.sh BUILD_DIR [N]      (N defaults to 1000: a start takes about
#                                                     a millisecond, and where each lands weighs
#                                                     on it; with 200 rounds single runs of one
#                                                     build gave ratios from 1.15 to 1.24)
#
# TS_BENCH_CPU=K runs every start on CPU K, for a closer comparison of two builds (the
# ratio comes out lower there, by about 0.02: judge the target without it).
#
# Target: at most 1.20 times the do-nothing program, with no GUI library loaded.
set -euo pipefail

readonly kTarget=1.20
readonly kGuiLibraries='^lib(Qt6Gui|Qt6Widgets|Qt6UiTools|Qt6XcbQpa|Qt6OpenGL|xcb|X11|Xext|Xrender|xkbcommon|fontconfig|freetype|harfbuzz|png|EGL|GL|GLX|OpenGL|wayland)'

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$repo/bench/lib.sh"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The libraries a program loads, by path, in the order the loader starts them.
library_paths_of() {
  (cd / && env -u DISPLAY LD_DEBUG=libs "$@" 2>&1 >/dev/null </dev/null) |
    sed -n 's/^ *[0-9]*:[[:space:]]*calling init: //p' | awk '!seen[$0]++'
}

# The same by file name.
libraries_of() { library_paths_of "$@" | xargs -r -n 1 basename; }

inside() {
  local runs=$1 bundle=$2 bare=$3 timer=$4 nothing=$5
  local uninstaller="$kProduct/$kBundleName/Contents/MacOS/TsUninstall"
  bash "$repo/scripts/install-demo" --bundle "$bundle" >/dev/null
  rm -f -- "$kProduct/$kBundleName/Contents/Resources/PathList.plist"
  local before after err
  before=$(find /Applications /Library /Users /var/db/receipts | LC_ALL=C sort)
  err=$(cd / && env -u DISPLAY "$uninstaller" -silent 2>&1 >/dev/null </dev/null)
  after=$(find /Applications /Library /Users /var/db/receipts | LC_ALL=C sort)
  if [ "$before" != "$after" ] || [[ "$err" != *"The uninstaller is damaged"* ]]; then
    echo "bench: the run with nothing to do did not end as expected:" >&2
    printf '%s\n' "$err" >&2
    exit 1
  fi

  # The run's libraries but the loader and the C library, which every program has.
  local preload nothing_libs ours_libs bare_libs gui
  preload=$(library_paths_of "$uninstaller" -silent | grep -vE '/(ld-linux[^/]*|libc\.so\.6)$' | paste -sd :)
  ours_libs=$(libraries_of "$uninstaller" -silent)
  nothing_libs=$(libraries_of env "LD_PRELOAD=$preload" "$nothing")
  if [ "$(sort <<<"$ours_libs")" != "$(sort <<<"$nothing_libs")" ]; then
    echo "bench: the do-nothing program does not load the run's libraries:" >&2
    diff <(sort <<<"$ours_libs") <(sort <<<"$nothing_libs") >&2 || true
    exit 1
  fi

  # One timed start of a side, its time added to the side's file (none for round 0, which
  # warms the caches).
  time_ours() {
    line=$(cd / && env -u DISPLAY "$timer" -- "$uninstaller" -silent 2>/dev/null </dev/null)
    [ "$1" -eq 0 ] || echo "${line%% *}" >>/tmp/ours
  }
  time_nothing() {
    line=$(cd / && env -u DISPLAY "$timer" --env "LD_PRELOAD=$preload" -- "$nothing" 2>/dev/null </dev/null)
    [ "$1" -eq 0 ] || echo "${line%% *}" >>/tmp/nothing
  }
  # With TS_BENCH_CPU=K every start runs on CPU K, both sides and the reference alike:
  # where a millisecond's start lands and which caches it finds warm otherwise weigh as
  # much as a tenth of it, so that two builds compare more closely on one CPU. The target
  # is judged as a start lands by default, on whichever CPU: warm caches hide part of the
  # cost of what a start touches, and ours touches more than the do-nothing program.
  local cpu=${TS_BENCH_CPU:-any}
  if [ "$cpu" != any ]; then
    taskset -pc "$cpu" $$ >/dev/null
  fi
  local i line
  : >/tmp/ours
  : >/tmp/nothing
  : >/tmp/bare
  # The two sides take turns at going first, so that each follows the other as often:
  # whatever ran before a start (its caches) weighs on both alike. The reference, whose
  # libraries would push the caches out before whichever side followed it, runs apart.
  for i in $(seq 0 "$runs"); do
    if ((i % 2 == 0)); then
      time_ours "$i"
      time_nothing "$i"
    else
      time_nothing "$i"
      time_ours "$i"
    fi
  done
  for i in $(seq 0 "$runs"); do
    line=$(cd / && env -u DISPLAY "$timer" -- "$bare" 2>/dev/null </dev/null)
    [ "$i" -eq 0 ] || echo "${line%% *}" >>/tmp/bare
  done
  local o n b
  o=$(median </tmp/ours)
  n=$(median </tmp/nothing)
  b=$(median </tmp/bare)

  bare_libs=$(libraries_of "$bare")
  gui=$(grep -E "$kGuiLibraries" <<<"$ours_libs" | paste -sd " " || true)

  echo "headless start (silent run, path list missing): median of $runs alternated runs each," \
    "$([ "$cpu" = any ] && echo "on whichever CPU each lands" || echo "all on CPU $cpu")"
  awk -v o="$o" -v n="$n" -v b="$b" -v t="$kTarget" -v so="$(spread </tmp/ours)" -v sn="$(spread </tmp/nothing)" \
    -v sb="$(spread </tmp/bare)" 'BEGIN {
    printf "%-40s %10s %9s\n", "", "ms", "spread %"
    printf "%-40s %10.2f %9s\n", "silent run, nothing to do", o / 1000, so
    printf "%-40s %10.2f %9s\n", "do-nothing with the same libraries", n / 1000, sn
    printf "%-40s %10.2f %9s\n", "bare QCoreApplication (reference)", b / 1000, sb
    printf "%-40s %10.2f   (target <= %s, no GUI library loaded)\n", "ratio to the do-nothing program", o / n, t
    printf "%-40s %10.2f   (reference)\n", "ratio to the bare QCoreApplication", o / b }'
  echo "(spread = the middle half of the runs' times over their median)"
  echo "shared libraries of the silent run ($(wc -l <<<"$ours_libs"), the do-nothing program's the same;" \
    "the bare program loads $(wc -l <<<"$bare_libs")), GUI ones marked *:"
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

bench_host_prepare runs 1000 "$@" -- bench/bench_bare_core_app bench/timed_run bench/do_nothing
runs=$count

"$repo/scripts/sandbox" --bind-ro "$repo" --bind-ro "$build" -- \
  bash "$(realpath "$0")" --inside "$runs" "$bundle" "$build/bench/bench_bare_core_app" "$build/bench/timed_run" \
  "$build/bench/do_nothing"
# Whether the executable's start functions still match the list their layout follows.
"$repo/scripts/list-start-functions" --check "$build"
