#!/usr/bin/env bash
# Installs what the build, the demo and the tests need on a fresh Debian machine, and makes
# the zh_CN locale that lets Wine run as a Simplified Chinese Windows (code page 936).
# Safe to run again: every step checks first.
set -euo pipefail

pkgs=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev googletest pkg-config
      g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
      g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
      wine wine64 fonts-wine xvfb xauth x11-utils fonts-wqy-zenhei imagemagick locales
      pxlib-dev python3 python3-pyftpdlib python3-openssl openssl curl git libwrap0
      # What the unpacked proftpd (with mod_tls) and pure-ftpd below link against: plain
      # libraries, which conflict with nothing.
      libacl1 libcap2 libcrypt1 libhiredis0.14 libidn2-0 libmemcached11 libmemcachedutil2
      libncursesw6 libpam0g libpcre2-8-0 libpcre2-posix3 libsodium23 libssl3 libtinfo6 zlib1g)
# Signing the release (scripts/package.sh --sign, scripts/sign.sh) and checking the signature.
pkgs+=(osslsigncode)
# The installer (scripts/package.sh writes an MSI with wixl; msiinfo and msiextract read one
# back in the packaging's own check).
pkgs+=(wixl msitools)
# A compiler cache: the test command packages one commit three times (scripts/test.sh).
pkgs+=(ccache)
# The namespace tests (tests/netns): a PC behind a firewall or a masquerading router, made
# with ip netns and veth pairs (iproute2) and nftables rules.
pkgs+=(iproute2 nftables)
# The shipped program is 32-bit. Debian's 32-bit Wine (wine32:i386) runs it, but only on a
# kernel that runs i386 Linux programs; on one that does not, installing it makes the plain
# `wine` command fail for every program (exit 126). So the kernel is asked first, before
# anything is installed (scripts/i386.sh; AUTOREG_I386=no forces "no"), and wine32 comes only
# where it can run. Either way 64-bit programs start with the 64-bit loader (wine-env.sh).
. "$(dirname "$0")/i386.sh"
want_i386=no
if i386_kernel; then
  want_i386=yes
else
  echo "setup: no wine32:i386: $I386_WHY"
fi
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${pkgs[@]}"; do
  installed "$p" || missing+=("$p")
done
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
if [ "$want_i386" = yes ] && ! installed wine32:i386; then
  echo "setup: the kernel runs i386 programs: installing wine32:i386 for the shipped 32-bit exe"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  missing+=(wine32:i386)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ "$want_i386" = no ] && installed wine32:i386; then
  echo "setup: warning: wine32:i386 is installed but cannot run here ($I386_WHY);" \
       "the scripts start Wine with the 64-bit loader, but plain \`wine\` fails until it is removed" >&2
fi

# The FTP servers the real-server tests start: vsftpd, proftpd (with mod_tls, from
# proftpd-mod-crypto) and pure-ftpd. As Debian packages they conflict with each other (each is
# an "ftp-server"), so installing one would remove another the machine may have, and their
# services are not wanted anyway: each is unpacked into /opt/NAME, where the tests look for
# it, and nothing is installed, removed or started.
unpack() {
  dest=$1
  shift
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get download "$@" >/dev/null 2>&1) || {
    $SUDO apt-get update -qq
    (cd "$tmp" && apt-get download "$@" >/dev/null)
  }
  $SUDO mkdir -p "$dest"
  for deb in "$tmp"/*.deb; do $SUDO dpkg-deb -x "$deb" "$dest"; done
  rm -rf "$tmp"
}
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
[ -x /opt/vsftpd/usr/sbin/vsftpd ] || unpack /opt/vsftpd vsftpd
[ -f /opt/proftpd/usr/lib/proftpd/mod_tls.so ] || unpack /opt/proftpd proftpd-core proftpd-mod-crypto
[ -x /opt/pure-ftpd/usr/sbin/pure-ftpd ] || unpack /opt/pure-ftpd pure-ftpd
# The release's own system's osslsigncode beside the newer one installed above, which a
# provider packaging on a plain Debian has instead: the signing test signs with both. Only a
# check, so a system whose archive has none goes on without it.
if [ ! -x /opt/osslsigncode-debian/usr/bin/osslsigncode ]; then
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  (unpack /opt/osslsigncode-debian "osslsigncode/$suite") 2>/dev/null ||
    echo "setup: no osslsigncode of $suite's own to unpack; signing is tested with the installed one only"
fi

# The tests' vsftpd runs anonymous sessions as an account of their own, which nothing else
# uses: no login, no shell, no home of its own (its home is /, which vsftpd enters before it
# goes into the served folder).
if ! getent passwd autoreg-ftp >/dev/null; then
  echo "setup: adding the system account autoreg-ftp, for the anonymous sessions of the tests' vsftpd"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO useradd --system --no-create-home --home-dir / --shell /usr/sbin/nologin --user-group autoreg-ftp
fi

if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
