#!/usr/bin/env python3
"""The TLS layer's peer: a TLS server on Python's ssl module (OpenSSL), which runs one test
program while it listens and reports what it saw.

usage: tls_peer.py DIR -- COMMAND ARGS...

It makes fresh certificates with openssl in DIR: a self-signed one for the name in NAME below,
and a test CA with a certificate it issued for the same name. Then it listens on 127.0.0.1, on
ports the system picks:
- the TLS port, with the self-signed certificate: after the handshake, one command per line:
  "ECHO n" followed by n bytes, which come back unchanged; "BYE", answered with close_notify
  and the end of the connection; "DROP", answered by closing the socket without close_notify;
- the CA port: the same with the CA-issued certificate (and the CA after it);
- the TLS 1.3 port: the same, with nothing older than TLS 1.3 on offer (a client whose
  system cannot do TLS 1.3 meets a server it shares no protocol with);
- the plain port: pyftpdlib with no TLS at all, a real FTP server that does not speak TLS;
- the report port: "LOG" gets one line per TLS connection so far, in the order they came, of
  "key=value" words: id, handshake (1 once complete), version, reused (1/0), app_bytes,
  closed (1 once its thread is done), error (blanks as "_", "-" for none); then "END".
COMMAND runs with AUTOREG_TLS_PORT, AUTOREG_TLS13_PORT, AUTOREG_TLS_PLAIN_PORT, AUTOREG_TLS_REPORT_PORT,
AUTOREG_TLS_NAME and AUTOREG_TLS_SHA256 (the certificate's fingerprint, "AB:CD:...") set, and
its exit status is this script's.
"""
import hashlib
import json
import os
import socket
import ssl
import subprocess
import sys
import threading

NAME = "tls-peer.autoreg.test"
MAX_ECHO = 16 * 1024 * 1024


class Log:
    def __init__(self):
        self.lock = threading.Lock()
        self.entries = []

    def add(self):
        with self.lock:
            entry = {"id": len(self.entries), "handshake": False, "version": None,
                     "reused": None, "app_bytes": 0, "closed": False, "error": None}
            self.entries.append(entry)
            return entry

    def update(self, entry, **values):
        with self.lock:
            entry.update(values)

    def dump(self):
        with self.lock:
            return json.dumps(self.entries)

    def lines(self):
        def word(value):
            if value is None:
                return "-"
            if isinstance(value, bool):
                return "1" if value else "0"
            return str(value).replace(" ", "_").replace("\n", "_")
        with self.lock:
            return "".join(" ".join(f"{k}={word(v)}" for k, v in e.items()) + "\n"
                           for e in self.entries) + "END\n"


def make_certificate(directory):
    key = os.path.join(directory, "key.pem")
    cert = os.path.join(directory, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=" + NAME,
                    "-addext", "subjectAltName=DNS:" + NAME],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(cert) as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    digest = hashlib.sha256(der).hexdigest().upper()
    return key, cert, ":".join(digest[i:i + 2] for i in range(0, len(digest), 2))


def make_ca_and_certificate(directory):
    """A CA, and a certificate it issued for NAME: the chain file (leaf, then CA), its key, and
    the CA's DER."""
    def path(name):
        return os.path.join(directory, name)

    def run(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("ca-key.pem"),
        "-out", path("ca.pem"), "-days", "2", "-subj", "/CN=autoreg test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("issued-key.pem"),
        "-out", path("issued.csr"), "-subj", "/CN=" + NAME)
    with open(path("issued.ext"), "w") as f:
        f.write(f"subjectAltName=DNS:{NAME}\nextendedKeyUsage=serverAuth\n"
                "basicConstraints=CA:FALSE\n")
    run("x509", "-req", "-in", path("issued.csr"), "-CA", path("ca.pem"),
        "-CAkey", path("ca-key.pem"), "-CAcreateserial", "-out", path("issued.pem"),
        "-days", "2", "-extfile", path("issued.ext"))
    with open(path("issued.pem")) as leaf, open(path("ca.pem")) as ca:
        ca_pem = ca.read()
        chain = leaf.read() + ca_pem
    with open(path("issued-chain.pem"), "w") as f:
        f.write(chain)
    return path("issued-chain.pem"), path("issued-key.pem"), ssl.PEM_cert_to_DER_cert(ca_pem)


