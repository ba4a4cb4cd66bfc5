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
# The memo table with its long value's block claiming 65535 blocks, and the record and block
# agreeing on a length of nearly 256 MiB that the file does not have: the reader must refuse
# it without making a buffer of that length.
python3 - "$work/seeds/memo.DB" "$work/seeds/memo.MB" "$work/corpus/claims" <<'PY'
import struct, sys
table, mb = bytearray(open(sys.argv[1], "rb").read()), bytearray(open(sys.argv[2], "rb").read())
record_size, header_size = struct.unpack_from("<HH", table, 0)
reference = header_size + 6 + record_size + 4 + 2  # row 2's memo, after its 2-byte leader
where, length = struct.unpack_from("<II", table, reference)
block = where & 0xFFFFFF00
assert mb[block] == 2 and struct.unpack_from("<I", mb, block + 3)[0] == length, "layout moved"
claimed = 0xFFFF * 4096 - 9
struct.pack_into("<HI", mb, block + 1, 0xFFFF, claimed)
struct.pack_into("<I", table, reference + 4, claimed)
open(sys.argv[3], "wb").write(struct.pack("<I", len(table)) + table + mb)
PY

cd "$work"
# No input of at most 64 KiB has any need of a 64 MiB buffer: an allocation that large means
# the reader believed a length from the file, and libFuzzer reports it as a finding.
"$build/fuzz/db/paradox_fuzz" corpus -max_total_time="${FUZZ_SECONDS:-30}" -max_len=65536 -timeout=10 \
  -rss_limit_mb=1024 -malloc_limit_mb=64 -print_final_stats=1 2>&1 | tail -n 15
