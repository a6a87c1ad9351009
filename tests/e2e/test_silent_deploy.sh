#!/usr/bin/env bash
# The deployment command lines of the README, run as written in the sandbox:
# -dryrun changes no byte of the installation and prints the plan; the root
# command line then uninstalls, exits 0, and its JSON report names every item
# with an outcome that matches what is left.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

readonly kReport=/Library/Logs/tessarin-uninstall.json

# The command line that follows the README's marker NAME.
readme_command() {
  sed -n "/^<!-- e2e: $1 -->\$/{n;s/^    //;p;}" "$TS_E2E_REPO/README.md"
}

inside() {
  bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  mkdir -p /Library/Logs
  local exe="$kTsProduct/$TS_E2E_BUNDLE_NAME/Contents/MacOS/TsUninstall" before after plan rc=0
  before=$(ts_snapshot)
  plan=$(cd / && env -u DISPLAY "$exe" -dryrun 2>/dev/null </dev/null) || rc=$?
  after=$(ts_snapshot)
  assert_eq 0 "$rc" "the dry run exits 0"
  assert_same_text "every file of the installation is byte-identical after -dryrun" "$before" "$after"
  printf '%s\n' "$plan"
  assert_contains "$plan" $'remove\tpath\t/Library/Caches/com.orvane.tessarin2019\t(listed folder)' "the plan names a path"
  assert_contains "$plan" $'remove\treceipt\tcom.orvane.tessarin2019.app' "the plan names a receipt"
  assert_contains "$plan" $'remove\tself\t'"$kTsProduct" "the plan hands the product folder to the finalizer"

  local command
  command=$(readme_command root)
  assert_contains "$command" "-silent -exitstatus -report $kReport" "the README gives the root command line"
  rc=0
  (cd / && env -u DISPLAY bash -c "$command" >/dev/null 2>/tmp/ts-run.log </dev/null) || rc=$?
  assert_eq 0 "$rc" "the README's command line exits 0: done, everything gone"
  python3 - "$kReport" <<'PY' || ts_fail "the report does not match what is left"
import json, os, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
assert report["schema"] == 1, report["schema"]
assert report["result"] == {"code": 1, "name": "done"}, report["result"]
assert report["exitStatus"] == 0 and report["options"]["exitStatus"] is True
assert report["user"] == "root"
kinds = [item["kind"] for item in report["items"]]
assert kinds[0] == "defaults" and kinds[1] == "dock" and kinds[-1] == "self", kinds
for item in report["items"]:
    if item["kind"] == "path":
        there = os.path.lexists(item["item"])
        assert item["stillThere"] == there, item
        if item["action"] == "remove":
            assert not there and item["outcome"] == "gone", item
    if item["kind"] == "receipt":
        assert item["succeeded"] is True, item
print("  ok: the report parses and matches the layout (%d items)" % len(report["items"]))
PY
  assert_not_contains "$(cat "$kReport")" "PATH=" "no environment in the report"
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "the silent run gets the administrator right only as root in this sandbox"
  ts_require_bundle
  ts_require_pkgutil
  ts_inside -- run
}

ts_main "$@"
