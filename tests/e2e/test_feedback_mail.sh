#!/usr/bin/env bash
# The Feedback page's Send with the real shell and mail program in the sandbox:
# with exim (local delivery only, its configuration, spool and mailbox inside
# the sandbox) the report arrives in a test mailbox with the report's lines in
# its body, and the line under Send thanks the user; with no /usr/sbin/sendmail,
# or an exim that cannot write its spool, the page ends in the Sent state with
# a line that says the feedback could not be sent, and the typed text stays.
# Either way the mail file is gone afterwards. The host's mail set-up is never
# touched: the configuration is bound over /etc/exim4 inside the sandbox only.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

readonly kMailbox=/tmp/exim/mail/feedback

# The Send of the Feedback page, through the test driver; its report on stdout.
send_report() {
  env -u DISPLAY timeout 60 "$TS_E2E_BUILD/tests/ts_feedback_send_driver" "$TS_E2E_BUNDLE" 2 \
    "Jürgen Groß" "jg@example.org" "Too slow for me" 1
}

# Checks the page's state after Send from the driver's report $1; $2 is the key of the line
# under the button (the thanks, or that nothing was sent), and the typed notes stay.
check_sent() {
  assert_contains "$1" "status=$(ts_localized "$TS_E2E_BUNDLE" "$2")"$'\n' "the line under Send: $2"
  assert_contains "$1" "notes=Too slow for me" "the typed notes stay"
  assert_contains "$1" "button=$(ts_localized "$TS_E2E_BUNDLE" IDS_BTN_SENT)"$'\n' "Send shows the sent title"
  assert_contains "$1" "enabled=0" "Send is disabled"
  assert_contains "$1" "sent=1" "the page is in the state Sent"
  assert_contains "$1" "spinner=0" "the spinner is hidden"
  assert_missing "/tmp/TsUninstall-$(id -u)/fdbkclctd.mail"
}

inside_mail() {
  install -d -o Debian-exim -g Debian-exim -m 0750 /tmp/exim/spool /tmp/exim/log /tmp/exim/mail
  local out mailbox reason
  out=$(send_report) || ts_fail "the driver failed"
  printf '%s\n' "$out"
  check_sent "$out" IDS_FEEDBACK_THANKS
  wait_until 20 grep -qs 'Sender may be contacted' "$kMailbox" || true
  [ -f "$kMailbox" ] || { ts_fail "no mail arrived in $kMailbox; exim's log:"; cat /tmp/exim/log/* >&2 || true; return; }
  mailbox=$(cat "$kMailbox")
  echo "--- the test mailbox:"
  printf '%s\n' "$mailbox"
  echo "---"
  reason=$(ts_localized "$TS_E2E_BUNDLE" IDS_UNINS_R2)
  assert_contains "$mailbox" "Envelope-to: $TS_E2E_RECIPIENT" "delivered to the feedback recipient"
  assert_contains "$mailbox" "Return-path: <$TS_E2E_SENDER>" "the envelope sender is the feedback sender"
  assert_contains "$mailbox" "From: \"Orvane Tessarin 2019 for Mac " "the sender's full name"
  assert_contains "$mailbox" " Uninstaller Feedback\" <$TS_E2E_SENDER>" "the sender's full name and address"
  assert_contains "$mailbox" "Subject: Orvane Tessarin 2019 for Mac " "the subject line"
  assert_contains "$mailbox" $'\n'"Reason to uninstall : $reason"$'\n'"Sender Name: Jürgen Groß"$'\n'"Sender Email: jg@example.org"$'\n'"Notes : Too slow for me "$'\n'"Sender may be contacted: Yes " \
    "the report's lines in the body"
}

inside_nomail() {
  assert_missing /usr/sbin/sendmail
  local out
  out=$(send_report) || ts_fail "the driver failed"
  printf '%s\n' "$out"
  check_sent "$out" IDS_FEEDBACK_NOT_SENT
}

# The mail program cannot write its spool (a folder under the read-only /usr): it fails,
# and the page says that nothing was sent.
inside_nospool() {
  install -d -o Debian-exim -g Debian-exim -m 0750 /tmp/exim/log /tmp/exim/mail
  local out
  out=$(send_report) || ts_fail "the driver failed"
  printf '%s\n' "$out"
  check_sent "$out" IDS_FEEDBACK_NOT_SENT
  assert_missing "$kMailbox"
}

inside() {
  case "$1" in
    mail) inside_mail ;;
    nomail) inside_nomail ;;
    nospool) inside_nospool ;;
  esac
}

# The mail program's configuration for the sandbox: every recipient goes to one
# mailbox file; nothing leaves the sandbox, which has no network. $2: the spool folder.
write_exim_config() {
  install -d -m 0755 "$1"
  cat >"$1/exim4.conf" <<CONF
primary_hostname = sandbox.invalid
qualify_domain = sandbox.invalid
spool_directory = ${2:-/tmp/exim/spool}
log_file_path = /tmp/exim/log/%slog
keep_environment =
trusted_users = root
daemon_smtp_ports =
begin routers
catchall:
  driver = accept
  transport = mailbox
begin transports
mailbox:
  driver = appendfile
  file = /tmp/exim/mail/feedback
  user = Debian-exim
  group = Debian-exim
  mode = 0640
  envelope_to_add
  return_path_add
CONF
  chmod 0644 "$1/exim4.conf"
}

outside() {
  ts_require_bundle
  [ -x "$TS_E2E_BUILD/tests/ts_feedback_send_driver" ] || ts_skip "ts_feedback_send_driver is not built"
  TS_E2E_RECIPIENT=$(sed -n 's/^TS_FEEDBACK_RECIPIENT:[A-Z]*=//p' "$TS_E2E_BUILD/CMakeCache.txt")
  TS_E2E_SENDER=$(sed -n 's/^TS_FEEDBACK_SENDER:[A-Z]*=//p' "$TS_E2E_BUILD/CMakeCache.txt")
  export TS_E2E_RECIPIENT TS_E2E_SENDER

  echo "== no /usr/sbin/sendmail"
  ts_inside --without-sbin sendmail -- nomail

  echo "== exim, local delivery inside the sandbox"
  if ! [ -e /usr/sbin/sendmail ]; then
    echo "SKIP (mail delivery): no mail program is installed; scripts/setup installs exim4-daemon-light"
  elif [ "$(readlink -f /usr/sbin/sendmail)" != /usr/sbin/exim4 ] ||
    [ "$(dpkg-query -W -f='${db:Status-Abbrev}' exim4-daemon-light 2>/dev/null)" != "ii " ]; then
    echo "SKIP (mail delivery): /usr/sbin/sendmail is another mail program; the host's mail set-up is left alone"
  elif [ "$(id -u)" -ne 0 ]; then
    echo "SKIP (mail delivery): exim must run as root in the sandbox; run this test as root"
  else
    write_exim_config "$TS_E2E_TMP/exim4"
    ts_inside --bind-ro-at "$TS_E2E_TMP/exim4" /etc/exim4 -- mail
    echo "== exim that cannot write its spool"
    write_exim_config "$TS_E2E_TMP/exim4-nospool" /usr/share/ts-no-spool
    ts_inside --bind-ro-at "$TS_E2E_TMP/exim4-nospool" /etc/exim4 -- nospool
  fi
}

ts_main "$@"
