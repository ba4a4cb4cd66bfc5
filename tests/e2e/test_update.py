"""The update button of the real autoreg.exe under Wine, end to end: a status table written by
pxlib, the real registry (32-bit view), a real FTP server (pyftpdlib) on loopback port 21.

One program runs through every failure a user can meet and then the success, clicking again
after each box: so each case also shows that the next click starts cleanly.
"""
import datetime
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Driver, Tool, wait_until, win_path  # noqa: E402
from update_setup import (FtpServer, Installation, Taxpayer, YEAR_KEY, reg_value,  # noqa: E402
                          registration_name, set_app_path, set_year)

EXE = os.environ["AUTOREG_EXE"]
DRIVER = Driver(os.environ["UIDRIVER_EXE"])
MAKE_PARADOX = os.environ["MAKE_PARADOX"]
OUT = os.environ.get("AUTOREG_E2E_OUT", "/tmp")

TITLE = "远程抄报注册文件更新"
# The FTP server of these tests; another run of them beside this one (the signed program's)
# gives its own address, since every server listens on port 21.
ADDRESS = os.environ.get("AUTOREG_E2E_ADDRESS", "127.0.0.2")
DEAD_ADDRESS = "127.0.0.9"  # nothing listens there
TAX, MACHINE, COMPANY = "91110108MA01ABCD2X", 7, "北京示例科技有限公司"
NAME = registration_name(TAX, MACHINE)
SERVER_FILE = bytes(range(256)) * 40 + b"\r\n\x1a-end"
OLD_FILE = b"an older and longer registration file\r\n" * 400
OLD_YEAR = "2013"

NOT_INSTALLED = "没有找到[ 开票系统 ]！"
CONNECT_FAILURE = "远程服务器连接失败，请检查网络或稍候再试。\r\r"
# The settings advice of a 530 is for the provider's staff: the box keeps only what happened.
LOGIN_REFUSED = "远程服务器不接受用户名或密码。\r\r"


def not_found(name):
    return f"在服务器上没有找到注册文件：{name}\r请确认您是否已缴纳本年度服务费。"


