#!/usr/bin/env bash
# The shipped playbook (deploy/ansible) run by ansible-playbook against a fleet
# of sandboxed hosts, each a sandbox of its own that lives for the whole run:
#   plain      the demo installation, as root: done
#   running    the product runs and quits once a run has told it so: status 3,
#              retried, then done
#   busy       another run holds the installation until a run has said so:
#              status 8, retried, then done
#   readonly   a listed folder lies on a read-only mount: status 6, needs
#              attention, the folder named as still there
#   leftovers  a second user's listed folders: done (-allusers), that user's
#              folders gone, the user's other files kept
#   admin      an administrator who is not root, the password from a vault: done
#   wrongpw    the same with a wrong password in the vault: status 2, needs
#              attention, nothing changed
# Ansible talks to every host with ansible_connection=local; the host's
# interpreter is a small wrapper that hands the module to a server inside that
# host's sandbox through a folder handed in with --bind-rw, and the module's
# output back (the password stays on pipes). Each host's collected report and
# the summary are checked against the listing of what is left in the sandbox.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/uninstall_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/uninstall_lib.sh"

readonly kBox=/tmp/ts-box
readonly kAdmin=tsfleet
readonly kReport=/Library/Logs/tessarin-uninstall.json
readonly kSecondUser=tsother
readonly kForwardWait=300

# ---------------------------------------------------------------- inside

# The host's state, laid out before its server starts (as root; the
# administrators' hosts get theirs from --prepare).
lay_out() {
  local bundle="$kTsProduct/$TS_E2E_BUNDLE_NAME"
  case "$1" in
    running)
      "$kTsProduct/Tessarin 2019.app/Contents/MacOS/Tessarin" 600 &
      local product=$!
      # The user quits the product once a run has said that it is running.
      (until grep -qs product-running "$kReport"; do sleep 0.2; done; kill "$product") &
      ;;
    busy)
      # shellcheck disable=SC2016 # for the inner shell
      flock "$bundle" bash -c 'until grep -qs another-uninstallation-running "$1"; do sleep 0.2; done' _ \
        "$kReport" &
      ;;
    readonly)
      ts_write_path_list "$bundle/Contents/Resources/PathList.plist" "$kTsProduct" "$TS_E2E_READONLY"
      ;;
    leftovers)
      local home
      home=$(getent passwd "$kSecondUser" | cut -d: -f6)
      mkdir -p "$home/Library/Caches/com.orvane.tessarin2019" "$home/Library/Application Support/Tessarin 2019"
      echo cached >"$home/Library/Caches/com.orvane.tessarin2019/cache.db"
      echo kept >"$home/Library/Caches/other.db"
      chown -R "$kSecondUser" "$home"
      ;;
  esac
}

# Runs the requests that the host's interpreter wrapper queues: one a line on
# the FIFO $kBox/queue, each an id whose .args, .in, .out, .err and .done are in
# $kBox. "stop" ends the server with a listing of what is left.
serve() {
  [ "$(id -u)" -ne 0 ] || lay_out "$1"
  local id
  exec 3<>"$kBox/queue"
  : >"$kBox/ready"
  while read -r id <&3; do
    [ "$id" != stop ] || break
    [[ "$id" =~ ^[0-9]+\.[0-9]+$ ]] || continue
    (
      rc=0
      mapfile -d '' -t args <"$kBox/$id.args"
      "${args[@]}" <"$kBox/$id.in" >"$kBox/$id.out" 2>"$kBox/$id.err" 3<&- || rc=$?
      echo "$rc" >"$kBox/$id.done"
    ) &
  done
  exec 3<&-
  find /Applications /Library /Users "$TS_E2E_READONLY" -print >"$kBox/left.txt"
  pkgutil --pkgs >"$kBox/receipts.txt" || :
  : >"$kBox/stopped"
}

# deploy/README.md's script for other management tools, as written: 75 (retry)
# while the product runs, then 0 with nothing of the product left.
mdm_script() {
  local script=$1 rc product
  "$kTsProduct/Tessarin 2019.app/Contents/MacOS/Tessarin" 600 &
  product=$!
  rc=0
  sh "$script" >/dev/null 2>&1 || rc=$?
  assert_eq 75 "$rc" "the management script asks for a retry while the product runs"
  assert_exists "$kTsProduct"
  kill "$product"
  wait "$product" 2>/dev/null || :
  rc=0
  sh "$script" >/dev/null 2>&1 || rc=$?
  assert_eq 0 "$rc" "the management script succeeds once the product has quit"
  assert_missing "$kTsProduct"
  assert_contains "$(cat "$kReport")" '"finished": true' "it waited for the finalizer"
}

