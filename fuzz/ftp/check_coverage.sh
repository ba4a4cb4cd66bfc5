#!/usr/bin/env bash
# Fails unless the fuzz target sees the parser's branches: a short fixed run from the seeds
# must reach at least MIN coverage edges. A target linked against an uninstrumented parser
# stays near the edges of its own file (54), whatever it is fed.
#   check_coverage.sh TARGET MIN
set -euo pipefail
target=$1
min=$2
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
"$(dirname "$0")/seeds.sh" "$corpus"
edges=$("$target" -runs=3000 -seed=1 "$corpus" 2>&1 | awk '/DONE/ { for (i = 1; i < NF; ++i) if ($i == "cov:") print $(i + 1) }')
echo "coverage edges after 3000 runs: ${edges:-none} (at least $min wanted)"
[ -n "$edges" ] && [ "$edges" -ge "$min" ]
