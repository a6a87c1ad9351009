#!/usr/bin/env bash
# The running-product check (build/bench/bench_running_product), as root in the sandbox,
# over a process table of 300 idle processes beside the sandbox's own, a quarter of them
# another user's (nobody's), as a desktop's table holds: as root, where the exe links of
# nobody's processes are refused (no ptrace right in the sandbox), and as nobody, where
# root's are. Arguments after BUILD_DIR go to the program (Google Benchmark flags, which
# replace its defaults).
#
#   bench/bench_running_product.sh BUILD_DIR [FLAG...]
#
# Target: the check at most 1.20 times a bare scan, as root and as nobody.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$repo/bench/lib.sh"

if [ "${1:-}" = --inside ]; then
  [ "${TS_SANDBOX:-}" = 1 ] || { echo "bench: --inside runs only in the sandbox" >&2; exit 2; }
  shift
  bench_process_table 300
  cd /tmp
  exec "$@"
fi

if [ $# -lt 1 ] || ! [ -d "$1" ]; then echo "usage: $0 BUILD_DIR [FLAG...]" >&2; exit 2; fi
build=$(cd "$1" && pwd)
shift
[ "$(id -u)" -eq 0 ] || { echo "bench: the scans as nobody need root" >&2; exit 77; }
program="$build/bench/bench_running_product"
[ -x "$program" ] || { echo "bench: $program is not built" >&2; exit 1; }
"$repo/scripts/sandbox" --bind-ro "$repo" --bind-ro "$build" -- bash "$(realpath "$0")" --inside "$program" "$@"