inside() {
  case "$1" in
    mdm) mdm_script "$2" ;;
    *) serve "$1" ;;
  esac
}

# ---------------------------------------------------------------- the wrapper

# The interpreter that Ansible runs for a host (hosts/NAME/python execs this
# script with --python BOX): the command line and standard input go to that
# host's server, its output and status come back.
forward() {
  local box=$1 id rc
  shift
  id=$$.$RANDOM
  mkfifo -m 0666 "$box/$id.in" "$box/$id.done"
  printf '%s\0' /usr/bin/python3 "$@" >"$box/$id.args"
  echo "$id" >"$box/queue"
  # Bounded, so that a server that has gone leaves no wrapper waiting for ever.
  timeout "$kForwardWait" tee "$box/$id.in" >/dev/null || :
  rc=$(timeout "$kForwardWait" cat "$box/$id.done") || :
  [ -n "$rc" ] || { echo "the host's sandbox did not answer" >&2; rc=1; }
  cat "$box/$id.out" 2>/dev/null || :
  cat "$box/$id.err" >&2 2>/dev/null || :
  rm -f "$box/$id".*
  exit "$rc"
}

# ---------------------------------------------------------------- outside

# The hosts of this run, each "NAME MODE PID" (MODE root or admin, PID the
# background job that runs its sandbox).
hosts=()

# Ends every host's server that still runs (a FIFO opened for both reading and
# writing never blocks), then waits a bounded time for its sandbox to end.
stop_hosts() {
  local row name mode pid fd waited
  for row in "${hosts[@]+"${hosts[@]}"}"; do
    read -r name mode pid <<<"$row"
    kill -0 "$pid" 2>/dev/null || continue
    exec {fd}<>"$TS_E2E_TMP/hosts/$name/box/queue"
    echo stop >&"$fd"
    exec {fd}>&-
    waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
  done
}

# start_host NAME MODE: the host's sandbox in the background, its wrapper and
# inventory line.
start_host() {
  local name=$1 mode=$2 dir="$TS_E2E_TMP/hosts/$1" opts=()
  mkdir -p "$dir/box"
  chmod 0777 "$dir/box"
  mkfifo -m 0666 "$dir/box/queue"
  printf '#!/bin/bash\nexec bash %q --python %q "$@"\n' "$TS_E2E_SCRIPT" "$dir/box" >"$dir/python"
  chmod 0755 "$dir/python"
  local prepare
  prepare=$(printf 'bash %q --bundle %q >/dev/null' "$TS_E2E_REPO/scripts/install-demo" "$TS_E2E_BUNDLE")
  if [ "$mode" = admin ]; then
    opts=(--root-ns --user "$kAdmin" --password-file "$TS_E2E_TMP/secret/password")
  elif [ "$name" = leftovers ]; then
    # A second account, known only inside: the host's accounts and one more.
    local uid=2990
    while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
    { cat /etc/passwd; echo "$kSecondUser:x:$uid:$uid:Second user:/Users/$kSecondUser:/bin/sh"; } >"$dir/passwd"
    opts=(--bind-ro-at "$dir/passwd" /etc/passwd)
  fi
  (ts_sandbox "${opts[@]+"${opts[@]}"}" --bind-ro "$TS_E2E_READONLY" --bind-rw "$dir/box" "$kBox" \
    --prepare "$prepare" -- bash "$TS_E2E_SCRIPT" --inside "$name" >"$dir/sandbox.log" 2>&1) &
  hosts+=("$name $mode $!")
  local vars="ansible_connection=local ansible_python_interpreter=$dir/python"
  [ "$mode" = root ] || vars+=" tessarin_admin_user=$kAdmin"
  echo "$name $vars" >>"$TS_E2E_TMP/inventory"
}

# vault_password NAME PASSWORD: host_vars/NAME.yml with the password encrypted.
vault_password() {
  mkdir -p "$TS_E2E_TMP/host_vars"
  printf '%s' "$2" | ansible-vault encrypt_string --vault-password-file "$TS_E2E_TMP/vault-pass" \
    --stdin-name tessarin_admin_password >"$TS_E2E_TMP/host_vars/$1.yml" 2>/dev/null
}

