"""A scheduled run against a server that is full: the real autoreg.exe under Wine, /update /quiet,
and vsftpd on 127.0.0.10:21 admitting one client (max_clients=1) while another holds it until the
server has turned the tool away. The run waits and tries again until it gets in; a 530 is tried
once; /delay:N is logged.
"""
import datetime
import os
import re
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Driver, HarnessError, Tool, wait_until  # noqa: E402
from update_setup import Taxpayer, YEAR_KEY, forget_installation, reg_value, registration_name  # noqa: E402

EXE = os.environ["AUTOREG_EXE"]
DRIVER = Driver(os.environ["UIDRIVER_EXE"])
MAKE_PARADOX = os.environ["MAKE_PARADOX"]
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ftpserver", "fixture.sh")

ADDRESS = "127.0.0.10"  # vsftpd admitting one client, anonymous, passive only
TAX, MACHINE, COMPANY = "91110108MA01ABCD2X", 12, "北京示例科技有限公司"
NAME = registration_name(TAX, MACHINE)
SERVER_FILE = bytes(range(256)) * 40 + b"registration\r\n"
OLD_FILE = b"last year's registration file\r\n" * 50
OLD_YEAR = "2013"
HOLD = 120  # the longest the other client keeps the server's only place
BOUND = 300  # the run's overall bound

ATTEMPT_FAILED = re.compile(r"第 (\d+) 次尝试失败：")
WAIT = re.compile(r"暂时性的问题：等待 (\d+\.\d+) 秒后第 (\d+) 次尝试")


def ini(user="anonymous", password=""):
    return f"[ftp]\nhost={ADDRESS}\nuser={user}\npassword={password}\nmode=passive\n"


def refusals(server_log):
    """How often the server has turned a client away for want of a place, by its own log."""
    with open(server_log, encoding="utf-8", errors="replace") as f:
        return f.read().count("Connection refused: too many sessions.")


class Holder:
    """Another client in the server's only place, connected and greeted, until the server's log
    shows that it turned someone else away (or `seconds` have passed)."""

    def __init__(self, server_log, seconds):
        # The fixture's own probe may still count for a moment after it closed.
        deadline = time.monotonic() + 10
        while True:
            self.sock = socket.create_connection((ADDRESS, 21), timeout=10)
            greeting = self.sock.recv(64)
            if greeting.startswith(b"220"):
                break
            self.sock.close()
            if time.monotonic() > deadline:
                raise HarnessError(f"the holder was not admitted: {greeting!r}")
            time.sleep(0.1)
        self.released_at = None
        before = refusals(server_log)

        def hold():
            deadline = time.monotonic() + seconds
            while self.released_at is None and time.monotonic() < deadline and refusals(server_log) == before:
                time.sleep(0.1)
            self.release()

        threading.Thread(target=hold, daemon=True).start()

    def release(self):
        if self.released_at is None:
            self.released_at = time.monotonic()
            self.sock.close()


