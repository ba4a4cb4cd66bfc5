#!/usr/bin/env bash
# Sets everything up and runs the tool's main job on a demo installation: a fresh Wine prefix
# with the invoicing system under C:\开票系统 (App Paths entry, Bin, and a status table written
# by pxlib), a real FTP server on 127.0.0.1:21 holding that taxpayer's registration file, and
# autoreg.ini pointing at it. With a display a person presses the button (close the window to
# end); headless (no DISPLAY, or --headless) it runs under Xvfb, presses the button through the
# UI driver, prints what the window and the result box show, the downloaded file and the
# registry value, and saves screenshots in build/demo/.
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
# The status table is written by pxlib, which only the Linux build has.
cmake --preset native >/dev/null
cmake --build --preset native --target make_paradox -j 2
make_paradox=$root/build/native/tests/fixtures/make_paradox

mkdir -p build/demo
export AUTOREG_WINEPREFIX=${AUTOREG_WINEPREFIX:-$root/build/demo/wineprefix}
. scripts/wine-env.sh
if [ $headless = 1 ] && [ -z "${DISPLAY:-}" ]; then wine_env_start headless; else wine_env_start; fi
trap wine_env_stop EXIT

demo=(/usr/bin/python3 tests/e2e/demo_update.py --exe "$exe" --driver "$driver"
      --make-paradox "$make_paradox" --out "$root/build/demo/update")
if [ $headless = 1 ]; then
  /usr/bin/python3 tests/e2e/show_window.py "$exe" "$driver" "$root/build/demo/window.png"
  "${demo[@]}" --headless
else
  "${demo[@]}"
fi
