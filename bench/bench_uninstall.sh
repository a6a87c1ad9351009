#!/usr/bin/env bash
# The whole silent uninstallation, as root in the sandbox, against its floor: one
# `/bin/rm -rf -- PATH` per listed path, started one after another by a minimal program
# (build/bench/rm_each), and, for reference, one `rm -rf` of all listed paths at once.
#
# Each round lays out a fresh demo installation (scripts/install-demo) plus the work,
# the same for every side, on the sandbox's tmpfs, and times, in this order:
#   ours   TsUninstall -silent, from its start until the finalizer has removed the
#          product folder (timed_run looks for the folder every 2 ms)
#   floor  rm_each over the listed paths (the path list's FILES and DIRECTORIES/REMOVE)
#   once   /bin/rm -rf -- with all listed paths as arguments
# so that ours and the floor alternate. The work: 1,000, 10,000 and 100,000 files in
# 20 listed folders, and path lists whose FILES arrays have 2,000 and 10,000 entries
# (small files and folders). Reported: the median of PAIRS rounds per side, the ratio of the medians,
# and the peak resident size (the kernel's, through wait4: of the process and the
# tools it waited for) of our run and of the floor, largest over the rounds.
#
# Then, where root can build the sudo sandbox, the cost of one privileged command
# through the sudo backend (`sudo -n` on a ticket) against starting the tool directly.
#
#   bench/bench_uninstall.sh BUILD_DIR [PAIRS]      (PAIRS defaults to 5, at least 3)
#
# Nothing outside the sandbox is touched.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$repo/bench/lib.sh"

readonly kFolders=20
readonly kSudoRounds=200
readonly kProductApp="$kProduct/Tessarin 2019.app"
readonly kWorkRoot="/Library/Application Support/Orvane/Tessarin 2019/Bench"
# Work label, files in the 20 folders, listed paths (0: the 20 folders), target ratio
# ("—": none given).
readonly kWork=("1,000 files|1000|0|1.50" "10,000 files|10000|0|—" "100,000 files|100000|0|1.10"
  "2,000 paths|0|2000|1.20" "10,000 paths|0|10000|1.20")


median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -n | tail -n 1; }

# ---------------------------------------------------------------- inside the sandbox

