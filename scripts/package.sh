#!/usr/bin/env bash
# The release: builds the shipped 32-bit autoreg.exe from the committed tree (HEAD, or the
# commit given) in a fresh directory, checks it (PE32 i386, no build time, at most 1 MiB, only
# Windows DLLs imported, version and icon), and writes dist/autoreg-<file version>-win32.zip
# with autoreg.exe, the autoreg.ini template, the guide 使用说明.html and the licence
# (LICENSE, as LICENSE.txt with CRLF line ends, for Notepad), and the installer
# dist/autoreg-<file version>.msi with the same files (packaging/make_msi.py, wixl).
# Two runs on one commit give the same bytes: the PE header carries no time, and the zip's
# entries are sorted, dated from the commit and carry fixed permissions.
#   scripts/package.sh [COMMIT]      (AUTOREG_SKIP_SETUP=1 skips scripts/setup.sh)
# With --sign, autoreg.exe is signed (Authenticode, SHA-256, scripts/sign.sh) before it is
# checked and zipped; the certificate's password comes from AUTOREG_SIGN_PASSWORD only. The
# signing time is the commit's, so signed packagings are identical too, unless time-stamped:
#   AUTOREG_SIGN_PASSWORD=... scripts/package.sh --sign FILE.pfx [--timestamp URL] [COMMIT]
# With --settings, the provider's autoreg.ini is built into autoreg.exe (a resource, before the
# signing, so the signature covers it): the one file then runs from anywhere. The zip then
# carries no autoreg.ini template, which beside the exe would win over the built-in settings.
#   scripts/package.sh --settings provider.ini [--sign FILE.pfx] [COMMIT]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
pfx="" tsa="" settings=""
while [ $# -gt 0 ]; do
  case $1 in
    --sign) pfx=$(realpath "${2:?--sign needs a .pfx file}"); shift 2 ;;
    --timestamp) tsa=${2:?--timestamp needs a URL}; shift 2 ;;
    --settings) settings=$(realpath "${2:?--settings needs an autoreg.ini}"); shift 2 ;;
    -*) echo "package: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ -z "$tsa" ] || [ -n "$pfx" ] || { echo "package: --timestamp goes with --sign" >&2; exit 2; }
if [ -n "$pfx" ]; then
  [ -n "${AUTOREG_SIGN_PASSWORD+set}" ] || { echo "package: --sign needs AUTOREG_SIGN_PASSWORD" >&2; exit 2; }
  # Kept here and taken out of the environment: the set-up and the build never see it.
  sign_password=$AUTOREG_SIGN_PASSWORD
  unset AUTOREG_SIGN_PASSWORD
fi
if [ -n "$settings" ]; then
  [ -f "$settings" ] || { echo "package: no settings file $settings" >&2; exit 2; }
  # The tool refuses a larger settings file; it would refuse these built-in bytes too.
  [ "$(stat -c %s "$settings")" -le 65536 ] || { echo "package: $settings is over 64 KiB" >&2; exit 2; }
fi
[ "${AUTOREG_SKIP_SETUP:-}" = 1 ] || scripts/setup.sh

commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
if [ -z "${1:-}" ] && [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "package: uncommitted changes are not packaged; building $commit" >&2
fi
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")

# A clean tree: the commit's files only, always at the same place, so nothing of an earlier
# build or of the working copy gets in.
work=$root/build/release
rm -rf "$work"
mkdir -p "$work/src" "$work/stage"
git archive "$commit" | tar -x -C "$work/src"
version=$(sed -n 's/^project(autoreg VERSION \([0-9.]*\).*/\1/p' "$work/src/CMakeLists.txt")
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }

(cd "$work/src" && cmake --preset win32 -DAUTOREG_EMBEDDED_SETTINGS="$settings" >/dev/null &&
  cmake --build --preset win32 -j "$(nproc)")
exe=$work/src/build/win32/app/autoreg.exe
if [ -n "$pfx" ]; then
  AUTOREG_SIGN_PASSWORD=$sign_password "$work/src/scripts/sign.sh" "$pfx" "$exe" "$work/stage/autoreg.exe" ${tsa:+"$tsa"}
else
  cp "$exe" "$work/stage/autoreg.exe"
fi
# The file that is shipped is the one checked, signed or not.
python3 "$work/src/packaging/check_exe.py" i686-w64-mingw32-objdump "$work/stage/autoreg.exe" "$version"

cp "$work/src/packaging/使用说明.html" "$work/stage/"
files=("$work/stage/autoreg.exe")
if [ -z "$settings" ]; then
  cp "$work/src/packaging/autoreg.ini" "$work/stage/"
  files+=("$work/stage/autoreg.ini")
fi
# With CRLF line ends: Notepad before Windows 10 shows a file of bare LFs as one long line.
sed 's/$/\r/' "$work/src/LICENSE" >"$work/stage/LICENSE.txt"
mkdir -p dist
zip=dist/autoreg-$version-win32.zip
python3 "$work/src/packaging/make_zip.py" "$zip" "${files[@]}" "$work/stage/使用说明.html" "$work/stage/LICENSE.txt"
echo "package: $zip ($(stat -c %s "$zip") bytes, commit ${commit:0:12})"
sha256sum "$zip"

# The installer, of the same staged files (the exe signed or not, the template only without
# built-in settings), and signed like the exe.
msi=dist/autoreg-$version.msi
rm -f "$msi"
python3 "$work/src/packaging/make_msi.py" "$work/stage" "$version" "$work/autoreg.msi"
if [ -n "$pfx" ]; then
  AUTOREG_SIGN_PASSWORD=$sign_password "$work/src/scripts/sign.sh" "$pfx" "$work/autoreg.msi" "$msi" ${tsa:+"$tsa"}
else
  cp "$work/autoreg.msi" "$msi"
fi
echo "package: $msi ($(stat -c %s "$msi") bytes)"
sha256sum "$msi"