# The checks of the summary and of each host's report against its listing.
check_fleet() {
  python3 - "$TS_E2E_TMP" "$kTsProduct" "$TS_E2E_READONLY" "$kReport" <<'PY' || ts_fail "the fleet's outcome does not match the hosts"
import json, os, sys
tmp, product, readonly, root_report = sys.argv[1:]
collect = os.path.join(tmp, "reports")
summary = json.load(open(os.path.join(collect, "summary.json")))
expect = dict(line.split() for line in open(os.path.join(tmp, "expect")))
failures = []

def check(cond, what):
    print(("  ok: " if cond else "FAIL: ") + what)
    if not cond:
        failures.append(what)

attention = {o["host"]: o for o in summary["attention"]}
check(summary["hosts"] == len(expect), "the summary counts %d hosts" % len(expect))
check(sorted(summary["done"]) == sorted(h for h, e in expect.items() if e.startswith("done")),
      "the summary's done hosts: %s" % summary["done"])
check(sorted(summary["retried"]) == sorted(h for h, e in expect.items() if e == "done-retried"),
      "the summary's retried hosts: %s" % summary["retried"])
check(summary["unreachable"] == [], "no host unreachable")
for host, want in sorted(expect.items()):
    box = os.path.join(tmp, "hosts", host, "box")
    left = set(open(os.path.join(box, "left.txt")).read().splitlines())
    receipts = open(os.path.join(box, "receipts.txt")).read().split()
    report = json.load(open(os.path.join(collect, host + ".json")))
    plan = open(os.path.join(collect, host + ".plan")).read()
    planned = "refuse\trun\t" if host == "running" else "remove\tself\t" + product
    check(planned in plan, "%s: the plan is kept (%s)" % (host, planned.split("\t")[0]))
    check(report["finalizer"] is None or report["finalizer"]["finished"] is True,
          host + ": the collected report is the finished one")
    for item in report["items"]:
        if item["kind"] in ("path", "self") and item["stillThere"] is not None:
            check(item["stillThere"] == (item["item"] in left),
                  "%s: %s is %s, as the report says" % (host, item["item"], "there" if item["stillThere"] else "gone"))
    stays = []
    for i in report["items"]:
        if i["outcome"] in ("still there", "failed", "refused") and i["item"] not in stays:
            stays.append(i["item"])
    if want.startswith("done"):
        check(report["exitStatus"] == 0 and report["result"]["name"] == "done", host + ": done, status 0")
        check(product not in left and receipts == [], host + ": nothing of the product is left")
        check(host not in attention, host + ": needs no attention")
    else:
        status = int(want)
        check(report["exitStatus"] == status, "%s: status %d (got %s)" % (host, status, report["exitStatus"]))
        check(attention.get(host, {}).get("status") == status, host + ": needs attention, with its status")
        check(attention.get(host, {}).get("stillThere") == stays,
              "%s: the summary names the items still there: %s" % (host, stays))
    if host == "readonly":
        check(readonly in stays and readonly in left, host + ": the read-only folder is named and still there")
    if host == "wrongpw":
        check(report["result"]["name"] == "no-authorization" and product in left, host + ": no rights, nothing gone")
        check(sorted(receipts) == ["com.orvane.tessarin2019.app", "com.orvane.tessarin2019.support"],
              host + ": both receipts are still registered")
    if host == "admin":
        check(report["user"] == "tsfleet" and report["options"]["passwordStdin"] is True,
              host + ": the administrator's run, password on standard input")
    if host == "leftovers":
        home = "/Users/tsother/Library"
        check(home + "/Caches/com.orvane.tessarin2019" not in left
              and home + "/Application Support/Tessarin 2019" not in left, host + ": the second user's leftovers are gone")
        check(home + "/Caches/other.db" in left, host + ": the second user's other files stay")
sys.exit(1 if failures else 0)
PY
}

