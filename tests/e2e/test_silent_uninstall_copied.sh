#!/usr/bin/env bash
# The uninstaller bundle copied into a folder of the user's, beside private
# files, and run from there with -silent: the product's listed paths and its
# receipts go as the list says, but the folder that holds the copy is not the
# product's, so nothing is made writable and no finalizer starts. That folder,
# its files and their modes stay exactly as they were, and so does the real
# product folder with its own uninstaller.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

# The folder's entries with type, mode, owner, size and checksum.
describe() {
  [ -e "$1" ] || { echo "(no $1)"; return 0; }
  find "$1" -printf '%y %m %u:%g %s %p\n' | LC_ALL=C sort
  find "$1" -type f -print0 | xargs -0 -r md5sum | LC_ALL=C sort
}

# Whether a finalizer runs or was deployed: a process of its scripts, or of one
# in the private temporary folders where the program deploys them (a fresh
# folder in /tmp/TsUninstall-<uid>, or /tmp/TsUninstall.* where that one cannot
# be used; the sandbox sets no TMPDIR), or anything in those folders. Nowhere
# else: the checkout, bound into the sandbox, holds the scripts' sources.
finalizer_traces() {
  local entry cmdline
  for entry in /proc/[0-9]*; do
    cmdline=$({ tr '\0' ' ' <"$entry/cmdline"; } 2>/dev/null) || continue
    [[ "$cmdline" != *tsremwatch* && "$cmdline" != *bootstrap* && "$cmdline" != */tmp/TsUninstall[-.]* ]] ||
      echo "running: $cmdline"
  done
  find /tmp -mindepth 1 -maxdepth 1 -name 'TsUninstall.*' 2>/dev/null || true
  find /tmp -mindepth 2 -path '/tmp/TsUninstall-*/*' 2>/dev/null || true
}

inside() {
  bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  local tools="$HOME/Downloads/tools"
  mkdir -p "$tools/project"
  echo "private notes" >"$tools/notes.txt"
  echo "#!/bin/sh" >"$tools/build.sh"
  head -c 4096 /dev/urandom >"$tools/project/data.bin"
  chmod 0600 "$tools/notes.txt"
  chmod 0700 "$tools/build.sh"
  chmod 0640 "$tools/project/data.bin"
  chmod 0710 "$tools/project"
  chmod 0750 "$tools"
  cp -a "$kTsProduct/$TS_E2E_BUNDLE_NAME" "$tools/"
  local copy="$tools/$TS_E2E_BUNDLE_NAME"
  local removed=("$kTsProduct/Tessarin 2019.app" /Library/Preferences/com.orvane.tessarin2019.plist
    "/Library/Application Support/Orvane/Tessarin 2019" /Library/Caches/com.orvane.tessarin2019
    "$HOME/Library/Application Support/Tessarin 2019" "$HOME/Library/Caches/com.orvane.tessarin2019")

  local before_tools before_all after_tools after_all rc=0 log traces
  before_tools=$(describe "$tools")
  before_all=$(ts_modes)
  log=$(cd / && env -u DISPLAY timeout 120 "$copy/Contents/MacOS/TsUninstall" -silent 2>&1 >/dev/null </dev/null) ||
    rc=$?
  # A finalizer, had one started, would still run now, or have left its doing in
  # the folder.
  traces=$(finalizer_traces)
  after_tools=$(describe "$tools")
  after_all=$(ts_modes)
  echo "--- log of the run:"
  printf '%s\n' "$log"
  echo "---"

  assert_eq 0 "$rc" "exit status"
  assert_contains "$log" "Invoked Tessarin Uninsaller" "the uninstall job ran"
  assert_contains "$log" "Error:The uninstaller's folder $tools is not the product bundle's folder $kTsProduct; nothing is made writable and no finalizer starts" \
    "the refusal names both folders"
  assert_not_contains "$log" "/bin/chmod" "no permission change"
  assert_contains "$log" "Error:Directory Deletion failed" "the run reports its failure"
  assert_eq "" "$traces" "no finalizer was deployed or started"
  assert_same_text "the folder of the copy, its files and their modes" "$before_tools" "$after_tools"
  assert_eq "" "$(pkgutil --pkgs)" "no receipt is left"
  local path
  for path in "${removed[@]}"; do assert_missing "$path"; done
  assert_exists "$kTsProduct/$TS_E2E_BUNDLE_NAME"
  assert_same_text "exactly the listed paths are gone; everything else keeps its mode and owner" \
    "$(printf '%s\n' "$before_all" | ts_without "${removed[@]}")" "$after_all"
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "the silent run gets the administrator right only as root in this sandbox"
  ts_require_bundle
  ts_require_pkgutil
  echo "== the uninstaller copied to a folder of private files"
  ts_inside --
}

ts_main "$@"
