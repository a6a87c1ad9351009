# shellcheck shell=bash
# Shared by the benchmarks that run the uninstaller in the sandbox: the checks made on the
# host before the sandbox is entered. Sourced; sets build, count and bundle.

readonly kBundleName="Tessarin 2019 Uninstaller.app"
readonly kProduct="/Applications/Tessarin 2019"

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
