#!/usr/bin/env bash
# Sets everything up and shows the tool: with a display, the window for a person (close it to
# end); headless (no DISPLAY, or --headless), under Xvfb, a screenshot in build/demo/ and what
# the window shows, printed.
#   AUTOREG_BUILD_DIR (default build/windows) and AUTOREG_WINEPREFIX choose where it builds
#   and which Wine prefix it makes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

headless=0
[ "${1:-}" = --headless ] && headless=1
[ -z "${DISPLAY:-}" ] && headless=1

scripts/setup.sh

build=${AUTOREG_BUILD_DIR:-build/windows}
if [ "$build" = build/windows ]; then
  cmake --preset windows >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
cmake --build "$build" --target autoreg uidriver -j 2
exe=$root/$build/app/autoreg.exe
driver=$root/$build/tests/driver/uidriver.exe

mkdir -p build/demo
export AUTOREG_WINEPREFIX=${AUTOREG_WINEPREFIX:-$root/build/demo/wineprefix}
. scripts/wine-env.sh
if [ $headless = 1 ] && [ -z "${DISPLAY:-}" ]; then wine_env_start headless; else wine_env_start; fi
trap wine_env_stop EXIT

if [ $headless = 1 ]; then
  /usr/bin/python3 tests/e2e/show_window.py "$exe" "$driver" "$root/build/demo/window.png"
else
  echo "demo: showing autoreg.exe; close its window to end"
  code=0
  wine "$exe" || code=$?
  echo "demo: autoreg.exe ended with exit code $code"
fi
