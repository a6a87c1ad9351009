#!/usr/bin/env bash
# Root's silent run with -allusers removes the product from every user's home and
# touches nothing else, however the users lay out their homes. The sandbox gets
# accounts of its own (a passwd and group bound over the read-only ones):
#   alice    used the product: support files, caches, defaults, a Dock tile
#   bob      did not: a folder of the product's name in his Documents, files
#            that a planted link leads to
#   mallory  planted links: her Application Support leads to bob's Documents,
#            her Caches to a folder of bob's, her Dock list to /etc/shadow and
#            her defaults file to a file of bob's
#   slash, ghost, escape   homes that are /, missing, a link to /etc: skipped
# Scenarios, one sandbox session each:
#   three    the dry run, then the run: every file left keeps its owner and
#            mode, alice's Dock list loses the tile and stays hers, the report
#            names every item's user and the skipped accounts, as the plan did
#   swap     mallory, with the product's files in her home, keeps swapping her
#            Library for a link to /etc or to a folder of bob's laid out as a
#            Library is (atomic renames)
#            while root runs again and again, bounded in time: nothing of bob's
#            or the system's is ever removed
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

readonly kReport=/Library/Logs/tessarin-allusers.json
readonly kAttackSeconds=20
readonly kSupport="Library/Application Support/Tessarin 2019"
readonly kCaches="Library/Caches/com.orvane.tessarin2019"
readonly kDefaults="Library/Preferences/com.orvane.tessarin2019.plist"
readonly kDock="Library/Preferences/com.apple.dock.plist"

# as USER CMD...: CMD as that sandbox account.
as() {
  local user=$1
  shift
  setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups "$@"
}

# Every path where homes and the product live, with mode, owner and a digest of
# each file's content.
listing() {
  find /Applications /Library /Users -path /Library/Logs -prune -o -path "$kTsProduct" -prune -o \
    -printf '%p\t%m %u:%g\t' \( -type f -exec sh -c 'md5sum <"$1" | cut -c1-8' sh {} \; -o -printf '\n' \) |
    LC_ALL=C sort
}

