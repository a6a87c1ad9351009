#!/usr/bin/env bash
# What a screen reader is told while a keyboard user walks the wizard, read
# through AT-SPI under Xvfb, in English and in German: after every Return and
# Tab (real X key events) exactly one control is in the focused state, the one
# the ring highlights, under its own name (the pop-up "Reason", not its entry),
# and on the Feedback page the transparent Back is not among the buttons
# offered as showing. The wizard runs in a driver whose uninstall service only
# answers, so nothing is removed and nothing is sent; no sandbox is needed.
# Skips where AT-SPI (a session bus, its bus launcher, python3-pyatspi) cannot
# start.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly kPython=/usr/bin/python3
kProbe="$(dirname "${BASH_SOURCE[0]}")/atspi_probe.py"
kProbe=$(realpath "$kProbe")
readonly kProbe

# localized LANG KEY: the text of KEY in the bundle's table for LANG (UTF-8).
localized() {
  sed -n "s/^\"$2\" = \"\\(.*\\)\";\$/\\1/p" "$TS_E2E_BUNDLE/Contents/Resources/$1.lproj/Localizable.strings" |
    head -n 1
}

probe() { "$kPython" "$kProbe" TsUninstall "$1"; }

# Conditions for wait_until.
# shellcheck disable=SC2317
driver_gone() { ! kill -0 "$1" 2>/dev/null; }

# shellcheck disable=SC2317
focus_is() { [ "$(probe focused 2>/dev/null)" = "$1" ]; }

# expect_focus WHAT ROLE KEY: the one focused control is ROLE named by KEY (once the
# wizard has handled the key).
expect_focus() {
  local want
  want="$2"$'\t'"$(localized "$lang" "$3")"
  wait_until 5 focus_is "$want" || true
  assert_eq "$want" "$(probe focused 2>/dev/null || true)" "$lang: $1"
}

# One language, inside a session bus of its own (see the end of the script).
walk() {
  lang=$1
  LANGUAGE=$lang QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$TS_E2E_BUILD/tests/ts_wizard_ring_driver" "$TS_E2E_BUNDLE" >"$TS_E2E_TMP/driver-$lang.log" 2>&1 &
  local driver=$! rc=0
  local window
  window=$(ts_wizard_window)
  if [ -z "$window" ]; then
    ts_fail "$lang: the wizard's window did not appear: $(cat "$TS_E2E_TMP/driver-$lang.log")"
    kill "$driver" 2>/dev/null || true
    return
  fi
  xdotool windowfocus --sync "$window" || ts_fail "$lang: the window did not take the focus"
  probe focused >/dev/null || rc=$?
  if [ "$rc" -eq 4 ]; then
    kill "$driver" 2>/dev/null || true
    ts_skip "AT-SPI cannot be reached here; scripts/setup installs python3-pyatspi and at-spi2-core"
  fi
  [ "$rc" -eq 0 ] || ts_fail "$lang: the wizard is not on the accessibility bus"

  expect_focus "Overview: Continue" "push button" IDS_BTN_CONTI
  xdotool key Return
  expect_focus "Options: Uninstall" "push button" IDS_BTN_UNINSTALL
  local step
  for step in "check box:IDS_OPTIONSVIEW_CHECKBOX" "push button:IDS_PLAN_SHOW" "push button:IDS_BTN_BACK" \
    "push button:IDS_BTN_UNINSTALL"; do
    xdotool key Tab
    expect_focus "Options, Tab: ${step#*:}" "${step%%:*}" "${step#*:}"
  done
  xdotool key shift+Tab
  expect_focus "Options, Shift-Tab: Back" "push button" IDS_BTN_BACK
  xdotool key Tab
  xdotool key Return
  expect_focus "Feedback: Close" "push button" IDS_BTN_CLOSE
  for step in "combo box:IDS_A11Y_REASON" "text:IDS_A11Y_NAME" "text:IDS_A11Y_EMAIL" "text:IDS_A11Y_NOTES" \
    "check box:IDS_FEEDBACK_CONTACTME" "push button:IDS_BTN_SEND" "push button:IDS_BTN_CLOSE"; do
    xdotool key Tab
    expect_focus "Feedback, Tab: ${step#*:}" "${step%%:*}" "${step#*:}"
  done
  assert_same_text "$lang: the buttons shown on the Feedback page (no Back)" \
    "push button"$'\t'"$(localized "$lang" IDS_BTN_SEND)"$'\n'"push button"$'\t'"$(localized "$lang" IDS_BTN_CLOSE)" \
    "$(probe showing)"
  xdotool key Return
  wait_until 5 driver_gone "$driver" || true
  if kill -0 "$driver" 2>/dev/null; then
    ts_fail "$lang: Close did not end the wizard"
    kill "$driver" 2>/dev/null || true
  else
    ts_pass "$lang: Close ended the wizard"
  fi
}

outside() {
  ts_require_bundle
  [ -x "$TS_E2E_BUILD/tests/ts_wizard_ring_driver" ] || ts_skip "ts_wizard_ring_driver is not built"
  command -v dbus-run-session >/dev/null 2>&1 || ts_skip "dbus-run-session is not installed; run scripts/setup"
  [ -x /usr/libexec/at-spi-bus-launcher ] || ts_skip "at-spi2-core is not installed; run scripts/setup"
  "$kPython" -c 'import pyatspi' 2>/dev/null || ts_skip "python3-pyatspi is not installed; run scripts/setup"
  ts_start_xvfb
  local lang rc
  for lang in en de; do
    rc=0
    dbus-run-session -- bash "$TS_E2E_SCRIPT" --session "$TS_E2E_BUILD" "$lang" 2>"$TS_E2E_TMP/session-$lang.log" || rc=$?
    [ "$rc" -ne 77 ] || ts_skip "AT-SPI cannot be reached here"
    [ "$rc" -eq 0 ] || ts_fail "$lang: the walk failed (status $rc): $(grep -v dbus-daemon "$TS_E2E_TMP/session-$lang.log" | tail -n 5)"
  done
}

# Inside dbus-run-session: the bus launcher starts on demand for the first client.
if [ "${1:-}" = --session ]; then
  TS_E2E_BUILD=$2
  TS_E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/ts-e2e.XXXXXX")
  trap 'rm -rf -- "$TS_E2E_TMP"' EXIT
  ts_require_bundle
  walk "$3"
  ts_finish
fi
TS_E2E_SCRIPT=$(realpath "$0")
ts_main "$@"
