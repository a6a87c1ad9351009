#!/usr/bin/env bash
# A silent run where the environment names no display loads no library of the widget
# toolkit, of X, Wayland or fonts (the dynamic loader's own list), and still ends as
# before: with -exitstatus, the "uninstaller is damaged" alert as a log line on stderr,
# the path list's exit status, nothing removed. A run that may draw offscreen loads the
# toolkit, which shows the check can see it.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly kUninstaller="/Applications/Tessarin 2019/Tessarin 2019 Uninstaller.app"
readonly kGuiLibraries='^lib(Qt6Gui|Qt6Widgets|Qt6UiTools|Qt6XcbQpa|Qt6OpenGL|TsUninstallWizard|xcb|X11|xkbcommon|fontconfig|freetype|harfbuzz|EGL|GL|GLX|OpenGL|wayland)'

inside() {
  bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  rm -f -- "$kUninstaller/Contents/Resources/PathList.plist"
  local alert
  alert=$(ts_localized "$kUninstaller" IDS_CRPTFL_MSG)
  [ -n "$alert" ] || ts_fail "no IDS_CRPTFL_MSG in the bundle's English strings"

  # name|environment settings (env arguments)|whether GUI libraries are expected
  local rows=(
    "DISPLAY unset|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|no"
    "DISPLAY empty|-u QT_QPA_PLATFORM DISPLAY= WAYLAND_DISPLAY=|no"
    "X11 plugin asked, no display|-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb|no"
    "offscreen|-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen|yes"
  )
  local row name settings expected before after err rc trace gui
  for row in "${rows[@]}"; do
    IFS='|' read -r name settings expected <<<"$row"
    echo "== $name"
    trace=$(mktemp -d)
    before=$(ts_snapshot)
    rc=0
    # shellcheck disable=SC2086
    err=$(cd / && env $settings LD_DEBUG=libs LD_DEBUG_OUTPUT="$trace/ld" timeout 60 \
      "$kUninstaller/Contents/MacOS/TsUninstall" -silent -exitstatus 2>&1 >/dev/null </dev/null) || rc=$?
    after=$(ts_snapshot)
    compgen -G "$trace/ld.*" >/dev/null || ts_fail "the loader wrote no trace ($name)"
    gui=$(cat "$trace"/ld.* 2>/dev/null | sed -n 's/^ *[0-9]*:[[:space:]]*calling init: //p' | xargs -r -n 1 basename |
      grep -E "$kGuiLibraries" | sort -u | paste -sd " " || true)
    rm -rf -- "$trace"
    assert_eq 5 "$rc" "exit status: the path list is unusable ($name)"
    assert_contains "$err" "Alert: $alert" "stderr holds the alert as a log line ($name)"
    assert_same_text "nothing of the installation changed ($name)" "$before" "$after"
    if [ "$expected" = no ]; then
      assert_eq "" "$gui" "no GUI library loaded ($name)"
    else
      assert_contains "$gui" "libQt6Widgets" "the toolkit is loaded ($name)"
    fi
  done
}

outside() {
  # The job, and so the alert, comes only after the administrator right is granted;
  # inside bubblewrap only root has it.
  [ "$(id -u)" -eq 0 ] || ts_skip "the silent run gets the administrator right only as root here"
  ts_require_bundle
  ts_inside
}

ts_main "$@"
