#!/bin/sh
# Lays out invoicing-system installations for the invoicing-system tests, one per case, each with the
# program directory KP/Bin and the status table written by pxlib in KP/DATABASE/SYSTEM/SUIT.
#   make_installations.sh MAKE_PARADOX OUT_DIR
set -eu
mk="$1"
out="$2"
rm -rf "$out"
mkdir -p "$out"

install() {  # install CASE [make_paradox status options...]
  name="$1"
  shift
  mkdir -p "$out/$name/KP/Bin" "$out/$name/KP/DATABASE/SYSTEM/SUIT"
  "$mk" status "$out/$name/KP/DATABASE/SYSTEM/SUIT" "$@"
}

install short --row '91110108MA01ABCD2X,1,北京示例科技有限公司'
install long --machine-type long --row '440300MA5F00000A,70000,深圳示例有限公司'
install number --machine-type number --row '310000000000001,12,上海示例有限公司'
install alpha --machine-type alpha --row '110000000000002,007,北京第二公司'
install alpha-bad --machine-type alpha --row '110000000000003,12A,北京第三公司'
install nulls --row '\N,\N,空值公司'
install spaces --row '  91110108MA01AB	 ,3,示例公司　  '
install empty
install two-rows --row '110000000000004,4,第一行公司' --row '110000000000005,5,第二行公司'
install missing-table
rm "$out/missing-table/KP/DATABASE/SYSTEM/SUIT/系统状态信息.DB"

mkdir -p "$out/missing-column/KP/Bin" "$out/missing-column/KP/DATABASE/SYSTEM/SUIT"
"$mk" table "$out/missing-column/KP/DATABASE/SYSTEM/SUIT/系统状态信息.DB" \
  --field 税号:A:20 --field 企业名称:A:100 --row '110000000000006,缺列公司'

# A file cut short inside its only record, and one whose second field type is unknown.
install truncated --row '110000000000007,7,截断公司'
f="$out/truncated/KP/DATABASE/SYSTEM/SUIT/系统状态信息.DB"
head -c 2100 "$f" > "$f.part" && mv "$f.part" "$f"
install corrupted --row '110000000000008,8,损坏公司'
printf '\177' | dd of="$out/corrupted/KP/DATABASE/SYSTEM/SUIT/系统状态信息.DB" bs=1 seek=122 conv=notrunc 2>/dev/null

# Values far longer than any taxpayer number, machine number or company name, in memo columns
# whose text lies in the .MB file; and a taxpayer number exactly as long as one is taken.
memo_status() {  # memo_status CASE TAXNO-TYPE MACHINE-TYPE COMPANY-TYPE ROW
  mkdir -p "$out/$1/KP/Bin" "$out/$1/KP/DATABASE/SYSTEM/SUIT"
  "$mk" table "$out/$1/KP/DATABASE/SYSTEM/SUIT/系统状态信息.DB" --mb \
    --field "税号:$2" --field "开票机号:$3" --field "企业名称:$4" --row "$5"
}
long=$(head -c 100000 /dev/zero | tr '\0' 9)
longest=$(head -c 64 /dev/zero | tr '\0' 1)
memo_status long-taxpayer M:20 S A:100 "$long,1,长税号公司"
memo_status longest-taxpayer M:20 S A:100 "$longest,2,最长税号公司"
memo_status long-machine A:20 M:20 A:100 "110000000000011,$long,长机号公司"
memo_status long-company A:20 S M:20 "110000000000012,3,$long"

# A status table that is a hard link to a file elsewhere, which begins "AZ".
install hardlinked --row '110000000000013,4,硬链接公司'
f="$out/hardlinked/KP/DATABASE/SYSTEM/SUIT/系统状态信息.DB"
{ printf 'AZ'; head -c 4094 /dev/zero; } >"$out/hardlinked/elsewhere.bin"
rm "$f" && ln "$out/hardlinked/elsewhere.bin" "$f"

# Two versions of one table, for reading twice with a change in between.
install swap
"$mk" status "$out/swap/KP" --row '110000000000009,9,之前'
mv "$out/swap/KP/系统状态信息.DB" "$out/swap/KP/before.DB"
"$mk" status "$out/swap/KP" --row '110000000000010,10,之后'
mv "$out/swap/KP/系统状态信息.DB" "$out/swap/KP/after.DB"

# A table of two rows beside no installation, for reading a table by name.
mkdir -p "$out/queries"
"$mk" table "$out/queries/NULL.DB" --field 名称:A:10 --row 一 --row 二
