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
