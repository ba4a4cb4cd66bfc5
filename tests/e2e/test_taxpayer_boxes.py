"""What a stuck taxpayer reads, from the real autoreg.exe under Wine: every failure box ends
with what to do next (something to do oneself, or whom to call and the code to tell them),
the hotline from [help] phone= is in every box that says to call the provider, no box sends
the taxpayer into autoreg.ini or names a setting, and the settings advice goes to autoreg.log
for the staff instead. One Wine session, a few copies of the tool (the settings are read at
start), and between clicks the world changed under the window: the invoicing system gone, the
server stopped, a wrong password, the file missing, vsftpd without active mode, a transfer
held and cancelled.
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Driver, Tool, wait_until  # noqa: E402
from update_setup import (FtpServer, Taxpayer, forget_installation, registration_name,  # noqa: E402
                          set_app_path)

EXE = os.environ["AUTOREG_EXE"]
DRIVER = Driver(os.environ["UIDRIVER_EXE"])
MAKE_PARADOX = os.environ["MAKE_PARADOX"]
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "ftpserver", "fixture.sh")
TEMPLATE = os.path.join(HERE, "..", "..", "packaging", "autoreg.ini")

ADDRESS = "127.0.0.37"  # pyftpdlib (user test), then vsftpd without active mode (anonymous)
PASSWORD = "Pw-37-secret"
PHONE = "0571-8888 8888（工作日 9:00–17:00）"
TAX, MACHINE, COMPANY = "91110108MA01ABCD2X", 37, "北京示例科技有限公司"
NAME = registration_name(TAX, MACHINE)

# A box never names the settings file, a section, or one of its keys.
SETTINGS_WORDS = re.compile(r"autoreg\.ini|设置文件|\[ftp\]|\[help\]|"
                            r"\b(host|user|password|mode|tls|fingerprint|url|phone)\b")


def ini(user="test", password=PASSWORD, phone=PHONE):
    text = f"[ftp]\nhost={ADDRESS}\nuser={user}\npassword={password}\nmode=active\n"
    return text + (f"[help]\nphone={phone}\n" if phone else "")


class TaxpayerBoxes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        taxpayer = Taxpayer("autoreg-boxes-", MAKE_PARADOX, TAX, MACHINE, COMPANY, b"registration " * 400)
        cls.work, cls.inst, cls.root = taxpayer.work, taxpayer.inst, taxpayer.server_root
        cls.server = None

    @classmethod
    def tearDownClass(cls):
        cls.stop_server()
        forget_installation(cls.work)

    @classmethod
    def stop_server(cls):
        if cls.server:
            cls.server.stop()
            cls.server = None

    def serve(self, password=PASSWORD, hold=None):
        self.stop_server()
        self.__class__.server = FtpServer(ADDRESS, self.root, password=password, hold_file=hold)

    def start(self, settings=None, template=False, workdir=None):
        tool = Tool(EXE, DRIVER, ini=settings, workdir=workdir)
        self.addCleanup(tool.stop)
        if template:
            shutil.copyfile(TEMPLATE, os.path.join(tool.dir, "autoreg.ini"))
        tool.start()
        tool.main_window()
        return tool

    def click_and_read(self, tool, during=None):
        """One click; during (if given) runs while the run is under way. The box's text, and
        the box closed again."""
        tool.click(tool.control("TButton", "更新注册文件"))
        if during:
            during(tool)
        box = tool.msgbox(timeout=90)
        try:
            return box["message"]
        finally:
            tool.press(box, 1)
            wait_until(tool.no_msgbox, timeout=15, what="the box to close")

    def log(self, tool):
        with open(os.path.join(tool.dir, "autoreg.log"), encoding="utf-8") as f:
            return f.read()

    def assert_box(self, case, message, code, phone, own_step=None):
        """The box of one case: what happened, then its last part, what to do next."""
        with self.subTest(case=case):
            told, _, next_step = message.rpartition("\r\r")
            self.assertTrue(told, f"{case}: the box says what happened before what to do: {message!r}")
            self.assertIsNone(SETTINGS_WORDS.search(message), f"{case}: {message!r}")
            self.assertFalse(message.endswith("。."), f"{case}: a stray full stop: {message!r}")
            if code is None:
                # Cancelled: the taxpayer's own next step, nobody to call.
                self.assertIn("重新点击【更新注册文件】", next_step, message)
                return
            self.assertIn("与服务单位联系", next_step, f"{case}: {message!r}")
            self.assertIn(f"“错误代码 {code}”", next_step, f"{case}: {message!r}")
            if phone:
                self.assertIn(f"服务热线：{phone}", next_step, f"{case}: {message!r}")
            else:
                self.assertNotIn("服务热线", message, f"{case}: without a hotline the box names none")
            if own_step:
                self.assertIn(own_step, next_step, f"{case}: {message!r}")

    def test_every_box_ends_with_what_to_do_next(self):
        # With the hotline set, user test: the invoicing system, the network, the login, the
        # file, the cancel.
        tool = self.start(ini())
        # The hotline under the instructions: below the group, above the buttons, inside the
        # window, and wide enough for its text.
        form = tool.main_window()
        hotline = tool.control("TLabel", f"服务热线：{PHONE}", form["hwnd"])
        rect = hotline["rect_in_parent"]
        self.assertGreaterEqual(rect["top"], 16 + 169, rect)
        self.assertLessEqual(rect["top"] + rect["height"], 208, rect)
        self.assertLessEqual(rect["left"] + rect["width"], 588, rect)
        (width,), _ = tool.text_widths("宋体", 12, [f"服务热线：{PHONE}"])
        self.assertGreaterEqual(rect["width"], width, rect)
        set_app_path(None)
        self.assert_box("no invoicing system", self.click_and_read(tool), 2, PHONE,
                        "请在装有开票系统的电脑上运行本程序")

        self.inst.register()
        self.stop_server()
        message = self.click_and_read(tool)
        self.assertTrue(message.startswith("远程服务器连接失败，请检查网络或稍候再试。\r\r"), message)
        self.assert_box("unreachable", message, 4, PHONE, "请检查网线或无线网络是否连通")

        self.serve(password="not-the-one-in-the-settings")
        message = self.click_and_read(tool)
        self.assertTrue(message.startswith("远程服务器不接受用户名或密码。\r\r"), message)
        self.assertIn("Authentication failed", message, "the server's own words stay after the lead")
        self.assert_box("530", message, 4, PHONE)
        self.assertRegex(self.log(tool), r"给服务单位的处理建议：请核对设置文件 autoreg\.ini 中 \[ftp\] 节的 user")

        self.serve()
        os.rename(os.path.join(self.root, NAME), os.path.join(self.work, NAME))
        try:
            message = self.click_and_read(tool)
        finally:
            os.rename(os.path.join(self.work, NAME), os.path.join(self.root, NAME))
        self.assertTrue(message.startswith(f"在服务器上没有找到注册文件：{NAME}\r请确认您是否已缴纳本年度服务费。"),
                        message)
        self.assert_box("not on server", message, 5, PHONE, "上面的文件名")

        # The hold file never appears: the transfer waits until Esc ends the run.
        self.serve(hold=os.path.join(self.work, "never"))

        def cancel(tool):
            wait_until(lambda: f"RETR {NAME}" in self.server.commands(), timeout=60, what="the held RETR")
            # The banner says, after its own text, that Esc cancels.
            banner = DRIVER("wait-window", "--class", "TWndHint", "--exe", tool.win_exe, "--visible",
                            "--timeout", 30000)
            self.assertEqual(banner["text"], "正在自动更新远程抄报注册文件，请稍后...（按 Esc 键可取消）")
            tool.key("escape")
        self.assert_box("cancelled", self.click_and_read(tool, during=cancel), None, PHONE)
        self.stop_server()

    def test_a_data_connection_that_cannot_be_made(self):
        # vsftpd with active mode switched off, and a tool in active mode: the box tells whom
        # to call; which mode to set goes to the log.
        dir = os.path.join(self.work, "vsftpd")
        env = dict(os.environ, FIXTURE_ADDRESS=ADDRESS, FIXTURE_PORT="21")
        self.stop_server()
        subprocess.run(["/bin/sh", FIXTURE, "start", dir, "vsftpd-noport"], env=env, check=True, timeout=60,
                       stdout=subprocess.DEVNULL)
        self.addCleanup(subprocess.run, ["/bin/sh", FIXTURE, "stop", dir], timeout=60)
        with open(os.path.join(dir, "root", NAME), "wb") as f:
            f.write(b"registration " * 400)
        self.inst.register()
        tool = self.start(ini(user="anonymous", password=""))
        message = self.click_and_read(tool)
        self.assertTrue(message.startswith("已连接并登录服务器，但无法与服务器建立数据连接。"), message)
        self.assert_box("data connection", message, 4, PHONE)
        self.assertRegex(self.log(tool), r"给服务单位的处理建议：.*mode=passive")

    def test_without_settings_or_with_the_template_the_taxpayer_calls_the_provider(self):
        self.inst.register()
        # The template's copy sits in a deep folder: the help link shows the guide's name, whole,
        # inside the group box, whatever the path.
        deep = os.path.join(self.work, *["远程抄报注册文件更新工具的文件夹"] * 6)
        os.makedirs(deep)
        for case, settings, template, workdir in (("no settings", None, False, None),
                                                  ("template settings", None, True, deep)):
            tool = self.start(settings, template=template, workdir=workdir)
            form = tool.main_window()
            labels = [c["text"] for c in tool.children(form["hwnd"]) if c["class"] == "TLabel"]
            self.assertFalse([t for t in labels if t.startswith("服务热线")], "no hotline, no line for it")
            group = tool.control("TGroupBox", "", form["hwnd"])
            link = tool.control("TLabel", "使用说明.html", group["hwnd"])["rect_in_parent"]
            self.assertLessEqual(link["left"] + link["width"], group["rect_in_parent"]["width"], link)
            message = self.click_and_read(tool)
            self.assertTrue(message.startswith("本程序的设置不完整或有误，无法连接服务器。\r\r"), message)
            # The template's hotline is commented out: the box reads as without one.
            self.assert_box(case, message, 3, None, "不需要您自己修改")
            advice = "没有找到设置文件" if case == "no settings" else "设置文件中没有填写 FTP 服务器地址"
            self.assertIn("给服务单位的处理建议：" + advice, self.log(tool))
            tool.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
