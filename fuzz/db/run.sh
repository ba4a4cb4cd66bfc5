#!/usr/bin/env bash
# Fuzzes the Paradox table reader for a bounded time (FUZZ_SECONDS, default 30) from a corpus
# of pxlib-written tables.   fuzz/db/run.sh BUILD_DIR
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
cmake --build "$build" --target paradox_fuzz make_paradox >/dev/null
mk="$build/tests/fixtures/make_paradox"
work="$build/fuzz/db/work"
rm -rf "$work"
mkdir -p "$work/corpus" "$work/seeds"

# A seed is the table's length (4 bytes, little-endian), the table, then its .MB file if any.
pack() {
  local size
  size=$(stat -c %s "$1")
  printf "$(printf '\\%03o' $((size & 255)) $((size >> 8 & 255)) $((size >> 16 & 255)) $((size >> 24 & 255)))"
  cat "$1"
  if [ -f "${1%.*}.MB" ]; then cat "${1%.*}.MB"; fi
}

"$mk" status "$work/seeds" --row '91110108MA01ABCD2X,1,北京示例科技有限公司' --row '\N,\N,公司'
mv "$work/seeds/系统状态信息.DB" "$work/seeds/status.DB"
"$mk" status "$work/seeds" --machine-type alpha --row '110000000000002,007,北京第二公司'
mv "$work/seeds/系统状态信息.DB" "$work/seeds/alpha.DB"
"$mk" status "$work/seeds"
mv "$work/seeds/系统状态信息.DB" "$work/seeds/empty.DB"
"$mk" table "$work/seeds/types.DB" --sep '|' --field a:A:8 --field s:S --field i:I --field p:+ --field n:N \
  --field 'c:$' --field l:L --field d:D --field t:T --field ts:@ --field b:#:2 --field y:Y:3 --field m:M:16 \
  --row '中文|-3|70000|1|-0.5|1.25|true|2013-01-05|12:00:00.5|2000-02-29 12:00:00|-12.34|0a0b0c|备注' \
  --row '\N|\N|\N|\N|\N|\N|\N|\N|\N|\N|\N|\N|\N'
"$mk" table "$work/seeds/blocks.DB" --field name:A:200 --field n:I --generate 40
# The .MB path: values sharing a block, a value alone in its block, and an encrypted table.
long=$(printf 'x%.0s' $(seq 1 5000))
"$mk" table "$work/seeds/memo.DB" --mb --sep '|' --field n:I --field m:M:12 --field f:F:10 \
  --row "1|$(printf 'm%.0s' $(seq 1 40))|$(printf 'f%.0s' $(seq 1 300))" --row "2|$long|短" --row '3|\N|\N'
"$mk" table "$work/seeds/secret.DB" --password secret --field name:A:20 --field m:M:20 --generate 60
for f in "$work"/seeds/*.DB; do pack "$f" > "$work/corpus/$(basename "$f" .DB)"; done

cd "$work"
"$build/fuzz/db/paradox_fuzz" corpus -max_total_time="${FUZZ_SECONDS:-30}" -max_len=65536 -timeout=10 \
  -rss_limit_mb=1024 -print_final_stats=1 2>&1 | tail -n 15
