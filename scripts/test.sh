#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine and runs every test: the native unit tests
# (plain and under AddressSanitizer/UBSan), the Windows-side tests and the end-to-end tests
# of the real autoreg.exe under Wine and Xvfb, and short runs of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
for preset in native native-asan windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

. scripts/wine-env.sh
wine_env_start headless
trap wine_env_stop EXIT

status=0
logs=()
run_ctest() {
  local dir=$1; shift
  local log="build/$(basename "$dir")-ctest.log"
  logs+=("$log")
  ctest --test-dir "$dir" --output-on-failure "$@" 2>&1 | tee "$log" || status=1
}
run_ctest build/native -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 run_ctest build/native-asan -j "$jobs"
run_ctest build/windows -j "$jobs"

# The shipped 32-bit program cannot run here (no i386 Wine on this kernel): package it twice
# from the commit, which builds it from a clean tree and checks it statically each time, and
# require the two zips to be identical.
zip=dist/autoreg-$(sed -n 's/^project(autoreg VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-win32.zip
if AUTOREG_SKIP_SETUP=1 scripts/package.sh >build/package-1.log 2>&1 && cp "$zip" build/package-1.zip &&
   AUTOREG_SKIP_SETUP=1 scripts/package.sh >build/package-2.log 2>&1 && cmp build/package-1.zip "$zip"; then
  echo "release package: checked, and two packagings are identical ($zip)"
else
  echo "release package: FAILED (build/package-1.log, build/package-2.log)"
  cat build/package-*.log | grep -E '^(FAIL|ok|package:)' || true
  status=1
fi

if [ -f scripts/fuzz.sh ]; then
  scripts/fuzz.sh || status=1
fi

# One closing line for the whole run, summed over the CTest runs above.
awk '/tests passed, [0-9]+ tests failed out of/ { t += $NF; f += $4 } END { printf "%d passed, %d failed\n", t - f, f }' "${logs[@]}"
exit $status
