#!/bin/sh
# Starts and stops the real FTP server that the downloader's real-server tests share (a CTest
# fixture, so the Windows tests under Wine reach it too).
#   fixture.sh start DIR   serve DIR/root as user "test", password "secret", on 127.0.0.1 with
#                          a port the system picks, written to DIR/port; commands to
#                          DIR/commands.log; a RETR's data waits while DIR/release is missing
#   fixture.sh start DIR vsftpd-noport | proftpd
#                          the same file from vsftpd (anonymous login, active mode switched
#                          off: port_enable=NO) or from proftpd (user "test", password
#                          "secret"), on 127.0.0.1 with a free port, for the data-connection
#                          modes; nothing is held back, and nothing outside DIR is touched
#   fixture.sh start DIR pyftpdlib-v6 | vsftpd-noport-v6 | vsftpd-v6
#                          the same on ::1, for the exchange over IPv6 (EPRT, EPSV); vsftpd-v6
#                          with active mode on
#   fixture.sh start DIR pyftpdlib-tls | vsftpd-tls
#                          FTP over TLS (explicit) required on both connections, with a
#                          certificate made here for the name ftp.autoreg.test: DIR/cert.pem,
#                          its SHA-256 fingerprint in DIR/fingerprint ("AB:CD:..."); vsftpd
#                          with both modes
#   fixture.sh start DIR pyftpdlib-tls-clear-data
#                          pyftpdlib-tls whose data connections stay in the clear after PROT P
#   fixture.sh start DIR vsftpd-tls-reuse
#                          vsftpd-tls with vsftpd's default require_ssl_reuse=YES: a data
#                          connection that does not resume the control connection's TLS
#                          session is refused (522), as Wine's SChannel never resumes one
#   fixture.sh start DIR proftpd-tls | pure-ftpd | pure-ftpd-tls
#                          proftpd with mod_tls demanding TLS (TLSRequired on, session reuse
#                          demanded as by default); pure-ftpd with Debian's defaults (no
#                          anonymous login, virtual users, UTF-8 names), user "test", password
#                          "secret"; pure-ftpd-tls the same demanding TLS (-Y 2). The servers
#                          are the ones setup.sh unpacks into /opt (PROFTPD, PUREFTPD and
#                          PURE_PW name others)
#   fixture.sh start DIR vsftpd-one
#                          vsftpd-noport that admits one client at a time (max_clients=1; the
#                          next is answered 421), for the retries of a scheduled run;
#                          FIXTURE_MAX_CLIENTS sets another limit for any vsftpd kind
#   fixture.sh stop DIR    stop it and wait until it is gone
set -eu
cmd=$1
dir=$2
kind=${3:-pyftpdlib}
# The servers listen on IPv4 loopback, or on IPv6's for a kind that ends in -v6.
case "$kind" in
*-v6) loopback=::1 ;;
*) loopback=127.0.0.1 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
# The build passes the Python it found; by hand, the one on PATH.
python=${PYTHON:-python3}

