# Sourced by the scripts that run Windows programs: a fresh Wine prefix as a Simplified
# Chinese Windows, and a virtual display unless one is wanted from the caller.
#   wine_env_start [headless]   wine_env_stop
# Sets WINEPREFIX, DISPLAY, LANG and the Wine variables for everything started afterwards.
# WINEARCH=win32 from the caller makes a 32-bit prefix (for the shipped 32-bit exe; it needs
# wine32:i386). Every `wine` from here on is scripts/wine-bin/wine, which starts each program
# with the loader that matches it, and WINELOADER is the prefix's own loader.

wine_env_start() {
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  export WINEPREFIX="${AUTOREG_WINEPREFIX:-$root/build/wineprefix}"
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
  case ":$PATH:" in
  *":$root/scripts/wine-bin:"*) ;;
  *) export PATH="$root/scripts/wine-bin:$PATH" ;;
  esac
  if [ "${WINEARCH:-}" = win32 ]; then
    export WINEARCH WINELOADER=/usr/lib/wine/wine
  elif [ -x /usr/lib/wine/wine64 ]; then
    unset WINEARCH
    export WINELOADER=/usr/lib/wine/wine64
  fi
  if [ "${1:-}" = headless ] || [ -z "${DISPLAY:-}" ]; then
    local n=97
    while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    AUTOREG_XVFB_PID=$!
    export DISPLAY=":$n"
    local i=0
    until xdpyinfo >/dev/null 2>&1 || [ $i -ge 100 ]; do sleep 0.1; i=$((i + 1)); done
    xdpyinfo >/dev/null 2>&1 || { echo "wine-env: Xvfb did not start" >&2; return 1; }
  fi
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  # wineboot through the loader, not /usr/bin/wineboot (that is the 32-bit one where wine32 is in).
  wine wineboot -i >/dev/null 2>&1
  # Wait for the prefix to settle, with a deadline: a process that never ends would otherwise
  # hold the caller (and the heavy-test lock it holds) for good.
  timeout 180 wineserver -w || { echo "wine-env: the new prefix did not settle in 180 s" >&2; return 1; }
  # One session for the whole run, its system processes (services, device drivers, the
  # desktop) started here with no output of anyone's. Otherwise the first program of each
  # session starts them, they inherit its standard output, and whoever reads that output
  # (CTest, a test's pipe) waits until the session ends: with tests overlapping, for good.
  wineserver -p
  timeout 180 wine cmd /c exit </dev/null >/dev/null 2>&1 ||
    { echo "wine-env: the Wine session did not start in 180 s" >&2; return 1; }
}

wine_env_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${AUTOREG_XVFB_PID:-}" ]; then
    kill "$AUTOREG_XVFB_PID" 2>/dev/null || true
    wait "$AUTOREG_XVFB_PID" 2>/dev/null || true
    unset AUTOREG_XVFB_PID
  fi
}
