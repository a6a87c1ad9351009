#!/usr/bin/env bash
# The whole silent uninstallation, as root in the sandbox, against its floor: the tool
# starts the run needs and nothing else, made by a minimal program (build/bench/rm_each):
# one `/bin/rm -rf -- PATH` per listed path, `pkgutil --forget` per receipt, one
# `killall -TERM Dock`, and one `rm -rf` of the product folder, every tool with the
# environment the uninstaller gives it (the PATH alone; the final rm also the language,
# as the finalizer keeps it). For reference, one `rm -rf` of all listed paths at once.
#
# The sandbox holds a process table of 300 idle processes, a quarter of them another
# user's, as a desktop does: the run's process scan and killall see them all.
#
# Each round lays out a fresh demo installation (scripts/install-demo) plus the work,
# the same for every side, on the sandbox's tmpfs, and times, in this order:
#   ours   TsUninstall -silent, from its start until it and the finalizer it left have
#          ended (timed_run, a subreaper, waits for each), the product folder then gone
#   floor  rm_each over the listed paths, the receipts, the Dock and the product folder
#   once   /bin/rm -rf -- with all listed paths as arguments (PATH alone; small works)
# so that ours and the floor alternate. The work: 10, 2,000, 10,000 and 50,000 listed
# paths (small files and folders), and 1,000, 100,000 and 1,000,000 files in 20 listed
# folders. Reported: the median of the rounds per side (PAIRS; works of 50,000 paths or
# more a third of PAIRS, at least 3), the ratio of the medians with its target, and the
# peak resident size (the kernel's, through wait4: of the process and the tools it waited
# for) of our run and of the floor, largest over the rounds.
#
# Then, where root can build the sudo sandbox (with the same process table): the same
# removal of 2,000 listed paths run by the sandbox's test administrator (not root) with
# -username/-password, every privileged command through sudo, against the same floor run
# as root; and the cost of one command through `sudo -n` against starting it directly.
#
#   bench/bench_uninstall.sh BUILD_DIR [PAIRS]      (PAIRS defaults to 5, at least 3)
#
# TS_BENCH_WORK, when set, is a pattern (grep -E) of the work labels to run, and "none"
# leaves the administrator's path out, e.g. TS_BENCH_WORK='^10 paths' for a quick look.
#
# Nothing outside the sandbox is touched.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$repo/bench/lib.sh"

readonly kFolders=20
readonly kSudoRounds=200
readonly kProcesses=300
readonly kAdminPaths=2000
readonly kAdminTarget=1.20
readonly kAdminUser=tsbench
readonly kReceipts=(com.orvane.tessarin2019.app com.orvane.tessarin2019.support)
readonly kProductApp="$kProduct/Tessarin 2019.app"
readonly kWorkRoot="/Library/Application Support/Orvane/Tessarin 2019/Bench"
# Work label, files in the 20 folders, listed paths (0: the 20 folders), target ratio.
readonly kWork=("10 paths|0|10|1.50" "1,000 files|1000|0|1.30" "2,000 paths|0|2000|1.05"
  "10,000 paths|0|10000|1.05" "50,000 paths|0|50000|1.05" "100,000 files|100000|0|1.05"
  "1,000,000 files|1000000|0|1.05")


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
    printf '%s\0' "${folders[@]}" | xargs -0 mkdir -p --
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
<key>RECEIPT_LIST</key><array>$(printf '<string>%s</string>' "${kReceipts[@]}")</array>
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

# run_side NAME OUTFILE CMD...: one timed run; its elapsed µs and peak RSS appended. Its
# standard input is the file run_input names (sudo's password), else /dev/null.
run_side() {
  local name=$1 out=$2 line elapsed rss status
  shift 2
  line=$(cd / && env -u DISPLAY "$@" 2>/dev/null <"${run_input:-/dev/null}") ||
    { echo "bench: the $name run failed" >&2; exit 1; }
  read -r elapsed rss status <<<"$line"
  if [ "$status" != 0 ]; then
    echo "bench: the $name run ended with status $status" >&2
    exit 1
  fi
  echo "$elapsed $rss" >>"$out"
}

