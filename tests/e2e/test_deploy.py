"""What the provider's deployment staff rely on, with the real autoreg.exe under Wine: one file
with the provider's settings built in (tests/e2e/deploy_settings.ini, as scripts/package.sh
--settings builds it), alone in a folder, renewing against pyftpdlib on 127.0.0.20:21; the file
beside it winning over them; /update /yearly, which sends nothing once this year's renewal is
in place; one Application event log record per run and per bad command line; /check on a
PC without the invoicing system, with its report in a file and on the standard output; and the
installer (packaging/make_msi.py, wixl) under Wine's msiexec: installed silently, the installed
copy renewing, upgraded in place by a newer package, and uninstalled leaving nothing of ours.

Wine keeps no event log: its advapi32 hands each ReportEventW call, with the event ID, the
type and the record's text, to its debug channels (fixme:advapi and the eventlog channel).
The tests run the tool with those channels on and read the records back from its standard
error, as the event log would hold them on Windows.
"""
import datetime
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGING = os.path.join(HERE, "..", "..", "packaging")
sys.path.insert(0, HERE)
sys.path.insert(0, PACKAGING)
import make_msi  # noqa: E402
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
             [f"√ 命令行给出的税号和开票机号：税号：{TAX}，开票机号：{MACHINE}，注册文件：{NAME}",
              "√ 读取设置文件：autoreg.exe 内嵌的设置", f"√ 连接服务器并登录：{ADDRESS}",
              "√ 数据连接可用：主动模式（PORT）", f"√ 服务器上有注册文件：{NAME}"]),
            ("another taxpayer's file is not there",
             ["/taxpayer:" + TAX, "/machine:4", "/report:" + win_path(report)], 5,
             ["√ 命令行给出的税号和开票机号", "√ 读取设置文件", "√ 连接服务器并登录", "√ 数据连接可用",
              "× 服务器上没有注册文件：" + registration_name(TAX, 4)]),
            ("no taxpayer given: everything but the file", ["/report:-"], 2,
             ["× 没有找到开票系统", "√ 读取设置文件", "√ 连接服务器并登录", "√ 数据连接可用",
              "× 未检查服务器上是否有注册文件"]),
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
                listed = [line for line in text.split("\r\n") if line[:1] in ("√", "×")]
                self.assertEqual(len(listed), len(lines), text)
                for line, start in zip(listed, lines):
                    self.assertTrue(line.startswith(start), f"{line!r} should start with {start!r}")
                self.assertTrue(text.endswith(f"退出码：{code}\r\n"), text)
                self.assertNotIn(f"RETR {NAME}", self.server.commands())
                self.assertEqual(self.file_and_year(), (OLD_FILE, OLD_YEAR))
                self.assert_one_event(run, code, "/check /quiet")

    def test_the_report_never_writes_through_a_second_name(self):
        # The elevated tool writes where a script says; a file there with another name (a hard
        # link a user made to a file of the system) is left as it is.
        other = os.path.join(self.work, "not-ours.txt")
        with open(other, "wb") as f:
            f.write(b"someone else's file")
        report = os.path.join(self.folder, "check.txt")
        os.link(other, report)
        run = self.run_tool("/check", "/quiet", "/taxpayer:" + TAX, f"/machine:{MACHINE}", "/report:" + win_path(report))
        self.assertEqual(run.code, 0, run.log)
        with open(other, "rb") as f:
            self.assertEqual(f.read(), b"someone else's file")
        self.assertIn("检查结果未能写入 /report 指定的位置", run.log)


SHORTCUT = "远程抄报注册文件更新工具.lnk"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
EVENT_SOURCE = r"HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\autoreg"


