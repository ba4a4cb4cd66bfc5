#!/bin/sh
# Windows-side window tests run in a Wine virtual desktop of their own: there Wine itself
# activates windows and moves the focus, with no window manager to wait for, and they stay
# out of the desktop the end-to-end tests drive with the pointer.
#   use_test_desktop.sh PROGRAM.exe ...     (WINEPREFIX from the environment)
set -e
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v autoreg-tests /d 1024x768 /f >/dev/null 2>&1
for exe in "$@"; do
  wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe\\Explorer" /v Desktop /d autoreg-tests /f >/dev/null 2>&1
done
