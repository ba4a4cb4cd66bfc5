#!/usr/bin/env bash
# Bounded run of the settings parser's fuzz target from seeds shaped like real settings files
# (the release's template as Notepad would save it in each of its encodings).
#   fuzz/settings/run.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-20}
here="$(cd "$(dirname "$0")" && pwd)"
cmake --build "$build" --target settings_fuzz -j2 >/dev/null
corpus="$build/fuzz/settings/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
template="$here/../../packaging/autoreg.ini"
cp "$template" "$corpus/template-utf8-bom"
tail -c +4 "$template" | tr -d '\r' >"$corpus/template-utf8-lf"
{ printf '\xff\xfe'; tail -c +4 "$template" | iconv -f UTF-8 -t UTF-16LE; } >"$corpus/template-utf16le"
{ printf '\xfe\xff'; tail -c +4 "$template" | iconv -f UTF-8 -t UTF-16BE; } >"$corpus/template-utf16be"
printf '[FTP]\rHost = 192.0.2.1 ; not a comment\rUSER=\r[ftp]\rhost=second\r[help]\rurl=https://[::1]:8080/a?b\r' \
  >"$corpus/cr-repeated"
printf '# comment\n[help] trailing\nurl=http://user@例子.测试/\n[ftp\nmode=auto\n' >"$corpus/odd-sections"
# A settings file is refused above 64 KiB, so no longer input can reach the parser.
"$build/fuzz/settings/settings_fuzz" "$corpus" -max_total_time="$seconds" -max_len=65536 \
  -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=64 -print_final_stats=1 2>&1 | tail -n 12