# Whether process $1 still runs. A server that has exited stays a zombie until whoever adopted
# it reaps it, which kill -0 cannot tell from a live one.
running() {
  [ -r "/proc/$1/stat" ] || return 1
  [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" != Z ]
}

stop() {
  [ -f "$dir/pid" ] || return 0
  pid=$(cat "$dir/pid")
  kill "$pid" 2>/dev/null || true
  i=0
  while running "$pid" && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$dir/pid" "$dir/port"
}

# Says why the server did not come up: what it greeted with (a refusal such as vsftpd's
# "500 OOPS: ..." is a greeting), whether it exited, what it wrote, and the last lines of its
# own log.
fail() {
  echo "fixture: the FTP server ($kind) did not start" >&2
  if [ -s "$dir/greeting" ]; then
    echo "fixture: it greeted with: $(cat "$dir/greeting")" >&2
  elif [ -f "$dir/pid" ] && ! running "$(cat "$dir/pid")"; then
    echo "fixture: it exited before it greeted" >&2
  fi
  for f in server.err server.out proftpd.log tls.log; do
    [ -s "$dir/$f" ] || continue
    echo "fixture: last lines of $f:" >&2
    tail -n 20 "$dir/$f" >&2
  done
  stop
  exit 1
}

# A port nobody listens on now (the server binds it a moment later).
free_port() {
  "$python" -c '
import socket, sys
s = socket.socket(socket.AF_INET6 if ":" in sys.argv[1] else socket.AF_INET)
s.bind((sys.argv[1], 0))
print(s.getsockname()[1])' "$1"
}

# Waits until the server on port $1 greets with 220 and a first line that names it ($2). A
# server of ours that greets with anything else has refused for good (a bad configuration, a
# missing account): that is said at once, with the line it sent, rather than waited out.
# Returns 3 where the port turned out to be someone else's: another server greets on it, or
# ours ended before it greeted (most often it could not bind): a port that was free when
# free_port looked can be taken before the server binds it, by another fixture starting at
# the same moment or by a connection's own end.
await_greeting() {
  i=0 rc=1
  rm -f "$dir/greeting"
  until rc=0 && "$python" -c '
import socket, sys
s = socket.create_connection((sys.argv[2], int(sys.argv[1])), timeout=1)
s.settimeout(5)
said = b""
while b"\n" not in said and len(said) < 4096:
    chunk = s.recv(4096)
    if not chunk:
        break
    said += chunk
line = said.split(b"\n")[0].rstrip(b"\r")
if line.startswith(b"220"):
    sys.exit(0 if sys.argv[4].encode() in line else 3)
open(sys.argv[3], "wb").write((line or b"(nothing: it closed the connection)") + b"\n")
sys.exit(2)' "$1" "$address" "$dir/greeting" "$2" 2>/dev/null || rc=$?; [ $rc -eq 0 ]; do
    [ $rc -ne 3 ] || return 3
    [ ! -s "$dir/greeting" ] || fail
    running "$(cat "$dir/pid")" || return 3
    [ $i -lt 150 ] || fail
    sleep 0.1
    i=$((i + 1))
  done
  echo "$1" >"$dir/port"
}

# Runs start_$1 until its server greets: again on another free port where the one it took
# turned out to be someone else's, a few times; a port given in FIXTURE_PORT is not changed.
start_on_a_free_port() {
  tries=0
  while :; do
    rc=0
    "start_$1" || rc=$?
    [ $rc -eq 0 ] && return 0
    tries=$((tries + 1))
    if [ -n "${FIXTURE_PORT:-}" ] || [ $tries -ge 5 ]; then
      echo "fixture: another server answers on port $port of $address, or ours could not bind it" >&2
      fail
    fi
    stop
  done
}

# A self-signed certificate and its key in DIR/cert.pem, its fingerprint in DIR/fingerprint.
make_certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=ftp.autoreg.test" \
    -addext "subjectAltName=DNS:ftp.autoreg.test" -keyout "$dir/key.pem" -out "$dir/cert-only.pem" \
    >/dev/null 2>&1 || { echo "fixture: openssl could not make a certificate" >&2; exit 1; }
  cat "$dir/cert-only.pem" "$dir/key.pem" >"$dir/cert.pem"
  openssl x509 -in "$dir/cert-only.pem" -noout -fingerprint -sha256 | sed 's/^.*=//' >"$dir/fingerprint"
}

start_pyftpdlib() {
  touch "$dir/release"
  tls=""
  case "$kind" in
  *-tls) make_certificate; tls="--tls-cert $dir/cert.pem" ;;
  *-tls-clear-data) make_certificate; tls="--tls-cert $dir/cert.pem --clear-data" ;;
  esac
  # Detached from our output so that CTest does not wait for it; the lifetime ends a server
  # whose stop never came.
  "$python" "$here/ftpserver.py" --address "$loopback" --port 0 --root "$dir/root" \
    --user test --password secret --log "$dir/commands.log" --hold-file "$dir/release" \
    --lifetime 1800 $tls </dev/null >"$dir/server.out" 2>"$dir/server.err" &
  echo $! >"$dir/pid"
  i=0
  until grep -q '^ready ' "$dir/server.out" 2>/dev/null; do
    if [ $i -ge 150 ] || ! running "$(cat "$dir/pid")"; then fail; fi
    sleep 0.1
    i=$((i + 1))
  done
  awk '/^ready /{print $3}' "$dir/server.out" >"$dir/port"
}

start_vsftpd() {
  vsftpd=${VSFTPD:-/opt/vsftpd/usr/sbin/vsftpd}
  [ -x "$vsftpd" ] || vsftpd=$(command -v vsftpd) || { echo "fixture: no vsftpd" >&2; exit 1; }
  # FIXTURE_ADDRESS and FIXTURE_PORT put it where the tool itself looks (port 21 on an
  # address of its own), for the end-to-end tests.
  address=${FIXTURE_ADDRESS:-$loopback}
  port=${FIXTURE_PORT:-$(free_port "$address")}
  case "$address" in
  *:*) listen="listen=NO
listen_ipv6=YES
listen_address6=$address" ;;
  *) listen="listen=YES
