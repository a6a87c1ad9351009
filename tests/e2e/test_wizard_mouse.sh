#!/usr/bin/env bash
# The wizard under Xvfb, driven by real X pointer events from outside the
# sandbox: Continue on the Overview, Continue on the Options page (as root in
# the sandbox the right is granted without a dialog; the uninstallation runs),
# then on the Feedback page a reason picked in the pop-up list, a name, an
# e-mail address and notes typed after a click into each field, the contact box
# ticked, Send, and Close. Then the demo product is gone as after a silent run.
#
# The points to click come from ts_wizard_geometry, which lays out the
# program's own window on the same display; the window's place and size come
# from xdotool.
#
# Input waits while Send holds the page: characters typed into the Notes field
# right after the click on Send are not in the mail (a recording stand-in bound
# over the mail program keeps it), yet the field shows them once the send is
# over. A screenshot of every step is kept in
# <build>/test-output/wizard-xvfb/mouse/.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

readonly kMailDir=/tmp/ts-sent-mail
readonly kReasonRow=3
readonly kName="Mara Quill"
readonly kEmail="mq@example.org"
readonly kNotes="kept in the report"
readonly kLate="zqx"
# The keys typed after Send must have waited at least this long (seconds) before
# the mail program started, so that they were queued while the page was busy.
readonly kQueuedFor=0.5

# The stand-in for the mail program: it keeps the mail and when it got it.
write_sendmail_stand_in() {
  cat >"$1" <<EOF
#!/bin/sh
mkdir -p $kMailDir
date +%s.%N >$kMailDir/started
cat >$kMailDir/mail
EOF
  chmod 0755 "$1"
}

inside() {
  local channel=$1
  bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  local product="/Applications/Tessarin 2019"
  local bundle="$product/$TS_E2E_BUNDLE_NAME"
  local reason
  # Read now: the uninstallation removes the installed bundle with its strings.
  reason=$(ts_localized "$TS_E2E_BUNDLE" "IDS_UNINS_R$kReasonRow")
  TS_E2E_WINDOW_MODE=1 ts_uninstall_and_check plain "$product" "$bundle" "$bundle/Contents/MacOS/TsUninstall"

  if ! [ -f "$kMailDir/mail" ]; then
    ts_fail "Send handed no mail to /usr/sbin/sendmail"
    return
  fi
  local mail
  mail=$(cat "$kMailDir/mail")
  echo "--- the mail:"
  printf '%s\n' "$mail"
  echo "---"
  assert_contains "$mail" $'\n'"Reason to uninstall : $reason"$'\n'"Sender Name: $kName"$'\n'"Sender Email: $kEmail"$'\n'"Notes : $kNotes "$'\n'"Sender may be contacted: Yes " \
    "the report holds the picked reason, the typed fields and the ticked box"
  assert_not_contains "$mail" "$kLate" "the keys typed while Send was busy are not in the report"
  local typed started
  typed=$(cat "$channel/typed-at" 2>/dev/null) || typed=""
  started=$(cat "$kMailDir/started")
  if [ -n "$typed" ] && awk -v t="$typed" -v s="$started" -v q="$kQueuedFor" 'BEGIN { exit !(s - t >= q) }'; then
    ts_pass "the keys were typed $(awk -v t="$typed" -v s="$started" 'BEGIN { printf "%.2f", s - t }') s before the mail was handed over"
  else
    ts_fail "the keys were not typed well before the mail was handed over (typed at '$typed', mail at $started)"
  fi
}

# shot NAME [PREVIOUS [QUIET [LIMIT]]]: a screenshot once the window shows something
# other than the screenshot PREVIOUS and has settled.
shot() {
  ts_settled_screenshot "$shots/$1.png" "${2:+$shots/$2.png}" "${3:-}" "${4:-}"
}

# pick_reason WINDOW LAYOUT: opens the reason list with a click and clicks its row.
pick_reason() {
  local window=$1 layout=$2 popup
  ts_click "$window" "$layout" feedback reason
  wait_until 5 ts_has_other_window "$window" || true
  popup=$(ts_other_windows "$window" | head -n 1)
  if [ -z "$popup" ]; then
    ts_fail "the reason list did not open"
    return
  fi
  local px py pw ph want
  read -r px py pw ph <<<"$(ts_window_geometry "$popup")"
  want=$(awk '$1 == "popup" && $2 ~ /^[0-9]+$/ { print $2, $3 }' <<<"$layout")
  assert_eq "$want" "$pw $ph" "the open list has the measured size"
  shot 4-feedback-reasons 3-feedback
  local dy
  dy=$(awk -v k="item$kReasonRow" '$1 == "popup" && $2 == k { print $3 }' <<<"$layout")
  [ -n "$dy" ] || { ts_fail "no point for reason $kReasonRow"; return; }
  xdotool mousemove $((px + pw / 2)) $((py + dy)) click 1
}

