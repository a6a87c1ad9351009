#!/usr/bin/env bash
# The wizard under Xvfb, driven only by real X key events from outside the
# sandbox: Return on the Overview, Return on the Options page (as root in the
# sandbox the right is granted without a dialog; the uninstallation runs), and
# Return (Close) on the Feedback page ends the program. Then the demo product
# is gone as after a silent run. A screenshot of every page is kept in
# <build>/test-output/wizard-xvfb/keyboard/.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

inside() {
  bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  local product="/Applications/Tessarin 2019"
  local bundle="$product/$TS_E2E_BUNDLE_NAME"
  TS_E2E_WINDOW_MODE=1 ts_uninstall_and_check plain "$product" "$bundle" "$bundle/Contents/MacOS/TsUninstall"
}

# shot NAME [PREVIOUS [QUIET]]: a screenshot once the window shows something other than
# the screenshot PREVIOUS and has settled.
shot() {
  ts_settled_screenshot "$shots/$1.png" "${2:+$shots/$2.png}" "${3:-}"
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "the wizard gets the administrator right without a dialog only as root in this sandbox"
  ts_require_bundle
  ts_require_pkgutil
  local window
  ts_wizard_on_xvfb keyboard
  if [ -z "$window" ]; then
    ts_fail "the wizard's window did not appear"
  else
    ts_pass "the wizard's window is on the display"
    xdotool windowfocus --sync "$window" || ts_fail "the window did not take the focus"
    shot 1-overview
    xdotool key Return
    shot 2-options 1-overview
    xdotool key Return
    # The uninstallation runs (its page animates), then the Feedback page stays.
    shot 3-feedback 2-options 0.6
    xdotool key Return
  fi
  ts_inside_wait

  # Each Return showed another page: no two screenshots are the same picture.
  local a b
  for a in 1-overview 2-options; do
    for b in 2-options 3-feedback; do
      [ "$a" != "$b" ] || continue
      if cmp -s "$shots/$a.png" "$shots/$b.png"; then ts_fail "$a and $b show the same"; else ts_pass "$a differs from $b"; fi
    done
  done
  echo "  screenshots: $shots"
}

ts_main "$@"
