"""What a PC behind a firewall or a router meets, and a server that lies about its file, told by
the real autoreg.exe under Wine in a quiet run: its exit code, its record, the file and the year.
The server is a small scripted one on 127.0.0.34:21 that answers as the field's servers do
(proftpd's 425 when it cannot reach the PORT address, pyftpdlib's 421 when its connect-back
times out) and, for the lies, announces one size and sends another. The crossing of firewalls
and routers by real servers is tests/netns's.
"""
import datetime
import os
import re
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Driver, Tool  # noqa: E402
from update_setup import Taxpayer, YEAR_KEY, forget_installation, reg_value, registration_name  # noqa: E402

EXE = os.environ["AUTOREG_EXE"]
DRIVER = Driver(os.environ["UIDRIVER_EXE"])
MAKE_PARADOX = os.environ["MAKE_PARADOX"]

ADDRESS = "127.0.0.34"
TAX, MACHINE, COMPANY = "91110108MA01ABCD2X", 12, "北京示例科技有限公司"
NAME = registration_name(TAX, MACHINE)
SERVER_FILE = bytes(range(256)) * 40 + b"registration\r\n"
OLD_FILE = b"last year's registration file\r\n" * 50
OLD_YEAR = "2013"
# Far more than a run told once at once needs, far less than a run that retries takes.
AT_ONCE = 45

ATTEMPT_FAILED = re.compile(r"第 (\d+) 次尝试失败：")
WAIT = re.compile(r"暂时性的问题：等待 (\d+\.\d+) 秒后第 (\d+) 次尝试")


class ScriptedServer:
    """Answers each command as `script` says: active_transfer ("425", "421" or "serve"),
    pasv (the 227 line, "" for a real one), announce (the size the 150 names, None: the
    file's own), extra (bytes sent beyond the file)."""

    def __init__(self):
        self.script = {}
        self.commands = []
        self.listener = socket.create_server((ADDRESS, 21), reuse_port=False)
        self.listener.settimeout(0.5)
        self.stopping = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def stop(self):
        self.stopping = True
        self.thread.join()
        self.listener.close()

    def run(self):
        while not self.stopping:
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        conn.settimeout(30)
        files = conn.makefile("rb")
        passive = None
        say = lambda line: conn.sendall(line.encode() + b"\r\n")  # noqa: E731
        try:
            say("220 Scripted field server.")
            for raw in files:
                line = raw.decode("latin-1").rstrip("\r\n")
                self.commands.append(line)
                verb, _, arg = line.partition(" ")
                verb = verb.upper()
                if verb == "USER":
                    say("331 Password please.")
                elif verb == "PASS":
                    say("230 Logged in.")
                elif verb == "TYPE":
                    say("200 Type set.")
                elif verb == "SYST":
                    say("215 UNIX Type: L8")
                elif verb in ("PORT", "EPRT"):
                    passive = None
                    say("200 PORT command successful.")
                elif verb == "PASV":
                    if self.script.get("pasv"):
                        say(self.script["pasv"])
                        continue
                    passive = socket.create_server((ADDRESS, 0))
                    port = passive.getsockname()[1]
                    say(f"227 Entering Passive Mode (127,0,0,34,{port >> 8},{port & 255}).")
                elif verb == "SIZE":
                    say(f"213 {len(SERVER_FILE)}")
                elif verb in ("NLST", "RETR"):
                    if passive is None:
                        how = self.script.get("active_transfer", "425")
                        if how == "421":
                            say("421 Active data channel timed out.")
                            return
                        say("425 Unable to build data connection: No route to host")
                        continue
                    data = (NAME + "\r\n").encode() if verb == "NLST" else SERVER_FILE
                    if verb == "RETR":
                        announced = self.script.get("announce", len(SERVER_FILE))
                        data += self.script.get("extra", b"")
                        say(f"150 Opening BINARY mode data connection for {NAME} ({announced} bytes).")
                    else:
                        say("150 Here comes the list.")
                    passive.settimeout(30)
                    dc, _ = passive.accept()
                    passive.close()
                    passive = None
                    try:
                        dc.sendall(data)
                    except OSError:
                        pass  # the client refused it at the 150
                    dc.close()
                    say("226 Transfer complete.")
                else:
                    say("502 Not implemented.")
        except OSError:
            pass
        finally:
            conn.close()


