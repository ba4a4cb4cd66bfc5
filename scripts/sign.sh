#!/usr/bin/env bash
# Signs a Windows executable with Authenticode (SHA-256) using the provider's code-signing
# certificate, so that Windows' elevation prompt names the provider as a verified publisher.
#   AUTOREG_SIGN_PASSWORD=... scripts/sign.sh FILE.pfx IN.exe OUT.exe [TIMESTAMP_URL]
# The certificate's password comes from the environment only: it is handed to osslsigncode on
# a pipe (-readpass -: osslsigncode 2.5, Debian 12's own, reads -readpass as a file
# name and knows no "-"), never on a command line that ps would show, and never printed.
# OSSLSIGNCODE names another osslsigncode than the one on PATH.
# The signing time is SOURCE_DATE_EPOCH (the commit's time; required), so signing one file
# twice with one certificate gives the same bytes. With a time-stamping server (RFC 3161) the
# signature also carries its counter-signature, which keeps it valid after the certificate
# expires but differs on every run.
set -euo pipefail
[ $# -eq 3 ] || [ $# -eq 4 ] || {
  echo "usage: AUTOREG_SIGN_PASSWORD=... $0 FILE.pfx IN.exe OUT.exe [TIMESTAMP_URL]" >&2
  exit 2
}
pfx=$1 in=$2 out=$3 tsa=${4:-}
[ -n "${AUTOREG_SIGN_PASSWORD+set}" ] || {
  echo "sign: AUTOREG_SIGN_PASSWORD is not set (the password of $pfx)" >&2
  exit 2
}
[ -n "${SOURCE_DATE_EPOCH:-}" ] || {
  echo "sign: SOURCE_DATE_EPOCH is not set (the signing time)" >&2
  exit 2
}
[ -f "$pfx" ] || {
  echo "sign: no certificate file $pfx" >&2
  exit 2
}
osslsigncode=${OSSLSIGNCODE:-osslsigncode}
command -v "$osslsigncode" >/dev/null || {
  echo "sign: osslsigncode is missing (scripts/setup.sh installs it)" >&2
  exit 2
}
args=(sign -pkcs12 "$pfx" -readpass /dev/stdin -h sha256 -time "$SOURCE_DATE_EPOCH")
[ -z "$tsa" ] || args+=(-ts "$tsa")
rm -f "$out"
# printf is the shell's own: the password reaches the pipe without any process's arguments.
# osslsigncode's own lines go to a log that is shown only on failure.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! printf '%s' "$AUTOREG_SIGN_PASSWORD" | "$osslsigncode" "${args[@]}" -in "$in" -out "$out" >"$log" 2>&1; then
  echo "sign: osslsigncode could not sign $in with $pfx:" >&2
  # Whatever it said, the password is not repeated.
  if [ -n "$AUTOREG_SIGN_PASSWORD" ]; then
    # From awk's environment, not its arguments, which ps would show.
    awk 'BEGIN { p = ENVIRON["AUTOREG_SIGN_PASSWORD"] } { while ((i = index($0, p)) > 0) $0 = substr($0, 1, i - 1) "***" substr($0, i + length(p)); print }' "$log" >&2
  else
    cat "$log" >&2
  fi
  rm -f "$out"
  exit 1
fi
echo "sign: $out signed with $(basename "$pfx") (SHA-256, time $SOURCE_DATE_EPOCH${tsa:+, time-stamped by $tsa})"
