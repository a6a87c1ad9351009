# shellcheck shell=bash
# Shared by the silent-uninstallation tests: a hostile variant of the demo
# layout, and one run of the uninstaller with every check of what it removed,
# kept and changed. Sourced after lib.sh.

readonly kTsProduct="/Applications/Tessarin 2019"
readonly kTsOddName="Tessarin 2019 \"Q\" it's \$HOME \`id\` \$(true) Ünïcødé"
readonly kTsOddCache="/Library/Caches/Tess 'odd' \"q\" \$x \`y\` Ü"
readonly kTsEtcLink="/Library/Application Support/Orvane/Tessarin 2019/etc-link"
readonly kTsFinalizerWait=30

# The receipt tool of the build, bound at /usr/sbin/pkgutil in the sandbox.
ts_require_pkgutil() {
  TS_PKGUTIL="$TS_E2E_BUILD/tools/pkgutil/pkgutil"
  [ -x "$TS_PKGUTIL" ] || ts_skip "the receipt tool is not built at $TS_PKGUTIL"
  export TS_PKGUTIL
}

# The product's own path list, with every path in the product folder moved to
# PRODUCT and the entries given after it added to FILES.
ts_write_path_list() {
  local file=$1 product=$2 extra entry
  shift 2
  extra=""
  for entry in "$@"; do extra+="<string>$entry</string>"; done
  cat >"$file" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>TESS_BUNDLE_DIR</key><string>$product/Tessarin 2019.app</string>
  <key>REMOVE_LIST</key>
  <dict>
    <key>FILES</key>
    <array>$extra<string>$product/Tessarin 2019.app</string><string>/Library/Preferences/com.orvane.tessarin2019.plist</string></array>
    <key>DIRECTORIES</key>
    <dict>
      <key>REMOVE</key>
      <array>
        <string>/Library/Application Support/Orvane/Tessarin 2019</string>
        <string>/Library/Caches/com.orvane.tessarin2019</string>
        <string>~/Library/Application Support/Tessarin 2019</string>
        <string>~/Library/Caches/com.orvane.tessarin2019</string>
      </array>
      <key>REMOVE_IF_EMPTY</key>
      <array><string>/Library/Application Support/Orvane/</string></array>
    </dict>
  </dict>
  <key>RECEIPT_LIST</key>
  <array><string>com.orvane.tessarin2019.app</string><string>com.orvane.tessarin2019.support</string></array>
</dict>
</plist>
EOF
}

# ts_hostile_layout READONLY_PATH: moves the demo product to a folder with an
# odd name and lists, besides the product's paths, an odd-named cache file, a
# path through a link into /etc and READONLY_PATH. Prints the product folder.
ts_hostile_layout() {
  local product="/Applications/$kTsOddName"
  mv -- "$kTsProduct" "$product"
  echo "listed" >"$kTsOddCache.cache"
  echo "not listed" >"$kTsOddCache.keep"
  ln -s /etc "$kTsEtcLink"
  ts_write_path_list "$product/$TS_E2E_BUNDLE_NAME/Contents/Resources/PathList.plist" "$product" \
    "$kTsEtcLink/passwd" "$kTsOddCache.cache" "$1"
  printf '%s\n' "$product"
}

# Path, mode and owner of everything where the product lives, but the
# preferences folder of the home, which the user-defaults and Dock steps edit,
# and the marker that sudo leaves in the home of a user who used it.
ts_modes() {
  find /Applications /Library /Users -printf '%p\t%m %u:%g\n' | grep -v -F "$HOME/Library/Preferences/" |
    grep -v -F "$HOME/.sudo_as_admin_successful" | LC_ALL=C sort
}

# ts_all_gone PATH...: whether none of the paths exists (a condition for wait_until).
ts_all_gone() {
  local path
  for path in "$@"; do
    if [ -e "$path" ] || [ -L "$path" ]; then return 1; fi
  done
}

# The finalizer folders of runs (fresh ones in the private temporary folder
# /tmp/TsUninstall-<uid>, or in /tmp where that one cannot be used), one a line.
# Only there: a checkout below /tmp is bound into the sandbox too.
ts_finalizer_folders() {
  find /tmp -mindepth 1 -maxdepth 2 \( -path '/tmp/TsUninstall.*' -o -path '/tmp/TsUninstall-*/TsUninstall.*' \) \
    2>/dev/null || true
}

# ts_finalizer_through PATH...: whether the paths are gone and so is the finalizer's own
# folder (a condition for wait_until).
ts_finalizer_through() {
  ts_all_gone "$@" && [ -z "$(ts_finalizer_folders)" ]
}

# ts_without ROOT...: stdin's ts_modes lines without ROOT and what is below it.
ts_without() {
  local line path root keep
  while IFS= read -r line; do
    path=${line%%$'\t'*}
    keep=1
    for root in "$@"; do
      if [ "$path" = "$root" ] || [[ "$path" == "$root/"* ]]; then keep=0; fi
    done
    [ "$keep" -eq 0 ] || printf '%s\n' "$line"
  done
}

