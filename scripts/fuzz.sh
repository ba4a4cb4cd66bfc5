#!/usr/bin/env bash
# Builds the fuzz targets with clang and gives each a short, bounded run. Each area keeps its
# own runner, fuzz/<area>/run.sh BUILD_DIR, which seeds its corpus and runs its targets.
# The runners go at once, each into a log of its own that is printed whole, in order, when all
# have ended: a run lasts a set time (libFuzzer's -max_total_time) however many cores it gets,
# so one after another they would add their times up, and beside each other they only share
# the cores.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
logs=build/fuzz/logs
rm -rf "$logs"
mkdir -p "$logs"
runners=() pids=()
for runner in fuzz/*/run.sh; do
  [ -f "$runner" ] || continue
  runners+=("$runner")
  bash "$runner" "$PWD/build/fuzz" >"$logs/$(basename "$(dirname "$runner")").log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!runners[@]}"; do
  runner=${runners[$i]}
  if wait "${pids[$i]}"; then verdict=passed; else verdict=FAILED; status=1; fi
  echo "fuzz: $runner ($verdict)"
  cat "$logs/$(basename "$(dirname "$runner")").log"
done
exit $status