# run OPTION...: the uninstaller as root with -allusers; sets rc and the log.
run() {
  TS_E2E_LOG=$(mktemp /tmp/ts-run.XXXXXX)
  rc=0
  (cd / && env -u DISPLAY /usr/bin/timeout 120 "$kTsProduct/$TS_E2E_BUNDLE_NAME/Contents/MacOS/TsUninstall" \
    -allusers "$@" 2>"$TS_E2E_LOG" </dev/null) || rc=$?
  local waited=0
  while [ -e "$kTsProduct" ] && [ "$waited" -lt $((kTsFinalizerWait * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}

make_homes() {
  local user
  for user in alice bob mallory; do
    install -d -o "$user" -g "$user" -m 0755 "/Users/$user"
  done
  HOME=/Users/alice TS_SANDBOX_USER=alice bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  as bob mkdir -p "/Users/bob/Documents/Tessarin 2019" /Users/bob/Library/Preferences /Users/bob/Kept/com.orvane.tessarin2019
  as bob sh -c 'echo thesis >"/Users/bob/Documents/Tessarin 2019/thesis.txt"; echo kept >/Users/bob/Kept/com.orvane.tessarin2019/keep.txt; echo mine >/Users/bob/important.plist; chmod 0600 /Users/bob/important.plist'
  as mallory mkdir -p /Users/mallory/Library/Preferences
  as mallory ln -s /Users/bob/Documents "/Users/mallory/Library/Application Support"
  as mallory ln -s /Users/bob/Kept /Users/mallory/Library/Caches
  as mallory ln -s /etc/shadow "/Users/mallory/$kDock"
  as mallory ln -s /Users/bob/important.plist "/Users/mallory/$kDefaults"
  ln -s /etc /Users/escape
}

scenario_three() {
  make_homes
  mkdir -p /Library/Logs
  local before plan after
  before=$(listing)
  plan=$(cd / && env -u DISPLAY "$kTsProduct/$TS_E2E_BUNDLE_NAME/Contents/MacOS/TsUninstall" -dryrun -allusers 2>/dev/null)
  echo "--- plan:"
  printf '%s\n' "$plan"
  assert_same_text "the dry run changed nothing" "$before" "$(listing)"
  local tab=$'\t'
  assert_contains "$plan" "remove${tab}path${tab}/Users/alice/$kSupport${tab}(listed folder)${tab}alice" "alice's folder is planned with her name"
  assert_contains "$plan" "remove${tab}dock${tab}$kTsProduct/Tessarin 2019.app${tab}(the product's tile)${tab}alice" "alice's tile is planned"
  assert_contains "$plan" "refuse${tab}path${tab}/Users/mallory/$kSupport${tab}(it leads to /Users/bob/Documents/Tessarin 2019, outside the home /Users/mallory)${tab}mallory" "the planted link is refused in the plan"
  assert_contains "$plan" "remove${tab}receipt${tab}com.orvane.tessarin2019.app${tab}(package receipt)${tab}-" "a receipt is the machine's"
  assert_contains "$plan" "skip${tab}user${tab}/Users/ghost${tab}(the home does not exist)${tab}ghost" "a missing home is skipped"
  assert_contains "$plan" "skip${tab}user${tab}/${tab}(the home is /)${tab}slash" "a home of / is skipped"
  assert_contains "$plan" "skip${tab}user${tab}/Users/escape${tab}(the home leads to /etc, outside /Users and /home)${tab}escape" "a home leading to /etc is skipped"

  run -silent -exitstatus -report "$kReport"
  after=$(listing)
  echo "--- log:"
  cat "$TS_E2E_LOG"
  echo "---"
  assert_eq 6 "$rc" "exit status: the planted links' items were refused and are reported as staying"
  assert_missing "$kTsProduct"
  local path
  for path in "/Users/alice/$kSupport" "/Users/alice/$kCaches" "/Users/alice/$kDefaults"; do assert_missing "$path"; done
  # Everything else is as it was, with its owner and mode: the other homes, the
  # links planted in them, alice's other files and her Dock list's file. Only
  # the Dock list's content changed, and mallory's defaults link went as the link
  # it is.
  local removed=(/Library/Preferences/com.orvane.tessarin2019.plist "/Library/Application Support/Orvane/Tessarin 2019"
    /Library/Caches/com.orvane.tessarin2019 "/Users/alice/$kSupport" "/Users/alice/$kCaches" "/Users/alice/$kDefaults"
    "/Users/mallory/$kDefaults")
  strip_dock() { awk -F'\t' -v OFS='\t' -v dock="/Users/alice/$kDock" '$1 == dock { print $1, $2; next } 1'; }
  assert_same_text "what is left, with modes, owners and contents" \
    "$(printf '%s\n' "$before" | ts_without "${removed[@]}" | strip_dock)" "$(printf '%s\n' "$after" | strip_dock)"
  assert_eq "thesis" "$(cat "/Users/bob/Documents/Tessarin 2019/thesis.txt")" "bob's folder of the product's name is his"
  assert_eq "kept" "$(cat /Users/bob/Kept/com.orvane.tessarin2019/keep.txt)" "the folder mallory's Caches leads to is kept"
  assert_eq "mine" "$(cat /Users/bob/important.plist)" "the file mallory's defaults link led to is kept"
  assert_eq "alice:alice" "$(stat -c %U:%G "/Users/alice/$kDock")" "alice's Dock list is still hers"
  local tiles
  tiles=$(python3 -c 'import plistlib,sys; print(" ".join(t["tile-data"]["file-label"] for t in plistlib.load(open(sys.argv[1],"rb"))["persistent-apps"]))' "/Users/alice/$kDock")
  assert_eq "Mail Other Product Terminal" "$tiles" "alice's Dock lost the product's tile alone"

  python3 - "$kReport" "$plan" <<'PY' || ts_fail "the report does not name every user's items as the plan did"
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
plan = [line.split("\t") for line in sys.argv[2].splitlines()]
assert report["options"]["allUsers"] is True
items = report["items"]
planned = [p for p in plan if p[0] != "skip"]
assert len(items) == len(planned), (len(items), len(planned))
for item, line in zip(items, planned):
    user = item["user"] if item["user"] is not None else "-"
    assert [item["action"], item["kind"], item["item"], user] == [line[0], line[1], line[2], line[4]], (item, line)
    if item["kind"] in ("receipt", "self"):
        assert item["user"] is None, item
users = {item["user"] for item in items}
assert {"root", "alice", "bob", "mallory"} <= users, users
for item in items:
    if item["user"] == "alice" and item["action"] == "remove":
        assert item["outcome"] in ("gone", "done"), item
    if item["user"] == "mallory" and item["kind"] == "path":
        assert item["action"] == "refuse" and "outside the home" in item["reason"], item
skipped = {s["user"]: s for s in report["skippedUsers"]}
assert skipped["ghost"]["reason"] == "the home does not exist", skipped
assert skipped["slash"]["home"] == "/", skipped
assert "alice" not in skipped and "bob" not in skipped, skipped
print("  ok: the report names each item's user as the plan did (%d items, %d skipped)" % (len(items), len(skipped)))
PY
}

scenario_swap() {
  make_homes
  local lib=/Users/mallory/Library attacker before
  # Her planted links go first: the demo's installer, as root, would write through them.
  rm -f "/Users/mallory/$kDefaults" "/Users/mallory/$kDock" "/Users/mallory/Library/Application Support" /Users/mallory/Library/Caches
  HOME=/Users/mallory TS_SANDBOX_USER=mallory bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  # Laid out as a Library is, but not bob's Library: nothing in it is the product's.
  local stuff=/Users/bob/Stuff
  as bob mkdir -p "$stuff/Application Support/Tessarin 2019" "$stuff/Caches/com.orvane.tessarin2019"
  as bob sh -c "echo bob >'$stuff/Application Support/Tessarin 2019/bob.txt'; echo bob >'$stuff/Caches/com.orvane.tessarin2019/bob.txt'"
  as mallory ln -s /etc "$lib-etc"
  as mallory ln -s "$stuff" "$lib-bob"
  before=$(listing | grep -v '^/Users/mallory')
  # Renames are atomic: the name is always there, now her folder, now a link.
  as mallory bash -c "end=\$((SECONDS + $kAttackSeconds)); while [ \$SECONDS -lt \$end ] && [ ! -e /tmp/stop-attack ]; do
      mv -T '$lib' '$lib-dir'; mv -T '$lib-etc' '$lib'; mv -T '$lib' '$lib-etc'; mv -T '$lib-bob' '$lib'; mv -T '$lib' '$lib-bob'; mv -T '$lib-dir' '$lib'
      mkdir -p '$lib/Caches/com.orvane.tessarin2019' '$lib/Application Support/Tessarin 2019'
    done" >/dev/null 2>&1 &
  attacker=$!
  local round statuses=""
  for round in 1 2 3 4 5 6 7 8; do
    [ -e "$kTsProduct" ] || HOME=/Users/alice TS_SANDBOX_USER=alice bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
    run -silent -exitstatus
    statuses+=" $rc"
    assert_eq "bob" "$(cat "$stuff/Application Support/Tessarin 2019/bob.txt")" "round $round: bob's folders are his"
    assert_eq "bob" "$(cat "$stuff/Caches/com.orvane.tessarin2019/bob.txt")" "round $round: bob's other folder is his"
  done
  touch /tmp/stop-attack
  wait "$attacker" 2>/dev/null || :
  echo "  (exit statuses:$statuses)"
  [[ "$statuses" =~ ^(\ (0|6))+$ ]] || ts_fail "a run ended with a status other than 0 or 6:$statuses"
  # Nothing outside mallory's home and the product's items changed: bob's files,
  # alice's (her product items go in the first round), and the system's.
  local removed=(/Library/Preferences/com.orvane.tessarin2019.plist "/Library/Application Support/Orvane/Tessarin 2019"
    /Library/Caches/com.orvane.tessarin2019 "/Users/alice/$kSupport" "/Users/alice/$kCaches" "/Users/alice/$kDefaults"
    "/Users/alice/$kDock")
  assert_same_text "what lies outside mallory's home and the product's items" \
    "$(printf '%s\n' "$before" | ts_without "${removed[@]}")" "$(listing | grep -v '^/Users/mallory' | ts_without "${removed[@]}")"
  assert_exists /etc/shadow
}

inside() {
  case "$1" in
    three) scenario_three ;;
    swap) scenario_swap ;;
  esac
}

# The sandbox's accounts: the host's with the test's added, ids free on the host.
write_accounts() {
  local dir=$1 uid=3901 name
  cp /etc/passwd "$dir/passwd"
  cp /etc/group "$dir/group"
  for name in alice bob mallory slash ghost escape; do
    while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
    getent passwd "$name" >/dev/null && ts_skip "user $name exists on the host"
    case "$name" in
      slash) home=/ ;;
      *) home=/Users/$name ;;
    esac
    echo "$name:x:$uid:$uid:sandbox account:$home:/bin/sh" >>"$dir/passwd"
    echo "$name:x:$uid:" >>"$dir/group"
    uid=$((uid + 1))
  done
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "-allusers needs root, and the silent run gets the administrator right only as root here"
  command -v setpriv >/dev/null 2>&1 || ts_skip "setpriv (util-linux) is not installed"
  command -v python3 >/dev/null 2>&1 || ts_skip "python3 is not installed"
  ts_require_bundle
  ts_require_pkgutil
  mkdir -p "$TS_E2E_TMP/accounts"
  write_accounts "$TS_E2E_TMP/accounts"
  local scenario
  for scenario in three swap; do
    echo "== $scenario"
    ts_inside --bind-ro-at "$TS_E2E_TMP/accounts/passwd" /etc/passwd \
      --bind-ro-at "$TS_E2E_TMP/accounts/group" /etc/group -- "$scenario"
  done
}

ts_main "$@"