# listed_paths FILES PATHS: the listed paths of a work, one a line, in the order the path
# list gives them.
listed_paths() {
  local files=$1 count=$2 i
  echo "$kProductApp"
  if [ "$count" -gt 0 ]; then
    for i in $(seq -w 1 $((count - 1))); do
      if [ $((10#$i % 2)) -eq 1 ]; then echo "$kWorkRoot/item $i.dat"; else echo "$kWorkRoot/item $i"; fi
    done
  else
    for i in $(seq -w 1 "$kFolders"); do echo "$kWorkRoot/part $i"; done
  fi
}

# make_template FILES PATHS DIR: the work's files below DIR (a folder of /tmp), once.
make_template() {
  local files=$1 count=$2 template=$3 per sub first last path
  if [ "$count" -gt 0 ]; then
    local -a folders=()
    while IFS= read -r path; do
      [ "$path" != "$kProductApp" ] || continue
      if [[ "$path" == *.dat ]]; then
        mkdir -p "$template${path%/*}"
        printf 'listed file %s\n' "${path##*/}" >"$template$path"
      else
        folders+=("$template$path")
      fi
    done < <(listed_paths 0 "$count")
    mkdir -p "${folders[@]}"
    for path in "${folders[@]}"; do
      printf 'one\n' >"$path/a.dat"
      printf 'two\n' >"$path/b.dat"
    done
    return
  fi
  per=$((files / kFolders))
  while IFS= read -r path; do
    [ "$path" != "$kProductApp" ] || continue
    for ((first = 1; first <= per; first += 100)); do
      last=$((first + 99 < per ? first + 99 : per))
      sub="$template$path/sub $first"
      mkdir -p "$sub"
      (cd "$sub" && seq -f 'file %.0f.dat' "$first" "$last" | xargs -d '\n' touch)
    done
  done < <(listed_paths "$files" 0)
}

# write_path_list FILES PATHS LIST: the path list of a work.
write_path_list() {
  local files=$1 count=$2 list=$3 path entries_files="" entries_dirs=""
  while IFS= read -r path; do
    if [ "$count" -gt 0 ] || [ "$path" = "$kProductApp" ]; then
      entries_files+="<string>$path</string>"
    else
      entries_dirs+="<string>$path</string>"
    fi
  done < <(listed_paths "$files" "$count")
  cat >"$list" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>TESS_BUNDLE_DIR</key><string>$kProductApp</string>
<key>REMOVE_LIST</key><dict>
<key>FILES</key><array>$entries_files</array>
<key>DIRECTORIES</key><dict>
<key>REMOVE</key><array>$entries_dirs</array>
<key>REMOVE_IF_EMPTY</key><array><string>/Library/Application Support/Orvane/</string></array>
</dict></dict>
<key>RECEIPT_LIST</key><array><string>com.orvane.tessarin2019.app</string><string>com.orvane.tessarin2019.support</string></array>
</dict></plist>
EOF
}

# Empties the sandbox's product places, so that every side starts from the same state.
clear_places() {
  find /Applications /Library /var/db/receipts "$HOME" -mindepth 1 -maxdepth 1 -exec rm -rf -- {} +
}

# lay_out BUNDLE TEMPLATE: a fresh demo installation and the work.
lay_out() {
  clear_places
  bash "$repo/scripts/install-demo" --bundle "$1" >/dev/null
  cp -a "$2/Library/." /Library/
}

# left_behind PATHS_FILE: the listed paths that still exist.
left_behind() {
  local path
  while IFS= read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
  done <"$1"
}

# run_side NAME OUTFILE CMD...: one timed run; its elapsed µs and peak RSS appended.
run_side() {
  local name=$1 out=$2 line elapsed rss status
  shift 2
  line=$(cd / && env -u DISPLAY "$@" 2>/dev/null </dev/null) || { echo "bench: the $name run failed" >&2; exit 1; }
  read -r elapsed rss status <<<"$line"
  if [ "$status" != 0 ]; then
    echo "bench: the $name run ended with status $status" >&2
    exit 1
  fi
  echo "$elapsed $rss" >>"$out"
}

inside_timing() {
  local pairs=$1 bundle=$2 bin=$3
  if [ "$(stat -f -c %T /Applications)" != tmpfs ] || [ "$(stat -f -c %T /Library)" != tmpfs ]; then
    echo "bench: not in the sandbox's tmpfs" >&2
    exit 2
  fi
  case "$HOME" in
    /Users/?*) ;;
    *) echo "bench: HOME is not the sandbox's /Users/<name>" >&2; exit 2 ;;
  esac
  local uninstaller="$kProduct/$kBundleName/Contents/MacOS/TsUninstall"
  local entry label files count target template
  printf '%-14s %10s %10s %7s %7s %12s %13s %14s\n' work "ours (ms)" "floor (ms)" ratio target \
    "once (ms)" "ours RSS MiB" "floor RSS MiB"
  for entry in "${kWork[@]}"; do
    IFS='|' read -r label files count target <<<"$entry"
    template=/tmp/bench-template
    rm -rf -- "$template" /tmp/ours /tmp/floor /tmp/once
    make_template "$files" "$count" "$template"
    listed_paths "$files" "$count" >/tmp/listed
    mapfile -t paths </tmp/listed
    write_path_list "$files" "$count" /tmp/PathList.plist
    for _ in $(seq 1 "$pairs"); do
      lay_out "$bundle" "$template"
      cp /tmp/PathList.plist "$kProduct/$kBundleName/Contents/Resources/PathList.plist"
      run_side ours /tmp/ours "$bin/timed_run" --until-gone "$kProduct" --poll-us 2000 -- "$uninstaller" -silent
      if [ -n "$(left_behind /tmp/listed)" ]; then
        echo "bench: the uninstaller left listed paths behind: $(left_behind /tmp/listed | head -n 3)" >&2
        exit 1
      fi

      lay_out "$bundle" "$template"
      run_side floor /tmp/floor "$bin/timed_run" -- "$bin/rm_each" /tmp/listed
      [ -z "$(left_behind /tmp/listed)" ] || { echo "bench: rm_each left listed paths behind" >&2; exit 1; }

      lay_out "$bundle" "$template"
      run_side once /tmp/once "$bin/timed_run" -- /bin/rm -rf -- "${paths[@]}"
    done
    local o f a ro rf
    o=$(cut -d' ' -f1 /tmp/ours | median)
    f=$(cut -d' ' -f1 /tmp/floor | median)
    a=$(cut -d' ' -f1 /tmp/once | median)
    ro=$(cut -d' ' -f2 /tmp/ours | largest)
    rf=$(cut -d' ' -f2 /tmp/floor | largest)
    awk -v l="$label" -v o="$o" -v f="$f" -v a="$a" -v t="$target" -v ro="$ro" -v rf="$rf" 'BEGIN {
      printf "%-14s %10.1f %10.1f %7.2f %7s %12.1f %13.1f %14.1f\n", l, o / 1000, f / 1000, o / f,
        (t == "—" ? "—" : "<=" t), a / 1000, ro / 1024, rf / 1024 }'
  done
  rm -rf -- /tmp/bench-template
  clear_places
  echo "(median of $pairs rounds per side; ratio = ours / floor; once = one rm -rf of all listed paths)"
}

