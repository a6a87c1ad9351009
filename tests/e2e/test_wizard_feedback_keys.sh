#!/usr/bin/env bash
# The wizard under Xvfb, in English and in German, driven by real X key events
# (and one click) from outside the sandbox:
#  - Escape on the Overview asks before quitting; Escape in that question says No.
#  - Return, Return: the uninstallation runs and the Feedback page shows.
#  - Tab to the reason pop-up, Return opens its list, Down and Return pick the
#    next reason: the list closes and stays closed.
#  - Return opens the list again; Escape closes the list alone: the window stays.
#  - Tab goes on to Name; a name is typed.
#  - A click into E-mail, an address typed, Tab, notes typed into Notes: each
#    answer stays in its own field.
#  - Tab, Tab, Return sends; Tab, Return closes.
# The recorded mail holds each answer in its own line. A screenshot of every step
# is kept in <build>/test-output/wizard-xvfb/feedback-keys/<lang>/.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

readonly kMailDir=/tmp/ts-sent-mail
readonly kName="Mara Quill"
readonly kEmail="mq@example.org"
readonly kNotes="kept apart"

# The stand-in for the mail program: it keeps the mail.
write_sendmail_stand_in() {
  cat >"$1" <<EOF
#!/bin/sh
mkdir -p $kMailDir
cat >$kMailDir/mail
EOF
  chmod 0755 "$1"
}

# localized_in LANG BUNDLE KEY: the text of KEY in that language's strings table.
localized_in() {
  local copy
  copy=$(mktemp -d)
  mkdir -p "$copy/Contents/Resources/en.lproj"
  cp "$2/Contents/Resources/$1.lproj/Localizable.strings" "$copy/Contents/Resources/en.lproj/"
  ts_localized "$copy" "$3"
  rm -rf -- "$copy"
}

inside() {
  local lang=$1
  bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  local product="/Applications/Tessarin 2019"
  local bundle="$product/$TS_E2E_BUNDLE_NAME"
  local reason
  # Read now: the uninstallation removes the installed bundle with its strings.
  reason=$(localized_in "$lang" "$TS_E2E_BUNDLE" IDS_UNINS_R1)
  LANGUAGE=$lang TS_E2E_WINDOW_MODE=1 ts_uninstall_and_check plain "$product" "$bundle" \
    "$bundle/Contents/MacOS/TsUninstall"

  if ! [ -f "$kMailDir/mail" ]; then
    ts_fail "Send handed no mail to /usr/sbin/sendmail"
    return
  fi
  local mail
  mail=$(cat "$kMailDir/mail")
  echo "--- the mail ($lang):"
  printf '%s\n' "$mail"
  echo "---"
  assert_contains "$mail" $'\n'"Reason to uninstall : $reason"$'\n'"Sender Name: $kName"$'\n'"Sender Email: $kEmail"$'\n'"Notes : $kNotes "$'\n'"Sender may be contacted: No " \
    "the report holds the reason picked from the list and each typed answer in its own field"
}

# shot NAME [PREVIOUS [QUIET]]: a screenshot once the window shows something other than
# the screenshot PREVIOUS and has settled.
shot() {
  ts_settled_screenshot "$shots/$1.png" "${2:+$shots/$2.png}" "${3:-}"
}

key() {
  xdotool key --delay 50 "$@"
}