def read_line(conn, entry, log):
    line = b""
    while not line.endswith(b"\n"):
        chunk = conn.recv(1)
        if not chunk:
            return None
        log.update(entry, app_bytes=entry["app_bytes"] + 1)
        line += chunk
        if len(line) > 100:
            raise ValueError("command line too long")
    return line.strip().decode("ascii")


def serve_tls(raw, context, log):
    entry = log.add()
    conn = raw
    try:
        raw.settimeout(60)
        conn = context.wrap_socket(raw, server_side=True, do_handshake_on_connect=False)
        conn.do_handshake()
        log.update(entry, handshake=True, version=conn.version(), reused=conn.session_reused)
        while True:
            command = read_line(conn, entry, log)
            if command is None:
                break
            if command == "BYE":
                conn.unwrap()
                break
            if command == "DROP":
                break
            verb, _, count = command.partition(" ")
            if verb != "ECHO" or not count.isdigit() or int(count) > MAX_ECHO:
                raise ValueError("unknown command " + command)
            want = int(count)
            data = bytearray()
            while len(data) < want:
                chunk = conn.recv(min(65536, want - len(data)))
                if not chunk:
                    raise ValueError("connection ended inside ECHO")
                data += chunk
                log.update(entry, app_bytes=entry["app_bytes"] + len(chunk))
            conn.sendall(bytes(data))
    except Exception as e:  # every failure is part of the report, never the end of the peer
        log.update(entry, error=f"{type(e).__name__}: {e}")
    finally:
        # The wrapped socket owns the connection now; closing it sends nothing more.
        conn.close()
        log.update(entry, closed=True)


def serve_report(conn, log):
    with conn:
        conn.settimeout(30)
        f = conn.makefile("rwb")
        if f.readline().strip() == b"LOG":
            f.write(log.lines().encode())
            f.flush()


def accept_loop(listener, handler):
    while True:
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        threading.Thread(target=handler, args=(conn,), daemon=True).start()


def listen():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(8)
    return s


def start_plain_ftp(directory):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    root = os.path.join(directory, "plain-root")
    os.makedirs(root, exist_ok=True)
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root)
    handler = type("PlainHandler", (FTPHandler,), {"authorizer": authorizer})
    server = FTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, server.socket.getsockname()[1]


def main(argv):
    if "--" not in argv:
        print(__doc__, file=sys.stderr)
        return 2
    split = argv.index("--")
    options, command = argv[:split], argv[split + 1:]
    directory = options[0]
    os.makedirs(directory, exist_ok=True)
    key, cert, fingerprint = make_certificate(directory)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    ca_chain, ca_key, ca_der = make_ca_and_certificate(directory)
    context_ca = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context_ca.load_cert_chain(ca_chain, ca_key)
    context13 = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context13.load_cert_chain(cert, key)
    context13.minimum_version = ssl.TLSVersion.TLSv1_3

    log = Log()
    tls = listen()
    tls13 = listen()
    tls_ca = listen()
    report = listen()
    threading.Thread(target=accept_loop, args=(tls_ca, lambda c: serve_tls(c, context_ca, log)),
                     daemon=True).start()
    threading.Thread(target=accept_loop, args=(tls, lambda c: serve_tls(c, context, log)),
                     daemon=True).start()
    threading.Thread(target=accept_loop, args=(tls13, lambda c: serve_tls(c, context13, log)),
                     daemon=True).start()
    threading.Thread(target=accept_loop, args=(report, lambda c: serve_report(c, log)),
                     daemon=True).start()
    plain, plain_port = start_plain_ftp(directory)

    env = dict(os.environ)
    env.update({"AUTOREG_TLS_PORT": str(tls.getsockname()[1]),
                "AUTOREG_TLS13_PORT": str(tls13.getsockname()[1]),
                "AUTOREG_TLS_CA_PORT": str(tls_ca.getsockname()[1]),
                "AUTOREG_TLS_CA_DER": ca_der.hex(),
                "AUTOREG_TLS_PLAIN_PORT": str(plain_port),
                "AUTOREG_TLS_REPORT_PORT": str(report.getsockname()[1]),
                "AUTOREG_TLS_NAME": NAME, "AUTOREG_TLS_SHA256": fingerprint})
    try:
        status = subprocess.run(command, env=env).returncode
    finally:
        try:
            plain.close_all()
        except Exception:  # its loop runs in another thread; the process ends anyway
            pass
        tls.close()
        tls13.close()
        tls_ca.close()
        report.close()
    print("tls peer: connections seen: " + log.dump())
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