class Update(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        taxpayer = Taxpayer("autoreg-update-", MAKE_PARADOX, TAX, MACHINE, COMPANY, SERVER_FILE)
        cls.work, cls.inst, cls.local, cls.server_root = (taxpayer.work, taxpayer.inst, taxpayer.local,
                                                          taxpayer.server_root)
        cls.hold = os.path.join(cls.work, "release")
        cls.server = None
        ini = f"[ftp]\nhost={ADDRESS}\nuser=test\npassword=secret\n[help]\nurl=https://help.example.com/m\n"
        cls.tool = Tool(EXE, DRIVER, ini=ini).start()
        cls.tool.main_window()
        cls.button = cls.tool.control("TButton", "更新注册文件")

    @classmethod
    def tearDownClass(cls):
        cls.tool.stop()
        if cls.server:
            cls.server.stop()
        set_app_path(None)
        set_year(None)

    # --- helpers ---
    def serve(self, password="secret", hold=False):
        if self.server:
            self.server.stop()
        self.__class__.server = FtpServer(ADDRESS, self.server_root, password=password,
                                          hold_file=self.hold if hold else None)
        return self.server

    def stop_server(self):
        if self.server:
            self.server.stop()
            self.__class__.server = None

    def earlier_state(self):
        set_year(OLD_YEAR)
        with open(self.local, "wb") as f:
            f.write(OLD_FILE)

    def read_box(self, timeout=60):
        """The next box, and the banners on screen while it is up."""
        box = self.tool.msgbox(timeout=timeout)
        banners = [w for w in self.tool.windows() if w["class"] == "TWndHint" and w["visible"]]
        return box, banners

    def click_and_read_box(self):
        self.tool.click(self.button)
        return self.read_box()

    def answer(self, box):
        self.tool.press(box, 1)
        wait_until(self.tool.no_msgbox, timeout=15, what="the box to close")

    def assert_failure(self, expected, prefix=False):
        """One click that must end in the failure display with this text, then what to do next
        (its last part, tested in test_taxpayer_boxes), leaving the earlier registration file
        and year record as they were."""
        self.earlier_state()
        box, banners = self.click_and_read_box()
        try:
            told, _, next_step = box["message"].rpartition("\r\r")
            self.assertIn("与服务单位联系", next_step, repr(box["message"]))
            if prefix:
                self.assertTrue(box["message"].startswith(expected), repr(box["message"]))
            else:
                self.assertEqual(told, expected)
            self.assertEqual(box["text"], TITLE)
            self.assertEqual(box["icon"], "error")
            self.assertEqual(banners, [], "the banner must be gone when the box appears")
        finally:
            self.answer(box)
        self.assertEqual(reg_value(YEAR_KEY, "regyccb"), OLD_YEAR)
        with open(self.local, "rb") as f:
            self.assertEqual(f.read(), OLD_FILE, "the earlier registration file must be intact")
        return box["message"]

    # --- the cases, in order ---
    def test_01_no_app_paths_entry(self):
        set_app_path(None)
        self.assert_failure(NOT_INSTALLED)

    def test_02_path_without_bin(self):
        # "bin" in any case counts (Windows paths ignore case): this path holds none at all.
        set_app_path(self.inst.win_bin.replace("\\Bin", "\\Prog"))
        self.assert_failure(NOT_INSTALLED)

    def test_03_missing_database_directory(self):
        other = os.path.join(self.work, "other", "KP", "Bin")
        os.makedirs(other, exist_ok=True)
        set_app_path(win_path(other))
        db = win_path(os.path.join(self.work, "other", "KP", "DATABASE", "SYSTEM", "SUIT"))
        self.assert_failure(f"没有找到[ 开票系统 ]！\r\r路径：{db}")

    def test_04_missing_status_table(self):
        self.inst.register()
        table = self.inst.status_table()
        os.rename(table, table + ".away")
        try:
            message = self.assert_failure("执行语句时发生错误：", prefix=True)
            told = message.rpartition("\r\r")[0]
            self.assertTrue(told.endswith("\r\r相关语句：select * from 系统状态信息"), repr(message))
        finally:
            os.rename(table + ".away", table)

    def test_05_taxpayer_number_that_would_name_another_path(self):
        self.inst.register()
        server = self.serve()
        self.inst.write_status([("..\\..\\Windows\\evil", MACHINE, COMPANY)])
        try:
            message = self.assert_failure("开票系统中的税号含有不能用于文件名的字符", prefix=True)
            self.assertIn("\r", message)
            self.assertEqual(server.commands(), [], "nothing may be sent for such a taxpayer number")
        finally:
            self.inst.write_status([(TAX, MACHINE, COMPANY)])

    def test_06_empty_status_table_stops_before_connecting(self):
        self.inst.register()
        server = self.serve()
        self.inst.write_status([])
        try:
            self.assert_failure("开票系统中没有税号（系统状态信息表中没有记录），无法确定注册文件名。\r"
                                "请先在开票系统中完成初始设置后再试。")
            self.assertEqual(server.commands(), [], "nothing may be asked for a table with no taxpayer")
            self.assertFalse(os.path.exists(os.path.join(self.inst.bin, "QW47TN000.MZQD")))
        finally:
            self.inst.write_status([(TAX, MACHINE, COMPANY)])

    def test_07_file_missing_on_the_server(self):
        self.inst.register()
        self.serve()
        os.rename(os.path.join(self.server_root, NAME), os.path.join(self.work, NAME))
        try:
            self.assert_failure(not_found(NAME))
            self.assertNotIn(f"RETR {NAME}", self.server.commands())
        finally:
            os.rename(os.path.join(self.work, NAME), os.path.join(self.server_root, NAME))

    def test_08_wrong_password(self):
        self.inst.register()
        server = self.serve(password="not-the-one-in-the-ini")
        message = self.assert_failure(LOGIN_REFUSED, prefix=True)
        reply = message[len(LOGIN_REFUSED):].rpartition("\r\r")[0]
        self.assertIn("Authentication failed", reply)
        self.assertEqual([c.split(" ")[0] for c in server.commands()], ["USER", "PASS"])

    def test_09_nothing_listening(self):
        self.inst.register()
        self.stop_server()
        message = self.assert_failure(CONNECT_FAILURE, prefix=True)
        self.assertGreater(len(message), len(CONNECT_FAILURE), "the network error must follow")

    def test_10_success_with_the_banner_up_during_the_transfer(self):
        self.inst.register()
        self.earlier_state()
        if os.path.exists(self.hold):
            os.remove(self.hold)
        server = self.serve(hold=True)
        self.tool.click(self.button)
        # The transfer is held: the banner must be up, centred and painted meanwhile.
        banner = DRIVER("wait-window", "--class", "TWndHint", "--exe", self.tool.win_exe, "--visible",
                        "--timeout", 60000)
        self.assertEqual(banner["text"], "正在自动更新远程抄报注册文件，请稍后...（按 Esc 键可取消）")
        self.assertEqual((banner["rect"]["left"], banner["rect"]["top"]), (1024 // 2 - 250, 768 // 2 - 15))
        self.assertEqual((banner["rect"]["width"], banner["rect"]["height"]), (500, 34))
        wait_until(lambda: any(c.startswith("RETR") for c in server.commands()), timeout=30,
                   what="the transfer to start")
        colours = self.tool.pixels(banner["hwnd"])
        blue = sum(n for rgb, n in colours.items() if rgb.endswith("ff") and int(rgb[0:2], 16) < 0x60)
        self.assertGreater(blue, 100, f"the banner's blue text must be painted: {colours}")
        self.tool.screenshot(os.path.join(OUT, "update-banner.png"))

        open(self.hold, "w").close()
        box, banners = self.read_box()
        self.tool.screenshot(os.path.join(OUT, "update-success.png"))
        try:
            self.assertEqual(box["message"], "恭喜，远程抄报文件注册成功！")
            self.assertEqual(box["text"], "信息")
            self.assertEqual(box["icon"], "information")
            self.assertEqual(banners, [])
        finally:
            self.answer(box)
        with open(self.local, "rb") as f:
            self.assertEqual(f.read(), SERVER_FILE, "the file must equal the server's, byte for byte")
        self.assertEqual(reg_value(YEAR_KEY, "regyccb"), str(datetime.date.today().year))
        verbs = [c.split(" ")[0] if not c.startswith("TYPE") else c for c in server.commands()]
        self.assertEqual(verbs, ["USER", "PASS", "TYPE I", "SYST", "PORT", "NLST", "PORT", "RETR"])
        self.assertIn(f"NLST {NAME}", server.commands())
        self.assertIn(f"RETR {NAME}", server.commands())

    def test_11_second_success_in_the_same_year_replaces_the_file_again(self):
        self.inst.register()
        set_year(str(datetime.date.today().year))
        newer = SERVER_FILE[::-1]
        with open(os.path.join(self.server_root, NAME), "wb") as f:
            f.write(newer)
        try:
            self.serve()
            box, _ = self.click_and_read_box()
            try:
                self.assertEqual(box["message"], "恭喜，远程抄报文件注册成功！")
            finally:
                self.answer(box)
            with open(self.local, "rb") as f:
                self.assertEqual(f.read(), newer)
            self.assertEqual(reg_value(YEAR_KEY, "regyccb"), str(datetime.date.today().year))
        finally:
            with open(os.path.join(self.server_root, NAME), "wb") as f:
                f.write(SERVER_FILE)


class MissingSettings(unittest.TestCase):
    def test_without_autoreg_ini_the_update_says_what_is_missing(self):
        work = tempfile.mkdtemp(prefix="autoreg-noini-")
        inst = Installation(os.path.join(work, "install"), MAKE_PARADOX)
        inst.write_status([(TAX, MACHINE, COMPANY)])
        inst.register()
        set_year(OLD_YEAR)
        try:
            with Tool(EXE, DRIVER) as tool:
                tool.main_window()
                tool.click(tool.control("TButton", "更新注册文件"))
                box = tool.msgbox(timeout=60)
                try:
                    # The taxpayer is told whom to call; which file is missing is for the staff.
                    self.assertTrue(box["message"].startswith("本程序的设置不完整或有误"), repr(box["message"]))
                    self.assertNotIn("autoreg.ini", box["message"])
                    self.assertEqual(box["icon"], "error")
                finally:
                    tool.press(box, 1)
                with open(os.path.join(tool.dir, "autoreg.log"), encoding="utf-8") as f:
                    self.assertRegex(f.read(), r"给服务单位的处理建议：没有找到设置文件：\S*autoreg\.ini")
            self.assertEqual(reg_value(YEAR_KEY, "regyccb"), OLD_YEAR)
            self.assertFalse(os.path.exists(os.path.join(inst.bin, NAME)))
        finally:
            set_app_path(None)
            set_year(None)


if __name__ == "__main__":
    unittest.main(verbosity=2)
