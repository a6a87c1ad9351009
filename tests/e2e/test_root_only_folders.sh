#!/usr/bin/env bash
# The removal step's memo of the folders that only root may change, where such folders
# lead from "/" down to the test's own: the sandbox's /Library. The unit test of the memo
# runs there; outside the sandbox it skips.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly kTest=FolderAnchorTest.RemembersRootsOwnFoldersOnlyWhileTheMemoLives

inside() {
  local out rc=0
  out=$(TMPDIR=/Library "$TS_E2E_BUILD/tests/ts_platform_tests" --gtest_filter="$kTest" 2>&1) || rc=$?
  printf '%s\n' "$out"
  assert_eq 0 "$rc" "the memo's test passes"
  assert_contains "$out" "[       OK ] $kTest" "it ran rather than skipped"
  assert_eq "" "$(find /Library -mindepth 1 -maxdepth 1 -name 'ts-test-*')" "it left nothing in /Library"
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "the folders must belong to root: run as root"
  [ -x "$TS_E2E_BUILD/tests/ts_platform_tests" ] || ts_skip "ts_platform_tests is not built"
  ts_inside
}

ts_main "$@"
