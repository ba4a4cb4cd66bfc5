"""What the provider's deployment staff rely on, with the real autoreg.exe under Wine: one file
with the provider's settings built in (tests/e2e/deploy_settings.ini, as scripts/package.sh
--settings builds it), alone in a folder, renewing against pyftpdlib on 127.0.0.20:21; the file
beside it winning over them; /update /yearly, which sends nothing once this year's renewal is
in place; one Application event log record per run and per bad command line; and /check on a
PC without the invoicing system, with its report in a file and on the standard output.

Wine keeps no event log: its advapi32 hands each ReportEventW call, with the event ID, the
type and the record's text, to its debug channels (fixme:advapi and the eventlog channel).
The tests run the tool with those channels on and read the records back from its standard
error, as the event log would hold them on Windows.
"""
import datetime
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import HarnessError, win_path, wine_env  # noqa: E402
from update_setup import (FtpServer, Taxpayer, YEAR_KEY, forget_installation, reg_value,  # noqa: E402
                          registration_name, set_app_path)

EMBEDDED_EXE = os.environ["AUTOREG_EMBEDDED_EXE"]
MAKE_PARADOX = os.environ["MAKE_PARADOX"]

ADDRESS = "127.0.0.20"      # deploy_settings.ini's host
PASSWORD = "Embedded-pw7"   # and its password
TAX, MACHINE, COMPANY = "91440300MA5F00001K", 3, "深圳示例贸易有限公司"
NAME = registration_name(TAX, MACHINE)
SERVER_FILE = b"this year's registration " * 200
OLD_FILE = b"last year's registration file\r\n" * 40
OLD_YEAR = "2019"
THIS_YEAR = str(datetime.date.today().year)

EVENT_ID_BASE = 1000
INFORMATION, ERROR = 0x0004, 0x0001

# fixme:advapi:ReportEventW (handle,type,category,id,sid,count,size,strings,data): stub
EVENT_CALL = re.compile(r"ReportEventW \(\w+,0x([0-9a-f]{4}),0x[0-9a-f]{4},0x([0-9a-f]{8}),")
# err/warn/trace:eventlog:ReportEventW L"text" (Wine cuts long texts short with "...")
EVENT_TEXT = re.compile(r':eventlog:ReportEventW L"(.*)"')


def wine_text(escaped):
    """A string as Wine's debug output escapes it: \\XXXX for what is not ASCII, \\r, \\n."""
    simple = {"r": "\r", "n": "\n", "t": "\t", "\\": "\\", '"': '"'}
    return re.sub(r"\\([0-9a-f]{4}|.)",
                  lambda m: chr(int(m.group(1), 16)) if len(m.group(1)) == 4 else simple.get(m.group(1), m.group(1)),
                  escaped)


