#!/usr/bin/env bash
# Bounded run of the FTP session's fuzz target from seeds that are whole, successful
# exchanges in each mode: fuzz/session/run.sh BUILD_DIR [SECONDS]
set -euo pipefail
export LC_ALL=C
build=$1
seconds=${2:-12}
cmake --build "$build" --target session_fuzz -j2 >/dev/null
corpus="$build/fuzz/session/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"

# One piece of the server's script: its length in two bytes (little-endian), then its bytes.
piece() {
  local n=${#1}
  printf "\\x$(printf %02x $((n % 256)))\\x$(printf %02x $((n / 256)))"
  printf '%s' "$1"
}
crlf=$'\r\n'
name=QW47TN1234001.MZQD
# data: the reply to PORT (active) or PASV (passive), each time a data connection is asked for
exchange() {  # exchange MODE-BYTE DATA-REPLY
  printf "\\x$1"
  piece "220 ready$crlf"
  piece "331 password please$crlf"
  piece "230 logged in$crlf"
  piece "200 binary$crlf"
  piece "215 UNIX Type: L8$crlf"
  piece "$2$crlf"
  piece "150 here it comes$crlf"
  piece "$name$crlf"
  piece "226 done$crlf"
  piece "$2$crlf"
  piece "150 Opening BINARY mode data connection for $name (12 bytes)$crlf"
  piece "registration"
  piece "226 done$crlf"
}
exchange 00 "200 PORT ok" >"$corpus/active"
exchange 01 "227 Entering Passive Mode (%p)." >"$corpus/passive"
exchange 02 "200 PORT ok" >"$corpus/auto"
# A server that repeats the password, as sent and in UTF-8.
{
  printf '\x01'
  piece "220 ready$crlf"
  piece "331 password please$crlf"
  piece "530-Login incorrect: Pw密码9x$crlf 530 bye$crlf"
} >"$corpus/echo"

# Each input is a whole session on loopback; a slow one is a session that waits on its time
# limits, which are a fifth of a second each here.
"$build/fuzz/session/session_fuzz" "$corpus" -max_total_time="$seconds" -max_len=4096 \
  -timeout=20 -rss_limit_mb=1024 -print_final_stats=1 2>&1 | tail -n 12
