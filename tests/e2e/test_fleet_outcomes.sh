#!/usr/bin/env bash
# What a management tool reads: for each outcome, the silent run's exit status
# with -exitstatus says what is on the disk afterwards, the dry run of the same
# layout predicts it, and no run waits for ever. Rows, one sandbox session each:
#   plain        the demo installation: 0, nothing left
#   rerun        a run killed (SIGKILL) once it has removed the product bundle,
#                while it works on a long path list, then
#                a new run: the lock is free at once and the new run finishes
#                the job (0, nothing left)
#   clean        a copy of the uninstaller run on a machine without the product: 0
#   refused      a listed folder whose parent was swapped for a link into /etc: 6
#   unstartable  the finalizer's script is not executable: 4, the product folder
#                stays and nothing is left writable by others
#   mount        the product folder is a mount point: 4, the plan says so first
#                (where the sandbox may mount)
#   twice        two runs started together: one does the work (0), the other
#                changes nothing and says so (8); neither hangs
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

readonly kExe="$kTsProduct/$TS_E2E_BUNDLE_NAME/Contents/MacOS/TsUninstall"

# run_status EXE OPTION...: one bounded run; its exit status in $status, its log
# in $TS_E2E_LOG.
run_status() {
  local exe=$1
  shift
  TS_E2E_LOG=$(mktemp /tmp/ts-run.XXXXXX)
  status=0
  (cd / && exec env -u DISPLAY /usr/bin/timeout 60 "$exe" "$@" >/dev/null 2>"$TS_E2E_LOG" </dev/null) || status=$?
}

# wait_for_finalizer [PATH]: until PATH (the uninstaller bundle) is gone, bounded.
wait_for_finalizer() {
  wait_until "$kTsFinalizerWait" ts_all_gone "${1:-$kTsProduct/$TS_E2E_BUNDLE_NAME}" || true
}

# expect ROW STATUS: the dry run of the layout as it is now gives STATUS, and so
# does the run; then the finalizer is waited for.
expect() {
  local row=$1 exe=${3:-$kExe}
  run_status "$exe" -dryrun -exitstatus
  assert_eq "$2" "$status" "$row: the dry run's status"
  run_status "$exe" -silent -exitstatus
  assert_eq "$2" "$status" "$row: the run's status"
  wait_for_finalizer
}

# shellcheck disable=SC2317 # called by wait_until
bundle_gone() { [ ! -e "$kTsProduct/Tessarin 2019.app" ]; }

# The product's list with, after the product bundle (which a run removes first), listed
# folders that a run takes a while to work through.
long_list() {
  local list="$kTsProduct/$TS_E2E_BUNDLE_NAME/Contents/Resources/PathList.plist" entries="" i
  for i in $(seq 1 400); do
    mkdir -p "/Library/Application Support/Orvane/Tessarin 2019/part-$i"
    entries+="<string>/Library/Application Support/Orvane/Tessarin 2019/part-$i</string>"
  done
  ts_write_path_list "$list" "$kTsProduct"
  sed -i "s|<array><string>$kTsProduct/Tessarin 2019.app</string>|&$entries|" "$list"
}

