#!/usr/bin/env bash
# A silent uninstallation by an administrator who is not root, with
# -username/-password: the privileged commands run through sudo, the rest as
# the user. The demo installation goes exactly as the path list says, the
# receipts are forgotten, only the product folder's permissions change, and the
# finalizer, running as the user, removes the uninstaller and the product
# folder (/Applications is root:sudo 0775, as the demo lays it out). Runs in the
# root-built sandbox, as a user that exists only there. Scenario "rootonly" also
# lists a file in a folder that only root may open: the uninstaller resolves
# that folder with the administrator's rights and the file goes, its neighbour
# stays. sudo starts once per run, for the bundle's privileged helper, which runs
# every privileged tool; scenario "untrusted" has a helper that its group may
# change: one log line says so and each tool starts sudo, as the run goes on.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

readonly kUser=tsadmin
readonly kRootOnly=/tmp/ts-root-only

inside() {
  local scenario=$1 product="$kTsProduct" options=()
  if [ "$scenario" = untrusted-layout ]; then # as root: a helper that its group may change
    chmod g+w "$product/$TS_E2E_BUNDLE_NAME/Contents/MacOS/TsPrivilegedHelper"
    return
  fi
  if [ "$scenario" = rootonly-layout ]; then # as root, before the drop to the user
    mkdir -p "$kRootOnly/inner"
    chmod 0700 "$kRootOnly"
    echo listed >"$kRootOnly/inner/listed.txt"
    echo "not listed" >"$kRootOnly/inner/other.txt"
    ts_write_path_list "$kTsProduct/$TS_E2E_BUNDLE_NAME/Contents/Resources/PathList.plist" "$kTsProduct" \
      "$kRootOnly/inner/listed.txt"
    return
  fi
  assert_eq "$kUser" "$(id -un)" "the run is the test user's"
  assert_eq "root:sudo 775" "$(stat -c '%U:%G %a' /Applications)" "/Applications belongs to the administrators"
  case "$scenario" in
    keep) options+=(-savepreferences) ;;
  esac
  local bundle="$product/$TS_E2E_BUNDLE_NAME" password
  password=$(head -n 1 "$TS_E2E_SECRET/password")
  ts_uninstall_and_check "$scenario" "$product" "$bundle" "$bundle/Contents/MacOS/TsUninstall" \
    -silent -username "$kUser" -password "$password" "${options[@]+"${options[@]}"}"
  assert_not_contains "$(cat "$TS_E2E_LOG")" "$password" "the password is not in the log"
  if [ "$scenario" = untrusted ]; then
    local why="Privileged commands start sudo one by one: .*TsPrivilegedHelper may be changed by another user"
    assert_eq 1 "$(grep -c "$why" "$TS_E2E_LOG")" "one line says why"
    local commands
    commands=$(ts_sudo_commands "$password")
    assert_not_contains "$commands" "TsPrivilegedHelper" "sudo never ran the helper"
    assert_contains "$commands" "/bin/rm -rf -- " "each tool ran through sudo"
  else
    assert_not_contains "$(cat "$TS_E2E_LOG")" "Privileged commands start sudo one by one" "the helper served"
    ts_assert_helper_started "$password" 1
  fi
  if [ "$scenario" = rootonly ]; then
    local log
    log=$(cat "$TS_E2E_LOG")
    assert_fails "the user may not look into $kRootOnly" ls "$kRootOnly/inner"
    assert_contains "$log" "Resolving $kRootOnly/inner with administrator rights" "the folder was resolved as root"
    assert_contains "$log" "Succesfully deleted $kRootOnly/inner/listed.txt " "the listed file was removed"
    assert_eq "other.txt" "$(printf '%s\n' "$password" | sudo -S -p '' -- ls -A "$kRootOnly/inner")" \
      "only the listed file is gone"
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
  for scenario in plain keep rootonly untrusted; do
    echo "== $scenario"
    printf 'pw-%s\n' "$RANDOM$RANDOM" >"$TS_E2E_TMP/secret/password"
    chmod 0644 "$TS_E2E_TMP/secret/password"
    local steps=$prepare
    case "$scenario" in
      rootonly | untrusted) steps+=$(printf ' && bash %q --inside %q' "$TS_E2E_SCRIPT" "$scenario-layout") ;;
    esac
    ts_inside --root-ns --user "$kUser" \
      --password-file "$TS_E2E_TMP/secret/password" --bind-ro "$TS_E2E_TMP/secret" --prepare "$steps" -- "$scenario"
  done
}

ts_main "$@"
