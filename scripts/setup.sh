#!/usr/bin/env bash
# Installs what the build, the demo and the tests need on a fresh Debian machine, and makes
# the zh_CN locale that lets Wine run as a Simplified Chinese Windows (code page 936).
# Safe to run again: every step checks first.
set -euo pipefail

pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev googletest pkg-config
      g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
      g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
      wine wine64 fonts-wine xvfb xauth x11-utils fonts-wqy-zenhei imagemagick locales
      pxlib-dev python3 python3-pyftpdlib curl git proftpd-core libwrap0)
# No wine32:i386: the 32-bit half of Wine needs a kernel that runs i386 Linux binaries, which
# our build machines lack, and once installed there it makes every wine command fail (exit 126).
# The shipped 32-bit program is checked statically instead (packaging/check_exe.py).
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# vsftpd, for the real-server tests of passive mode, conflicts with proftpd-core as a Debian
# package (both are "ftp-server"), and its service is not wanted anyway: its files are
# unpacked where the tests look for them, and nothing is started.
if [ ! -x /opt/vsftpd/usr/sbin/vsftpd ]; then
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get download vsftpd >/dev/null 2>&1)
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO mkdir -p /opt/vsftpd
  $SUDO dpkg-deb -x "$tmp"/vsftpd_*.deb /opt/vsftpd
  rm -rf "$tmp"
fi

if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
