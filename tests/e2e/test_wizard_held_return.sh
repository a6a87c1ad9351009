#!/usr/bin/env bash
# A held Return under Xvfb, with real X events (key down, 1.5 s of the X
# server's key repeat, key up): the first press leaves the Overview, and the
# repeats do nothing, so the wizard stands on the Options page and nothing is
# removed. That it is the Options page shows in two ways: the picture differs
# from the Overview's, and Shift-Tab, Return (Back) brings the Overview's
# picture back, which only the Options page does. Escape and Return (the quit
# question's first button) then end the program; the installation is as it
# was, and the uninstall job never ran. Screenshots are kept in
# <build>/test-output/wizard-xvfb/held-return/.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

inside() {
  bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  local exe="/Applications/Tessarin 2019/$TS_E2E_BUNDLE_NAME/Contents/MacOS/TsUninstall"
  local before after log rc=0
  before=$(ts_snapshot)
  log=$(mktemp /tmp/ts-run.XXXXXX)
  (cd / && timeout 120 "$exe" >/dev/null 2>"$log" </dev/null) || rc=$?
  after=$(ts_snapshot)
  echo "--- log of the run:"
  cat "$log"
  echo "---"
  assert_eq 0 "$rc" "the program ended by the quit question"
  assert_not_contains "$(cat "$log")" "Invoked Tessarin Uninsaller" "the uninstall job never ran"
  assert_same_text "nothing was removed or changed" "$before" "$after"
}

# shot NAME [PREVIOUS [QUIET]]: a screenshot once the display shows something other than
# the screenshot PREVIOUS and has settled.
shot() {
  ts_settled_screenshot "$shots/$1.png" "${2:+$shots/$2.png}" "${3:-}"
}

same_picture() { cmp -s "$shots/$1.png" "$shots/$2.png"; }

outside() {
  ts_require_bundle
  ts_require_pkgutil
  local window
  ts_wizard_on_xvfb held-return
  if [ -z "$window" ]; then
    ts_fail "the wizard's window did not appear"
  else
    xdotool windowfocus --sync "$window" || ts_fail "the window did not take the focus"
    shot 1-overview
    # The hold itself: the X server repeats the key meanwhile.
    xdotool keydown Return
    sleep 1.5
    xdotool keyup Return
    # Quiet for a second: a wizard that went on acting on repeats would not be.
    shot 2-after-held-return 1-overview 1
    if same_picture 1-overview 2-after-held-return; then
      ts_fail "the held Return did not leave the Overview"
    else
      ts_pass "the held Return left the Overview"
    fi
    xdotool key shift+Tab
    shot 3-back-highlighted 2-after-held-return
    xdotool key Return
    shot 4-back-on-overview 3-back-highlighted
    if same_picture 1-overview 4-back-on-overview; then
      ts_pass "Back from where the held Return stopped is the Overview: it stopped on the Options page"
    else
      ts_fail "Back did not lead to the Overview as it was: the held Return did not stop on the Options page"
    fi
    xdotool key Escape
    wait_until 10 ts_has_other_window "$window" || ts_fail "the quit question did not open"
    shot 5-quit-question 4-back-on-overview
    xdotool key Return
  fi
  ts_inside_wait
  echo "  screenshots: $shots"
}

ts_main "$@"
