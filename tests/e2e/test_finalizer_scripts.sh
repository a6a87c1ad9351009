#!/usr/bin/env bash
# The finalizer scripts on their own, in the sandbox: bootstrap.sh returns at
# once and leaves everything in place while the watched process runs; once it
# has ended, the uninstaller bundle and the product folder go, and nothing
# else. tsremwatch.sh removes nothing at all when the product folder is not
# the bundle's parent, is protected, is a link, or an argument is malformed.
# The scripts are the bundle's: the build puts the protection rules into
# tsremwatch.sh, and the template without them refuses everything.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# lay_out PRODUCT: a product folder with an uninstaller bundle and a sibling.
lay_out() {
  mkdir -p "$1/U n'i \$x.app/Contents/MacOS" "$1/Tessarin 2019.app/Contents"
  echo x >"$1/U n'i \$x.app/Contents/MacOS/TsUninstall"
  echo x >"$1/Tessarin 2019.app/Contents/Info.plist"
}

# An ended process's id: the watcher may act at once.
ended_pid() {
  /bin/true &
  local pid=$!
  wait "$pid"
  echo "$pid"
}

inside() {
  local scripts="$TS_E2E_BUNDLE/Contents/Resources" product="/Applications/Tess \"2019\" \`q\` Ü" start end
  lay_out "$product"
  mkdir -p "/Applications/Other Product.app"
  local bundle="$product/U n'i \$x.app"

  echo "== hand-over while the uninstaller still runs"
  sleep 2 &
  local running=$!
  start=$(date +%s%N)
  sh "$scripts/bootstrap.sh" "$running" "$product" "$bundle"
  end=$(date +%s%N)
  assert_eq yes "$([ $(((end - start) / 1000000)) -lt 1000 ] && echo yes || echo no)" "bootstrap returned at once"
  sleep 1
  assert_exists "$bundle"
  assert_exists "$product"
  wait "$running"
  local waited=0
  while [ -e "$product" ] && [ "$waited" -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
  assert_missing "$bundle"
  assert_missing "$product"
  assert_exists "/Applications/Other Product.app"

  echo "== refusals"
  mkdir -p /Users/someone/U.app /Users/Shared/T/U.app /Applications/Real/U.app /Applications/B/U.app /Applications/A
  ln -s /Applications/Real /Applications/Link
  local pid
  pid=$(ended_pid)
  local -a refusals=(
    "$pid|/Applications/A|/Applications/B/U.app|the product folder is not the bundle's parent"
    "$pid|/Users/someone|/Users/someone/U.app|a home folder"
    "$pid|/Users/Shared/T|/Users/Shared/T/U.app|a folder inside /Users/Shared"
    "$pid|/Applications|/Applications/B|a top-level folder"
    "$pid|/Applications/Link|/Applications/Link/U.app|a link as product folder"
    "$pid|Applications/B|Applications/B/U.app|relative paths"
    "$pid|/Applications/B/|/Applications/B//U.app|paths that are not plain"
    "12a|/Applications/B|/Applications/B/U.app|a malformed process id"
  )
  local row rc args
  for row in "${refusals[@]}"; do
    IFS='|' read -r -a args <<<"$row"
    rc=0
    (cd / && sh "$scripts/tsremwatch.sh" "${args[0]}" "${args[1]}" "${args[2]}") || rc=$?
    assert_eq 1 "$rc" "refused: ${args[3]}"
  done
  assert_fails "two arguments are refused" sh "$scripts/tsremwatch.sh" "$pid" /Applications/B
  assert_fails "the template without the rules refuses" sh "$TS_E2E_REPO/resources/tsremwatch.sh" "$pid" \
    /Applications/B /Applications/B/U.app
  local left
  left=$(cd / && find /Applications/A /Applications/B /Applications/Real /Users/someone /Users/Shared | LC_ALL=C sort | xargs)
  assert_eq "/Applications/A /Applications/B /Applications/B/U.app /Applications/Real /Applications/Real/U.app /Users/Shared /Users/Shared/T /Users/Shared/T/U.app /Users/someone /Users/someone/U.app" \
    "$left" "nothing was removed by a refused call"
  assert_exists /Applications/Link
}

outside() {
  ts_require_bundle
  echo "== in the sandbox"
  ts_inside --
}

ts_main "$@"
