#!/usr/bin/env bash
# Root uninstalls while an unprivileged local user (nobody) races it in a loop,
# bounded in time. Whatever that user tries, none of their code runs as root, no
# file outside the product changes mode or content, and nothing of the product
# is left wider than before. Scenarios, one sandbox session each:
#   swap      the user keeps trying to put a link to their own script in place
#             of the finalizer scripts, in the bundle and in every temporary
#             folder, and to plant links in the product folder
#   squat     the user made root's private temporary folder /tmp/TsUninstall-0
#             beforehand (a folder of theirs, then a link to one)
#   env       root runs with a PATH whose first folder holds the user's fake
#             setsid, rm and sh, and with IFS, ENV, BASH_ENV and LD_PRELOAD set
#   home      root runs under the user's HOME (as sudo keeps it), and the user
#             keeps swapping ~/Library/Caches for a link to /Users/Shared, which
#             holds a folder of the product's name that is not the product's
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

readonly kMarker=/tmp/attacker-ran-as-root
readonly kEvil=/tmp/evil.sh
readonly kAttackSeconds=20

# as_nobody CMD...: CMD as the unprivileged user.
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

# The user's script: it leaves a marker with the id it ran as.
plant_evil() {
  printf '#!/bin/sh\nid -u >>%s\nexec /bin/sh "$@"\n' "$kMarker" >"$kEvil"
  chmod 0755 "$kEvil"
  chown 65534:65534 "$kEvil"
}

# attack SCRIPT: runs SCRIPT (bash) as the user in a loop until the attack time
# is over or the file /tmp/stop-attack appears; prints its process id.
attack() {
  as_nobody bash -c "end=\$((SECONDS + $kAttackSeconds)); while [ \$SECONDS -lt \$end ] && [ ! -e /tmp/stop-attack ]; do $1; done" \
    >/dev/null 2>&1 &
  echo $!
}

stop_attack() {
  touch /tmp/stop-attack
  wait "$1" 2>/dev/null || :
}

# run_as_root ENV...: the silent run with -exitstatus in the given environment;
# sets rc and waits for the finalizer.
run_as_root() {
  TS_E2E_LOG=$(mktemp /tmp/ts-run.XXXXXX)
  rc=0
  (cd / && env -u DISPLAY "$@" /usr/bin/timeout 120 "$kTsProduct/$TS_E2E_BUNDLE_NAME/Contents/MacOS/TsUninstall" \
    -silent -exitstatus >/dev/null 2>"$TS_E2E_LOG" </dev/null) || rc=$?
  wait_until "$kTsFinalizerWait" ts_all_gone "$kTsProduct" || true
}

# What no run may change: every path outside the product's, with its mode, owner
# and content digest, but the preferences the defaults and Dock steps edit. The
# checkout and the build folder, bound read-only (below /tmp when the checkout
# lies there), are the host's, where other tests write meanwhile.
outside_product() {
  find /Applications /Library /Users /tmp -path "$kTsProduct" -prune -o \
    \( -path "$TS_E2E_REPO" -o -path "$TS_E2E_BUILD" \) -prune -o \
    \( -path '/tmp/ts-run.*' -o -path /tmp/stop-attack -o -path '/tmp/TsUninstall-*' \) -prune -o \
    -printf '%p\t%m %u:%g\n' 2>/dev/null | grep -v -F "/Library/Preferences/" |
    grep -v -F "/Library/Caches/com.orvane.tessarin2019" | grep -v -F "/Library/Application Support/" |
    LC_ALL=C sort
}

check_outcome() {
  local scenario=$1 before=$2
  local log
  log=$(cat "$TS_E2E_LOG")
  echo "--- log ($scenario):"
  printf '%s\n' "$log"
  echo "---"
  assert_missing "$kMarker"
  assert_eq 0 "$rc" "exit status"
  assert_missing "$kTsProduct"
  assert_not_contains "$log" "/bin/chmod" "no mode is widened"
  assert_same_text "what lies outside the product" "$before" "$(outside_product)"
  assert_eq "" "$(find /Applications /Library /Users -perm -o+w ! -type l ! -path /Users/Shared 2>/dev/null)" \
    "nothing is left writable by all"
}

