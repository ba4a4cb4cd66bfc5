# Sourced by the scripts that run Windows programs: a fresh Wine prefix as a Simplified
# Chinese Windows, and a virtual display unless one is wanted from the caller.
#   wine_env_start [headless]   wine_env_stop
# Sets WINEPREFIX, DISPLAY, LANG and the Wine variables for everything started afterwards.
# A freshly booted prefix is also kept, as it was before any program ran in it, beside it as
# WINEPREFIX.template (AUTOREG_WINE_TEMPLATE): scripts/wine-session.sh copies it for a session
# of its own in seconds, where booting one takes a minute. AUTOREG_WINE_FROM=DIR from the caller
# makes the prefix such a copy of DIR.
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
    # Xvfb takes a free display number itself and writes it once it accepts connections: with
    # sessions starting at once (the end-to-end tests), two that each looked for a free number
    # first could pick the same one.
    local said i=0
    said=$(mktemp)
    Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$said" 2>/dev/null &
    AUTOREG_XVFB_PID=$!
    until [ "$(wc -l <"$said")" -ge 1 ] || [ $i -ge 200 ]; do
      sleep 0.1
      i=$((i + 1))
    done
    export DISPLAY=":$(tr -dc 0-9 <"$said")"
    rm -f "$said"
    xdpyinfo >/dev/null 2>&1 || { echo "wine-env: Xvfb did not start" >&2; return 1; }
  fi
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ -n "${AUTOREG_WINE_FROM:-}" ]; then
    # Windows' own binaries (700 MB of them) are shared with the template by hard links: Wine
    # only ever reads them. Every other file (the registry, win.ini, the hosts file...) is a
    # copy of its own, since Wine and the tests write those.
    cp -al "$AUTOREG_WINE_FROM" "$WINEPREFIX"
    local f
    find "$WINEPREFIX" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.nls' -o -iname '*.sys' \
      -o -iname '*.drv' -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.tlb' -o -iname '*.ds' \
      -o -iname '*.com' -o -iname '*.ax' -o -iname '*.msstyles' -o -iname '*.icm' \) -print0 |
      while IFS= read -r -d '' f; do cp -p "$f" "$f.own" && mv -f "$f.own" "$f"; done
  else
    # wineboot through the loader, not /usr/bin/wineboot (that is the 32-bit one where wine32 is in).
    wine wineboot -i >/dev/null 2>&1
    # Wait for the prefix to settle, with a deadline: a process that never ends would otherwise
    # hold the caller (and the heavy-test lock it holds) for good.
    timeout 180 wineserver -w || { echo "wine-env: the new prefix did not settle in 180 s" >&2; return 1; }
    # Its server has ended and written the registry: a copy now is a whole prefix.
    export AUTOREG_WINE_TEMPLATE="$WINEPREFIX.template"
    rm -rf "$AUTOREG_WINE_TEMPLATE"
    cp -a "$WINEPREFIX" "$AUTOREG_WINE_TEMPLATE"
  fi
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
