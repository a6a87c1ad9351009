#!/usr/bin/env bash
# While the demo product runs, a silent run refuses: the product-is-running
# alert on stderr, no uninstall job, nothing of the installation changed, the
# Dock left alone. After the product has ended, a run removes the product's
# user defaults and its Dock tile, keeps the Dock's other tiles in order and
# tells the Dock (here a stand-in process of that name) to quit.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

readonly kProduct="/Applications/Tessarin 2019"
readonly kUninstaller="$kProduct/Tessarin 2019 Uninstaller.app"
readonly kProductExe="$kProduct/Tessarin 2019.app/Contents/MacOS/Tessarin"

# The tile locations of the Dock list, one a line, in list order.
dock_urls() {
  grep -A1 '<key>_CFURLString</key>' "$HOME/Library/Preferences/com.apple.dock.plist" |
    sed -n 's:.*<string>\(.*\)</string>.*:\1:p'
}

# run_silent: the uninstaller's stderr; its exit status in $rc.
run_silent() {
  rc=0
  err=$(cd / && env -u DISPLAY timeout 60 "$kUninstaller/Contents/MacOS/TsUninstall" -silent 2>&1 >/dev/null </dev/null) ||
    rc=$?
  echo "--- stderr of the run ($1):"
  printf '%s\n' "$err"
  echo "---"
}

# runs_as PID EXE: whether process PID runs EXE (a condition for wait_until).
# shellcheck disable=SC2317 # called through wait_until
runs_as() { [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$2" ]; }

# ended PID: whether process PID has ended (it may still wait to be collected).
# shellcheck disable=SC2317 # called through wait_until
ended() { ! kill -0 "$1" 2>/dev/null || [ "$(cut -d ' ' -f 3 "/proc/$1/stat" 2>/dev/null)" = Z ]; }

inside() {
  bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  local defaults="$HOME/Library/Preferences/com.orvane.tessarin2019.plist"
  local product_tile="file:///Applications/Tessarin%202019/Tessarin%202019.app/"
  local alert rc err before after urls_before
  alert=$(ts_localized "$kUninstaller" IDS_TSINST_MGS)
  [ -n "$alert" ] || ts_fail "no IDS_TSINST_MGS in the bundle's English strings"
  urls_before=$(dock_urls)
  assert_contains "$urls_before" "$product_tile" "the demo Dock list holds the product's tile"

  # The Dock's stand-in: killall finds it by its name.
  cp /bin/sleep /tmp/Dock
  /tmp/Dock 600 &
  local dock=$!
  "$kProductExe" 600 &
  local product=$!
  wait_until 5 runs_as "$product" "$kProductExe" || true
  # A script that execs another program would run under that program's path,
  # where no scan can see the product.
  local running
  running=$(readlink "/proc/$product/exe" || true)
  if [ "$running" != "$kProductExe" ]; then
    ts_fail "the demo product must be an executable of its own; it runs as '$running'"
    return
  fi

  before=$(ts_snapshot)
  run_silent "product running"
  after=$(ts_snapshot)
  assert_eq 0 "$rc" "exit status while the product runs"
  assert_contains "$err" "$alert" "stderr holds the product-is-running alert"
  assert_contains "$err" "We've found Tessarin" "the product process was found"
  assert_not_contains "$err" "Invoked Tessarin Uninsaller" "no uninstall job ran"
  assert_same_text "nothing of the installation changed" "$before" "$after"
  assert_succeeds "the Dock was left alone" kill -0 "$dock"

  kill "$product"
  wait "$product" || true
  run_silent "product ended"
  assert_contains "$err" "Tessarin Not found" "the product no longer runs"
  assert_contains "$err" "App user defaults deleted" "the defaults step succeeded"
  assert_missing "$defaults"
  assert_exists "$HOME/Library/Preferences/com.example.editor.plist"
  assert_same_text "the Dock list holds the other tiles, in order" \
    "$(printf '%s\n' "$urls_before" | grep -v -x -F "$product_tile")" "$(dock_urls)"
  local dock_status=0
  wait_until 5 ended "$dock" || true
  wait "$dock" || dock_status=$?
  assert_eq 143 "$dock_status" "the Dock was told to quit (SIGTERM)"
}

outside() {
  # The job, and so the check, comes only after the administrator right is
  # granted; inside bubblewrap only root has it.
  [ "$(id -u)" -eq 0 ] || ts_skip "the silent run gets the administrator right only as root here"
  ts_require_bundle
  ts_require_pkgutil
  ts_inside --
}

ts_main "$@"
