#!/usr/bin/env bash
# Runs the end-to-end tests RUNS times in a row, each in a fresh Wine prefix and display, and
# stops at the first failure. With --load, every core is kept busy by a shell loop during each run,
# as on a loaded CI machine. Each run starts in the order of a fresh clone (no timings kept from
# earlier runs). Takes the heavy-test lock for each run.
#   scripts/e2e-soak.sh RUNS [--load] [ctest -R pattern, default 'e2e_update|e2e_window']
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
load=0
[ "${2:-}" = --load ] && { load=1; shift; }
pattern=${2:-e2e_update|e2e_window}
for i in $(seq "$runs"); do
  # The busy loops start once the lock is held, so that they load the run and not the wait.
  if flock /tmp/autoreg-heavy.lock bash -c 'busy=(); trap "kill \${busy[*]} 2>/dev/null; wine_env_stop" EXIT
       if [ "$1" = 1 ]; then for _ in $(seq "$(nproc)"); do (while :; do :; done) & busy+=($!); done; fi
       . scripts/wine-env.sh && wine_env_start headless &&
       rm -f build/windows/Testing/Temporary/CTestCostData.txt &&
       ctest --test-dir build/windows -R "$0" -j2 --output-on-failure' "$pattern" "$load" \
       > "build/e2e-soak-$i.log" 2>&1; then
    echo "run $i/$runs: passed$([ $load = 1 ] && echo ' (cores loaded)')"
  else
    echo "run $i/$runs: FAILED, see build/e2e-soak-$i.log"
    exit 1
  fi
done
