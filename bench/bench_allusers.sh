#!/usr/bin/env bash
# The silent run with -allusers, as root in the sandbox, on 500 user accounts whose homes
# each hold the product's files (support folder and caches, 10 files each), its defaults
# file and a Dock list with its tile, against its floor: one `/bin/rm -rf -- PATH` per
# removed path (the machine's listed paths and, in every home, the two folders and the
# defaults file), started one after another by build/bench/rm_each, with the tool starts
# every run needs (pkgutil --forget per receipt, killall for the Dock, the final rm of the
# product folder), each with the environment the uninstaller gives it. The accounts exist
# only in the sandbox: a passwd and group of its own are bound over the read-only ones.
#
# Each round lays out the same installation afresh on the sandbox's tmpfs and times, in
# this order: ours (TsUninstall -silent -allusers, until it and the finalizer it left have
# ended, each waited for), then the floor, so that the sides alternate. Reported: the median of
# PAIRS rounds per side and the ratio of the medians, with the target beside it.
#
#   bench/bench_allusers.sh BUILD_DIR [PAIRS]      (PAIRS defaults to 5, at least 3)
#
# Nothing outside the sandbox is touched.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$repo/bench/lib.sh"

readonly kUsers=500
readonly kTarget=1.20
readonly kSupport="Library/Application Support/Tessarin 2019"
readonly kCaches="Library/Caches/com.orvane.tessarin2019"
readonly kDefaults="Library/Preferences/com.orvane.tessarin2019.plist"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# ---------------------------------------------------------------- inside the sandbox

# The listed paths of the demo's path list that lie outside the home, and every home's
# removed paths.
removed_paths() {
  printf '%s\n' "$kProduct/Tessarin 2019.app" /Library/Preferences/com.orvane.tessarin2019.plist \
    "/Library/Application Support/Orvane/Tessarin 2019" /Library/Caches/com.orvane.tessarin2019
  awk -F: -v s="$kSupport" -v c="$kCaches" -v d="$kDefaults" \
    '$1 ~ /^tsbench[0-9]+$/ { print $6 "/" s; print $6 "/" c; print $6 "/" d }' /etc/passwd
}

# lay_out BUNDLE: the demo installation, and every account's home from the template, each
# owned by its account.
lay_out() {
  find /Applications /Library /var/db/receipts /Users -mindepth 1 -maxdepth 1 -exec rm -rf -- {} +
  mkdir -p "$HOME"
  bash "$repo/scripts/install-demo" --bundle "$1" >/dev/null
  local name uid gid home
  while IFS=: read -r name _ uid gid _ home _; do
    [[ "$name" =~ ^tsbench[0-9]+$ ]] || continue
    cp -a /tmp/home-template "$home"
    chown -R "$uid:$gid" "$home"
  done </etc/passwd
}

inside_timing() {
  local pairs=$1 bundle=$2 bin=$3
  [ "$(stat -f -c %T /Users)" = tmpfs ] || { echo "bench: not in the sandbox's tmpfs" >&2; exit 2; }
  rm -rf /tmp/home-template /tmp/ours /tmp/floor
  # Every home's product files: ten in each of the two folders, the defaults and a Dock list.
  local i path
  mkdir -p "/tmp/home-template/$kSupport" "/tmp/home-template/$kCaches" /tmp/home-template/Library/Preferences
  for i in $(seq 1 10); do
    echo "support $i" >"/tmp/home-template/$kSupport/file $i"
    echo "cache $i" >"/tmp/home-template/$kCaches/file $i"
  done
  echo '<plist version="1.0"><dict/></plist>' >"/tmp/home-template/$kDefaults"
  cat >/tmp/home-template/Library/Preferences/com.apple.dock.plist <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>persistent-apps</key><array>
<dict><key>tile-data</key><dict><key>file-data</key><dict><key>_CFURLString</key><string>file:///Applications/Tessarin%202019/Tessarin%202019.app/</string></dict></dict></dict>
<dict><key>tile-data</key><dict><key>file-data</key><dict><key>_CFURLString</key><string>file:///Applications/Other%20Product.app/</string></dict></dict></dict>
</array></dict></plist>
EOF
  removed_paths >/tmp/removed
  local uninstaller="$kProduct/$kBundleName/Contents/MacOS/TsUninstall" line elapsed status
  for _ in $(seq 1 "$pairs"); do
    lay_out "$bundle"
    line=$(cd / && env -u DISPLAY "$bin/timed_run" --until-gone "$kProduct" -- "$uninstaller" \
      -silent -allusers 2>/dev/null </dev/null)
    read -r elapsed _ status <<<"$line"
    [ "$status" = 0 ] || { echo "bench: our run ended with status $status" >&2; exit 1; }
    while IFS= read -r path; do
      if [ -e "$path" ]; then echo "bench: the uninstaller left $path" >&2; exit 1; fi
    done </tmp/removed
    echo "$elapsed" >>/tmp/ours

    lay_out "$bundle"
    line=$(cd / && "$bin/timed_run" -- "$bin/rm_each" --forget com.orvane.tessarin2019.app \
      --forget com.orvane.tessarin2019.support --killall Dock --final "$kProduct" /tmp/removed 2>/dev/null </dev/null)
    read -r elapsed _ status <<<"$line"
    [ "$status" = 0 ] || { echo "bench: rm_each ended with status $status" >&2; exit 1; }
    echo "$elapsed" >>/tmp/floor
  done
  local o f
  o=$(median </tmp/ours)
  f=$(median </tmp/floor)
  awk -v o="$o" -v f="$f" -v n="$(wc -l </tmp/removed)" -v u="$kUsers" -v t="$kTarget" \
    -v so="$(spread </tmp/ours)" -v sf="$(spread </tmp/floor)" 'BEGIN {
    printf "%d users, %d removed paths: ours %.1f ms, floor %.1f ms, ratio %.2f (target <= %s), spread %s%%/%s%%\n",
      u, n, o / 1000, f / 1000, o / f, t, so, sf }'
  echo "(median of $pairs rounds per side; ratio = ours / floor; spread = the middle half of a side's times over"
  echo " their median, ours/floor)"
}

if [ "${1:-}" = --inside-timing ]; then
  [ "${TS_SANDBOX:-}" = 1 ] || { echo "bench: --inside-timing runs only in the sandbox" >&2; exit 2; }
  inside_timing "$2" "$3" "$4"
  exit 0
fi

# ---------------------------------------------------------------- on the host

bench_host_prepare pairs 5 "$@" -- bench/timed_run bench/rm_each
pairs=$count
me=$(realpath "$0")
accounts=$(mktemp -d "${TMPDIR:-/tmp}/ts-bench-accounts.XXXXXX")
trap 'rm -rf -- "$accounts"' EXIT
cp /etc/passwd "$accounts/passwd"
cp /etc/group "$accounts/group"
uid=60001
for n in $(seq -w 1 "$kUsers"); do
  while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
  echo "tsbench$n:x:$uid:$uid::/Users/tsbench$n:/bin/sh" >>"$accounts/passwd"
  echo "tsbench$n:x:$uid:" >>"$accounts/group"
  uid=$((uid + 1))
done
chmod 0755 "$accounts"
"$repo/scripts/sandbox" --bind-ro "$repo" --bind-ro "$build" --bind-ro-at "$accounts/passwd" /etc/passwd \
  --bind-ro-at "$accounts/group" /etc/group -- bash "$me" --inside-timing "$pairs" "$bundle" "$build/bench"
