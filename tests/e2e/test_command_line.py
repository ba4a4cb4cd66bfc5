"""The real autoreg.exe under Wine as a provider's script runs it: /update and /check, quiet or
with their one box, the exit codes, and autoreg.log; a status table written by pxlib, the real
registry (32-bit view), and real FTP servers on loopback port 21 (pyftpdlib, and vsftpd with
active mode switched off).
"""
import datetime
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Driver, HarnessError, Tool, wait_until  # noqa: E402
from update_setup import (FtpServer, Taxpayer, YEAR_KEY, forget_installation,  # noqa: E402
                          make_certificate, reg_value, registration_name, set_app_path)

EXE = os.environ["AUTOREG_EXE"]
DRIVER = Driver(os.environ["UIDRIVER_EXE"])
MAKE_PARADOX = os.environ["MAKE_PARADOX"]
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ftpserver", "fixture.sh")

TITLE = "远程抄报注册文件更新"
ADDRESS = "127.0.0.3"        # pyftpdlib, user test, password secret
NOPORT_ADDRESS = "127.0.0.4"  # vsftpd without active mode, anonymous
TLS_ADDRESS = "127.0.0.7"     # pyftpdlib demanding FTP over TLS, user test
TLS_VSFTPD_ADDRESS = "127.0.0.8"  # vsftpd demanding FTP over TLS and session reuse, anonymous
PASSWORD = "s3cret-Pw"
TAX, MACHINE, COMPANY = "91110108MA01ABCD2X", 12, "北京示例科技有限公司"
NAME = registration_name(TAX, MACHINE)
SERVER_FILE = b"registration " * 300
OLD_FILE = b"last year's registration file\r\n" * 50
OLD_YEAR = "2013"

EXIT = {"success": 0, "invoicing": 2, "settings": 3, "connection": 4, "not_found": 5,
        "transfer": 6, "year": 7, "cancelled": 8, "bad_command_line": 9}


def ini(host=ADDRESS, user="test", password=PASSWORD, mode="active", tls=None, fingerprint=None):
    text = f"[ftp]\nhost={host}\nuser={user}\npassword={password}\nmode={mode}\n"
    if tls is not None:
        text += f"tls={tls}\n"
    if fingerprint is not None:
        text += f"fingerprint={fingerprint}\n"
    return text


class CommandLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        taxpayer = Taxpayer("autoreg-cli-", MAKE_PARADOX, TAX, MACHINE, COMPANY, SERVER_FILE)
        cls.work, cls.inst, cls.local, cls.server_root = (taxpayer.work, taxpayer.inst, taxpayer.local,
                                                          taxpayer.server_root)
        cls.server = FtpServer(ADDRESS, cls.server_root, password=PASSWORD)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        forget_installation(cls.work)

    def setUp(self):
        self.inst.restore(self.local, OLD_FILE, OLD_YEAR)
        self.server.clear_log()

    # --- helpers ---
    def run_quiet(self, args, settings=ini()):
        """Runs the tool with these switches; its exit code, and whether a window of it was
        ever visible while it ran."""
        tool = Tool(EXE, DRIVER, ini=settings, args=args)
        self.addCleanup(tool.stop)
        tool.start()
        shown = []
        while tool.running():
            try:
                shown += [w for w in tool.windows() if w["visible"]]
            except HarnessError:
                pass  # the process went while the driver looked
        return tool.wait_exit(timeout=120), shown, tool

    def run_with_box(self, args, settings=ini()):
        """Runs the tool, reads its one box, closes it; the exit code and the box."""
        tool = Tool(EXE, DRIVER, ini=settings, args=args)
        self.addCleanup(tool.stop)
        tool.start()
        box = tool.msgbox(timeout=90)
        tool.press(box, 1)
        return tool.wait_exit(timeout=60), box, tool

    def assert_unchanged(self):
        self.assertEqual(reg_value(YEAR_KEY, "regyccb"), OLD_YEAR)
        with open(self.local, "rb") as f:
            self.assertEqual(f.read(), OLD_FILE, "the earlier registration file must be intact")
        self.assertEqual(sorted(os.listdir(self.inst.bin)), [NAME], "no file may be left beside it")

    def log_of(self, tool):
        with open(os.path.join(tool.dir, "autoreg.log"), "rb") as f:
            return f.read()

    # --- /update ---
    def test_quiet_update_renews_file_and_year_without_a_window(self):
        code, shown, tool = self.run_quiet(["/update", "/quiet"])
        self.assertEqual(code, EXIT["success"])
        self.assertEqual(shown, [], "nothing may appear on the screen")
        with open(self.local, "rb") as f:
            self.assertEqual(f.read(), SERVER_FILE)
        self.assertEqual(reg_value(YEAR_KEY, "regyccb"), str(datetime.date.today().year))
        log = self.log_of(tool)
        self.assertNotIn(PASSWORD.encode(), log)
        text = log.decode("utf-8")
        self.assertIn("/update /quiet", text)
        self.assertIn(NAME, text)
        self.assertIn(f"服务器：{ADDRESS}", text)
        self.assertTrue(text.endswith("\r\n") and "\n" not in text.replace("\r\n", ""), "CRLF only")

    def test_quiet_update_gives_each_failure_its_own_code(self):
        cases = [
            ("file missing on the server", ini(), "not_found", "missing"),
            # A server that refuses the connection is tried again until the run's bound: e2e_retry.
            ("wrong password", ini(password="not-it"), "connection", None),
            ("no settings file", None, "settings", None),
            ("unknown mode", ini(mode="sideways"), "settings", None),
            ("no invoicing system", ini(), "invoicing", "unregistered"),
        ]
        for what, settings, outcome, change in cases:
            with self.subTest(what):
                self.setUp()
                moved = os.path.join(self.work, NAME)
                if change == "missing":
                    os.rename(os.path.join(self.server_root, NAME), moved)
                if change == "unregistered":
                    set_app_path(None)
                try:
                    code, shown, tool = self.run_quiet(["-UPDATE", "-Quiet"], settings)
                finally:
                    if change == "missing":
                        os.rename(moved, os.path.join(self.server_root, NAME))
                self.assertEqual(code, EXIT[outcome])
                self.assertEqual(shown, [])
                self.assert_unchanged()
                # Nothing was shown, but the record says why, for the hotline.
                record = self.log_of(tool).decode("utf-8")
                self.assertRegex(record, r"显示给用户：（静默运行，未显示）\S", record)

    def test_update_shows_only_its_final_box(self):
        code, box, _ = self.run_with_box(["/update"])
        self.assertEqual(code, EXIT["success"])
        self.assertEqual((box["message"], box["icon"]), ("恭喜，远程抄报文件注册成功！", "information"))
        self.setUp()
        code, box, _ = self.run_with_box(["/update"], ini(password="not-it"))
        self.assertEqual(code, EXIT["connection"])
        self.assertEqual((box["text"], box["icon"]), (TITLE, "error"))
        self.assertTrue(box["message"].startswith("远程服务器不接受用户名或密码"), box["message"])
        self.assert_unchanged()

    # --- FTP over TLS ---
    def test_quiet_update_over_tls_renews_only_with_the_right_certificate(self):
        cert, fingerprint = make_certificate(self.work)
        server = FtpServer(TLS_ADDRESS, self.server_root, password=PASSWORD, tls_cert=cert)
        self.addCleanup(server.stop)
        vsftpd_dir = os.path.join(self.work, "vsftpd-tls")
        env = dict(os.environ, FIXTURE_ADDRESS=TLS_VSFTPD_ADDRESS, FIXTURE_PORT="21")
        subprocess.run(["/bin/sh", FIXTURE, "start", vsftpd_dir, "vsftpd-tls"], env=env, check=True,
                       timeout=60, stdout=subprocess.DEVNULL)
        self.addCleanup(subprocess.run, ["/bin/sh", FIXTURE, "stop", vsftpd_dir], timeout=60)
        with open(os.path.join(vsftpd_dir, "root", NAME), "wb") as f:
            f.write(SERVER_FILE)
        with open(os.path.join(vsftpd_dir, "fingerprint")) as f:
            vsftpd_fingerprint = f.read().strip()
        wrong = "00:" * 31 + "00"
        cases = [
            # what, settings, outcome, the server's log, whether the user name may be in it
            ("pyftpdlib, pinned, passive",
             ini(host=TLS_ADDRESS, mode="passive", tls="explicit", fingerprint=fingerprint), "success",
             server),
            ("pyftpdlib, pinned without colons, active",
             ini(host=TLS_ADDRESS, tls="explicit", fingerprint=fingerprint.replace(":", "").lower()), "success",
             server),
            ("vsftpd, pinned, passive",
             ini(host=TLS_VSFTPD_ADDRESS, user="anonymous", password="", mode="passive", tls="explicit",
                 fingerprint=vsftpd_fingerprint), "success", None),
            ("pyftpdlib, wrong pin", ini(host=TLS_ADDRESS, tls="explicit", fingerprint=wrong), "connection",
             server),
            ("pyftpdlib, not in the trust store", ini(host=TLS_ADDRESS, tls="explicit"), "connection", server),
            ("a server without TLS", ini(tls="explicit"), "connection", self.server),
        ]
        for what, settings, outcome, logged in cases:
            with self.subTest(what):
                self.setUp()
                server.clear_log()
                code, shown, tool = self.run_quiet(["/update", "/quiet"], settings)
                record = self.log_of(tool).decode("utf-8")
                self.assertEqual(code, EXIT[outcome], record)
                self.assertEqual(shown, [])
                self.assertNotIn(PASSWORD, record)
                if outcome == "success":
                    with open(self.local, "rb") as f:
                        self.assertEqual(f.read(), SERVER_FILE)
                    self.assertEqual(reg_value(YEAR_KEY, "regyccb"), str(datetime.date.today().year))
                    self.assertIn("TLS 已建立", record)
                else:
                    self.assert_unchanged()
                if logged is None:
                    continue
                commands = logged.commands()
                self.assertEqual(commands[:1], ["AUTH TLS"] if logged is self.server else ["clear AUTH TLS"])
                if outcome == "success":
                    # Everything after AUTH TLS came through TLS.
                    self.assertTrue(all(c.startswith("tls ") for c in commands[1:]), commands)
                    self.assertIn("tls PROT P", commands)
                else:
                    self.assertEqual(commands, commands[:1], "nothing may follow a failed AUTH TLS or check")
                    if logged is server:
                        self.assertIn(fingerprint, record, "the certificate's fingerprint, for the provider")

    # --- /check ---
    def test_check_changes_nothing_and_lists_every_step(self):
        for present in (True, False):
            with self.subTest(file_on_server=present):
                self.setUp()
                moved = os.path.join(self.work, NAME)
                if not present:
                    os.rename(os.path.join(self.server_root, NAME), moved)
                try:
                    code, box, _ = self.run_with_box(["/check"])
                finally:
                    if not present:
                        os.rename(moved, os.path.join(self.server_root, NAME))
                self.assertEqual(code, EXIT["success"] if present else EXIT["not_found"])
                lines = box["message"].split("\r")
                marks = [line[0] for line in lines if line and line[0] in "√×"]
                self.assertEqual(marks, ["√"] * 5 + ["√" if present else "×"], box["message"])
                self.assertIn(self.inst.win_bin, lines[0])
                self.assertIn(NAME, lines[1])
                self.assertIn("主动模式", lines[4])
                self.assert_unchanged()
                self.assertNotIn(f"RETR {NAME}", self.server.commands())
                self.assertIn(f"NLST {NAME}", self.server.commands())

    def test_check_in_auto_mode_says_passive_worked(self):
        dir = os.path.join(self.work, "vsftpd")
        env = dict(os.environ, FIXTURE_ADDRESS=NOPORT_ADDRESS, FIXTURE_PORT="21")
        subprocess.run(["/bin/sh", FIXTURE, "start", dir, "vsftpd-noport"], env=env, check=True, timeout=60,
                       stdout=subprocess.DEVNULL)
        self.addCleanup(subprocess.run, ["/bin/sh", FIXTURE, "stop", dir], timeout=60)
        # The fixture lays its root out anew; this taxpayer's file goes in afterwards.
        with open(os.path.join(dir, "root", NAME), "wb") as f:
            f.write(SERVER_FILE)
        code, box, _ = self.run_with_box(["/check"], ini(host=NOPORT_ADDRESS, user="anonymous", password="",
                                                         mode="auto"))
        self.assertEqual(code, EXIT["success"], box["message"])
        self.assertIn("自动：主动模式不通，被动模式（PASV）可用", box["message"])
        self.assert_unchanged()
        # In active mode the line of the data connection says what failed and what to set, not
        # that the server could not be reached (the line above it says it was).
        code, box, _ = self.run_with_box(["/check"], ini(host=NOPORT_ADDRESS, user="anonymous", password="",
                                                         mode="active"))
        self.assertEqual(code, EXIT["connection"], box["message"])
        lines = box["message"].split("\r")
        self.assertIn(f"√ 连接服务器并登录：{NOPORT_ADDRESS}", lines, box["message"])
        self.assertTrue(any(line.startswith("× 无法建立数据连接：服务器无法与本机建立主动方式的数据连接")
                            for line in lines), box["message"])
        self.assertNotIn("远程服务器连接失败", box["message"])
        self.assert_unchanged()

    def test_pure_ftpd_with_its_defaults_renews_and_check_says_how_it_found_the_file(self):
        # pure-ftpd answers NLST of any file name with 550; the tool asks SIZE before it says
        # "not there". It has NOPORT_ADDRESS to itself while this test runs.
        dir = os.path.join(self.work, "pure-ftpd")
        env = dict(os.environ, FIXTURE_ADDRESS=NOPORT_ADDRESS, FIXTURE_PORT="21")
        subprocess.run(["/bin/sh", FIXTURE, "start", dir, "pure-ftpd"], env=env, check=True, timeout=60,
                       stdout=subprocess.DEVNULL)
        self.addCleanup(subprocess.run, ["/bin/sh", FIXTURE, "stop", dir], timeout=60)
        served = os.path.join(dir, "root", NAME)
        with open(served, "wb") as f:
            f.write(SERVER_FILE)
        os.chmod(served, 0o644)
        settings = ini(host=NOPORT_ADDRESS, user="test", password="secret", mode="passive")
        code, box, _ = self.run_with_box(["/check"], settings)
        self.assertEqual(code, EXIT["success"], box["message"])
        lines = box["message"].split("\r")
        self.assertIn("√ 数据连接可用：被动模式（PASV）", lines, box["message"])
        self.assertTrue(any(line.startswith("√ 服务器上有注册文件：") and "SIZE" in line for line in lines),
                        box["message"])
        self.assert_unchanged()
        code, shown, tool = self.run_quiet(["/update", "/quiet"], settings)
        self.assertEqual(code, EXIT["success"], self.log_of(tool).decode("utf-8"))
        with open(self.local, "rb") as f:
            self.assertEqual(f.read(), SERVER_FILE)
        self.setUp()
        os.remove(served)
        code, shown, tool = self.run_quiet(["/update", "/quiet"], settings)
        self.assertEqual(code, EXIT["not_found"], self.log_of(tool).decode("utf-8"))
        self.assert_unchanged()

    def test_check_over_ipv6_names_the_extended_commands(self):
        root = os.path.join(self.work, "root-v6")
        os.makedirs(root, exist_ok=True)
        shutil.copy(os.path.join(self.server_root, NAME), root)
        server = FtpServer("::1", root, password=PASSWORD)
        self.addCleanup(server.stop)
        code, box, _ = self.run_with_box(["/check"], ini(host="[::1]", mode="passive"))
        self.assertEqual(code, EXIT["success"], box["message"])
        self.assertIn("被动模式（EPSV，IPv6）", box["message"])
        self.assertIn("EPSV", server.commands())
        self.assertNotIn("PASV", server.commands())
        self.assert_unchanged()

    # --- the command line itself ---
    def test_a_bad_switch_shows_the_usage_and_its_code(self):
        code, box, _ = self.run_with_box(["/updat"])
        self.assertEqual(code, EXIT["bad_command_line"])
        self.assertIn("“/updat”", box["message"])
        self.assertIn("/update", box["message"])
        self.assertIn("9 命令行有误", box["message"])
        code, box, _ = self.run_with_box(["/?"])
        self.assertEqual(code, EXIT["success"])
        self.assertTrue(box["message"].startswith("用法："), box["message"])
        self.assert_unchanged()


if __name__ == "__main__":
    unittest.main(verbosity=2)
