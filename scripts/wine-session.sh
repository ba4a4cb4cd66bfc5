#!/usr/bin/env bash
# Runs one command in a Wine session of its own: its own prefix at PREFIX (a copy of the
# caller's freshly booted one, AUTOREG_WINE_TEMPLATE from scripts/wine-env.sh, or booted here
# without one) and its own X display. The end-to-end tests run under it: each then has its own
# virtual desktop, pointer, keyboard focus, registry (the invoicing system's App Paths entry,
# the year, the DPI) and Wine server, so they run at once instead of one after another.
#   wine-session.sh PREFIX COMMAND [ARG...]
# The prefix is removed afterwards when the command passed, and kept for a look when it failed.
set -uo pipefail
prefix=$1
shift
. "$(dirname "$0")/wine-env.sh"
export AUTOREG_WINEPREFIX=$prefix
if [ -n "${AUTOREG_WINE_TEMPLATE:-}" ] && [ -d "$AUTOREG_WINE_TEMPLATE" ]; then
  export AUTOREG_WINE_FROM=$AUTOREG_WINE_TEMPLATE
else
  unset AUTOREG_WINE_FROM
fi
trap wine_env_stop EXIT
trap 'exit 143' TERM INT
wine_env_start headless || { echo "wine-session: no Wine session for $prefix" >&2; exit 1; }
rc=0
"$@" || rc=$?
wine_env_stop
trap - EXIT
if [ $rc -eq 0 ]; then
  rm -rf "$prefix" "$prefix.template"
fi
exit $rc