# selection_is TEXT: whether X's primary selection is TEXT.
# shellcheck disable=SC2317 # called through wait_until
selection_is() { [ "$("$TS_E2E_BUILD/tests/ts_selection_text" 2>/dev/null)" = "$1" ]; }

# drive WINDOW LAYOUT CHANNEL: the clicks and keys on the wizard's window WINDOW, laid out
# as LAYOUT says; the time the late keys were typed goes to CHANNEL.
drive() {
  local window=$1 layout=$2 channel=$3
  local width height
  read -r _ _ width height <<<"$(ts_window_geometry "$window")"
  assert_eq "$(awk '$1 == "window" { print $2, $3 }' <<<"$layout")" "$width $height" \
    "the window has the measured size"
  shot 1-overview
  ts_click "$window" "$layout" overview next
  shot 2-options 1-overview
  ts_click "$window" "$layout" options next
  # The uninstallation runs (its page animates); then the Feedback page stays. (A click
  # that comes before it is shown waits, as input waits while the uninstallation runs.)
  shot 3-feedback 2-options 0.6
  pick_reason "$window" "$layout"
  ts_click "$window" "$layout" feedback name
  xdotool type "$kName"
  ts_click "$window" "$layout" feedback email
  xdotool type "$kEmail"
  ts_click "$window" "$layout" feedback notes
  xdotool type "$kNotes"
  ts_click "$window" "$layout" feedback contact
  shot 5-feedback-filled 4-feedback-reasons
  # Send holds the page for a second; the keys typed meanwhile must wait.
  ts_click "$window" "$layout" feedback send
  xdotool type " $kLate"
  date +%s.%N >"$channel/typed-at"
  # The send waits for the mail program (a sanitizer build on a busy machine is slow), and
  # the text cursor blinks meanwhile: the page may take a while to hold still.
  shot 6-feedback-sent 5-feedback-filled "" 60
  # A triple click selects the whole field, which X then offers as the primary selection.
  ts_click "$window" "$layout" feedback notes 3
  if wait_until 5 selection_is "$kNotes $kLate"; then
    ts_pass "the Notes field shows the keys typed while Send was busy"
  else
    ts_fail "the Notes field shows '$("$TS_E2E_BUILD/tests/ts_selection_text" 2>&1)', not '$kNotes $kLate'"
  fi
  ts_click "$window" "$layout" feedback next
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "the wizard gets the administrator right without a dialog only as root in this sandbox"
  ts_require_bundle
  ts_require_pkgutil
  local tool
  for tool in ts_wizard_geometry ts_selection_text; do
    [ -x "$TS_E2E_BUILD/tests/$tool" ] || ts_skip "$tool is not built"
  done
  local mailer
  mailer=$(realpath -e /usr/sbin/sendmail 2>/dev/null) ||
    ts_skip "no /usr/sbin/sendmail here to put the recording stand-in over; scripts/setup installs one"
  ts_start_xvfb
  shots="$TS_E2E_BUILD/test-output/wizard-xvfb/mouse"
  rm -rf -- "$shots"
  mkdir -p "$shots"
  local channel="$TS_E2E_TMP/channel"
  mkdir "$channel"
  write_sendmail_stand_in "$TS_E2E_TMP/sendmail"

  local rc=0 geometry
  geometry=$(ts_sandbox --x-display "$TS_E2E_XDISPLAY" -- \
    "$TS_E2E_BUILD/tests/ts_wizard_geometry" "$TS_E2E_BUNDLE" 2>"$TS_E2E_TMP/geometry.log") || rc=$?
  [ "$rc" -ne 77 ] || ts_skip "the sandbox could not be made"
  [ "$rc" -eq 0 ] || ts_fail "the wizard's layout could not be measured: $(cat "$TS_E2E_TMP/geometry.log")"
  if [ -n "$geometry" ]; then
    # The host's mail program stays as it is: the stand-in covers it inside the sandbox only.
    ts_inside_background --x-display "$TS_E2E_XDISPLAY" --bind-ro "$channel" \
      --bind-ro-at "$TS_E2E_TMP/sendmail" "$mailer" -- "$channel"
    local window
    window=$(ts_wizard_window)
    if [ -n "$window" ]; then
      ts_pass "the wizard's window is on the display"
      drive "$window" "$geometry" "$channel"
    else
      ts_fail "the wizard's window did not appear"
    fi
    ts_inside_wait
  fi

  # Each step changed what the window shows.
  local a b=""
  for a in 1-overview 2-options 3-feedback 4-feedback-reasons 5-feedback-filled 6-feedback-sent; do
    if [ -n "$b" ]; then
      if cmp -s "$shots/$b.png" "$shots/$a.png"; then ts_fail "$b and $a show the same"; else ts_pass "$a differs from $b"; fi
    fi
    b=$a
  done
  echo "  screenshots: $shots"
}

ts_main "$@"
