#!/usr/bin/env bash
# Process start to the wizard's first page on screen (offscreen), against a minimal Qt
# program that loads one .ui window and shows it; the two run in turn, N times each.
#   bench/bench_wizard_start.sh <build folder> [N]
set -euo pipefail
build=${1:?usage: bench_wizard_start.sh <build folder> [N]}
runs=${2:-30}
bundle="$build/Tessarin 2019 Uninstaller.app"
wizard="$build/bench/bench_wizard_first_page"
minimal="$build/bench/bench_minimal_ui_window"
for program in "$wizard" "$minimal"; do
  [ -x "$program" ] || { echo "bench_wizard_start: $program is not built" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen HOME="$work" TMPDIR="$work" XDG_RUNTIME_DIR="$work"
unset DISPLAY WAYLAND_DISPLAY

elapsed_ms() {  # runs "$@", prints milliseconds from before the start to the window shown
  local start end
  start=$(date +%s%N)
  end=$("$@" 2>/dev/null)
  echo $(( (end - start) / 1000 ))
}

: >"$work/wizard" ; : >"$work/minimal"
"$wizard" "$bundle" >/dev/null 2>&1 || true   # warm the file cache for both
"$minimal" "$bundle/Contents/Resources/OverviewView.ui" >/dev/null 2>&1 || true
for _ in $(seq "$runs"); do
  elapsed_ms "$wizard" "$bundle" >>"$work/wizard"
  elapsed_ms "$minimal" "$bundle/Contents/Resources/OverviewView.ui" >>"$work/minimal"
done
median() { sort -n "$1" | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
w=$(median "$work/wizard"); m=$(median "$work/minimal")
awk -v w="$w" -v m="$m" -v n="$runs" 'BEGIN {
  printf "runs each:             %d\n", n
  printf "wizard first page:     %.1f ms (median)\n", w / 1000
  printf "minimal .ui window:    %.1f ms (median)\n", m / 1000
  printf "ratio:                 %.2f (target <= 1.30)\n", w / m }'
