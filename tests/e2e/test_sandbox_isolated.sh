#!/usr/bin/env bash
# shellcheck disable=SC2024 # the redirects feed sudo the password, on purpose
# The sandbox keeps its hands off the host: the host's folders are read-only
# inside, the product's folders are writable but private to the sandbox, the
# receipt tool appears at /usr/sbin/pkgutil only when given, and the process
# table shows only the sandbox. Checked for bubblewrap (as the caller and, when
# root, as an unprivileged uid) and, when root, for the --root-ns sandbox.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# inside MARKER EXPECT_PKGUTIL(yes|no) [EXPECT_USER]
inside() {
  local marker=$1 expect_pkgutil=$2 expect_user=${3:-}
  local dir

  for dir in /etc /usr /usr/sbin /home /var/lib /var/log /; do
    assert_fails "writing to $dir fails" touch "$dir/$marker"
  done
  # The product's folders are root's: the test user writes to them through sudo.
  local -a product_dirs=(/Applications /Library /Users /var/db/receipts)
  for dir in /tmp "$HOME" "${product_dirs[@]}"; do
    [ -z "$expect_user" ] || [ "$dir" = /tmp ] || [ "$dir" = "$HOME" ] || continue
    assert_succeeds "writing to $dir succeeds" touch "$dir/$marker"
  done
  assert_contains "$HOME" /Users/ "HOME is below /Users"

  # An environment of the sandbox's own: nothing of the caller's desktop or session.
  assert_eq "" "${HOST_ONLY_VARIABLE:-}${QT_QPA_PLATFORMTHEME:-}" "the caller's other variables stay outside"
  assert_eq "/run/user/$(id -u)" "${XDG_RUNTIME_DIR:-}" "XDG_RUNTIME_DIR is the sandbox's"
  assert_eq "700 $(id -un)" "$(stat -c '%a %U' "$XDG_RUNTIME_DIR")" "XDG_RUNTIME_DIR is the user's alone"
  assert_eq "unix:path=$XDG_RUNTIME_DIR/bus" "${DBUS_SESSION_BUS_ADDRESS:-}" "the session bus is looked for there"
  assert_missing "$XDG_RUNTIME_DIR/bus"
  assert_eq "$XDG_RUNTIME_DIR/config $XDG_RUNTIME_DIR/cache" "${XDG_CONFIG_HOME:-} ${XDG_CACHE_HOME:-}" \
    "configuration and caches go to the runtime folder, not to the home"
  assert_succeeds "the checkout is readable inside" test -r "$TS_E2E_REPO/scripts/sandbox"
  if [ -n "${TS_E2E_OPEN:-}" ]; then
    assert_eq "readable" "$(cat "$TS_E2E_OPEN/note" 2>&1)" "a bound folder below a folder of mode 0700 is readable"
    assert_eq "open" "$(ls -A "$(dirname "$TS_E2E_OPEN")")" "of that folder only the way to the bound one shows"
  fi

  # /usr/sbin holds the host's programs, plus the receipt tool when given.
  local listing expected
  listing=$(find /usr/sbin -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort)
  expected=$TS_E2E_HOST_SBIN
  if [ "$expect_pkgutil" = yes ]; then
    expected=$(printf '%s\npkgutil\n' "$TS_E2E_HOST_SBIN" | sed '/^$/d' | LC_ALL=C sort)
    assert_eq "stand-in pkgutil $marker" "$(/usr/sbin/pkgutil 2>&1)" "/usr/sbin/pkgutil is the given tool"
  else
    assert_missing /usr/sbin/pkgutil
  fi
  assert_same_text "/usr/sbin lists the host's entries" "$expected" "$listing"
  assert_succeeds "host programs in /usr/sbin run" /usr/sbin/chroot --version

  # Only the sandbox's processes: not the host's marker process, and few.
  local cmdlines count
  cmdlines=$(for f in /proc/[0-9]*/cmdline; do tr '\0' ' ' <"$f" 2>/dev/null; echo; done)
  assert_not_contains "$cmdlines" "$marker-host" "the host's processes are not in /proc"
  assert_not_contains "$(ps -eo args)" "$marker-host" "ps does not show the host's processes"
  count=$(find /proc -mindepth 1 -maxdepth 1 -name '[0-9]*' | wc -l)
  if [ "$count" -le 10 ]; then ts_pass "$count processes in the sandbox"; else
    ts_fail "$count processes visible in the sandbox:"$'\n'"$(ps -eo pid,args)"
  fi

  if [ -n "$expect_user" ]; then
    assert_eq "$expect_user" "$(id -un)" "the command runs as the sandbox's user"
    assert_eq "/Users/$expect_user" "$HOME" "HOME is the user's folder"
    assert_contains "$(id -Gn)" sudo "the user is in group sudo"
    assert_eq "$expect_user" "$(stat -c %U "$HOME")" "the user owns the home folder"
    assert_fails "no sudo ticket without a password" sudo -n true
    assert_fails "a wrong password is refused" sudo -S -p '' -v <<<"not-the-password"
    # Each sudo gets the password on stdin: tickets are keyed by the parent
    # process, and every check runs in a subshell of its own.
    local pw=$TS_E2E_SECRET/password
    assert_eq 0 "$(sudo -S -p '' id -u <"$pw")" "the right password gains root"
    for dir in "${product_dirs[@]}"; do
      assert_fails "the user alone cannot write to $dir" touch "$dir/$marker"
      assert_succeeds "root inside writes to $dir" sudo -S -p '' touch "$dir/$marker" <"$pw"
    done
    # Root inside, for real (the error is the file system's, not sudo's).
    assert_contains "$(sudo -S -p '' touch "/etc/$marker" <"$pw" 2>&1)" "Read-only file system" \
      "root inside still cannot write /etc"
    assert_contains "$(sudo -S -p '' mount -o remount,rw /usr <"$pw" 2>&1)" "permission denied" \
      "root inside cannot remount /usr writable"
    assert_contains "$(sudo -S -p '' chroot / true <"$pw" 2>&1)" "Operation not permitted" \
      "root inside cannot chroot again"
  fi
}

