#!/usr/bin/env bash
# Bounded run of the FTP reply parser's fuzz target: fuzz/ftp/run.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-30}
target="$build/fuzz/ftp/ftp_reply_fuzz"
if [ ! -x "$target" ]; then
  cmake --build "$build" --target ftp_reply_fuzz -j2
fi
corpus="$build/fuzz/ftp/corpus"
mkdir -p "$corpus"
# Seeds: the shapes real servers send (the first byte is the read size).
printf '\x00220 Service ready\r\n' >"$corpus/greeting"
printf '\x03230-Welcome\r\nno code\r\n 230 inside\r\n230 Logged in.\r\n' >"$corpus/multiline"
printf '\x01150-Opening\r\n150 now\r\n226-Done\r\n226 \r\n' >"$corpus/transfer"
printf '\x05530 \xb5\xc7\xc2\xbc\xca\xa7\xb0\xdc\n200\r\n' >"$corpus/codepage"
printf '\x02name1\r\nname2\nname3\r\r\n' >"$corpus/namelist"
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
  "$corpus" 2>&1 | tail -n 12
