#!/bin/sh
# Starts and stops the real FTP server that the downloader's real-server tests share (a CTest
# fixture, so the Windows tests under Wine reach it too).
#   fixture.sh start DIR   serve DIR/root as user "test", password "secret", on 127.0.0.1 with
#                          a port the system picks, written to DIR/port; commands to
#                          DIR/commands.log; a RETR's data waits while DIR/release is missing
#   fixture.sh stop DIR    stop it and wait until it is gone
set -eu
cmd=$1
dir=$2
here=$(cd "$(dirname "$0")" && pwd)
# The build passes the Python it found; by hand, the one on PATH.
python=${PYTHON:-python3}

stop() {
  [ -f "$dir/pid" ] || return 0
  pid=$(cat "$dir/pid")
  kill "$pid" 2>/dev/null || true
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$dir/pid" "$dir/port"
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
  touch "$dir/release"
  # Detached from our output so that CTest does not wait for it; the lifetime ends a server
  # whose stop never came.
  "$python" "$here/ftpserver.py" --address 127.0.0.1 --port 0 --root "$dir/root" \
    --user test --password secret --log "$dir/commands.log" --hold-file "$dir/release" \
    --lifetime 1800 </dev/null >"$dir/server.out" 2>"$dir/server.err" &
  echo $! >"$dir/pid"
  i=0
  until grep -q '^ready ' "$dir/server.out" 2>/dev/null; do
    if [ $i -ge 150 ] || ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
      echo "fixture: the FTP server did not start" >&2
      cat "$dir/server.err" >&2
      stop
      exit 1
    fi
    sleep 0.1
    i=$((i + 1))
  done
  awk '/^ready /{print $3}' "$dir/server.out" >"$dir/port"
  echo "fixture: FTP server on 127.0.0.1:$(cat "$dir/port")"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: fixture.sh start|stop DIR" >&2
  exit 2
  ;;
esac
