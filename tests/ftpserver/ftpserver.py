#!/usr/bin/env python3
"""A real FTP server (pyftpdlib) for the tests, the end-to-end runs and the demo.

  python3 ftpserver.py --address A --port P --root DIR --user U --password W
                                [--log FILE] [--hold-file PATH] [--lifetime SECONDS]

--port 0 lets the system choose. Once listening it prints one line "ready ADDRESS PORT" on
stdout. --log appends every command line received, one per line, in order (PASS shows as
"PASS ******"). With --hold-file, a RETR's data stays back until PATH exists, so a test can
look at the client while the transfer runs. --lifetime stops the server after that many
seconds, a guard against one left behind. SIGTERM stops it cleanly.
"""

import argparse
import logging
import os
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FileProducer, FTPHandler
from pyftpdlib.servers import FTPServer

HOLD_POLL_SECONDS = 0.05


class HoldingMixin:
    """Keeps a file's data back until the hold file exists."""

    hold_file = None

    def push_with_producer(self, producer):
        if (self.hold_file and isinstance(producer, FileProducer)
                and not os.path.exists(self.hold_file)):
            self._held = producer
            self._close_when_released = False
            self.ioloop.call_later(HOLD_POLL_SECONDS, self._release_when_ready)
            return
        super().push_with_producer(producer)

    def close_when_done(self):
        if getattr(self, "_held", None) is not None:
            self._close_when_released = True
            return
        super().close_when_done()

    def _release_when_ready(self):
        if self._closed:
            return
        if not os.path.exists(self.hold_file):
            self.ioloop.call_later(HOLD_POLL_SECONDS, self._release_when_ready)
            return
        producer, self._held = self._held, None
        super().push_with_producer(producer)
        if self._close_when_released:
            super().close_when_done()


class HoldingDTPHandler(HoldingMixin, DTPHandler):
    pass


class LoggingMixin:
    """Writes each command to the log; with TLS each line says whether it came in the clear
    ("clear AUTH TLS") or inside TLS ("tls USER test")."""

    log_path = None
    mark_security = False

    def pre_process_command(self, line, cmd, arg):
        if self.log_path:
            shown = "PASS ******" if cmd == "PASS" else line
            if self.mark_security:
                shown = ("tls " if getattr(self, "_ssl_established", False) else "clear ") + shown
            with open(self.log_path, "a", encoding="utf-8", errors="replace") as log:
                log.write(shown + "\n")
        return super().pre_process_command(line, cmd, arg)


class LoggingHandler(LoggingMixin, FTPHandler):
    pass


def main():
    parser = argparse.ArgumentParser(description="FTP server for autoreg's tests")
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=21)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log")
    parser.add_argument("--hold-file")
    parser.add_argument("--lifetime", type=float, default=0)
    # FTP over TLS (explicit), required on the control and the data connections: the
    # certificate and its key in one PEM file.
    parser.add_argument("--tls-cert")
    # With --tls-cert: the data connections stay in the clear after PROT P, as a broken or
    # meddled-with server's would, once the login has gone through inside TLS.
    parser.add_argument("--clear-data", action="store_true")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, os.path.abspath(args.root), perm="elr")

    if args.tls_cert:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class TlsLoggingHandler(LoggingMixin, TLS_FTPHandler):
            pass

        class TlsHoldingDTPHandler(HoldingMixin, TLS_DTPHandler):
            pass

        handler = TlsLoggingHandler
        dtp_handler = HoldingDTPHandler if args.clear_data else TlsHoldingDTPHandler
        handler.certfile = args.tls_cert
        handler.tls_control_required = True
        handler.tls_data_required = True
        handler.mark_security = True
    else:
        handler = LoggingHandler
        dtp_handler = HoldingDTPHandler
    handler.authorizer = authorizer
    handler.log_path = args.log
    handler.banner = "autoreg test server ready."
    # Our client is active-mode only and announces the control connection's own address.
    handler.permit_foreign_addresses = True
    handler.permit_privileged_ports = True
    HoldingMixin.hold_file = args.hold_file
    handler.dtp_handler = dtp_handler

    try:
        server = FTPServer((args.address, args.port), handler)
    except OSError as e:
        # Most often another server, or a test still running, on the same address and port.
        print("cannot listen on %s port %d: %s" % (args.address, args.port, e.strerror or e), file=sys.stderr)
        return 2
    address, port = server.socket.getsockname()[:2]

    def stop(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.lifetime > 0:
        server.ioloop.call_later(args.lifetime, stop, None, None)
    print("ready %s %d" % (address, port), flush=True)
    # Returns after SIGTERM (or the lifetime), with every connection closed.
    server.serve_forever(timeout=None, blocking=True, handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