class Run:
    """One run of the tool in folder: its exit code, its standard output, the event log records
    it left (ID, type, text), and its autoreg.log."""

    def __init__(self, folder, args):
        env = {**wine_env(), "WINEDEBUG": "fixme+advapi,+eventlog"}
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.Popen(["wine", os.path.join(folder, "autoreg.exe"), *args], cwd=folder, env=env,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            try:
                self.code = proc.wait(timeout=180)
            except subprocess.TimeoutExpired:
                proc.kill()
                raise HarnessError(f"autoreg.exe {' '.join(args)} did not end within 180 s")
            out.seek(0)
            err.seek(0)
            self.stdout = out.read().decode("utf-8", "replace")
            stderr = err.read().decode("utf-8", "replace")
        calls = [(int(t, 16), int(i, 16)) for t, i in EVENT_CALL.findall(stderr)]
        texts = [wine_text(t) for t in EVENT_TEXT.findall(stderr)]
        if len(calls) != len(texts):
            raise HarnessError(f"event calls and texts do not pair up: {stderr}")
        self.events = [(i, t, text) for (t, i), text in zip(calls, texts)]
        path = os.path.join(folder, "autoreg.log")
        self.log = ""
        if os.path.exists(path):
            with open(path, "rb") as f:
                self.log = f.read().decode("utf-8").split("==== ")[-1]


class Deploy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        taxpayer = Taxpayer("autoreg-deploy-", MAKE_PARADOX, TAX, MACHINE, COMPANY, SERVER_FILE)
        cls.work, cls.inst, cls.local, cls.server_root = (taxpayer.work, taxpayer.inst, taxpayer.local,
                                                          taxpayer.server_root)
        cls.server = FtpServer(ADDRESS, cls.server_root, password=PASSWORD)
        # The one file, alone in a folder: no autoreg.ini, no guide, nothing else.
        cls.folder = os.path.join(cls.work, "alone")
        os.makedirs(cls.folder)
        with open(EMBEDDED_EXE, "rb") as src, open(os.path.join(cls.folder, "autoreg.exe"), "wb") as dst:
            dst.write(src.read())

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        forget_installation(cls.work)

    def setUp(self):
        self.inst.restore(self.local, OLD_FILE, OLD_YEAR)
        self.server.clear_log()
        for name in ("autoreg.ini", "autoreg.log", "check.txt"):
            path = os.path.join(self.folder, name)
            if os.path.exists(path):
                os.remove(path)

    def run_tool(self, *args):
        return Run(self.folder, list(args))

    def assert_one_event(self, run, code, *in_text):
        self.assertEqual(len(run.events), 1, run.events)
        event_id, event_type, text = run.events[0]
        self.assertEqual(event_id, EVENT_ID_BASE + code)
        self.assertEqual(event_type, INFORMATION if code == 0 else ERROR)
        self.assertIn(f"退出码 {code}", text)
        for part in in_text:
            self.assertIn(part, text)
        self.assertNotIn(PASSWORD, text)

    def file_and_year(self):
        with open(self.local, "rb") as f:
            return f.read(), reg_value(YEAR_KEY, "regyccb")

    def test_the_one_file_renews_and_a_yearly_task_then_sends_nothing(self):
        # Last year's renewal in place: /yearly renews.
        run = self.run_tool("/update", "/quiet", "/yearly")
        self.assertEqual(run.code, 0, run.log)
        self.assertEqual(self.file_and_year(), (SERVER_FILE, THIS_YEAR))
        self.assertIn(f"RETR {NAME}", self.server.commands())
        self.assertIn("设置来源：autoreg.exe 内嵌的设置", run.log)
        self.assertNotIn(PASSWORD, run.log)
        self.assertEqual(sorted(os.listdir(self.folder)), ["autoreg.exe", "autoreg.log"])
        self.assert_one_event(run, 0, "/update /quiet /yearly", "恭喜，远程抄报文件注册成功！")

        # This year's renewal in place: the next day's run ends at once and the server hears nothing.
        self.server.clear_log()
        run = self.run_tool("/update", "/quiet", "/yearly", "/delay:30")
        self.assertEqual(run.code, 0, run.log)
        self.assertEqual(self.server.commands(), [])
        self.assertIn(f"/yearly：年份记录已是 {THIS_YEAR}", run.log)
        self.assertNotIn("随机延迟", run.log, "nothing to do: no start delay either")
        self.assertEqual(self.file_and_year(), (SERVER_FILE, THIS_YEAR))
        self.assert_one_event(run, 0, "本年度的远程抄报注册文件已经更新过了")

        # This year's year, but the file went: renewed again.
        os.remove(self.local)
        run = self.run_tool("/update", "/quiet", "/yearly")
        self.assertEqual(run.code, 0, run.log)
        self.assertIn(f"RETR {NAME}", self.server.commands())
        self.assertEqual(self.file_and_year(), (SERVER_FILE, THIS_YEAR))

    def test_a_settings_file_beside_the_exe_wins_over_the_built_in_ones(self):
        beside = os.path.join(self.folder, "autoreg.ini")
        with open(beside, "w", encoding="utf-8") as f:
            f.write(f"[ftp]\nhost={ADDRESS}\nuser=test\npassword=not-the-built-in-one\n")
        run = self.run_tool("/update", "/quiet")
        self.assertEqual(run.code, 4, run.log)
        self.assertIn(f"设置来源：{win_path(beside)}", run.log)
        self.assertEqual(self.file_and_year(), (OLD_FILE, OLD_YEAR))
        self.assert_one_event(run, 4, "/update /quiet", "远程服务器不接受用户名或密码")

    def test_a_bad_command_line_leaves_a_record(self):
        run = self.run_tool("/update", "/quiet", "/yearl")
        self.assertEqual(run.code, 9)
        self.assert_one_event(run, 9, "“/yearl”")
        self.assertEqual(self.server.commands(), [])

    def test_check_without_the_invoicing_system(self):
        set_app_path(None)
        report = os.path.join(self.folder, "check.txt")
        cases = [
            # what, switches, exit code, the checklist's lines (marks and their start)
            ("the taxpayer given, the file there",
             ["/taxpayer:" + TAX, f"/machine:{MACHINE}", "/report:" + win_path(report)], 0,
             [f"✓ 命令行给出的税号和开票机号：税号：{TAX}，开票机号：{MACHINE}，注册文件：{NAME}",
              "✓ 读取设置文件：autoreg.exe 内嵌的设置", f"✓ 连接服务器并登录：{ADDRESS}",
              "✓ 数据连接可用：主动模式（PORT）", f"✓ 服务器上有注册文件：{NAME}"]),
            ("another taxpayer's file is not there",
             ["/taxpayer:" + TAX, "/machine:4", "/report:" + win_path(report)], 5,
             ["✓ 命令行给出的税号和开票机号", "✓ 读取设置文件", "✓ 连接服务器并登录", "✓ 数据连接可用",
              "✗ 服务器上没有注册文件：" + registration_name(TAX, 4)]),
            ("no taxpayer given: everything but the file", ["/report:-"], 2,
             ["✗ 没有找到开票系统", "✓ 读取设置文件", "✓ 连接服务器并登录", "✓ 数据连接可用",
              "✗ 未检查服务器上是否有注册文件"]),
        ]
        for what, switches, code, lines in cases:
            with self.subTest(what):
                self.setUp()
                set_app_path(None)
                run = self.run_tool("/check", "/quiet", *switches)
                self.assertEqual(run.code, code, run.log)
                if "/report:-" in switches:
                    text = run.stdout
                else:
                    with open(report, "rb") as f:
                        raw = f.read()
                    self.assertTrue(raw.startswith(b"\xef\xbb\xbf"), "UTF-8 with a BOM, for Notepad and PowerShell")
                    text = raw[3:].decode("utf-8")
                listed = [line for line in text.split("\r\n") if line[:1] in ("✓", "✗")]
                self.assertEqual(len(listed), len(lines), text)
                for line, start in zip(listed, lines):
                    self.assertTrue(line.startswith(start), f"{line!r} should start with {start!r}")
                self.assertTrue(text.endswith(f"退出码：{code}\r\n"), text)
                self.assertNotIn(f"RETR {NAME}", self.server.commands())
                self.assertEqual(self.file_and_year(), (OLD_FILE, OLD_YEAR))
                self.assert_one_event(run, code, "/check /quiet")


if __name__ == "__main__":
    unittest.main(verbosity=2)