listen_ipv6=NO
listen_address=$address" ;;
  esac
  mkdir -p "$dir/empty"
  active=NO
  clients=${FIXTURE_MAX_CLIENTS:-0}
  [ "$kind" = vsftpd-one ] && clients=${FIXTURE_MAX_CLIENTS:-1}
  tls="ssl_enable=NO"
  case "$kind" in
  vsftpd-v6) active=YES ;;
  *-tls | *-tls-reuse)
    make_certificate
    active=YES
    # vsftpd demands by default that a data connection resume the control connection's TLS
    # session. The tool offers that (one credential and host name per session, which is what
    # SChannel keys its cache on), but Wine's SChannel resumes no session at all, so under Wine
    # the demand refuses every transfer: it is switched off here except in vsftpd-tls-reuse,
    # the case that shows what the user reads then.
    reuse=NO
    [ "$kind" = vsftpd-tls-reuse ] && reuse=YES
    tls="ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
rsa_cert_file=$dir/cert-only.pem
rsa_private_key_file=$dir/key.pem
require_ssl_reuse=$reuse
ssl_ciphers=HIGH"
    ;;
  esac
  # Anonymous sessions run as the account ftp_username names, which vsftpd looks up before it
  # greets ("500 OOPS: cannot locate user") and whose home it enters at each login before the
  # chroot into anon_root ("cannot change directory"). Its default, "ftp", exists only where an
  # FTP server package was once installed, and nobody's home does not exist: setup.sh adds
  # autoreg-ftp, an account of the tests' own. FIXTURE_FTP_USER names another.
  cat >"$dir/vsftpd.conf" <<CONF
$listen
listen_port=$port
background=NO
anonymous_enable=YES
no_anon_password=YES
ftp_username=${FIXTURE_FTP_USER:-autoreg-ftp}
anon_root=$dir/root
local_enable=NO
write_enable=NO
port_enable=$active
pasv_enable=YES
max_clients=$clients
$tls
secure_chroot_dir=$dir/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
syslog_enable=NO
log_ftp_protocol=YES
vsftpd_log_file=$dir/commands.log
xferlog_enable=YES
xferlog_std_format=NO
CONF
  "$vsftpd" "$dir/vsftpd.conf" </dev/null >"$dir/server.out" 2>"$dir/server.err" &
  echo $! >"$dir/pid"
  await_greeting "$port" vsFTPd
}

# A passwd-style file for the user test (password secret) with nobody's ids.
make_passwd() {
  hash=$("$python" -c 'import crypt; print(crypt.crypt("secret", crypt.mksalt(crypt.METHOD_SHA512)))' 2>/dev/null)
  echo "test:$hash:65534:65534::$dir/root:/bin/false" >"$dir/passwd"
  echo "nogroup:x:65534:" >"$dir/group"
  chmod 600 "$dir/passwd" "$dir/group"
}

start_proftpd() {
  proftpd=${PROFTPD:-/opt/proftpd/usr/sbin/proftpd}
  [ -x "$proftpd" ] || proftpd=$(command -v proftpd) || { echo "fixture: no proftpd" >&2; exit 1; }
  # mod_tls is a loadable module beside the server it was unpacked with.
  modules=$(dirname "$(dirname "$proftpd")")/lib/proftpd
  address=${FIXTURE_ADDRESS:-127.0.0.1}
  port=${FIXTURE_PORT:-$(free_port "$address")}
  make_passwd
  tls=""
  if [ "$kind" = proftpd-tls ]; then
    make_certificate
    # TLS demanded on both connections; session reuse on data connections is demanded as by
    # default (no NoSessionReuseRequired).
    tls="ModulePath $modules
LoadModule mod_tls.c
<IfModule mod_tls.c>
TLSEngine on
TLSRequired on
TLSProtocol TLSv1.2 TLSv1.3
TLSRSACertificateFile $dir/cert-only.pem
TLSRSACertificateKeyFile $dir/key.pem
TLSLog $dir/tls.log
TLSOptions EnableDiags
</IfModule>"
  fi
  cat >"$dir/proftpd.conf" <<CONF
ServerType standalone
ServerName "autoreg test"
DefaultAddress $address
SocketBindTight on
Port $port
UseIPv6 off
User nobody
Group nogroup
PidFile $dir/proftpd.pid
ScoreboardFile $dir/proftpd.scoreboard
DelayTable none
WtmpLog off
UseReverseDNS off
AuthOrder mod_auth_file.c
AuthUserFile $dir/passwd
AuthGroupFile $dir/group
RequireValidShell off
DefaultRoot ~
SystemLog $dir/proftpd.log
LogFormat commands "%r"
ExtendedLog $dir/commands.log ALL commands
TransferLog none
$tls
CONF
  "$proftpd" -n -q -c "$dir/proftpd.conf" </dev/null >"$dir/server.out" 2>"$dir/server.err" &
  echo $! >"$dir/pid"
  await_greeting "$port" ProFTPD
}