# rounds_of FILES PATHS PAIRS: the rounds a work gets; the long ones a third of PAIRS.
rounds_of() {
  if [ $(($1 + $2)) -ge 50000 ]; then echo $((($3 + 2) / 3 > 3 ? ($3 + 2) / 3 : 3)); else echo "$3"; fi
}

# floor_command BIN LISTED: the floor's command line.
floor_command() {
  local receipt
  floor=("$1/timed_run" -- "$1/rm_each")
  for receipt in "${kReceipts[@]}"; do floor+=(--forget "$receipt"); done
  floor+=(--killall Dock --final "$kProduct" "$2")
}

# check_removed WHO LISTED: every listed path and the product folder are gone.
check_removed() {
  if [ -n "$(left_behind "$2")" ] || [ -e "$kProduct" ]; then
    echo "bench: $1 left paths behind: $(left_behind "$2" | head -n 3) $([ ! -e "$kProduct" ] || echo "$kProduct")" >&2
    exit 1
  fi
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
  bench_process_table "$kProcesses"
  local uninstaller="$kProduct/$kBundleName/Contents/MacOS/TsUninstall"
  local entry label files count target template rounds
  local -a floor
  printf '%-16s %6s %10s %10s %7s %7s %10s %13s %14s %9s\n' work rounds "ours (ms)" "floor (ms)" ratio target \
    "once (ms)" "ours RSS MiB" "floor RSS MiB" "spread %"
  for entry in "${kWork[@]}"; do
    IFS='|' read -r label files count target <<<"$entry"
    [ -z "${TS_BENCH_WORK:-}" ] || grep -qE -- "$TS_BENCH_WORK" <<<"$label" || continue
    rounds=$(rounds_of "$files" "$count" "$pairs")
    template=/tmp/bench-template
    rm -rf -- "$template" /tmp/ours /tmp/floor /tmp/once
    make_template "$files" "$count" "$template"
    listed_paths "$files" "$count" >/tmp/listed
    mapfile -t paths </tmp/listed
    write_path_list "$files" "$count" /tmp/PathList.plist
    floor_command "$bin" /tmp/listed
    for _ in $(seq 1 "$rounds"); do
      lay_out "$bundle" "$template"
      cp /tmp/PathList.plist "$kProduct/$kBundleName/Contents/Resources/PathList.plist"
      run_side ours /tmp/ours "$bin/timed_run" --until-gone "$kProduct" -- "$uninstaller" -silent
      check_removed "the uninstaller" /tmp/listed

      lay_out "$bundle" "$template"
      run_side floor /tmp/floor "${floor[@]}"
      check_removed rm_each /tmp/listed

      if [ $((files + count)) -lt 50000 ]; then
        lay_out "$bundle" "$template"
        run_side once /tmp/once "$bin/timed_run" --clean-env -- /bin/rm -rf -- "${paths[@]}"
      fi
    done
    local o f a ro rf so sf
    so=$(cut -d' ' -f1 /tmp/ours | spread)
    sf=$(cut -d' ' -f1 /tmp/floor | spread)
    o=$(cut -d' ' -f1 /tmp/ours | median)
    f=$(cut -d' ' -f1 /tmp/floor | median)
    a=$( [ ! -s /tmp/once ] || cut -d' ' -f1 /tmp/once | median)
    ro=$(cut -d' ' -f2 /tmp/ours | largest)
    rf=$(cut -d' ' -f2 /tmp/floor | largest)
    awk -v l="$label" -v n="$rounds" -v o="$o" -v f="$f" -v a="$a" -v t="$target" -v ro="$ro" -v rf="$rf" \
      -v so="$so" -v sf="$sf" 'BEGIN {
      printf "%-16s %6d %10.1f %10.1f %7.2f %7s %10s %13.1f %14.1f %9s\n", l, n, o / 1000, f / 1000, o / f,
        "<=" t, (a == "" ? "—" : sprintf("%.1f", a / 1000)), ro / 1024, rf / 1024, so "/" sf }'
  done
  rm -rf -- /tmp/bench-template
  clear_places
  echo "(median of the rounds per side; ratio = ours / floor; once = one rm -rf of all listed paths;"
  echo " spread = the middle half of the rounds' times over their median, ours/floor)"
}

