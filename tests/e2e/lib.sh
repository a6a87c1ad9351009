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
  ts_defined_environment "$TS_E2E_TMP/env"
}

# ts_defined_environment DIR: the programs that the test starts on the host
# (Xvfb, xdotool, the screen grabber) see none of the caller's desktop: no
# session bus (the address names a socket in DIR where nothing listens, so none
# is launched either), no platform theme, no accessibility bridge, and the XDG
# folders in DIR (made, mode 0700). Inside the sandbox scripts/sandbox does the
# same with folders of its own.
ts_defined_environment() {
  local dir=$1 var
  mkdir -m 0700 -- "$dir"
  while IFS= read -r var; do unset "$var"; done < <(compgen -e |
    grep -E '^(XDG_[A-Z_]+|DBUS_[A-Z_]+|QT_[A-Z_]+|GTK_[A-Z_]+|GNOME_[A-Z_]+|KDE_[A-Z_]+|DESKTOP_SESSION|SESSION_MANAGER|XAUTHORITY|XMODIFIERS|WAYLAND_DISPLAY|AT_SPI_[A-Z_]+)$')
  export XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" \
    XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" \
    NO_AT_BRIDGE=1
}

# wait_until SECONDS CMD [ARG...]: runs CMD (a command or a function of the
# test's, in this shell) again and again, every 0.05 s, until it succeeds;
# status 0 then, 1 once SECONDS (e.g. 5 or 0.5) have passed without. The one
# way the end-to-end tests wait: for a window, a picture, a file, a process
# gone; never a sleep that guesses how long something takes.
wait_until() {
  local deadline
  deadline=$(($(ts_now_us) + $(ts_us "$1")))
  shift
  until "$@"; do
    [ "$(ts_now_us)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# The time now, in microseconds (whatever the locale's decimal sign).
ts_now_us() { printf '%s\n' "${EPOCHREALTIME//[!0-9]/}"; }

# ts_us SECONDS: "2", "0.5" or "1.25" seconds in microseconds.
ts_us() {
  local whole=${1%%.*} frac=""
  [[ "$1" != *.* ]] || frac=${1#*.}
  frac="${frac}000000"
  echo $((10#${whole:-0} * 1000000 + 10#${frac:0:6}))
}

# The built uninstaller bundle, or a skip when it is not built.
ts_require_bundle() {
  TS_E2E_BUNDLE="$TS_E2E_BUILD/$TS_E2E_BUNDLE_NAME"
  [ -x "$TS_E2E_BUNDLE/Contents/MacOS/TsUninstall" ] || ts_skip "the uninstaller is not built at $TS_E2E_BUNDLE"
  export TS_E2E_BUNDLE
}

# ts_sandbox [SANDBOX OPTIONS] -- CMD...: runs CMD in the sandbox with the repo
# and the build folder bound read-only, in the sandbox's defined environment
# and without the accessibility bridge (a test of it unsets NO_AT_BRIDGE
# inside). A sandbox that cannot be made skips.
ts_sandbox() {
  local rc=0
  "$TS_E2E_SANDBOX" --bind-ro "$TS_E2E_REPO" --bind-ro "$TS_E2E_BUILD" --setenv NO_AT_BRIDGE 1 "$@" || rc=$?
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
  local tool
  for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || ts_skip "$tool is not installed (Xvfb unavailable); run scripts/setup"
  done
  [ -x "$TS_E2E_BUILD/tests/ts_screen_grab" ] || ts_skip "ts_screen_grab is not built"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$TS_E2E_TMP/display" \
    >"$TS_E2E_TMP/xvfb.log" 2>&1 &
  ts_xvfb_pid=$!
  trap 'ts_stop_xvfb; rm -rf -- "$TS_E2E_TMP"' EXIT
  wait_until 10 ts_xvfb_told_display || true
  TS_E2E_XDISPLAY=$(head -n 1 "$TS_E2E_TMP/display" 2>/dev/null | tr -dc 0-9)
  [ -n "$TS_E2E_XDISPLAY" ] || ts_skip "Xvfb did not start: $(cat "$TS_E2E_TMP/xvfb.log")"
  export DISPLAY=":$TS_E2E_XDISPLAY"
}

# Whether Xvfb has written its display number, or has ended (nothing to wait for).
ts_xvfb_told_display() {
  grep -qs '^[0-9]' "$TS_E2E_TMP/display" || ! kill -0 "$ts_xvfb_pid" 2>/dev/null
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

# ts_settled_screenshot FILE [PREVIOUS [QUIET [LIMIT]]]: FILE as soon as the
# display shows something other than the screenshot PREVIOUS and has stayed the
# same for QUIET seconds (default 0.3: a page drawn whole, a spinner stopped). A
# display that does not get there within LIMIT seconds (default 20) fails the
# test (FILE is then the last picture).
ts_settled_screenshot() {
  ts_settle_file=$1
  ts_settle_previous=${2:-}
  ts_settle_quiet=$(ts_us "${3:-0.3}")
  ts_settle_since=""
  rm -f -- "$ts_settle_file"
  if ! wait_until "${4:-20}" ts_display_settled; then
    ts_fail "the display did not settle on a new picture for $(basename "$ts_settle_file")"
    [ -e "$ts_settle_file" ] || mv -f -- "$TS_E2E_TMP/grab.png" "$ts_settle_file" 2>/dev/null || true
  fi
  rm -f -- "$TS_E2E_TMP/grab.png"
}

# One look for ts_settled_screenshot.
ts_display_settled() {
  local grab="$TS_E2E_TMP/grab.png" now
  "$TS_E2E_BUILD/tests/ts_screen_grab" "$grab" 2>/dev/null || return 1
  now=$(ts_now_us)
  if [ -n "$ts_settle_previous" ] && cmp -s "$grab" "$ts_settle_previous"; then
    ts_settle_since=""
    return 1
  fi
  if [ -n "$ts_settle_since" ] && cmp -s "$grab" "$ts_settle_file"; then
    [ $((now - ts_settle_since)) -ge "$ts_settle_quiet" ]
    return
  fi
  mv -f -- "$grab" "$ts_settle_file"
  ts_settle_since=$now
  return 1
}

# The ids of the program's mapped windows, one a line.
ts_program_windows() {
  xdotool search --onlyvisible --class TsUninstall 2>/dev/null || true
}

# ts_other_windows WINDOW: the program's mapped windows other than WINDOW (an
# open list, an alert), one a line.
ts_other_windows() {
  ts_program_windows | grep -vx -- "$1" || true
}

# ts_has_other_window WINDOW / ts_has_no_other_window WINDOW: conditions for wait_until.
ts_has_other_window() { [ -n "$(ts_other_windows "$1")" ]; }
ts_has_no_other_window() { [ -z "$(ts_other_windows "$1")" ]; }

# ts_wizard_on_xvfb NAME: a private Xvfb, a fresh screenshot folder
# test-output/wizard-xvfb/NAME in $shots, this test's `inside` started in the
# sandbox on that display, and the wizard's window id in $window (empty when it
# did not appear). The caller declares `window` local.
ts_wizard_on_xvfb() {
  ts_start_xvfb
  shots="$TS_E2E_BUILD/test-output/wizard-xvfb/$1"
  rm -rf -- "$shots"
  mkdir -p "$shots"
  ts_inside_background --x-display "$TS_E2E_XDISPLAY" --
  # shellcheck disable=SC2034 # the caller's
  window=$(ts_wizard_window)
}

# ts_wizard_window: the id of the wizard's window on stdout once it is mapped
# (empty after 30 s).
ts_wizard_window() {
  wait_until 30 ts_program_window_mapped || true
  ts_program_windows | head -n 1
}

ts_program_window_mapped() { [ -n "$(ts_program_windows)" ]; }

# ts_window_geometry WINDOW: its place and size, "X Y WIDTH HEIGHT".
ts_window_geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }'
}

# ts_point_of LAYOUT PAGE CONTROL: the click point of that control, "X Y" relative
# to the wizard's window; LAYOUT is ts_wizard_geometry's output ("PAGE CONTROL X Y"
# lines).
ts_point_of() {
  awk -v p="$2" -v c="$3" '$1 == p && $2 == c { print $3, $4; found = 1 } END { exit !found }' <<<"$1"
}

# ts_click WINDOW LAYOUT PAGE CONTROL [REPEAT]: the pointer to that control of the
# wizard's window WINDOW (where the window is now), and a click. (No --sync: with
# the pointer already there it waits for a motion that never comes; the server
# keeps the move before the click anyway.)
ts_click() {
  local xy dx dy wx wy
  xy=$(ts_point_of "$2" "$3" "$4") || { ts_fail "no point for $3 $4"; return; }
  read -r dx dy <<<"$xy"
  read -r wx wy _ <<<"$(ts_window_geometry "$1")"
  xdotool mousemove $((wx + dx)) $((wy + dy)) click --repeat "${5:-1}" --delay 80 1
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

# The commands that sudo ran in the root-built sandbox so far, one a line, from its
# log (read through sudo, with the password PASSWORD).
ts_sudo_commands() {
  printf '%s\n' "$1" | sudo -S -p '' -- cat /run/sudo/commands.log | sed -n 's/.*; COMMAND=//p'
}

# A run through sudo with a trustworthy helper started sudo for COUNT commands (0 or 1),
# each of them the bundle's privileged helper, and no tool through a sudo of its own.
ts_assert_helper_started() {
  local password=$1 count=$2 commands
  commands=$(ts_sudo_commands "$password")
  echo "--- commands that sudo ran:"
  printf '%s\n' "$commands"
  echo "---"
  assert_eq "$count" "$(grep -c '/TsPrivilegedHelper$' <<<"$commands" || true)" \
    "sudo started the privileged helper $count time(s)"
  local tools='^/(bin|usr/bin|usr/sbin)/(rm|chown|pkgutil|test|realpath)( |$)'
  assert_eq "" "$(grep -E "$tools" <<<"$commands" || true)" "no tool ran through a sudo of its own"
  assert_eq "" "$(compgen -G "/tmp/TsUninstall-*/ts-helper-*" || true)" "the helper's copy is gone"
  assert_eq "" "$(pgrep -f /TsPrivilegedHelper || true)" "no helper outlives the run"
}
