"""A demo installation of the invoicing system and a real FTP server, for the update's
end-to-end tests and the demo: the App Paths entry in the 32-bit registry view, the program
and database directories with a status table written by pxlib, and pyftpdlib on port 21.
"""
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

from harness import HarnessError, wait_until, win_path, wine_env, wine_reg, wine_reg_value

HERE = os.path.dirname(os.path.abspath(__file__))
FTPSERVER = os.path.join(HERE, "..", "ftpserver", "ftpserver.py")

APP_PATHS = r"HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\kp.exe"
YEAR_KEY = r"HKLM\Software\Tesmirel\Vantrelis"


def reg(*args, check=True):
    """wine reg in the 32-bit view, the one the invoicing system (a 32-bit program) sees."""
    return wine_reg(*args, "/reg:32", check=check)


def reg_value(key, name):
    """The text of a REG_SZ value in the 32-bit view, or None when it is absent."""
    return wine_reg_value(key, name, "/reg:32")


def set_app_path(path):
    """The App Paths entry's "path" value, or no entry at all for None."""
    reg("delete", APP_PATHS, "/f", check=False)
    if path is not None:
        reg("add", APP_PATHS, "/v", "path", "/t", "REG_SZ", "/d", path, "/f")


def set_year(year):
    reg("delete", YEAR_KEY, "/f", check=False)
    if year is not None:
        reg("add", YEAR_KEY, "/v", "regyccb", "/t", "REG_SZ", "/d", year, "/f")


class Installation:
    """NAME/Bin and NAME/DATABASE/SYSTEM/SUIT below root (reached from Wine through Z: unless
    root is inside the prefix's drive_c)."""

    def __init__(self, root, make_paradox, name="KP"):
        self.root = root
        self.make_paradox = make_paradox
        self.bin = os.path.join(root, name, "Bin")
        self.db = os.path.join(root, name, "DATABASE", "SYSTEM", "SUIT")
        os.makedirs(self.bin, exist_ok=True)
        os.makedirs(self.db, exist_ok=True)

    @property
    def win_bin(self):
        return win_path(self.bin)

    def write_status(self, rows, machine_type="short"):
        """rows: (taxpayer number, machine number, company name) in UTF-8; [] is an empty table."""
        cmd = [self.make_paradox, "status", self.db, "--machine-type", machine_type]
        for tax, machine, company in rows:
            cmd += ["--row", f"{tax},{machine},{company}"]
        subprocess.run(cmd, check=True, timeout=60)

    def status_table(self):
        return os.path.join(self.db, "系统状态信息.DB")

    def register(self):
        set_app_path(self.win_bin)

    def restore(self, local, content, year):
        """Registered, with last year's file at local and last year in the registry."""
        self.register()
        set_year(year)
        with open(local, "wb") as f:
            f.write(content)


def forget_installation(work):
    """No App Paths entry, no year, and the work folder gone."""
    set_app_path(None)
    set_year(None)
    shutil.rmtree(work, ignore_errors=True)


def make_certificate(directory, name="ftp.autoreg.test"):
    """A self-signed certificate for name, with its key, in directory/cert.pem; returns that
    path and the certificate's SHA-256 fingerprint as "AB:CD:..."."""
    key, cert, both = (os.path.join(directory, f) for f in ("key.pem", "cert-only.pem", "cert.pem"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                    "-subj", f"/CN={name}", "-addext", f"subjectAltName=DNS:{name}", "-keyout", key,
                    "-out", cert], check=True, capture_output=True, timeout=60)
    with open(both, "wb") as out:
        for part in (cert, key):
            with open(part, "rb") as f:
                out.write(f.read())
    shown = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-fingerprint", "-sha256"],
                           check=True, capture_output=True, text=True, timeout=60).stdout
    return both, shown.strip().split("=", 1)[1]


class FtpServer:
    """pyftpdlib on address:21, serving root; every command it receives goes to a log."""

    def __init__(self, address, root, user="test", password="secret", hold_file=None, lifetime=900,
                 tls_cert=None):
        self.address = address
        self.root = root
        self.log = os.path.join(root + ".log")
        os.makedirs(root, exist_ok=True)
        open(self.log, "w").close()
        cmd = ["/usr/bin/python3", FTPSERVER, "--address", address, "--port", "21", "--root", root,
               "--user", user, "--password", password, "--log", self.log, "--lifetime", str(lifetime)]
        if hold_file:
            cmd += ["--hold-file", hold_file]
        if tls_cert:
            cmd += ["--tls-cert", tls_cert]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 30
        line = b""
        while time.monotonic() < deadline and not line.endswith(b"\n"):
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.2)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 256)
                if not chunk:
                    break
                line += chunk
        if not line.startswith(b"ready"):
            said = self.stop()
            raise HarnessError(f"FTP server on {address}:21 did not start: {said or line.decode(errors='replace')}")

    def commands(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\r\n") for line in f if line.strip()]

    def clear_log(self):
        open(self.log, "w").close()

    def stop(self):
        """Stops the server and gives back the last line it wrote to stderr (why it ended)."""
        if self.proc.stderr.closed:
            return ""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        said = self.proc.stderr.read().decode(errors="replace").strip().splitlines()
        for stream in (self.proc.stdout, self.proc.stderr):
            stream.close()
        return said[-1] if said else ""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def registration_name(tax, machine):
    return f"QW47TN{tax}{machine:03d}.MZQD"


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


class Taxpayer:
    """A fresh work folder with an installation whose status table holds one taxpayer, and an
    FTP root beside it holding that taxpayer's registration file."""

    def __init__(self, prefix, make_paradox, tax, machine, company, server_file):
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.inst = Installation(os.path.join(self.work, "install"), make_paradox)
        self.inst.write_status([(tax, machine, company)])
        self.name = registration_name(tax, machine)
        self.local = os.path.join(self.inst.bin, self.name)
        self.server_root = fresh_dir(os.path.join(self.work, "ftproot"))
        with open(os.path.join(self.server_root, self.name), "wb") as f:
            f.write(server_file)
