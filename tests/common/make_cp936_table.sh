#!/bin/sh
# Writes tests/common/cp936_windows.inc: the digests of Windows' decoding of code page 936
# (MultiByteToWideChar, under Wine, which implements it from Windows' tables), which
# cp936_test compares every build with. Run from the source tree after `cmake --preset windows`.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --build --preset windows --target cp936_probe
flock /tmp/autoreg-heavy.lock bash -c '
  . scripts/wine-env.sh && wine_env_start headless >/dev/null
  scripts/wine-run.sh build/windows/tests/common/cp936_probe.exe table | tr -d "\r" > tests/common/cp936_windows.inc.new
  status=$?
  wine_env_stop >/dev/null
  exit $status'
mv tests/common/cp936_windows.inc.new tests/common/cp936_windows.inc
