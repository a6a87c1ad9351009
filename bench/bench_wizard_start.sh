#!/usr/bin/env bash
# Process start to the wizard's first page on screen, against two yardsticks with none of
# the project's code: the fair one, a plain Qt program that shows what the first page
# shows from the same files of the bundle (the 760x520 window grown by its menu strip,
# the window's layout, style sheet and so typeface, the artwork, the step list, the
# Overview page's texts and the buttons: build/bench/bench_plain_qt_first_page), and a
# minimal Qt program that loads one .ui window (the Overview page's layout, with a loader
# made as the wizard makes its own) and shows it. All print the moment their window is
# exposed and painted; timed_run takes the time from just before each start. They run
# in turn (wizard, plain Qt, minimal, wizard, ...), N times each, first offscreen, then on an
# Xvfb of its own (on a free display, stopped afterwards; skipped with a message when
# Xvfb is not installed). Nothing is removed; HOME and TMPDIR are a temporary folder.
#
#   bench/bench_wizard_start.sh BUILD_DIR [N]      (N defaults to 30)
#
# Targets: the wizard takes at most 1.10 times as long as the plain-Qt first page, and
# at most 1.30 times as long as the minimal window.
set -euo pipefail

readonly kFairTarget=1.10
readonly kTarget=1.30

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$repo/bench/lib.sh" # spread

if [ $# -lt 1 ] || ! [ -d "$1" ]; then echo "usage: $0 BUILD_DIR [N]" >&2; exit 2; fi
build=$(cd "$1" && pwd)
runs=${2:-30}
[ "$runs" -ge 3 ] || { echo "bench: at least 3 runs" >&2; exit 2; }
bundle="$build/Tessarin 2019 Uninstaller.app"
wizard="$build/bench/bench_wizard_first_page"
plain="$build/bench/bench_plain_qt_first_page"
minimal="$build/bench/bench_minimal_ui_window"
timer="$build/bench/timed_run"
layout="$bundle/Contents/Resources/OverviewView.ui"
for program in "$wizard" "$plain" "$minimal" "$timer"; do
  [ -x "$program" ] || { echo "bench: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf -- "$work"
}
trap cleanup EXIT
export HOME="$work" TMPDIR="$work" XDG_RUNTIME_DIR="$work"
unset WAYLAND_DISPLAY

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run; its elapsed microseconds on stdout.
timed() {
  local line
  line=$("$timer" --reported-end -- "$@" 2>/dev/null) || { echo "bench: $1 failed" >&2; exit 1; }
  echo "${line%% *}"
}

# measure LABEL: N alternated runs on the platform set in the environment.
measure() {
  local label=$1 w p m
  "$wizard" "$bundle" >/dev/null 2>&1 || true # warms the file cache for all
  "$plain" "$bundle" >/dev/null 2>&1 || true
  "$minimal" "$layout" >/dev/null 2>&1 || true
  : >"$work/wizard"
  : >"$work/plain"
  : >"$work/minimal"
  for _ in $(seq "$runs"); do
    timed "$wizard" "$bundle" >>"$work/wizard"
    timed "$plain" "$bundle" >>"$work/plain"
    timed "$minimal" "$layout" >>"$work/minimal"
  done
  w=$(median <"$work/wizard")
  p=$(median <"$work/plain")
  m=$(median <"$work/minimal")
  awk -v l="$label" -v w="$w" -v p="$p" -v m="$m" -v ft="$kFairTarget" -v t="$kTarget" \
    -v s="$(spread <"$work/wizard")/$(spread <"$work/plain")/$(spread <"$work/minimal")" 'BEGIN {
    printf "%-10s %12.1f %15.1f %8.2f %7s %14.1f %8.2f %7s %12s\n", l, w / 1000, p / 1000, w / p, "<=" ft,
      m / 1000, w / m, "<=" t, s }'
}

echo "wizard start: median of $runs alternated runs each"
printf '%-10s %12s %15s %8s %7s %14s %8s %7s %12s\n' platform "wizard (ms)" "plain Qt (ms)" "ratio" target \
  "minimal (ms)" "ratio" target "spread %"
echo "(spread = the middle half of each program's times over their median: wizard/plain Qt/minimal)"
QT_QPA_PLATFORM=offscreen DISPLAY="" measure offscreen

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "xvfb       skipped: Xvfb is not installed (scripts/setup installs it)"
  exit 0
fi
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  grep -qs '^[0-9]' "$work/display" && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
display=$(head -n 1 "$work/display" 2>/dev/null | tr -dc 0-9)
if [ -z "$display" ]; then
  echo "xvfb       skipped: Xvfb did not start: $(cat "$work/xvfb.log")"
  exit 0
fi
QT_QPA_PLATFORM=xcb DISPLAY=":$display" measure "xvfb :$display"