# pure-ftpd as Debian's pure-ftpd-wrapper starts it from the package's /etc/pure-ftpd/conf:
# no anonymous login (NoAnonymous), virtual users from a PureDB file (PureDB), no uid below
# 1000 (MinUID), a transfer log (AltLog); the wrapper skips FSCharset, which this build lacks. PAM, which the
# package also turns on, needs the system's own accounts and is left out: the test user is a
# virtual one mapped to nobody.
start_pureftpd() {
  pureftpd=${PUREFTPD:-/opt/pure-ftpd/usr/sbin/pure-ftpd}
  [ -x "$pureftpd" ] || pureftpd=$(command -v pure-ftpd) || { echo "fixture: no pure-ftpd" >&2; exit 1; }
  purepw=${PURE_PW:-$(dirname "$(dirname "$pureftpd")")/bin/pure-pw}
  [ -x "$purepw" ] || purepw=$(command -v pure-pw) || { echo "fixture: no pure-pw" >&2; exit 1; }
  address=${FIXTURE_ADDRESS:-127.0.0.1}
  port=${FIXTURE_PORT:-$(free_port "$address")}
  # The hash pure-pw picks, argon2id with 2047 passes, costs a core about five seconds at each
  # login; pure-ftpd takes a SHA-512 crypt hash as well, and what a client sees is the same.
  hash=$(openssl passwd -6 -salt autoregtest secret)
  rm -f "$dir/pureftpd.passwd" "$dir/pureftpd.pdb"
  { printf 'secret\nsecret\n' | "$purepw" useradd test -u 65534 -g 65534 -d "$dir/root" \
      -f "$dir/pureftpd.passwd" >/dev/null 2>&1 &&
    awk -F: -v OFS=: -v h="$hash" '$1 == "test" { $2 = h } { print }' "$dir/pureftpd.passwd" >"$dir/pureftpd.passwd.new" &&
    mv "$dir/pureftpd.passwd.new" "$dir/pureftpd.passwd" &&
    "$purepw" mkdb "$dir/pureftpd.pdb" -f "$dir/pureftpd.passwd" >/dev/null 2>&1; } ||
    { echo "fixture: pure-pw could not add the user" >&2; exit 1; }
  tls=""
  if [ "$kind" = pure-ftpd-tls ]; then
    make_certificate
    tls="-Y 2 -2 $dir/cert.pem -J HIGH"
  fi
  "$pureftpd" -S "$address,$port" -l "puredb:$dir/pureftpd.pdb" -E -u 1000 \
    -O "clf:$dir/transfer.log" -A -H $tls </dev/null >"$dir/server.out" 2>"$dir/server.err" &
  echo $! >"$dir/pid"
  await_greeting "$port" Pure-FTPd
}

case "$cmd" in
start)
  stop
  rm -rf "$dir"
  mkdir -p "$dir/root"
  # A registration file with every byte value, line ends of each kind and a size that is no
  # multiple of any buffer.
  "$python" -c '
import random, sys
r = random.Random(4711)
data = bytes(range(256)) + b"\r\n\n\r\x1a" + bytes(r.getrandbits(8) for _ in range(2 * 1024 * 1024 + 4093))
open(sys.argv[1], "wb").write(data)' "$dir/root/QW47TN1234001.MZQD"
  case "$kind" in
  pyftpdlib | pyftpdlib-v6 | pyftpdlib-tls | pyftpdlib-tls-clear-data) start_pyftpdlib ;;
  vsftpd-noport | vsftpd-noport-v6 | vsftpd-v6 | vsftpd-tls | vsftpd-tls-reuse | vsftpd-one) start_on_a_free_port vsftpd ;;
  proftpd | proftpd-tls) start_on_a_free_port proftpd ;;
  pure-ftpd | pure-ftpd-tls) start_on_a_free_port pureftpd ;;
  *) echo "fixture: unknown server $kind" >&2; exit 2 ;;
  esac
  echo "fixture: FTP server on $loopback port $(cat "$dir/port")"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: fixture.sh start DIR [pyftpdlib|vsftpd-noport|vsftpd-one|proftpd|pyftpdlib-v6|vsftpd-noport-v6|vsftpd-v6|pyftpdlib-tls|vsftpd-tls|vsftpd-tls-reuse|proftpd-tls|pure-ftpd|pure-ftpd-tls] | stop DIR" >&2
  exit 2
  ;;
esac