# drive WINDOW LAYOUT: the keys and the click, on the wizard's window WINDOW laid out as
# LAYOUT says.
drive() {
  local window=$1 layout=$2
  xdotool windowfocus --sync "$window" || ts_fail "the window did not take the focus"
  shot 1-overview

  key Escape
  if wait_until 5 ts_has_other_window "$window"; then ts_pass "Escape asks before quitting"; else ts_fail "Escape asked nothing"; fi
  shot 2-quit-question 1-overview
  key Escape
  # Back to the picture before the question, and it stays.
  shot 2b-question-answered 2-quit-question
  if ts_has_no_other_window "$window" && cmp -s "$shots/1-overview.png" "$shots/2b-question-answered.png"; then
    ts_pass "Escape in the question keeps the wizard"
  else
    ts_fail "the question or the wizard is not as it should be after Escape"
  fi
  xdotool windowfocus --sync "$window" 2>/dev/null || true

  key Return
  shot 3-options 2b-question-answered
  key Return
  # The uninstallation runs (its page animates), then the Feedback page stays.
  shot 4-feedback 3-options 0.6

  key Tab Return
  if wait_until 5 ts_has_other_window "$window"; then ts_pass "Return on the pop-up opens its list"; else ts_fail "the list did not open"; fi
  shot 5-reasons-open 4-feedback
  key Down Return
  wait_until 5 ts_has_no_other_window "$window" || true
  # Once the window has settled without the list, the list must still be closed.
  shot 6-reason-picked 5-reasons-open
  if ts_has_no_other_window "$window"; then
    ts_pass "Return in the open list closes the list and it stays closed"
  else
    ts_fail "the list is open again after Return picked an entry"
  fi

  key Return
  wait_until 5 ts_has_other_window "$window" || ts_fail "the list did not open a second time"
  shot 6b-reasons-open-again 6-reason-picked
  key Escape
  shot 6c-reasons-closed 6b-reasons-open-again
  if ts_has_no_other_window "$window" && xdotool getwindowname "$window" >/dev/null 2>&1 &&
    cmp -s "$shots/6-reason-picked.png" "$shots/6c-reasons-closed.png"; then
    ts_pass "Escape in the open list closes the list only"
  else
    ts_fail "Escape in the open list did more or less than close it"
  fi

  key Tab
  xdotool type --delay 40 "$kName"
  ts_click "$window" "$layout" feedback email
  xdotool type --delay 40 "$kEmail"
  key Tab
  xdotool type --delay 40 "$kNotes"
  shot 7-feedback-filled 6c-reasons-closed
  key Tab Tab Return
  # Send shows a spinner for a second, then "Sent".
  shot 8-feedback-sent 7-feedback-filled
  key Tab Return
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "the wizard gets the administrator right without a dialog only as root in this sandbox"
  ts_require_bundle
  ts_require_pkgutil
  [ -x "$TS_E2E_BUILD/tests/ts_wizard_geometry" ] || ts_skip "ts_wizard_geometry is not built"
  local mailer
  mailer=$(realpath -e /usr/sbin/sendmail 2>/dev/null) ||
    ts_skip "no /usr/sbin/sendmail here to put the recording stand-in over; scripts/setup installs one"
  ts_start_xvfb
  write_sendmail_stand_in "$TS_E2E_TMP/sendmail"

  local lang rc geometry
  for lang in en de; do
    shots="$TS_E2E_BUILD/test-output/wizard-xvfb/feedback-keys/$lang"
    rm -rf -- "$shots"
    mkdir -p "$shots"
    rc=0
    geometry=$(LANGUAGE=$lang ts_sandbox --x-display "$TS_E2E_XDISPLAY" -- \
      "$TS_E2E_BUILD/tests/ts_wizard_geometry" "$TS_E2E_BUNDLE" 2>"$TS_E2E_TMP/geometry.log") || rc=$?
    [ "$rc" -ne 77 ] || ts_skip "the sandbox could not be made"
    [ "$rc" -eq 0 ] || ts_fail "the wizard's layout could not be measured: $(cat "$TS_E2E_TMP/geometry.log")"
    [ -n "$geometry" ] || continue
    ts_inside_background --x-display "$TS_E2E_XDISPLAY" \
      --bind-ro-at "$TS_E2E_TMP/sendmail" "$mailer" -- "$lang"
    local window
    window=$(ts_wizard_window)
    if [ -n "$window" ]; then
      ts_pass "the wizard's window is on the display"
      drive "$window" "$geometry"
    else
      ts_fail "the wizard's window did not appear"
    fi
    ts_inside_wait
    echo "  screenshots: $shots"
  done
}

ts_main "$@"
