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
# Memo values in the record and in the .MB file (sharing a block, and alone in one), with CR,
# LF and backslashes, which both listings print escaped.
lines=$(printf '第一行\r\n第二行\\末尾')
long=$(printf '%300s' '' | tr ' ' c)
huge=$(printf '%9000s' '' | tr ' ' d)
"$mk" table "$out/memo.DB" --mb --sep '|' --field 编号:I --field 备注:M:15 --field 格式:F:11 --field 名称:A:10 \
  --row '1|短|a|x' --row "2|$(printf 'a\r\n\\')|$(printf '\\\\')|y" --row "3|$long$lines|$lines|z" \
  --row "4|${huge}尾|$(printf '%5000s' '' | tr ' ' g)|\\N" --row '5|\N|\N|w'
# The same values as BLOB values: pxlib writes no BLOB, but the .MB file keeps one as it
# keeps a memo, so the memo field's type is changed in the header (the field types start at
# 0x78; the memo is the second field: 0x0D is Binary).
cp "$out/memo.DB" "$out/blob.DB"
cp "$out/memo.MB" "$out/blob.MB"
printf '\015' | dd of="$out/blob.DB" bs=1 seek=$((0x78 + 2)) conv=notrunc 2>/dev/null
# Graphic values the same way (0x10), in a field without a leader, so that every value is in
# the .MB file, where it starts with 8 bytes of its own that both readers leave out. Only
# values in blocks of their own: pxlib reads a graphic value that shares a block without
# leaving those 8 bytes out (it drops the last 8 instead), unlike the ones in blocks of their
# own.
"$mk" table "$out/graphic.DB" --mb --sep '|' --field 编号:I --field 图像:M:10 \
  --row "1|$huge$lines" --row '2|\N' --row "3|$(printf '%5000s' '' | tr ' ' g)"
printf '\020' | dd of="$out/graphic.DB" bs=1 seek=$((0x78 + 2)) conv=notrunc 2>/dev/null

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
# The values kept in the .MB file print as values, not failures, escaped: every line of the
# listing is a header line, a field or a whole row.
for name in memo blob graphic; do
  if grep -q '<ERROR' "$out/$name.ours" || grep -qv '^\(version\|codepage\|blocksize\|records\|field\|row\): ' "$out/$name.ours"; then
    echo "$name: not one line per row, or a value not read:"
    cat "$out/$name.ours"
    status=1
  fi
done
if ! grep -qxF "row: 3 | ${long}第一行\r\n第二行\\\\末尾 | 第一行\r\n第二行\\\\末尾 | z" "$out/memo.ours"; then
  echo "memo: the memo with CR, LF and a backslash is not listed as row 3, escaped"
  status=1
fi
# The dump streams: with the chain broken after the second block, the rows of the first two
# blocks are printed before the failure (a dump built in memory printed none of them).
cp "$out/many.DB" "$out/broken.db"
header=$(od -An -tu2 -j2 -N2 "$out/broken.db" | tr -d ' ')
block=$(( $(od -An -tu1 -j5 -N1 "$out/broken.db" | tr -d ' ') * 1024 ))
printf '\377\377' | dd of="$out/broken.db" bs=1 seek=$((header + block)) conv=notrunc 2>/dev/null
case "$1" in
  *.exe | *wine*) arg="Z:$(printf '%s' "$out/broken.db" | tr / '\\')" ;;
  *) arg="$out/broken.db" ;;
esac
if "$@" "$arg" > "$out/broken.ours" 2> "$out/broken.err"; then
  echo "broken: the dump did not fail"
  status=1
fi
rows=$(grep -c '^row:' "$out/broken.ours" || true)
lines=$(wc -l < "$out/broken.ours")
if [ "$rows" -gt 0 ] && head -n "$lines" "$out/many.pxlib" | cmp -s - "$out/broken.ours"; then
  echo "broken: $rows rows before the failure: $(cat "$out/broken.err")"
else
  echo "broken: $rows rows printed before the failure, expected the first two blocks' rows"
  status=1
fi
exit $status
