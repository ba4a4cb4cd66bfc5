#!/bin/sh
# Runs a Windows program under Wine as a Simplified Chinese Windows (ANSI code page 936).
# The prefix and the display come from the caller (scripts/wine-env.sh sets both up).
: "${WINEPREFIX:=${HOME}/.wine-autoreg}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
# With the loader that matches the program (see wine-bin/wine).
exec "$(dirname "$0")/wine-bin/wine" "$@"
