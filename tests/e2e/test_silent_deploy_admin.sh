#!/usr/bin/env bash
# The README's command line for an administrator who is not root, run as
# written in the root-built sandbox as a user that exists only there: the
# password comes on standard input (a shell variable and the printf builtin,
# so it is in no argument list and no environment), the run exits 0, the
# product and its receipts are gone, and neither the log nor the report holds
# the password. Scenario "empty": -passwordstdin with nothing on standard input
# is refused with its log line, gets no rights (exit status 2) and changes
# nothing.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

readonly kUser=tsdeploy
# As the README writes it, for the administrator's shell to expand.
# shellcheck disable=SC2088 # the tilde is the README's text
readonly kReadmeReport='~/Library/Logs/tessarin-uninstall.json'

# The command line that follows the README's marker NAME.
readme_command() {
  sed -n "/^<!-- e2e: $1 -->\$/{n;s/^    //;p;}" "$TS_E2E_REPO/README.md"
}

inside() {
  local scenario=$1
  assert_eq "$kUser" "$(id -un)" "the run is the test user's"
  assert_fails "no sudo ticket before the run" sudo -n true
  local command exe="$kTsProduct/$TS_E2E_BUNDLE_NAME/Contents/MacOS/TsUninstall" log rc=0 before after
  command=$(readme_command admin)
  assert_contains "$command" "-silent -exitstatus -username \"\$ADMIN\" -passwordstdin -report $kReadmeReport" \
    "the README gives the administrator's command line"
  local report=$HOME/Library/Logs/tessarin-uninstall.json
  mkdir -p "$HOME/Library/Logs"
  local password
  password=$(head -n 1 "$TS_E2E_SECRET/password")
  rm -f "$report"
  # The report's folder aside: the report is written in either scenario.
  before=$(ts_snapshot | grep -v -F "$HOME/Library/Logs")
  if [ "$scenario" = readme ]; then
    # PASSWORD and ADMIN are shell variables of this subshell only: not exported.
    # shellcheck disable=SC2034 # the README's command line, run by eval, uses them
    (
      cd /
      unset DISPLAY
      PASSWORD=$password
      ADMIN=$kUser
      eval "$command"
    ) >/dev/null 2>/tmp/ts-run.log || rc=$?
  else
    (cd / && env -u DISPLAY "$exe" -silent -exitstatus -username "$kUser" -passwordstdin -report "$report" \
      </dev/null >/dev/null 2>/tmp/ts-run.log) || rc=$?
  fi
  log=$(cat /tmp/ts-run.log)
  echo "--- log of the run ($scenario):"
  printf '%s\n' "$log"
  echo "---"
  assert_not_contains "$log" "$password" "the password is not in the log"
  assert_exists "$report"
  assert_not_contains "$(cat "$report")" "$password" "the password is not in the report"

  assert_eq "-rw-r--r-- $kUser" "$(stat -c '%A %U' "$report")" "the report is the administrator's own, mode 0644"
  if [ "$scenario" = readme ]; then
    wait_until "$kTsFinalizerWait" ts_all_gone "$kTsProduct" || true
    assert_eq 0 "$rc" "the README's command line exits 0: done, everything gone"
    assert_contains "$log" "Invoked Tessarin Uninsaller" "the uninstall job ran"
    ts_assert_helper_started "$password" 1
    assert_missing "$kTsProduct"
    assert_missing /Library/Caches/com.orvane.tessarin2019
    assert_missing "$HOME/Library/Caches/com.orvane.tessarin2019"
    assert_eq "" "$(pkgutil --pkgs)" "no receipt is left"
    assert_exists "/Applications/Other Product.app/Contents/Info.txt"
    python3 - "$report" "$kUser" <<'PY' || ts_fail "the report does not say done for the administrator"
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
assert report["result"] == {"code": 1, "name": "done"}, report["result"]
assert report["exitStatus"] == 0, report["exitStatus"]
assert report["options"]["passwordStdin"] is True and report["options"]["userName"] == sys.argv[2], report["options"]
assert report["user"] == sys.argv[2], report["user"]
print("  ok: the report says done, for %s, password from standard input" % report["user"])
PY
  else
    after=$(ts_snapshot | grep -v -F "$HOME/Library/Logs")
    assert_eq 2 "$rc" "no password on standard input: no administrator rights"
    assert_contains "$log" "Error:-passwordstdin: standard input holds nothing; no password is offered" \
      "the refusal's log line"
    assert_not_contains "$log" "Invoked Tessarin Uninsaller" "no uninstall job ran"
    ts_assert_helper_started "$password" 0
    assert_same_text "nothing of the installation changed" "$before" "$after"
    assert_eq "com.orvane.tessarin2019.app com.orvane.tessarin2019.support" "$(pkgutil --pkgs | xargs)" \
      "both receipts are still registered"
    assert_contains "$(cat "$report")" '"name": "no-authorization"' "the report says no rights"
  fi
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "the sudo sandbox needs root to build"
  ts_require_bundle
  ts_require_pkgutil
  mkdir -m 0755 "$TS_E2E_TMP/secret"
  export TS_E2E_SECRET="$TS_E2E_TMP/secret"
  local scenario prepare
  prepare=$(printf 'bash %q --bundle %q >/dev/null' "$TS_E2E_REPO/scripts/install-demo" "$TS_E2E_BUNDLE")
  for scenario in readme empty; do
    echo "== $scenario"
    printf 'pw-%s\n' "$RANDOM$RANDOM" >"$TS_E2E_TMP/secret/password"
    chmod 0644 "$TS_E2E_TMP/secret/password"
    ts_inside --root-ns --user "$kUser" --password-file "$TS_E2E_TMP/secret/password" \
      --bind-ro "$TS_E2E_TMP/secret" --prepare "$prepare" -- "$scenario"
  done
}

ts_main "$@"
