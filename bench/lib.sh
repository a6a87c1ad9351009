# shellcheck shell=bash
# Shared by the benchmarks that run the uninstaller in the sandbox: the checks made on the
# host before the sandbox is entered. Sourced; sets build, count and bundle.

readonly kBundleName="Tessarin 2019 Uninstaller.app"
readonly kProduct="/Applications/Tessarin 2019"

# How noisy a side's times (one a line) were: the width of their middle half (the
# quartiles by nearest rank; with 3 values, their range) over their median, in %.
spread() {
  sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    q1 = v[int((NR + 3) / 4)]; q3 = v[int((3 * NR + 3) / 4)]
    printf "%.0f", (m > 0 ? 100 * (q3 - q1) / m : 0) }'
}

# bench_host_prepare WHAT DEFAULT BUILD_DIR [COUNT] -- PROGRAM...: WHAT names the count in
# messages ("runs", "pairs"); each PROGRAM (a path below BUILD_DIR) must be built.
bench_host_prepare() {
  local what=$1 default=$2
  shift 2
  if [ $# -lt 1 ] || [ "$1" = -- ] || ! [ -d "$1" ]; then
    echo "usage: $0 BUILD_DIR [${what^^}]" >&2
    exit 2
  fi
  build=$(cd "$1" && pwd)
  count=$default
  if [ $# -ge 2 ] && [ "$2" != -- ]; then count=$2; fi
  [ "$count" -ge 3 ] || { echo "bench: at least 3 $what" >&2; exit 2; }
  [ "$(id -u)" -eq 0 ] || { echo "bench: the silent run gets the administrator right only as root in the sandbox" >&2; exit 77; }
  bundle="$build/$kBundleName"
  [ -x "$bundle/Contents/MacOS/TsUninstall" ] || { echo "bench: build the uninstaller first" >&2; exit 1; }
  while [ $# -gt 0 ] && [ "$1" != -- ]; do shift; done
  [ $# -gt 0 ] && shift
  local program
  for program in "$@"; do
    [ -x "$build/$program" ] || { echo "bench: $build/$program is not built" >&2; exit 1; }
  done
  export TS_PKGUTIL="$build/tools/pkgutil/pkgutil"
  [ -x "$TS_PKGUTIL" ] || { echo "bench: build the receipt tool first" >&2; exit 1; }
}

# bench_process_table COUNT: COUNT idle processes beside the sandbox's own, a quarter of
# them another user's (nobody's), as a desktop's table holds: most known by an absolute
# program path, some by a bare name. Inside the sandbox only (its own process namespace
# ends them with it); waits until the table shows them all.
bench_process_table() {
  local count=$1 i name before
  [ "${TS_SANDBOX:-}" = 1 ] || { echo "bench: the process table is made only in the sandbox" >&2; exit 2; }
  before=$(find /proc -mindepth 1 -maxdepth 1 -name '[0-9]*' | wc -l)
  for ((i = 1; i <= count; i++)); do
    if ((i % 10 == 0)); then name="agent-$i"; else name="/usr/lib/desktop/agent-$i"; fi
    if ((i % 4 == 0)); then
      # shellcheck disable=SC2016 # $1 is the inner shell's
      setsid setpriv --reuid=65534 --regid=65534 --clear-groups -- bash -c 'exec -a "$1" sleep infinity' \
        _ "$name" </dev/null >/dev/null 2>&1 &
    else
      # shellcheck disable=SC2016 # $1 is the inner shell's
      setsid bash -c 'exec -a "$1" sleep infinity' _ "$name" </dev/null >/dev/null 2>&1 &
    fi
  done
  for _ in $(seq 1 500); do
    [ "$(pgrep -c -x sleep)" -lt "$count" ] || break
    sleep 0.01
  done
  [ "$(pgrep -c -x sleep)" -ge "$count" ] || { echo "bench: the process table did not fill" >&2; exit 1; }
  echo "process table: $(find /proc -mindepth 1 -maxdepth 1 -name '[0-9]*' | wc -l) processes" \
    "(was $before), $(pgrep -c -U 65534 -x sleep) of them nobody's"
}
