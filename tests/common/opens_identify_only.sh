#!/bin/sh
# The tool runs elevated: every file it opens goes through OpenFileAsIdentifyOnly, so that a
# path a user led to a named pipe gives the pipe's server no way to act as the tool. Fails,
# listing them, when product code calls CreateFile itself.
cd "$(dirname "$0")/../.." || exit 2
hits=$(grep -rnE '\bCreateFile[AW]?\s*\(' app common db desktop ftp kp net ui | grep -v '^common/winutil\.cpp:')
if [ -n "$hits" ]; then
  echo "CreateFile called outside OpenFileAsIdentifyOnly:"
  echo "$hits"
  exit 1
fi
echo "every open of the product goes through OpenFileAsIdentifyOnly"