def wine_quiet(args, cwd):
    """A Wine program run to its end (msiexec, reg): its exit code. Wine's menu builder, which
    would turn each shortcut into a .desktop file in the host's home, is kept out."""
    env = {**wine_env(), "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}
    with tempfile.TemporaryFile() as out:
        return subprocess.run(["wine", *args], cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.STDOUT, timeout=300).returncode


def registry_text(key, work):
    """What `reg export` writes of key (UTF-16), or None when there is no such key."""
    out = os.path.join(work, "export.reg")
    if os.path.exists(out):
        os.remove(out)
    if wine_quiet(["reg", "export", key, "export.reg", "/y"], work) != 0:
        return None
    with open(out, "rb") as f:
        return f.read().decode("utf-16")


class Installer(unittest.TestCase):
    """The MSI as group policy or a management tool pushes it: msiexec /i … /qn and /x … /qn."""

    def test_install_renew_upgrade_uninstall(self):
        taxpayer = Taxpayer("autoreg-msi-", MAKE_PARADOX, TAX, MACHINE, COMPANY, SERVER_FILE)
        self.addCleanup(forget_installation, taxpayer.work)
        server = FtpServer(ADDRESS, taxpayer.server_root, password=PASSWORD)
        self.addCleanup(server.stop)
        taxpayer.inst.restore(taxpayer.local, OLD_FILE, OLD_YEAR)
        work = taxpayer.work
        drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        # The prefix's Desktop leads to the host's home; this session's shortcuts stay in it.
        for desktop in glob.glob(os.path.join(drive_c, "users", "*", "Desktop")):
            if os.path.islink(desktop):
                os.unlink(desktop)
                os.makedirs(desktop)

        # Two packages of the tool with settings built in: an older and this version.
        stage = os.path.join(work, "stage")
        os.makedirs(stage)
        shutil.copy(EMBEDDED_EXE, os.path.join(stage, "autoreg.exe"))
        shutil.copy(os.path.join(PACKAGING, "使用说明.html"), stage)
        shutil.copy(os.path.join(PACKAGING, "..", "LICENSE"), os.path.join(stage, "LICENSE.txt"))
        env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
        for version in ("1.0.0.7", "1.0.0.8"):
            subprocess.run([sys.executable, os.path.join(PACKAGING, "make_msi.py"), stage, version,
                            os.path.join(work, f"autoreg-{version}.msi")], env=env, check=True, timeout=120)
        old_code = "{" + make_msi.guid("product 1.0.7") + "}"
        new_code = "{" + make_msi.guid("product 1.0.8") + "}"

        def installed_dir():
            found = [d for d in (os.path.join(drive_c, "Program Files (x86)", "autoreg"),
                                 os.path.join(drive_c, "Program Files", "autoreg")) if os.path.exists(d)]
            return found[0] if found else None

        def shortcuts():
            return sorted(os.path.relpath(p, drive_c) for p in glob.glob(os.path.join(drive_c, "**", SHORTCUT),
                                                                         recursive=True))

        def entry(code):
            return registry_text(UNINSTALL + "\\" + code, work) or registry_text(
                r"HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + code, work)

        # Installed silently: the files, both shortcuts, Programs and Features, the event source.
        self.assertEqual(wine_quiet(["msiexec", "/i", "autoreg-1.0.0.7.msi", "/qn"], work), 0)
        folder = installed_dir()
        self.assertIsNotNone(folder, "nothing in Program Files")
        self.assertEqual(sorted(os.listdir(folder)), sorted(["autoreg.exe", "使用说明.html", "LICENSE.txt"]))
        links = shortcuts()
        self.assertEqual(len(links), 2, links)
        self.assertTrue(any("Start Menu" in link for link in links), links)
        self.assertTrue(any("Desktop" in link for link in links), links)
        listed = entry(old_code)
        self.assertIsNotNone(listed, "no entry in Programs and Features")
        self.assertIn('"DisplayName"="远程抄报注册文件更新工具"', listed)
        self.assertIn('"DisplayVersion"="1.0.7"', listed)
        self.assertIn('"Publisher"="示例税务服务中心"', listed)
        source = registry_text(EVENT_SOURCE, work)
        self.assertIsNotNone(source, "the event source is not registered")
        self.assertIn("autoreg.exe", source)

        # The installed copy renews end to end.
        run = Run(folder, ["/update", "/quiet"])
        self.assertEqual(run.code, 0, run.log)
        with open(taxpayer.local, "rb") as f:
            self.assertEqual(f.read(), SERVER_FILE)
        self.assertEqual(reg_value(YEAR_KEY, "regyccb"), THIS_YEAR)
        self.assertIn(f"RETR {NAME}", server.commands())

        # A newer package replaces the older one in place, and the run log stays.
        self.assertEqual(wine_quiet(["msiexec", "/i", "autoreg-1.0.0.8.msi", "/qn"], work), 0)
        self.assertEqual(installed_dir(), folder)
        self.assertIn("autoreg.log", os.listdir(folder))
        self.assertIsNone(entry(old_code), "the older version is still listed")
        self.assertIn('"DisplayVersion"="1.0.8"', entry(new_code) or "")
        self.assertEqual(len(shortcuts()), 2, shortcuts())

        # Uninstalled silently: no file, no shortcut, no key of ours.
        self.assertEqual(wine_quiet(["msiexec", "/x", "autoreg-1.0.0.8.msi", "/qn"], work), 0)
        self.assertIsNone(installed_dir(), "the install folder (or the run log in it) was left behind")
        self.assertEqual(shortcuts(), [])
        self.assertIsNone(entry(new_code))
        self.assertIsNone(registry_text(EVENT_SOURCE, work))


if __name__ == "__main__":
    unittest.main(verbosity=2)
