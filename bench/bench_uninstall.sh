#!/usr/bin/env bash
# The whole silent uninstallation, as root in the sandbox, against `rm -rf` of
# the same listed paths: a demo product of 100,000 files spread over 20 listed
# folders, timed side by side in pairs (median of at least 5). Then, where
# root can build the sudo sandbox, the cost of one privileged command through
# the sudo backend (`sudo -n` on a ticket) against starting the tool directly.
#
#   bench/bench_uninstall.sh BUILD_DIR [PAIRS]
#
# Target: the uninstallation takes at most 1.10 times as long as `rm -rf`.
# Nothing outside the sandbox is touched.
set -euo pipefail

readonly kFolders=20
readonly kFilesPerFolder=5000
readonly kSudoRounds=200
readonly kBundleName="Tessarin 2019 Uninstaller.app"
readonly kProduct="/Applications/Tessarin 2019"
readonly kBulk="/Library/Application Support/Orvane/Tessarin 2019/Bulk"

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

now_ns() { date +%s%N; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

bulk_paths() {
  local i
  for i in $(seq -w 1 "$kFolders"); do printf '%s\n' "$kBulk/part $i"; done
}

# The 100,000 files, once, in the sandbox's /tmp; each round copies them.
make_template() {
  local template=$1 dir i
  while IFS= read -r dir; do
    mkdir -p "$template$dir"
    (cd "$template$dir" && for i in $(seq 1 "$kFilesPerFolder"); do
      if [ $((i % 100)) -eq 1 ]; then mkdir "sub$i"; fi
      : >"sub$(((i - 1) / 100 * 100 + 1))/file $i.dat"
    done)
  done < <(bulk_paths)
}

lay_out() {
  local template=$1
  cp -a "$template/Library/." /Library/
}

write_path_list() {
  local list=$1 entries="" dir
  while IFS= read -r dir; do entries+="<string>$dir</string>"; done < <(bulk_paths)
  cat >"$list" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>TESS_BUNDLE_DIR</key><string>$kProduct/Tessarin 2019.app</string>
<key>REMOVE_LIST</key><dict>
<key>FILES</key><array><string>$kProduct/Tessarin 2019.app</string></array>
<key>DIRECTORIES</key><dict>
<key>REMOVE</key><array>$entries</array>
<key>REMOVE_IF_EMPTY</key><array><string>/Library/Application Support/Orvane/</string></array>
</dict></dict>
<key>RECEIPT_LIST</key><array><string>com.orvane.tessarin2019.app</string><string>com.orvane.tessarin2019.support</string></array>
</dict></plist>
EOF
}

inside_timing() {
  local pairs=$1 bundle=$2 template=/tmp/bench-template round start end
  echo "laying out $((kFolders * kFilesPerFolder)) files over $kFolders listed folders ..."
  make_template "$template"
  local -a ours=() theirs=()
  for round in $(seq 1 "$pairs"); do
    # The uninstaller: a fresh demo installation with the bulk folders listed.
    bash "$repo/scripts/install-demo" --bundle "$bundle" >/dev/null
    lay_out "$template"
    write_path_list "$kProduct/$kBundleName/Contents/Resources/PathList.plist"
    sync
    start=$(now_ns)
    (cd / && env -u DISPLAY "$kProduct/$kBundleName/Contents/MacOS/TsUninstall" -silent >/dev/null 2>&1 </dev/null)
    end=$(now_ns)
    ours+=($(((end - start) / 1000)))
    [ "$(bulk_paths | while IFS= read -r d; do [ -e "$d" ] && echo x; done)" = "" ] || {
      echo "bench: the uninstaller left listed folders behind" >&2
      exit 1
    }
    for _ in $(seq 1 100); do [ -e "$kProduct" ] || break; sleep 0.1; done

    # rm -rf of the same folders, laid out the same way.
    lay_out "$template"
    sync
    local -a paths=()
    mapfile -t paths < <(bulk_paths)
    start=$(now_ns)
    /bin/rm -rf -- "${paths[@]}"
    end=$(now_ns)
    theirs+=($(((end - start) / 1000)))
    printf '  pair %d: uninstallation %8.1f ms   rm -rf %8.1f ms\n' "$round" \
      "$(echo "${ours[-1]} / 1000" | bc -l)" "$(echo "${theirs[-1]} / 1000" | bc -l)"
  done
  local m_ours m_theirs
  m_ours=$(printf '%s\n' "${ours[@]}" | median)
  m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
  printf 'median of %d pairs: uninstallation %.1f ms, rm -rf %.1f ms, ratio %.3f (target <= 1.10)\n' \
    "$pairs" "$(echo "$m_ours / 1000" | bc -l)" "$(echo "$m_theirs / 1000" | bc -l)" \
    "$(echo "$m_ours / $m_theirs" | bc -l)"
}

# As the sandbox's test user: one command through sudo on a ticket, against
# the same program started directly.
inside_sudo() {
  local password_file=$1 start end direct through i
  # shellcheck disable=SC2024 # the redirect feeds sudo the password, on purpose
  sudo -S -p '' -v <"$password_file"
  start=$(now_ns)
  for i in $(seq 1 "$kSudoRounds"); do /bin/true; done
  end=$(now_ns)
  direct=$(((end - start) / kSudoRounds))
  start=$(now_ns)
  for i in $(seq 1 "$kSudoRounds"); do sudo -n /bin/true; done
  end=$(now_ns)
  through=$(((end - start) / kSudoRounds))
  printf 'sudo backend: %.2f ms per command through sudo -n, %.2f ms started directly: %.2f ms per privileged command\n' \
    "$(echo "$through / 1000000" | bc -l)" "$(echo "$direct / 1000000" | bc -l)" \
    "$(echo "($through - $direct) / 1000000" | bc -l)"
}

if [ "${1:-}" = --inside-timing ]; then
  [ "${TS_SANDBOX:-}" = 1 ] || { echo "bench: --inside-timing runs only in the sandbox" >&2; exit 2; }
  inside_timing "$2" "$3"
  exit 0
fi
if [ "${1:-}" = --inside-sudo ]; then
  [ "${TS_SANDBOX:-}" = 1 ] || { echo "bench: --inside-sudo runs only in the sandbox" >&2; exit 2; }
  inside_sudo "$2"
  exit 0
fi

if [ $# -lt 1 ] || ! [ -d "$1" ]; then
  echo "usage: $0 BUILD_DIR [PAIRS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
pairs=${2:-5}
[ "$pairs" -ge 5 ] || { echo "bench: at least 5 pairs" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "bench: the silent run gets the administrator right only as root in the sandbox" >&2; exit 77; }
bundle="$build/$kBundleName"
[ -x "$bundle/Contents/MacOS/TsUninstall" ] || { echo "bench: build the uninstaller first" >&2; exit 1; }
export TS_PKGUTIL="$build/tools/pkgutil/pkgutil"
[ -x "$TS_PKGUTIL" ] || { echo "bench: build the receipt tool first" >&2; exit 1; }
me=$(realpath "$0")

"$repo/scripts/sandbox" --bind-ro "$repo" --bind-ro "$build" -- bash "$me" --inside-timing "$pairs" "$bundle"

secret=$(mktemp -d "${TMPDIR:-/tmp}/ts-bench.XXXXXX")
trap 'rm -rf -- "$secret"' EXIT
chmod 0755 "$secret"
printf 'pw-%s\n' "$RANDOM$RANDOM" >"$secret/password"
chmod 0644 "$secret/password"
"$repo/scripts/sandbox" --root-ns --user tsbench --password-file "$secret/password" --bind-ro "$repo" \
  --bind-ro "$secret" -- bash "$me" --inside-sudo "$secret/password" ||
  echo "bench: the sudo sandbox could not be made; no per-command cost measured"