inside() {
  local row=$1
  [ "$row" = clean ] || bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  case "$row" in
    plain)
      expect plain 0
      wait_for_finalizer "$kTsProduct"
      assert_missing "$kTsProduct"
      assert_eq "" "$(pkgutil --pkgs)" "no receipt is left"
      ;;
    rerun)
      long_list
      (cd / && exec env -u DISPLAY "$kExe" -silent >/dev/null 2>&1 </dev/null) &
      local victim=$!
      # Stopped once it has begun: the product bundle, its first path, is gone.
      wait_until 30 bundle_gone || ts_fail "the run to be killed did not begin"
      kill -KILL "$victim" 2>/dev/null || :
      wait "$victim" 2>/dev/null || :
      run_status "$kExe" -silent -exitstatus
      assert_eq 0 "$status" "the run after the killed one"
      assert_not_contains "$(cat "$TS_E2E_LOG")" "Another uninstallation is running" "the killed run's lock is free"
      assert_contains "$(cat "$TS_E2E_LOG")" "is gone already (an earlier run removed it): it counts as removed" \
        "the re-run takes the bundle as removed"
      wait_for_finalizer "$kTsProduct"
      assert_missing "$kTsProduct"
      assert_missing "/Library/Application Support/Orvane/Tessarin 2019"
      assert_eq "" "$(pkgutil --pkgs)" "no receipt is left"
      ;;
    clean)
      local copy=/Users/Shared/tools/Uninstaller.app
      mkdir -p "${copy%/*}"
      cp -a "$TS_E2E_BUNDLE" "$copy"
      ts_write_path_list "$copy/Contents/Resources/PathList.plist" "$kTsProduct"
      expect clean 0 "$copy/Contents/MacOS/TsUninstall"
      assert_contains "$(cat "$TS_E2E_LOG")" "Can't get the tessBundle directory" "the list check's words stay"
      assert_exists "$copy"
      ;;
    refused)
      local parent="/Library/Application Support/Orvane"
      mv "$parent" "$parent.real"
      ln -s /etc "$parent"
      expect refused 6
      assert_exists /etc/passwd
      assert_contains "$(cat "$TS_E2E_LOG")" "Error:Refused to remove or change" "the refusal is logged"
      ;;
    unstartable)
      chmod 0644 "$kTsProduct/$TS_E2E_BUNDLE_NAME/Contents/Resources/bootstrap.sh"
      run_status "$kExe" -silent -exitstatus
      assert_eq 4 "$status" "the run's status"
      assert_contains "$(cat "$TS_E2E_LOG")" "Error:The product folder stays: the finalizer did not start" \
        "the failed hand-over is logged"
      assert_exists "$kTsProduct/$TS_E2E_BUNDLE_NAME"
      assert_eq "" "$(find /Applications -perm -o+w ! -type l)" "nothing is left writable by all"
      assert_eq "" "$(ts_finalizer_folders)" "the run's finalizer folder is gone"
      ;;
    mount)
      local moved
      moved=$(mktemp -d /Library/product.XXXXXX)
      cp -a "$kTsProduct/." "$moved/"
      rm -rf "${kTsProduct:?}/"*
      if ! mount -t tmpfs tmpfs "$kTsProduct" 2>/dev/null; then
        echo "  (skipped: this sandbox may not mount)"
        return 0
      fi
      cp -a "$moved/." "$kTsProduct/"
      expect mount 4
      assert_contains "$(cat "$TS_E2E_LOG")" "is a mount point; it stays" "the mount point is named"
      assert_exists "$kTsProduct/$TS_E2E_BUNDLE_NAME"
      umount "$kTsProduct"
      ;;
    twice)
      local first second a b
      first=$(mktemp /tmp/ts-status.XXXXXX)
      second=$(mktemp /tmp/ts-status.XXXXXX)
      (run_status "$kExe" -silent -exitstatus && echo "$status" >"$first") &
      a=$!
      (run_status "$kExe" -silent -exitstatus && echo "$status" >"$second") &
      b=$!
      wait "$a" "$b"
      local statuses
      statuses=$(sort <(cat "$first") <(cat "$second") | xargs)
      case "$statuses" in
        "0 8" | "0 0") ts_pass "two runs at once: $statuses" ;;
        *) ts_fail "two runs at once ended with $statuses" ;;
      esac
      wait_for_finalizer "$kTsProduct"
      assert_missing "$kTsProduct"
      assert_eq "" "$(pkgutil --pkgs)" "no receipt is left"
      ;;
  esac
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "the silent run gets the administrator right only as root in this sandbox"
  ts_require_bundle
  ts_require_pkgutil
  local row
  for row in plain rerun clean refused unstartable mount twice; do
    echo "== $row"
    ts_inside -- "$row"
  done
}

ts_main "$@"
