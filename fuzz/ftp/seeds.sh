#!/usr/bin/env bash
# Writes the seed inputs of the FTP reply fuzz target into DIR: the shapes real servers send
# (the first byte of each is the size of the reads the rest arrives in).
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
printf '\x00220 Service ready\r\n' >"$corpus/greeting"
printf '\x03230-Welcome\r\nno code\r\n 230 inside\r\n230 Logged in.\r\n' >"$corpus/multiline"
printf '\x01150-Opening\r\n150 now\r\n226-Done\r\n226 \r\n' >"$corpus/transfer"
printf '\x05530 \xb5\xc7\xc2\xbc\xca\xa7\xb0\xdc\n200\r\n' >"$corpus/codepage"
printf '\x02name1\r\nname2\nname3\r\r\n' >"$corpus/namelist"
printf '\x04227 Entering Passive Mode (127,0,0,1,4,1)\r\n227 =127,000,000,001,255,255\r\n' >"$corpus/passive"
printf '\x06150-Opening BINARY mode\r\n150 data connection for QW.MZQD (65536 BYTES)\r\n' >"$corpus/announced"
# A line of exactly the 64 KiB a reply line may have (its CR counted), and one a byte longer,
# so that both sides of the limit are in reach.
long_line() { printf '\x10%s' "$1"; head -c $(($2 - ${#1})) /dev/zero | tr '\0' x; printf '\r\n'; }
long_line '220 ' 65535 >"$corpus/line-at-limit"
long_line '150 (12 bytes) ' 65536 >"$corpus/line-past-limit"
