#!/bin/sh
# Writes tables with pxlib and checks that our reader lists each of them exactly as pxlib
# reads it: header facts, field names and types, every row.
#   compare_dumps.sh MAKE_PARADOX OUT_DIR DUMP_COMMAND...
# Under the Windows build DUMP_COMMAND is the emulator and paradox_dump.exe; the file is then
# passed as a Windows path on drive Z:.
set -eu
mk="$1"
out="$2"
shift 2
rm -rf "$out"
mkdir -p "$out"

"$mk" status "$out" --row '91110108MA01ABCD2X,1,北京示例科技有限公司' --row '\N,\N,公司，名称' \
  --row '  110000000000001 ,-7,尾随空格　  '
mv "$out/系统状态信息.DB" "$out/status.DB"
"$mk" status "$out" --machine-type alpha
mv "$out/系统状态信息.DB" "$out/empty.DB"
"$mk" table "$out/types.DB" --sep '|' --field 文本:A:20 --field 短整:S --field 长整:I --field 自增:+ --field 数值:N \
  --field '金额:$' --field 逻辑:L --field 日期:D --field 时间:T --field 时间戳:@ --field 定点:#:3 --field 字节:Y:4 \
  --field 备注:M:24 \
  --row '中文 text|-32767|2147483647|1|-0.125|1234.5|true|1996-05-04|23:59:59.999|2000-02-29 12:00:00|-1.005|7fff10ab|一段备注' \
  --row '\N|\N|\N|\N|\N|\N|\N|\N|\N|\N|\N|\N|\N' \
  --row 'x|0|0|2|0|0|false|0001-01-01|00:00:00|9999-12-31 23:59:59|0.000|01000000|m'
"$mk" table "$out/many.DB" --field 名称:A:30 --field 编号:I --field 金额:N --generate 3000

status=0
for f in "$out"/*.DB; do
  name=$(basename "$f" .DB)
  "$mk" dump "$f" > "$out/$name.pxlib"
  case "$1" in
    *.exe | *wine*) arg="Z:$(printf '%s' "$f" | tr / '\\')" ;;
    *) arg="$f" ;;
  esac
  "$@" "$arg" > "$out/$name.ours" 2> "$out/$name.err" || { echo "$name: dump failed: $(cat "$out/$name.err")"; status=1; continue; }
  if cmp -s "$out/$name.pxlib" "$out/$name.ours"; then
    echo "$name: same ($(grep -c '^row:' "$out/$name.ours") rows)"
  else
    echo "$name: differs"
    diff "$out/$name.pxlib" "$out/$name.ours" | head -20
    status=1
  fi
done
exit $status