# As root, through sudo from the test administrator's side: the 2,000 paths' template
# and path list, then the process table.
inside_admin_setup() {
  make_template 0 "$kAdminPaths" /tmp/bench-template
  listed_paths 0 "$kAdminPaths" >/tmp/listed
  write_path_list 0 "$kAdminPaths" /tmp/PathList.plist
  chmod 0644 /tmp/listed /tmp/PathList.plist
  bench_process_table "$kProcesses"
}

# As root, through sudo: a fresh installation for the test administrator, and the work.
inside_admin_layout() {
  lay_out "$1" /tmp/bench-template
  cp /tmp/PathList.plist "$kProduct/$kBundleName/Contents/Resources/PathList.plist"
}

# As the sandbox's test administrator: ours through sudo against the floor as root.
inside_admin() {
  local password_file=$1 pairs=$2 bundle=$3 bin=$4 password
  password=$(head -n 1 "$password_file")
  local uninstaller="$kProduct/$kBundleName/Contents/MacOS/TsUninstall"
  local -a as_root=(sudo -S -p '' env "HOME=$HOME" "LANG=${LANG:-}" TS_SANDBOX=1 "TS_SANDBOX_USER=$(id -un)"
    "TS_PKGUTIL=${TS_PKGUTIL:-}")
  local -a floor
  if [ -n "${TS_BENCH_WORK:-}" ] && ! grep -qE -- "$TS_BENCH_WORK" <<<"2,000 paths, admin"; then return; fi
  "${as_root[@]}" bash "$me" --inside-admin-setup <"$password_file"
  floor_command "$bin" /tmp/listed
  rm -f /tmp/ours-admin /tmp/floor-root
  for _ in $(seq 1 "$pairs"); do
    "${as_root[@]}" bash "$me" --inside-admin-layout "$bundle" <"$password_file"
    sudo -K # no ticket: every command of ours pays what a first run's does
    run_side "administrator's" /tmp/ours-admin "$bin/timed_run" --until-gone "$kProduct" -- "$uninstaller" \
      -silent -username "$(id -un)" -password "$password"
    check_removed "the administrator's run" /tmp/listed

    "${as_root[@]}" bash "$me" --inside-admin-layout "$bundle" <"$password_file"
    run_input=$password_file run_side "root's floor" /tmp/floor-root "${as_root[@]}" "${floor[@]}"
    check_removed rm_each /tmp/listed
  done
  local o f so sf
  o=$(cut -d' ' -f1 /tmp/ours-admin | median)
  f=$(cut -d' ' -f1 /tmp/floor-root | median)
  so=$(cut -d' ' -f1 /tmp/ours-admin | spread)
  sf=$(cut -d' ' -f1 /tmp/floor-root | spread)
  awk -v r="$pairs" -v o="$o" -v f="$f" -v t="$kAdminTarget" -v so="$so" -v sf="$sf" 'BEGIN {
    printf "%-16s %6d %10.1f %10.1f %7.2f %7s   spread %s%%   (ours as the administrator through sudo; the floor as root)\n",
      "2,000 paths, admin", r, o / 1000, f / 1000, o / f, "<=" t, so "/" sf }'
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
case "${1:-}" in
  --inside-admin | --inside-admin-setup | --inside-admin-layout)
    [ "${TS_SANDBOX:-}" = 1 ] || { echo "bench: $1 runs only in the sandbox" >&2; exit 2; }
    me=$(realpath "$0")
    step=${1#--inside-}
    shift
    "inside_${step//-/_}" "$@"
    exit 0
    ;;
esac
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
"$repo/scripts/sandbox" --root-ns --user "$kAdminUser" --password-file "$secret/password" --bind-ro "$repo" \
  --bind-ro "$build" --bind-ro "$secret" -- bash "$me" --inside-admin "$secret/password" "$pairs" "$bundle" \
  "$build/bench" || echo "bench: the sudo sandbox could not be made; the administrator's path not measured"
"$repo/scripts/sandbox" --root-ns --user "$kAdminUser" --password-file "$secret/password" --bind-ro "$repo" \
  --bind-ro "$secret" -- bash "$me" --inside-sudo "$secret/password" ||
  echo "bench: the sudo sandbox could not be made; no per-command cost measured"