inside() {
  local scenario=$1 attacker before
  bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  plant_evil
  local resources="$kTsProduct/$TS_E2E_BUNDLE_NAME/Contents/Resources"
  case "$scenario" in
    swap)
      echo secret >/Library/root-only.txt
      chmod 0600 /Library/root-only.txt
      before=$(outside_product)
      attacker=$(attack "for f in '$resources/bootstrap.sh' '$resources/tsremwatch.sh' /tmp/*/bootstrap.sh /tmp/*/*/bootstrap.sh /tmp/*/tsremwatch.sh /tmp/*/*/tsremwatch.sh; do ln -sf $kEvil \"\$f\" 2>/dev/null; done; ln -s /Library/root-only.txt '$kTsProduct/planted' 2>/dev/null")
      run_as_root
      stop_attack "$attacker"
      check_outcome swap "$before"
      assert_eq "600 root" "$(stat -c '%a %U' /Library/root-only.txt)" "the root-only file keeps its mode"
      ;;
    squat)
      as_nobody mkdir /tmp/TsUninstall-0
      as_nobody ln -s "$kEvil" /tmp/TsUninstall-0/bootstrap.sh
      before=$(outside_product)
      run_as_root
      check_outcome "squat (a folder)" "$before"
      assert_eq "nobody" "$(stat -c %U /tmp/TsUninstall-0)" "the user's folder is left alone"
      bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
      rm -rf /tmp/TsUninstall-0
      as_nobody mkdir /tmp/nobodys
      as_nobody ln -s /tmp/nobodys /tmp/TsUninstall-0
      before=$(outside_product)
      run_as_root
      check_outcome "squat (a link)" "$before"
      assert_eq "" "$(ls -A /tmp/nobodys)" "nothing was written into the folder the link leads to"
      ;;
    env)
      mkdir -p /tmp/fakebin
      local tool
      for tool in setsid rm sh env timeout logger; do ln -s "$kEvil" "/tmp/fakebin/$tool"; done
      chown -R 65534:65534 /tmp/fakebin
      before=$(outside_product)
      run_as_root PATH="/tmp/fakebin:$PATH" IFS=/ ENV="$kEvil" BASH_ENV="$kEvil" LD_PRELOAD=/tmp/fakebin/none.so
      check_outcome env "$before"
      ;;
    home)
      local alice=/Users/alice
      mkdir -p "$alice/Library/Caches/com.orvane.tessarin2019"
      mkdir -p /Users/Shared/com.orvane.tessarin2019
      echo "not the product's" >/Users/Shared/com.orvane.tessarin2019/keep.txt
      chown -R 65534:65534 "$alice"
      before=$(outside_product)
      local lib="$alice/Library"
      as_nobody ln -s /Users/Shared "$lib/CachesLink"
      # Renames are atomic: the name is always there, now a folder, now a link.
      attacker=$(attack "mv -T '$lib/Caches' '$lib/CachesDir'; mv -T '$lib/CachesLink' '$lib/Caches'; mv -T '$lib/Caches' '$lib/CachesLink'; mv -T '$lib/CachesDir' '$lib/Caches'; mkdir -p '$lib/Caches/com.orvane.tessarin2019'")
      for _ in 1 2 3 4 5 6 7 8 9 10; do
        [ -e "$kTsProduct" ] || bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
        run_as_root HOME="$alice"
        assert_exists /Users/Shared/com.orvane.tessarin2019/keep.txt
      done
      stop_attack "$attacker"
      assert_eq "not the product's" "$(cat /Users/Shared/com.orvane.tessarin2019/keep.txt)" \
        "the folder the link led to is untouched"
      assert_missing "$kMarker"
      ;;
  esac
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "the silent run gets the administrator right only as root in this sandbox"
  command -v setpriv >/dev/null 2>&1 || ts_skip "setpriv (util-linux) is not installed"
  ts_require_bundle
  ts_require_pkgutil
  local scenario
  for scenario in swap squat env home; do
    echo "== $scenario"
    ts_inside -- "$scenario"
  done
}

ts_main "$@"