class Retry(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        taxpayer = Taxpayer("autoreg-retry-", MAKE_PARADOX, TAX, MACHINE, COMPANY, SERVER_FILE)
        cls.work, cls.inst, cls.local = taxpayer.work, taxpayer.inst, taxpayer.local
        cls.server_dir = os.path.join(cls.work, "vsftpd-one")
        env = dict(os.environ, FIXTURE_ADDRESS=ADDRESS, FIXTURE_PORT="21")
        subprocess.run(["/bin/sh", FIXTURE, "start", cls.server_dir, "vsftpd-one"], env=env, check=True,
                       timeout=60, stdout=subprocess.DEVNULL)
        with open(os.path.join(cls.server_dir, "root", NAME), "wb") as f:
            f.write(SERVER_FILE)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["/bin/sh", FIXTURE, "stop", cls.server_dir], timeout=60)
        forget_installation(cls.work)

    def setUp(self):
        self.inst.restore(self.local, OLD_FILE, OLD_YEAR)

    def run_quiet(self, args, settings):
        tool = Tool(EXE, DRIVER, ini=settings, args=args)
        self.addCleanup(tool.stop)
        tool.start()
        # The bound, and Wine's start and end on a loaded machine.
        code = tool.wait_exit(timeout=BOUND + 60)
        with open(os.path.join(tool.dir, "autoreg.log"), "rb") as f:
            return code, f.read().decode("utf-8")

    def test_a_full_server_is_waited_out(self):
        holder = Holder(os.path.join(self.server_dir, "commands.log"), HOLD)
        self.addCleanup(holder.release)
        code, log = self.run_quiet(["/update", "/quiet"], ini())
        ended = time.monotonic()
        self.assertEqual(code, 0, log)
        with open(self.local, "rb") as f:
            self.assertEqual(f.read(), SERVER_FILE, "the file byte for byte")
        self.assertEqual(reg_value(YEAR_KEY, "regyccb"), str(datetime.date.today().year))
        self.assertIsNotNone(holder.released_at)
        self.assertGreater(ended, holder.released_at, "it cannot have got in while the place was held")
        # Every refused attempt, with the server's 421, and the wait after it.
        failed = [int(n) for n in ATTEMPT_FAILED.findall(log)]
        waits = WAIT.findall(log)
        self.assertGreaterEqual(len(failed), 1, log)
        self.assertEqual(failed, list(range(1, len(failed) + 1)), log)
        self.assertEqual([int(n) for _, n in waits], [n + 1 for n in failed], log)
        self.assertEqual(log.count("< 421 "), len(failed), "each refusal is the server's 421")
        for (seconds, _), ceiling in zip(waits, [15, 30, 60, 120, 120]):
            self.assertLessEqual(float(seconds), ceiling, log)
        self.assertLess(sum(float(s) for s, _ in waits), BOUND, log)
        self.assertIn(f"RETR {NAME}", log)

    def test_a_refused_login_is_tried_once(self):
        # vsftpd here is anonymous only: any other user is answered 530.
        code, log = self.run_quiet(["/update", "/quiet"], ini(user="test", password="not-it"))
        self.assertEqual(code, 4, log)
        self.assertEqual(log.count("> USER test"), 1, log)
        self.assertEqual(ATTEMPT_FAILED.findall(log), ["1"], log)
        self.assertIn("不会自行消失的问题，不再尝试", log)
        self.assertNotRegex(log, WAIT)
        with open(self.local, "rb") as f:
            self.assertEqual(f.read(), OLD_FILE)
        self.assertEqual(reg_value(YEAR_KEY, "regyccb"), OLD_YEAR)

    def test_the_start_delay_is_drawn_and_logged(self):
        started = time.monotonic()
        code, log = self.run_quiet(["/update", "/quiet", "/delay:1"], ini())
        took = time.monotonic() - started
        self.assertEqual(code, 0, log)
        found = re.search(r"随机延迟（/delay:1，0 到 1 分钟）：等待 (\d+) 秒后开始", log)
        self.assertIsNotNone(found, log)
        self.assertLessEqual(int(found.group(1)), 60)
        self.assertGreaterEqual(took, int(found.group(1)))
        self.assertIn("/update /quiet /delay:1", log)

    def test_logging_off_ends_the_start_delay(self):
        # A drawn delay shorter than the time to end it would let the run go on: then again.
        for _ in range(3):
            tool = Tool(EXE, DRIVER, ini=ini(), args=["/update", "/quiet", "/delay:30"])
            self.addCleanup(tool.stop)
            tool.start()
            started = time.monotonic()
            # The command line's run has one window, hidden: the application's, which Windows
            # tells. Told before the delay has begun, it has nothing to end: told again.
            app = wait_until(lambda: [w for w in tool.windows() if w["class"] == "TApplication"],
                             timeout=60, what="the tool's application window")[0]

            def ended():
                DRIVER("close", "--hwnd", app["hwnd"], "--mode", "endsession", check=False)
                try:
                    tool.proc.wait(timeout=0.5)
                except subprocess.TimeoutExpired:
                    return False
                return True

            wait_until(ended, timeout=60, interval=0, what="the run to end")
            took = time.monotonic() - started
            code = tool.wait_exit(timeout=60)
            with open(os.path.join(tool.dir, "autoreg.log"), "rb") as f:
                log = f.read().decode("utf-8")
            drawn = re.search(r"随机延迟（/delay:30，0 到 30 分钟）：等待 (\d+) 秒后开始", log)
            self.assertIsNotNone(drawn, log)
            if int(drawn.group(1)) > took:
                break
        self.assertEqual(code, 8, log)
        self.assertIn("注册文件更新已取消", log)
        self.assertNotIn("> USER", log, "nothing was sent")
        with open(self.local, "rb") as f:
            self.assertEqual(f.read(), OLD_FILE)

if __name__ == "__main__":
    unittest.main(verbosity=2)
