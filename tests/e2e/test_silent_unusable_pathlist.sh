#!/usr/bin/env bash
# A silent run with an unusable path list (missing, not a property list, nested
# 200,000 deep in either format, or naming "/" as the product bundle) shows the
# "uninstaller is damaged" alert as text on stderr, ends normally and removes
# nothing of the installation: no Dock tile, no defaults.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly kUninstaller="/Applications/Tessarin 2019/Tessarin 2019 Uninstaller.app"

# inside HOW: HOW is "missing", "broken", "deep-xml", "deep-binary" or "bundle-is-root".
inside() {
  local how=$1 pathlist="$kUninstaller/Contents/Resources/PathList.plist"
  bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  assert_exists "$pathlist"
  case "$how" in
    missing) rm -f -- "$pathlist" ;;
    broken) printf '<?xml version="1.0"?>\n<plist version="1.0"><dict><key>REMOVE_LIST\n' >"$pathlist" ;;
    deep-*)
      "$TS_E2E_BUILD/tests/ts_deep_plist" "$pathlist" "$pathlist.deep" "${how#deep-}" 200000 ||
        ts_fail "ts_deep_plist wrote no $how path list"
      mv -f -- "$pathlist.deep" "$pathlist"
      ;;
    bundle-is-root)
      python3 -c 'import plistlib, sys
with open(sys.argv[1], "rb") as f: root = plistlib.load(f)
root["TESS_BUNDLE_DIR"] = "/"
with open(sys.argv[1], "wb") as f: plistlib.dump(root, f)' "$pathlist"
      ;;
  esac

  local alert before after rc=0 err
  alert=$(ts_localized "$kUninstaller" IDS_CRPTFL_MSG)
  [ -n "$alert" ] || ts_fail "no IDS_CRPTFL_MSG in the bundle's English strings"
  before=$(ts_snapshot)
  err=$(cd / && env -u DISPLAY timeout 60 "$kUninstaller/Contents/MacOS/TsUninstall" -silent 2>&1 >/dev/null </dev/null) || rc=$?
  after=$(ts_snapshot)

  echo "--- stderr of the run ($how path list):"
  printf '%s\n' "$err"
  echo "---"
  assert_eq 0 "$rc" "exit status with a $how path list"
  assert_contains "$err" "$alert" "stderr holds the alert text"
  assert_not_contains "$err" "Invoked Tessarin Uninsaller" "no uninstall job ran"
  assert_same_text "nothing of the installation changed" "$before" "$after"
  if [ "$how" = bundle-is-root ]; then
    assert_contains "$err" "Error:The product bundle path / is refused: the root folder" "the refusal is logged"
  fi
}

outside() {
  # The job, and so the alert, comes only after the administrator right is
  # granted; inside bubblewrap only root has it (sudo cannot gain root there).
  [ "$(id -u)" -eq 0 ] || ts_skip "the silent run gets the administrator right only as root here"
  ts_require_bundle
  [ -x "$TS_E2E_BUILD/tests/ts_deep_plist" ] || ts_skip "ts_deep_plist is not built"
  echo "== path list missing"
  ts_inside -- missing
  local how
  for how in broken deep-xml deep-binary bundle-is-root; do
    echo "== path list $how"
    ts_inside -- "$how"
  done
}

ts_main "$@"
