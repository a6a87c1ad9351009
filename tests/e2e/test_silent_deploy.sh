#!/usr/bin/env bash
# The deployment command lines of the README, run as written in the sandbox:
# -dryrun changes no byte of the installation and prints the plan; a misspelt
# option with -exitstatus is a usage error that changes nothing; -report at a
# link, a device, a folder others may write or inside the product folder is
# refused with one Error line and the target left as it was; the root command
# line then uninstalls, exits 0, and its JSON report (a fresh file of root's,
# mode 0644, over a planted one of mode 06777) names every item with an outcome
# that matches what is left.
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
  mkdir -p /Library/Logs && chmod 0755 /Library/Logs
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

  # Misspelt options with -exitstatus: status 64, one log line, nothing done.
  local args log
  for args in "-silent -exitstatus -slient" "-silent -exitStatus -exitstatus" "--silent -exitstatus" \
    "-silent -exitstatus -report"; do
    rc=0
    # shellcheck disable=SC2086 # each row is a list of words
    log=$(cd / && env -u DISPLAY "$exe" $args 2>&1 >/dev/null </dev/null) || rc=$?
    assert_eq 64 "$rc" "$args: the usage status"
    assert_eq 1 "$(printf '%s\n' "$log" | wc -l)" "$args: one log line"
    assert_contains "$log" "Error:The command line is not understood (" "$args: the line says why"
  done
  after=$(ts_snapshot)
  assert_same_text "the misspelt command lines changed nothing" "$before" "$after"

  # Report targets that are refused as root; each is left exactly as it was.
  mkdir -m 0777 /Library/Shared-Logs
  ln -s /etc/passwd /Library/Logs/passwd.json
  local row target reason look
  for row in "/dev/stdout|it is a symbolic link" "/dev/null|it is a device" \
    "/Library/Logs/passwd.json|it is a symbolic link" "/Library/Logs|it is a folder" \
    "/tmp/tessarin-uninstall.json|users other than root may write its folder" \
    "/Library/Shared-Logs/tessarin-uninstall.json|users other than root may write its folder" \
    "$kTsProduct/tessarin-uninstall.json|it lies in $kTsProduct, which this uninstallation removes"; do
    target=${row%%|*}
    reason=${row#*|}
    look=$(stat -c '%F %a %u %i %s' "$target" 2>/dev/null; readlink "$target"; md5sum </etc/passwd)
    rc=0
    log=$(cd / && env -u DISPLAY "$exe" -dryrun -exitstatus -report "$target" 2>&1 >/dev/null </dev/null) || rc=$?
    assert_eq 0 "$rc" "-report $target: the dry run itself goes on"
    assert_eq "Error:Cannot write the report $target: $reason" \
      "$(printf '%s\n' "$log" | grep -F 'Error:' | sed 's/^.*TsUninstall\[[0-9:]*\] //')" \
      "-report $target: one Error line, saying why"
    assert_eq "$look" "$(stat -c '%F %a %u %i %s' "$target" 2>/dev/null; readlink "$target"; md5sum </etc/passwd)" \
      "-report $target: left as it was"
  done
  rm /Library/Logs/passwd.json
  rmdir /Library/Shared-Logs
  # A file planted where the report goes, set-id bits and all: replaced by root's own.
  install -m 06777 /dev/null "$kReport"

  local command
  command=$(readme_command root)
  assert_contains "$command" "-silent -exitstatus -report $kReport -allusers" "the README gives the root command line"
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
# With -allusers every user's defaults come before the Docks, and those before the paths.
assert kinds[0] == "defaults" and "dock" in kinds and kinds[-1] == "self", kinds
assert kinds.index("dock") < kinds.index("path") and "defaults" not in kinds[kinds.index("dock"):], kinds
assert report["options"]["allUsers"] is True and isinstance(report["skippedUsers"], list)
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
  assert_eq "-rw-r--r-- root" "$(stat -c '%A %U' "$kReport")" "the report is root's own, mode 0644"

  # The README's wait for the finalizer, then its finished report.
  local wait_line
  wait_line=$(readme_command wait)
  # shellcheck disable=SC2016 # the line's own text
  assert_contains "$wait_line" '/proc/$1/stat' "the README gives the line that waits"
  R=$kReport timeout 30 bash -c "$wait_line" || ts_fail "the README's wait did not end"
  assert_missing "$kTsProduct"
  python3 - "$kReport" <<'PY' || ts_fail "the finished report does not say what became of the product folder"
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
assert report["finalizer"]["finished"] is True, report["finalizer"]
assert report["exitStatus"] == 0, report["exitStatus"]
selves = [item for item in report["items"] if item["kind"] == "self"]
assert [item["outcome"] for item in selves] == ["gone"], selves
assert selves[0]["stillThere"] is False, selves
print("  ok: the finished report says the product folder is gone")
PY
  assert_eq "tessarin-uninstall.json" "$(ls -A /Library/Logs)" "no finished version is left beside the report"
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "the silent run gets the administrator right only as root in this sandbox"
  ts_require_bundle
  ts_require_pkgutil
  ts_inside -- run
}

ts_main "$@"