# Host side: the marks written inside must not be here.
assert_host_untouched() {
  local marker=$1 path
  for path in "/Applications/$marker" "/Library/$marker" "/tmp/$marker" "/var/db/receipts/$marker" \
    "/etc/$marker" "/usr/$marker" "/home/$marker" "/$marker"; do
    if [ -e "$path" ]; then ts_fail "$path reached the host"; else ts_pass "$path not on the host"; fi
  done
  assert_eq "$host_pkgutil" "$(ls -l /usr/sbin/pkgutil 2>&1 || true)" "the host's /usr/sbin/pkgutil unchanged"
}

outside() {
  local marker="ts-e2e-$$-$RANDOM"
  host_pkgutil=$(ls -l /usr/sbin/pkgutil 2>&1 || true)
  TS_E2E_HOST_SBIN=$(find /usr/sbin -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -vx pkgutil | LC_ALL=C sort)
  export TS_E2E_HOST_SBIN

  # A host process the sandbox must not see.
  bash -c 'exec -a "$0" sleep 300' "$marker-host" &
  host_pid=$!
  trap 'kill "$host_pid" 2>/dev/null || true; rm -rf -- "$TS_E2E_TMP"' EXIT

  # A stand-in for the receipt tool, to see that it is the one bound.
  chmod 0755 "$TS_E2E_TMP"
  printf '#!/bin/sh\necho "stand-in pkgutil %s"\n' "$marker" >"$TS_E2E_TMP/pkgutil"
  chmod 0755 "$TS_E2E_TMP/pkgutil"

  # The caller's session, which must not reach inside.
  export HOST_ONLY_VARIABLE=$marker QT_QPA_PLATFORMTHEME=host-theme DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent

  echo "== bubblewrap, as $(id -un), no receipt tool"
  (unset TS_PKGUTIL; ts_inside -- "$marker" no)
  assert_host_untouched "$marker"
  echo "== bubblewrap, as $(id -un), with TS_PKGUTIL"
  TS_PKGUTIL="$TS_E2E_TMP/pkgutil" ts_inside -- "$marker" yes
  assert_host_untouched "$marker"

  if [ "$(id -u)" -ne 0 ]; then
    echo "(not root: the unprivileged and --root-ns cases need root to set up)"
    return
  fi
  echo "== bubblewrap, as uid 65534"
  # The checkout may lie where uid 65534 may not read (a home of mode 0700): that
  # caller gets copies of the scripts it runs, and this copy as its build folder.
  local rc=0 copy="$TS_E2E_TMP/unprivileged"
  install -d -m 0755 "$copy" "$copy/scripts" "$copy/tests" "$copy/tests/e2e"
  install -m 0755 "$TS_E2E_SANDBOX" "$copy/scripts/"
  install -m 0644 "$TS_E2E_REPO/tests/e2e/lib.sh" "$TS_E2E_SCRIPT" "$copy/tests/e2e/"
  TS_PKGUTIL="$TS_E2E_TMP/pkgutil" setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -u TMPDIR bash "$copy/tests/e2e/$(basename "$TS_E2E_SCRIPT")" --outside-unprivileged "$copy" "$marker" ||
    rc=$?
  case "$rc" in
    0) ;;
    77) echo "(uid 65534 cannot make a bubblewrap sandbox here; that case is skipped)" ;;
    *) ts_fail "the unprivileged bubblewrap case failed (status $rc)" ;;
  esac
  assert_host_untouched "$marker"

  echo "== --root-ns, as a user that exists only inside"
  # A bound folder inside one that only root may enter, beside an entry that stays hidden.
  mkdir -m 0700 "$TS_E2E_TMP/closed"
  mkdir -m 0755 "$TS_E2E_TMP/closed/open"
  echo hidden >"$TS_E2E_TMP/closed/other"
  echo readable >"$TS_E2E_TMP/closed/open/note"
  chmod 0644 "$TS_E2E_TMP/closed/open/note"
  mkdir -m 0755 "$TS_E2E_TMP/secret"
  printf 'pw-%s\n' "$RANDOM$RANDOM" >"$TS_E2E_TMP/secret/password"
  chmod 0644 "$TS_E2E_TMP/secret/password"
  export TS_E2E_SECRET="$TS_E2E_TMP/secret"
  TS_E2E_OPEN="$TS_E2E_TMP/closed/open" TS_PKGUTIL="$TS_E2E_TMP/pkgutil" ts_inside --root-ns --user tse2euser \
    --password-file "$TS_E2E_SECRET/password" --bind-ro "$TS_E2E_SECRET" --bind-ro "$TS_E2E_TMP/closed/open" \
    -- "$marker" yes tse2euser
  assert_host_untouched "$marker"
  assert_eq 700 "$(stat -c %a "$TS_E2E_TMP/closed")" "the host's folder keeps its mode 0700"
  assert_fails "the sandbox's user is not on the host" getent passwd tse2euser
}

# Run as uid 65534 by outside(): the bubblewrap case for a non-root caller.
if [ "${1:-}" = --outside-unprivileged ]; then
  TS_E2E_SCRIPT=$(realpath "$0")
  TS_E2E_BUILD=$2
  ts_inside -- "$3" yes
  [ "$ts_failures" -eq 0 ] || exit 1
  exit 0
fi
ts_main "$@"