# ts_uninstall_and_check SCENARIO PRODUCT BUNDLE EXECUTABLE OPTION...: runs the
# uninstaller, waits for the finalizer and checks the outcome. SCENARIO "keep"
# means that -savepreferences is among the options; "hostile" that the layout
# is ts_hostile_layout's. TS_E2E_RUN_HOME, when set, is the program's HOME: the
# same folder as $HOME, written another way.
ts_uninstall_and_check() {
  local scenario=$1 product=$2 bundle=$3 exe=$4
  shift 4
  TS_E2E_LOG=$(mktemp /tmp/ts-run.XXXXXX)
  local home_listed=("$HOME/Library/Application Support/Tessarin 2019" "$HOME/Library/Caches/com.orvane.tessarin2019")
  local removed=("$product" /Library/Preferences/com.orvane.tessarin2019.plist
    "/Library/Application Support/Orvane/Tessarin 2019" /Library/Caches/com.orvane.tessarin2019)
  [ "$scenario" = keep ] || removed+=("${home_listed[@]}")
  [ "$scenario" != hostile ] || removed+=("$kTsOddCache.cache")

  assert_eq "com.orvane.tessarin2019.app com.orvane.tessarin2019.support" "$(pkgutil --pkgs | xargs)" \
    "both receipts are registered before the run"
  local before after rc=0 started
  before=$(ts_modes)
  # Silent runs get no display; TS_E2E_WINDOW_MODE=1 keeps the sandbox's, for the wizard.
  local no_display=(-u DISPLAY) run_home=()
  [ "${TS_E2E_WINDOW_MODE:-0}" != 1 ] || no_display=()
  [ -z "${TS_E2E_RUN_HOME:-}" ] || run_home=(HOME="$TS_E2E_RUN_HOME")
  (cd / && env "${no_display[@]+"${no_display[@]}"}" "${run_home[@]+"${run_home[@]}"}" timeout 120 "$exe" "$@" \
    >/dev/null 2>"$TS_E2E_LOG" </dev/null) || rc=$?
  started=$(ts_now_us)
  wait_until "$kTsFinalizerWait" ts_finalizer_through "$product" "$bundle" || true
  started=$((($(ts_now_us) - started) / 100000))
  after=$(ts_modes)
  local log
  log=$(cat "$TS_E2E_LOG")
  echo "--- log of the run ($scenario):"
  printf '%s\n' "$log"
  echo "---"

  assert_eq 0 "$rc" "exit status"
  assert_contains "$log" "Invoked Tessarin Uninsaller" "the uninstall job ran"
  assert_contains "$log" "Directory Deleted " "the job ended with 1"
  assert_missing "$bundle"
  assert_missing "$product"
  echo "  (the finalizer had finished after $((started / 10)).$((started % 10)) s)"
  assert_eq "" "$(pkgutil --pkgs)" "no receipt is left"
  assert_contains "$log" "Succesfully clean up the receipt com.orvane.tessarin2019.support" "receipts forgotten"
  assert_not_contains "$log" "/bin/chmod" "no mode is widened for anybody"
  if [ "$(id -u)" -eq 0 ]; then
    assert_not_contains "$log" "Executing String /bin/chown" "root's finalizer needs no permission changed"
  else
    assert_contains "$log" "Executing String /bin/chown -RP $(id -u) $product" "the product folder is handed to the user"
    assert_contains "$log" "Changed permissions for $product" "the hand-over succeeded"
  fi
  assert_eq "" "$(ts_finalizer_folders)" "the finalizer removed its own folder"
  # Exactly the listed paths and the product folder are gone; everything else
  # keeps its mode and owner.
  assert_same_text "what is left, with modes and owners" "$(printf '%s\n' "$before" | ts_without "${removed[@]}")" \
    "$after"
  assert_exists "/Library/Application Support/Orvane/Other Product/settings.conf"
  assert_exists "/Applications/Other Product.app/Contents/Info.txt"
  local path
  for path in "${home_listed[@]}"; do
    if [ "$scenario" = keep ]; then assert_exists "$path"; else assert_missing "$path"; fi
  done
  if [ "$scenario" = keep ]; then
    assert_contains "$log" "Looking for File/Directory ${home_listed[0]}" "the kept home path was looked at"
    assert_not_contains "$log" "Executing String /bin/rm -rf ${home_listed[0]} " "the kept home path got no rm"
  fi
  if [ "$scenario" = hostile ]; then
    assert_contains "$log" "Error:Refused to remove or change $kTsEtcLink/passwd: it leads to /etc/passwd" \
      "the path through the link into /etc was refused"
    assert_exists /etc/passwd
    assert_missing "$kTsOddCache.cache"
    assert_exists "$kTsOddCache.keep"
    assert_contains "$log" "Succesfully deleted $kTsOddCache.cache " "the odd name reached rm unchanged"
  fi
}
