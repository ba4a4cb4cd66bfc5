#!/bin/sh
# The tool runs elevated: every file it opens goes through OpenFileAsIdentifyOnly, so that a
# path a user led to a named pipe gives the pipe's server no way to act as the tool. Fails,
# listing them, when product code calls CreateFile, the native NtCreateFile/NtOpenFile, or the C
# library's _wfopen/_wopen (which call CreateFile without those flags) itself.
cd "$(dirname "$0")/../.." || exit 2
hits=$(grep -rnE '(\bCreateFile[AW]?|\bNt(Create|Open)File|\b_w?fopen|\b_wopen|\b_wfreopen)\s*\(' \
  app common db desktop ftp kp net ui | grep -v '^common/winutil\.cpp:')
if [ -n "$hits" ]; then
  echo "files opened outside OpenFileAsIdentifyOnly:"
  echo "$hits"
  exit 1
fi
echo "every open of the product goes through OpenFileAsIdentifyOnly"
