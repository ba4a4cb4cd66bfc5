#!/usr/bin/env bash
# Builds the fuzz targets with clang and gives each a short, bounded run. Each area keeps its
# own runner, fuzz/<area>/run.sh BUILD_DIR, which seeds its corpus and runs its targets.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
status=0
for runner in fuzz/*/run.sh; do
  [ -f "$runner" ] || continue
  echo "fuzz: $runner"
  bash "$runner" "$PWD/build/fuzz" || status=1
done
exit $status
