#!/usr/bin/env bash
# A run that may show no window (-dryrun, -silent -exitstatus) loads no library of the
# widget toolkit, of X, Wayland or fonts (the dynamic loader's own list), whatever the
# environment says about displays (a platform plugin that does not exist, one that opens
# a port, an X display or a Wayland socket that nothing answers), and ends as before: the
# dry run prints its plan and changes nothing, the silent run with the path list gone
# gives its "uninstaller is damaged" alert as a log line on stderr and the path list's exit
# status, nothing removed. So does a plain silent run where no display is named. A window
# run that may draw offscreen loads the toolkit, which shows the check can see it.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly kUninstaller="/Applications/Tessarin 2019/Tessarin 2019 Uninstaller.app"
readonly kGuiLibraries='^lib(Qt6Gui|Qt6Widgets|Qt6UiTools|Qt6XcbQpa|Qt6OpenGL|Qt6Network|TsUninstallWizard|xcb|X11|xkbcommon|fontconfig|freetype|harfbuzz|EGL|GL|GLX|OpenGL|wayland|vnc)'

# run NAME "ENV SETTINGS" ARGUMENTS...: runs the uninstaller under `env SETTINGS` with the
# loader tracing; sets rc, out, err and gui (the GUI libraries it started, space separated).
run() {
  local name=$1 settings=$2 trace
  shift 2
  trace=$(mktemp -d)
  rc=0
  # shellcheck disable=SC2086
  out=$(cd / && env $settings LD_DEBUG=libs LD_DEBUG_OUTPUT="$trace/ld" timeout 60 \
    "$kUninstaller/Contents/MacOS/TsUninstall" "$@" 2>"$trace/stderr" </dev/null) || rc=$?
  err=$(cat "$trace/stderr")
  compgen -G "$trace/ld.*" >/dev/null || ts_fail "the loader wrote no trace ($name)"
  gui=$(cat "$trace"/ld.* 2>/dev/null | sed -n 's/^ *[0-9]*:[[:space:]]*calling init: //p' | xargs -r -n 1 basename |
    grep -E "$kGuiLibraries" | sort -u | paste -sd " " || true)
  rm -rf -- "$trace"
}

inside() {
  bash "$TS_E2E_REPO/scripts/install-demo" --bundle "$TS_E2E_BUNDLE" >/dev/null
  local alert
  alert=$(ts_localized "$kUninstaller" IDS_CRPTFL_MSG)
  [ -n "$alert" ] || ts_fail "no IDS_CRPTFL_MSG in the bundle's English strings"

  # name|environment settings (env arguments)
  local hostile=(
    "DISPLAY unset|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
    "DISPLAY empty|-u QT_QPA_PLATFORM DISPLAY= WAYLAND_DISPLAY="
    "X11 plugin asked, no display|-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb"
    "a plugin that does not exist|-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=bogus"
    "a plugin that opens a port|-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=vnc"
    "offscreen|-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen"
    "DISPLAY garbage|-u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=garbage:77.3"
    "WAYLAND_DISPLAY without a compositor|-u QT_QPA_PLATFORM -u DISPLAY WAYLAND_DISPLAY=wayland-73"
    "everything at once|QT_QPA_PLATFORM=bogus:x DISPLAY=:6173 WAYLAND_DISPLAY=/nonexistent"
  )
  local row name settings before after
  for row in "${hostile[@]}"; do
    IFS='|' read -r name settings <<<"$row"
    echo "== -dryrun -exitstatus, $name"
    before=$(ts_snapshot)
    run "$name" "$settings" -dryrun -exitstatus
    after=$(ts_snapshot)
    assert_eq 0 "$rc" "exit status: the plan would run ($name)"
    assert_contains "$out" $'remove\tpath\t' "the plan is on stdout ($name)"
    assert_same_text "nothing of the installation changed ($name)" "$before" "$after"
    assert_eq "" "$gui" "no GUI library loaded ($name)"
  done

  rm -f -- "$kUninstaller/Contents/Resources/PathList.plist"
  for row in "${hostile[@]}" "plain -silent, DISPLAY unset|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"; do
    IFS='|' read -r name settings <<<"$row"
    local options=(-silent -exitstatus) status=5
    if [ "${name#plain -silent}" != "$name" ]; then
      options=(-silent) status=0
    fi
    echo "== ${options[*]}, $name"
    before=$(ts_snapshot)
    run "$name" "$settings" "${options[@]}"
    after=$(ts_snapshot)
    assert_eq "$status" "$rc" "exit status ($name)"
    assert_same_text "nothing of the installation changed ($name)" "$before" "$after"
    assert_eq "" "$gui" "no GUI library loaded ($name)"
    if [ "$status" = 5 ]; then
      assert_contains "$err" "Alert: $alert" "stderr holds the alert as a log line ($name)"
    else
      assert_contains "$err" "$alert" "stderr holds the alert as text ($name)"
    fi
  done

  # The window's layout is gone, so the window run ends by itself once it has made the
  # toolkit's application and found the bundle damaged.
  rm -f -- "$kUninstaller/Contents/Resources/MainUninstallWindow.ui"
  echo "== window mode, offscreen"
  run offscreen "-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen"
  assert_eq 0 "$rc" "exit status (window mode, offscreen)"
  assert_contains "$err" "the bundle is damaged" "the window run says the bundle is damaged"
  assert_contains "$gui" "libQt6Widgets" "the toolkit is loaded (window mode, offscreen)"
}

outside() {
  # The job, and so the alert, comes only after the administrator right is granted;
  # inside bubblewrap only root has it.
  [ "$(id -u)" -eq 0 ] || ts_skip "the silent run gets the administrator right only as root here"
  ts_require_bundle
  ts_inside
}

ts_main "$@"