outside() {
  [ "$(id -u)" -eq 0 ] || ts_skip "the sandboxed hosts are built as root (the administrators' with --root-ns)"
  command -v ansible-playbook >/dev/null 2>&1 || ts_skip "ansible-playbook is not installed; run scripts/setup"
  command -v ansible-vault >/dev/null 2>&1 || ts_skip "ansible-vault is not installed; run scripts/setup"
  ts_require_bundle
  ts_require_pkgutil
  trap 'stop_hosts; rm -rf -- "$TS_E2E_TMP"' EXIT
  # Ansible keeps every file of its own in the test's folder.
  export ANSIBLE_HOME="$TS_E2E_TMP/ansible-home" ANSIBLE_LOCAL_TEMP="$TS_E2E_TMP/ansible-local" \
    ANSIBLE_REMOTE_TEMP="$TS_E2E_TMP/ansible-remote" ANSIBLE_FORKS=8 ANSIBLE_NOCOLOR=1
  mkdir -m 0755 "$TS_E2E_TMP/secret" "$TS_E2E_TMP/readonly"
  mkdir "$TS_E2E_TMP/readonly/Tessarin cache"
  echo "on a read-only mount" >"$TS_E2E_TMP/readonly/Tessarin cache/cache.db"
  export TS_E2E_READONLY="$TS_E2E_TMP/readonly/Tessarin cache"
  local password wrong
  password="pw-$RANDOM$RANDOM"
  wrong="not-$password"
  printf '%s\n' "$password" >"$TS_E2E_TMP/secret/password"
  chmod 0644 "$TS_E2E_TMP/secret/password"
  printf 'vault-%s\n' "$RANDOM$RANDOM" >"$TS_E2E_TMP/vault-pass"
  chmod 0600 "$TS_E2E_TMP/vault-pass"
  vault_password admin "$password"
  vault_password wrongpw "$wrong"
  assert_not_contains "$(cat "$TS_E2E_TMP/host_vars/admin.yml")" "$password" "the vault holds no plain password"

  # The README's wait line is the role's.
  local line
  line=$(python3 -c 'import sys, yaml; print(yaml.safe_load(open(sys.argv[1]))["tessarin_wait_line"])' \
    "$TS_E2E_REPO/deploy/ansible/roles/tessarin_uninstall/defaults/main.yml")
  assert_eq "$(sed -n '/^<!-- e2e: wait -->$/{n;s/^    //;p;}' "$TS_E2E_REPO/README.md")" "$line" \
    "the role waits for the finalizer with the README's line"

  echo "[tessarin]" >"$TS_E2E_TMP/inventory"
  printf '%s\n' "plain done" "running done-retried" "busy done-retried" "readonly 6" "leftovers done" "admin done" \
    "wrongpw 2" >"$TS_E2E_TMP/expect"
  local row
  for row in plain running busy readonly leftovers; do start_host "$row" root; done
  start_host admin admin
  start_host wrongpw admin

  local name mode pid waited
  for row in "${hosts[@]}"; do
    read -r name mode pid <<<"$row"
    waited=0
    while ! [ -e "$TS_E2E_TMP/hosts/$name/box/ready" ] && [ "$waited" -lt 300 ]; do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
      waited=$((waited + 1))
    done
    [ -e "$TS_E2E_TMP/hosts/$name/box/ready" ] ||
      ts_skip "host $name's sandbox did not start: $(cat "$TS_E2E_TMP/hosts/$name/sandbox.log")"
  done

  # From the playbook's folder, as the README says; host_vars lie beside the inventory.
  local rc=0 out
  out=$(cd "$TS_E2E_REPO/deploy/ansible" &&
    timeout 240 env ANSIBLE_INVENTORY="$TS_E2E_TMP/inventory" ansible-playbook uninstall.yml --vault-password-file "$TS_E2E_TMP/vault-pass" \
      -e "tessarin_collect_dir=$TS_E2E_TMP/reports tessarin_retry_delay=1" 2>&1) ||
    rc=$?
  printf '%s\n' "$out"
  assert_eq 2 "$rc" "ansible-playbook fails the hosts that need attention"
  assert_contains "$out" "Tessarin fleet: $(wc -l <"$TS_E2E_TMP/expect") hosts" "the summary is printed"
  assert_not_contains "$out" "$password" "the password is not in Ansible's output"
  assert_not_contains "$out" "$wrong" "the wrong password is not in Ansible's output"

  stop_hosts
  for row in "${hosts[@]}"; do
    read -r name mode pid <<<"$row"
    wait "$pid" || ts_fail "host $name's sandbox ended with an error: $(cat "$TS_E2E_TMP/hosts/$name/sandbox.log")"
  done
  assert_eq "" "$(grep -rlF -e "$password" -e "$wrong" "$TS_E2E_TMP/reports" "$TS_E2E_TMP/hosts")" \
    "no collected file holds a password"
  check_fleet

  echo "== the script for other management tools"
  sed -n '/^#!\/bin\/sh$/,/^```$/p' "$TS_E2E_REPO/deploy/README.md" | sed '$d' >"$TS_E2E_TMP/mdm.sh"
  # shellcheck disable=SC2016 # the script's own text
  assert_contains "$(cat "$TS_E2E_TMP/mdm.sh")" 'exit "$RETRY"' "deploy/README.md gives the script"
  local prepare
  prepare=$(printf 'bash %q --bundle %q >/dev/null' "$TS_E2E_REPO/scripts/install-demo" "$TS_E2E_BUNDLE")
  ts_inside --bind-ro "$TS_E2E_TMP/mdm.sh" --prepare "$prepare" -- mdm "$TS_E2E_TMP/mdm.sh"
}

if [ "${1:-}" = --python ]; then
  shift
  forward "$@"
fi
ts_main "$@"
