#!/usr/bin/env bash
# A silent uninstallation as root removes the demo installation exactly as the
# path list says, forgets the receipts, changes no permission outside the
# product folder, and, after the program has ended, the finalizer removes the
# uninstaller and the product folder. Three scenarios, one sandbox session each:
#   plain     the product's own path list
#   keep      -savepreferences: the listed paths under the home folder stay
#   hostile   a product folder whose name holds spaces, both quotes, $, back
#             quotes and non-ASCII letters, and a path list that also names a
#             path through a symbolic link into /etc and a path on a read-only
#             mount: the first is refused, the second fails, the run goes on
#   spellings -savepreferences with HOME written four other ways (//U/x, U/x/.,
#             /U/./x, /U/y/../x): each time the same paths stay, one install
#             and run after the other in one session
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

inside() {
  local scenario=$1
  if [ "$scenario" = spellings ]; then
    local spelling bundle="$kTsProduct/$TS_E2E_BUNDLE_NAME" name=${HOME##*/}
    for spelling in "/$HOME" "$HOME/." "${HOME%/*}/./$name" "${HOME%/*}/nobody/../$name"; do
      echo "-- HOME=$spelling"
      bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
      TS_E2E_RUN_HOME=$spelling ts_uninstall_and_check keep "$kTsProduct" "$bundle" \
        "$bundle/Contents/MacOS/TsUninstall" -silent -savepreferences
    done
    return
  fi
  bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  local product="/Applications/Tessarin 2019" options=(-silent)
  case "$scenario" in
    keep) options+=(-savepreferences) ;;
    hostile) product=$(ts_hostile_layout "$TS_E2E_READONLY/victim.txt") ;;
  esac
  local bundle="$product/$TS_E2E_BUNDLE_NAME"
  ts_uninstall_and_check "$scenario" "$product" "$bundle" "$bundle/Contents/MacOS/TsUninstall" "${options[@]}"
  if [ "$scenario" = hostile ]; then
    assert_exists "$TS_E2E_READONLY/victim.txt"
    assert_contains "$(cat "$TS_E2E_LOG")" "Error:Failed to delete $TS_E2E_READONLY/victim.txt" \
      "the removal on the read-only mount failed and was logged"
  fi
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "the silent run gets the administrator right only as root in this sandbox"
  ts_require_bundle
  ts_require_pkgutil
  mkdir -p "$TS_E2E_TMP/readonly"
  echo "on a read-only mount" >"$TS_E2E_TMP/readonly/victim.txt"
  export TS_E2E_READONLY="$TS_E2E_TMP/readonly"
  local scenario
  for scenario in plain keep hostile spellings; do
    echo "== $scenario"
    ts_inside --bind-ro "$TS_E2E_READONLY" -- "$scenario"
  done
  assert_eq "on a read-only mount" "$(cat "$TS_E2E_TMP/readonly/victim.txt")" "the read-only file is untouched"
}

ts_main "$@"