def ini(mode):
    return f"[ftp]\nhost={ADDRESS}\nuser=test\npassword=secret\nmode={mode}\n"


class Field(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        taxpayer = Taxpayer("autoreg-field-", MAKE_PARADOX, TAX, MACHINE, COMPANY, SERVER_FILE)
        cls.work, cls.inst, cls.local = taxpayer.work, taxpayer.inst, taxpayer.local
        cls.server = ScriptedServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        forget_installation(cls.work)

    def setUp(self):
        self.inst.restore(self.local, OLD_FILE, OLD_YEAR)
        self.server.script = {}
        self.server.commands = []

    def run_quiet(self, mode):
        tool = Tool(EXE, DRIVER, ini=ini(mode), args=["/update", "/quiet"])
        self.addCleanup(tool.stop)
        started = time.monotonic()
        tool.start()
        code = tool.wait_exit(timeout=360)
        took = time.monotonic() - started
        with open(os.path.join(tool.dir, "autoreg.log"), "rb") as f:
            return code, took, f.read().decode("utf-8")

    def assert_nothing_installed(self, log):
        with open(self.local, "rb") as f:
            self.assertEqual(f.read(), OLD_FILE, log)
        self.assertEqual(reg_value(YEAR_KEY, "regyccb"), OLD_YEAR, log)

    def assert_told_once(self, code, took, log, exit_code):
        self.assertEqual(code, exit_code, log)
        self.assertEqual(ATTEMPT_FAILED.findall(log), ["1"], log)
        self.assertIn("不会自行消失的问题，不再尝试", log)
        self.assertNotRegex(log, WAIT)
        self.assertLess(took, AT_ONCE, log)

    def test_a_425_after_port_is_the_connect_back_told_once_at_once(self):
        # proftpd behind NAT: 200 to the PORT of a private address, then 425 at once.
        self.server.script = {"active_transfer": "425"}
        code, took, log = self.run_quiet("active")
        self.assert_told_once(code, took, log, 4)
        self.assertIn("无法与本机建立主动方式的数据连接", log)
        self.assertIn("mode=passive", log)
        self.assert_nothing_installed(log)

    def test_auto_turns_passive_on_pyftpdlibs_421(self):
        self.server.script = {"active_transfer": "421"}
        code, took, log = self.run_quiet("auto")
        self.assertEqual(code, 0, log)
        self.assertLess(took, AT_ONCE, log)
        self.assertIn("< 421 Active data channel timed out.", log)
        self.assertIn("> PASV", log)
        with open(self.local, "rb") as f:
            self.assertEqual(f.read(), SERVER_FILE)
        self.assertEqual(reg_value(YEAR_KEY, "regyccb"), str(datetime.date.today().year))

    def test_a_file_longer_than_announced_installs_nothing(self):
        self.server.script = {"extra": b"\0" * 4096}
        code, took, log = self.run_quiet("passive")
        self.assert_told_once(code, took, log, 6)
        self.assertIn(f"服务器说明共 {len(SERVER_FILE)} 字节，却发来了 {len(SERVER_FILE) + 4096} 字节", log)
        self.assert_nothing_installed(log)

    def test_a_size_over_the_cap_is_refused_at_the_150(self):
        self.server.script = {"announce": 70 * 1000 * 1000}
        code, took, log = self.run_quiet("passive")
        self.assertEqual(code, 6, log)
        self.assertIn("超过 64 MB", log)
        after = log.split("(70000000 bytes).")[-1]
        self.assertNotIn("收到 ", after, "not a byte of the file was taken")
        self.assert_nothing_installed(log)

    def test_a_malformed_pasv_reply_is_told_once(self):
        self.server.script = {"pasv": "227 Entering Passive Mode (127,0,0,34,0,0)."}
        code, took, log = self.run_quiet("passive")
        self.assert_told_once(code, took, log, 4)
        self.assertIn("被动模式（PASV）应答无法识别", log)
        self.assert_nothing_installed(log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
