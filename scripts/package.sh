#!/usr/bin/env bash
# The release: builds the shipped 32-bit autoreg.exe from the committed tree (HEAD, or the
# commit given) in a fresh directory, checks it (PE32 i386, no build time, at most 1 MiB, only
# Windows DLLs imported, version and icon), and writes dist/autoreg-<file version>-win32.zip
# with autoreg.exe, the autoreg.ini template, the guide 使用说明.html and the licence
# (LICENSE, as LICENSE.txt with CRLF line ends, for Notepad).
# Two runs on one commit give the same bytes: the PE header carries no time, and the zip's
# entries are sorted, dated from the commit and carry fixed permissions.
#   scripts/package.sh [COMMIT]      (AUTOREG_SKIP_SETUP=1 skips scripts/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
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

(cd "$work/src" && cmake --preset win32 >/dev/null && cmake --build --preset win32 -j "$(nproc)")
exe=$work/src/build/win32/app/autoreg.exe
python3 "$work/src/packaging/check_exe.py" i686-w64-mingw32-objdump "$exe" "$version"

cp "$exe" "$work/stage/autoreg.exe"
cp "$work/src/packaging/autoreg.ini" "$work/src/packaging/使用说明.html" "$work/stage/"
# With CRLF line ends: Notepad before Windows 10 shows a file of bare LFs as one long line.
sed 's/$/\r/' "$work/src/LICENSE" >"$work/stage/LICENSE.txt"
mkdir -p dist
zip=dist/autoreg-$version-win32.zip
python3 "$work/src/packaging/make_zip.py" "$zip" "$work/stage/autoreg.exe" "$work/stage/autoreg.ini" "$work/stage/使用说明.html" \
  "$work/stage/LICENSE.txt"
echo "package: $zip ($(stat -c %s "$zip") bytes, commit ${commit:0:12})"
sha256sum "$zip"
