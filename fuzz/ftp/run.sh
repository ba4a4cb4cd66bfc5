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
"$(dirname "$0")/seeds.sh" "$corpus"
# Inputs up to two lines of the 64 KiB line limit (ReplyReader::kMaxLine), so that lines at
# and past the limit are in reach.
"$target" -max_total_time="$seconds" -max_len=$((2 * 64 * 1024 + 256)) -timeout=10 \
  -rss_limit_mb=1024 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
