#!/usr/bin/env bash
# shellcheck disable=SC2024 # the redirects feed sudo the password, on purpose
# A silent run with the right user name but a wrong password gets no
# administrator rights: no uninstall job runs and nothing changes. Runs in the
# root-built sandbox, as a user that exists only there and may use sudo.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly kUninstaller="/Applications/Tessarin 2019/Tessarin 2019 Uninstaller.app"
readonly kUser=tswrongpw

inside() {
  assert_eq "$kUser" "$(id -un)" "the run is the test user's"
  assert_exists "$kUninstaller/Contents/MacOS/TsUninstall"
  assert_fails "no sudo ticket before the run" sudo -n true

  local before after rc=0 err wrong="Not-The-Password-$RANDOM"
  before=$(ts_snapshot)
  err=$(cd / && env -u DISPLAY timeout 60 "$kUninstaller/Contents/MacOS/TsUninstall" \
    -silent -username "$kUser" -password "$wrong" 2>&1 >/dev/null </dev/null) || rc=$?
  after=$(ts_snapshot)

  echo "--- stderr of the run:"
  printf '%s\n' "$err"
  echo "---"
  assert_eq 0 "$rc" "exit status"
  assert_not_contains "$err" "Invoked Tessarin Uninsaller" "no uninstall job ran"
  assert_not_contains "$err" "$wrong" "the password is not in the log"
  assert_same_text "nothing of the installation changed" "$before" "$after"
  assert_fails "the wrong password left no sudo ticket" sudo -n true
  ts_assert_helper_started "$(head -n 1 "$TS_E2E_SECRET/password")" 0
  # The refusal is the password's: in this sandbox the right one works.
  assert_eq 0 "$(sudo -S -p '' id -u <"$TS_E2E_SECRET/password")" "the right password gains root here"
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "the sudo sandbox needs root to build"
  ts_require_bundle
  mkdir -m 0755 "$TS_E2E_TMP/secret"
  printf 'pw-%s\n' "$RANDOM$RANDOM" >"$TS_E2E_TMP/secret/password"
  chmod 0644 "$TS_E2E_TMP/secret/password"
  export TS_E2E_SECRET="$TS_E2E_TMP/secret"
  local prepare
  prepare=$(printf 'bash %q --bundle %q >/dev/null' "$TS_E2E_REPO/scripts/install-demo" "$TS_E2E_BUNDLE")
  ts_inside --root-ns --user "$kUser" --password-file "$TS_E2E_SECRET/password" \
    --bind-ro "$TS_E2E_SECRET" --prepare "$prepare" --
}

ts_main "$@"
