#!/usr/bin/env bash
# scripts/sandbox --bind-rw HOST GUEST: what the sandbox writes at GUEST lands in
# HOST, and nothing else of the host becomes writable (not HOST's own folder,
# not the host's folders); a GUEST outside the sandbox's own writable folders is
# refused before anything runs, so that no mount point is made on the host.
# Checked in the bubblewrap sandbox and, when root, in the --root-ns one.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly kGuest=/Library/Handed-In

inside() {
  local marker=$1
  assert_succeeds "writing to $kGuest succeeds" sh -c "echo from-inside >'$kGuest/$marker'"
  assert_fails "writing beside the handed-in folder on the host fails" touch "$TS_E2E_TMP/$marker"
  assert_fails "writing to /etc fails" touch "/etc/$marker"
}

outside() {
  local marker="ts-e2e-$$-$RANDOM" host="$TS_E2E_TMP/handed-in"
  export TS_E2E_TMP
  mkdir -m 0777 "$host"
  chmod 0755 "$TS_E2E_TMP"
  echo "== bubblewrap"
  ts_inside --bind-ro "$TS_E2E_TMP" --bind-rw "$host" "$kGuest" -- "$marker"
  assert_eq from-inside "$(cat "$host/$marker" 2>/dev/null)" "the file written inside is in the host folder"
  rm -f "$host/$marker"
  if [ "$(id -u)" -eq 0 ]; then
    echo "== --root-ns"
    printf 'pw-%s\n' "$RANDOM$RANDOM" >"$TS_E2E_TMP/password"
    ts_inside --root-ns --user tsbindrw --password-file "$TS_E2E_TMP/password" --bind-ro "$TS_E2E_TMP" \
      --bind-rw "$host" "$kGuest" -- "$marker"
    assert_eq from-inside "$(cat "$host/$marker" 2>/dev/null)" "the file written inside is in the host folder"
  fi
  assert_missing "$TS_E2E_TMP/$marker"
  assert_missing "/etc/$marker"

  local guest rc
  for guest in /opt/ts-bind-rw-$$ /usr/ts-bind-rw-$$ /Library /tmp/../etc/ts-bind-rw-$$ relative/path; do
    rc=0
    "$TS_E2E_SANDBOX" --bind-rw "$host" "$guest" -- true 2>/dev/null || rc=$?
    assert_eq 77 "$rc" "--bind-rw to $guest is refused before anything runs"
  done
  assert_missing "/opt/ts-bind-rw-$$"
  assert_missing "/usr/ts-bind-rw-$$"
  assert_missing "/etc/ts-bind-rw-$$"
}

ts_main "$@"