# As the sandbox's test user: one command through sudo on a ticket, against
# the same program started directly.
inside_sudo() {
  local password_file=$1 start end direct through i
  # shellcheck disable=SC2024 # the redirect feeds sudo the password, on purpose
  sudo -S -p '' -v <"$password_file"
  start=$(date +%s%N)
  for i in $(seq 1 "$kSudoRounds"); do /bin/true; done
  end=$(date +%s%N)
  direct=$(((end - start) / kSudoRounds))
  start=$(date +%s%N)
  for i in $(seq 1 "$kSudoRounds"); do sudo -n /bin/true; done
  end=$(date +%s%N)
  through=$(((end - start) / kSudoRounds))
  awk -v t="$through" -v d="$direct" 'BEGIN {
    printf "sudo backend: %.2f ms per command through sudo -n, %.2f ms started directly: %.2f ms per privileged command\n",
      t / 1e6, d / 1e6, (t - d) / 1e6 }'
}

if [ "${1:-}" = --inside-timing ]; then
  [ "${TS_SANDBOX:-}" = 1 ] || { echo "bench: --inside-timing runs only in the sandbox" >&2; exit 2; }
  inside_timing "$2" "$3" "$4"
  exit 0
fi
if [ "${1:-}" = --inside-sudo ]; then
  [ "${TS_SANDBOX:-}" = 1 ] || { echo "bench: --inside-sudo runs only in the sandbox" >&2; exit 2; }
  inside_sudo "$2"
  exit 0
fi

# ---------------------------------------------------------------- on the host

bench_host_prepare pairs 5 "$@" -- bench/timed_run bench/rm_each
pairs=$count
me=$(realpath "$0")

"$repo/scripts/sandbox" --bind-ro "$repo" --bind-ro "$build" -- bash "$me" --inside-timing "$pairs" "$bundle" \
  "$build/bench"

secret=$(mktemp -d "${TMPDIR:-/tmp}/ts-bench.XXXXXX")
trap 'rm -rf -- "$secret"' EXIT
chmod 0755 "$secret"
printf 'pw-%s\n' "$RANDOM$RANDOM" >"$secret/password"
chmod 0644 "$secret/password"
"$repo/scripts/sandbox" --root-ns --user tsbench --password-file "$secret/password" --bind-ro "$repo" \
  --bind-ro "$secret" -- bash "$me" --inside-sudo "$secret/password" ||
  echo "bench: the sudo sandbox could not be made; no per-command cost measured"
