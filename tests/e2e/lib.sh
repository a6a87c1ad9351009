# shellcheck shell=bash
# Helpers for the end-to-end tests: assertions that say what differed, and
# running a scenario inside scripts/sandbox with the build folder bound.
#
# A test script sources this file and ends with `ts_main "$@"`. Called by CTest
# with the build folder as $1, ts_main runs the script's `outside` function on
# the host; `ts_inside ...` (from there) runs the same script again inside the
# sandbox, where ts_main calls its `inside` function. Exit status 0 pass, 77
# skip, anything else fail.
set -euo pipefail

TS_E2E_REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readonly TS_E2E_REPO
readonly TS_E2E_SANDBOX="$TS_E2E_REPO/scripts/sandbox"
readonly TS_E2E_BUNDLE_NAME="Tessarin 2019 Uninstaller.app"
ts_failures=0

ts_skip() {
  echo "SKIP: $*"
  exit 77
}

ts_fail() {
  echo "FAIL: $*" >&2
  ts_failures=$((ts_failures + 1))
}

ts_pass() { echo "  ok: $*"; }

# assert_eq EXPECTED ACTUAL WHAT
assert_eq() {
  if [ "$1" == "$2" ]; then ts_pass "$3"; else
    ts_fail "$3: expected '$1', got '$2'"
  fi
}

# assert_contains TEXT NEEDLE WHAT
assert_contains() {
  if [[ "$1" == *"$2"* ]]; then ts_pass "$3"; else
    ts_fail "$3: '$2' not found in:"$'\n'"$1"
  fi
}

# assert_not_contains TEXT NEEDLE WHAT
assert_not_contains() {
  if [[ "$1" != *"$2"* ]]; then ts_pass "$3"; else
    ts_fail "$3: '$2' found in:"$'\n'"$1"
  fi
}

assert_exists() {
  if [ -e "$1" ] || [ -L "$1" ]; then ts_pass "$1 exists"; else ts_fail "$1 does not exist"; fi
}

assert_missing() {
  if ! [ -e "$1" ] && ! [ -L "$1" ]; then ts_pass "$1 absent"; else ts_fail "$1 exists"; fi
}

# assert_succeeds WHAT CMD...: CMD exits 0.
assert_succeeds() {
  local what=$1 out
  shift
  if out=$("$@" 2>&1); then ts_pass "$what"; else ts_fail "$what: '$*' failed: $out"; fi
}

# assert_fails WHAT CMD...: CMD exits non-zero.
assert_fails() {
  local what=$1 out
  shift
  if out=$("$@" 2>&1); then ts_fail "$what: '$*' succeeded${out:+: $out}"; else ts_pass "$what"; fi
}

# assert_same_text WHAT EXPECTED ACTUAL: like assert_eq, showing a diff.
assert_same_text() {
  if [ "$2" == "$3" ]; then ts_pass "$1"; else
    ts_fail "$1; differences (- expected, + actual):"$'\n'"$(diff <(echo "$2") <(echo "$3") | grep '^[<>]' |
      sed -e 's/^</-/' -e 's/^>/+/')"
  fi
}

# Everything of the demo installation: type, mode, owner, size, checksum, path.
ts_snapshot() {
  local root
  for root in /Applications /Library /Users /var/db/receipts; do
    find "$root" -printf '%y %m %u:%g %s %p\n'
    find "$root" -type f -print0 | xargs -0 -r md5sum
  done | LC_ALL=C sort
}

# The value of KEY in the bundle's English strings table (UTF-8 or UTF-16).
ts_localized() {
  local strings="$1/Contents/Resources/en.lproj/Localizable.strings" key=$2
  local text
  if [ "$(head -c 2 "$strings" | od -An -tx1 | tr -d ' ')" = fffe ] ||
    [ "$(head -c 2 "$strings" | od -An -tx1 | tr -d ' ')" = feff ]; then
    text=$(iconv -f UTF-16 -t UTF-8 "$strings")
  else
    text=$(cat "$strings")
  fi
  printf '%s\n' "$text" | sed -n "s/^[[:space:]]*\"$key\"[[:space:]]*=[[:space:]]*\"\\(.*\\)\"[[:space:]]*;.*/\\1/p" |
    head -n 1 | sed -e 's/\\"/"/g' -e 's/\\\\/\\/g'
}

# Ends the script: 1 when an assertion failed.
ts_finish() {
  if [ "$ts_failures" -ne 0 ]; then
    echo "$ts_failures assertion(s) failed" >&2
    exit 1
  fi
  echo "PASS"
  exit 0
}

# ---------------------------------------------------------------- outside

# Sets TS_E2E_BUILD and TS_E2E_TMP (removed at exit); skips without bwrap.
ts_init() {
  if [ -z "${1:-}" ] || ! [ -d "$1" ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
  fi
  TS_E2E_BUILD=$(cd "$1" && pwd)
  command -v bwrap >/dev/null 2>&1 || ts_skip "bubblewrap (bwrap) is not installed; run scripts/setup"
  TS_E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/ts-e2e.XXXXXX")
  trap 'rm -rf -- "$TS_E2E_TMP"' EXIT
  export TS_E2E_BUILD
}

# The built uninstaller bundle, or a skip when it is not built.
ts_require_bundle() {
  TS_E2E_BUNDLE="$TS_E2E_BUILD/$TS_E2E_BUNDLE_NAME"
  [ -x "$TS_E2E_BUNDLE/Contents/MacOS/TsUninstall" ] || ts_skip "the uninstaller is not built at $TS_E2E_BUNDLE"
  export TS_E2E_BUNDLE
}

# ts_sandbox [SANDBOX OPTIONS] -- CMD...: runs CMD in the sandbox with the repo
# and the build folder bound read-only. A sandbox that cannot be made skips.
ts_sandbox() {
  local rc=0
  "$TS_E2E_SANDBOX" --bind-ro "$TS_E2E_REPO" --bind-ro "$TS_E2E_BUILD" "$@" || rc=$?
  [ "$rc" -ne 77 ] || ts_skip "the sandbox could not be made"
  return "$rc"
}

# ts_inside [SANDBOX OPTIONS] -- ARGS...: runs this test's `inside ARGS...` in
# the sandbox; a failure there counts as one failure here.
ts_inside() {
  local opts=() rc=0
  while [ $# -gt 0 ] && [ "$1" != -- ]; do opts+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  ts_sandbox "${opts[@]+"${opts[@]}"}" -- bash "$TS_E2E_SCRIPT" --inside "$@" || rc=$?
  [ "$rc" -eq 0 ] || ts_fail "the scenario inside the sandbox failed (status $rc)"
}

# ---------------------------------------------------------------- X display

# Starts a private Xvfb (it picks a free display itself), for tests driven by
# real X events; exports DISPLAY for xdotool and ts_screenshot, and sets
# TS_E2E_XDISPLAY to the number for `--x-display`. No window manager: the one
# at hand fills the screen with every window, and the wizard's window has one
# size; xdotool gives the window the focus itself. Stopped when the script ends.
# Skips where a tool is missing.
ts_start_xvfb() {
  local tool waited=0
  for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || ts_skip "$tool is not installed (Xvfb unavailable); run scripts/setup"
  done
  [ -x "$TS_E2E_BUILD/tests/ts_screen_grab" ] || ts_skip "ts_screen_grab is not built"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$TS_E2E_TMP/display" \
    >"$TS_E2E_TMP/xvfb.log" 2>&1 &
  ts_xvfb_pid=$!
  trap 'ts_stop_xvfb; rm -rf -- "$TS_E2E_TMP"' EXIT
  while ! grep -qs '^[0-9]' "$TS_E2E_TMP/display" && [ "$waited" -lt 100 ]; do
    kill -0 "$ts_xvfb_pid" 2>/dev/null || break
    sleep 0.1
    waited=$((waited + 1))
  done
  TS_E2E_XDISPLAY=$(head -n 1 "$TS_E2E_TMP/display" 2>/dev/null | tr -dc 0-9)
  [ -n "$TS_E2E_XDISPLAY" ] || ts_skip "Xvfb did not start: $(cat "$TS_E2E_TMP/xvfb.log")"
  export DISPLAY=":$TS_E2E_XDISPLAY"
}

ts_stop_xvfb() {
  if [ -n "${ts_xvfb_pid:-}" ]; then
    kill "$ts_xvfb_pid" 2>/dev/null || true
    wait "$ts_xvfb_pid" 2>/dev/null || true
  fi
}

# ts_screenshot FILE: what the display shows now, as PNG.
ts_screenshot() {
  "$TS_E2E_BUILD/tests/ts_screen_grab" "$1" || ts_fail "no screenshot $1"
}

# ts_wizard_window: the id of the wizard's window on stdout once it is mapped
# (empty after 30 s).
ts_wizard_window() {
  local id="" waited=0
  while [ -z "$id" ] && [ "$waited" -lt 300 ]; do
    id=$(xdotool search --onlyvisible --class TsUninstall 2>/dev/null | head -n 1) || true
    [ -n "$id" ] || { sleep 0.1; waited=$((waited + 1)); }
  done
  printf '%s' "$id"
}

# The click points of ts_wizard_geometry: "PAGE CONTROL X Y" lines in $geometry, relative
# to the wizard's window at $win_x, $win_y.
ts_point_of() {
  awk -v p="$1" -v c="$2" '$1 == p && $2 == c { print $3, $4; found = 1 } END { exit !found }' <<<"$geometry"
}

# ts_click PAGE CONTROL [REPEAT]: the pointer to that control of the wizard's window, and a
# click. (No --sync: with the pointer already there it waits for a motion that never
# comes; the server keeps the move before the click anyway.)
ts_click() {
  local xy dx dy
  xy=$(ts_point_of "$1" "$2") || { ts_fail "no point for $1 $2"; return; }
  read -r dx dy <<<"$xy"
  xdotool mousemove $((win_x + dx)) $((win_y + dy)) click --repeat "${3:-1}" --delay 80 1
}

# ts_inside_background [SANDBOX OPTIONS] -- ARGS...: ts_inside in the background,
# so that the test can drive the program from outside; ts_inside_wait collects it.
ts_inside_background() {
  (
    ts_inside "$@"
    [ "$ts_failures" -eq 0 ]
  ) &
  ts_inside_pid=$!
}

# ts_inside_wait: waits for ts_inside_background; a failure inside (or a sandbox
# that could not be made, which skips) counts here.
ts_inside_wait() {
  local rc=0
  wait "$ts_inside_pid" || rc=$?
  [ "$rc" -ne 77 ] || ts_skip "the sandbox could not be made"
  [ "$rc" -eq 0 ] || ts_fail "the scenario inside the sandbox failed"
}

ts_main() {
  TS_E2E_SCRIPT=$(realpath "$0")
  if [ "${1:-}" = --inside ]; then
    shift
    [ "${TS_SANDBOX:-}" = 1 ] || { echo "--inside runs only inside scripts/sandbox" >&2; exit 2; }
    inside "$@"
    [ "$ts_failures" -eq 0 ] || exit 1
    exit 0
  fi
  ts_init "${1:-}"
  outside
  ts_finish
}
