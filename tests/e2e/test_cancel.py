"""Ending a run of the real autoreg.exe under Wine: Esc cancels it and keeps the window, closing
the window (the system menu's Close, Alt+F4, the caption's button) ends it and the program.
Against a server that never answers and against pyftpdlib holding the transfer, the run must
end at once, leaving no temporary file, the earlier registration file and the year as they
were, and a record that says so.
"""
import os
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Driver, Tool, wait_until  # noqa: E402
from update_setup import (FtpServer, Taxpayer, YEAR_KEY, reg_value, registration_name,  # noqa: E402
                          set_app_path, set_year)

EXE = os.environ["AUTOREG_EXE"]
DRIVER = Driver(os.environ["UIDRIVER_EXE"])
MAKE_PARADOX = os.environ["MAKE_PARADOX"]

HELD_ADDRESS = "127.0.0.5"    # pyftpdlib, holding every RETR
SILENT_ADDRESS = "127.0.0.6"  # takes the connection and says nothing
TAX, MACHINE, COMPANY = "91110108MA01ABCD2X", 3, "北京示例科技有限公司"
NAME = registration_name(TAX, MACHINE)
OLD_FILE = b"last year's registration file\r\n" * 50
OLD_YEAR = "2013"
# The server would keep the run waiting a minute (its reply and read limits): an end well
# inside that is the user's doing.
PROMPT = 15


class SilentServer:
    """Accepts on address:21 and never sends a byte."""

    def __init__(self, address):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((address, 21))
        self.sock.listen(4)
        self.accepted = []
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.accepted.append(conn)

    def stop(self):
        self.sock.close()
        for conn in self.accepted:
            conn.close()


class Cancel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        taxpayer = Taxpayer("autoreg-cancel-", MAKE_PARADOX, TAX, MACHINE, COMPANY, b"new registration file " * 500)
        cls.work, cls.inst, cls.local, root = taxpayer.work, taxpayer.inst, taxpayer.local, taxpayer.server_root
        cls.inst.register()
        # The hold file never appears: every transfer stays held.
        cls.held = FtpServer(HELD_ADDRESS, root, password="secret", hold_file=os.path.join(cls.work, "never"))
        cls.silent = SilentServer(SILENT_ADDRESS)

    @classmethod
    def tearDownClass(cls):
        cls.held.stop()
        cls.silent.stop()
        set_app_path(None)
        set_year(None)

    def start_run(self, server):
        """A tool whose run waits on server: its update button pressed, and the server busy
        holding it."""
        set_year(OLD_YEAR)
        with open(self.local, "wb") as f:
            f.write(OLD_FILE)
        self.held.clear_log()
        address = HELD_ADDRESS if server == "held" else SILENT_ADDRESS
        tool = Tool(EXE, DRIVER, ini=f"[ftp]\nhost={address}\nuser=test\npassword=secret\n")
        self.addCleanup(tool.stop)
        tool.start()
        form = tool.main_window()
        accepted = len(self.silent.accepted)
        tool.click(tool.control("TButton", "更新注册文件"))
        if server == "held":
            wait_until(lambda: f"RETR {NAME}" in self.held.commands(), timeout=60, what="the held RETR")
        else:
            wait_until(lambda: len(self.silent.accepted) > accepted, timeout=60, what="the connection")
        return tool, form

    def assert_nothing_changed(self, tool):
        self.assertEqual(sorted(os.listdir(self.inst.bin)), [NAME], "no temporary file may stay")
        with open(self.local, "rb") as f:
            self.assertEqual(f.read(), OLD_FILE)
        self.assertEqual(reg_value(YEAR_KEY, "regyccb"), OLD_YEAR)
        with open(os.path.join(tool.dir, "autoreg.log"), encoding="utf-8") as f:
            self.assertIn("cancelled", f.read())

    def test_escape_ends_the_run_and_keeps_the_window(self):
        for server in ("silent", "held"):
            with self.subTest(server=server):
                tool, form = self.start_run(server)
                # The form is in front; the banner above it is no target for keys.
                tool.key("escape")
                began = time.monotonic()
                box = tool.msgbox(timeout=PROMPT)
                self.assertLess(time.monotonic() - began, PROMPT)
                try:
                    self.assertEqual(box["message"], "注册文件更新已取消。本机原有的注册文件和年份记录没有改动。"
                                                     "\r\r需要时请重新点击【更新注册文件】。")
                    self.assertEqual(box["icon"], "information")
                finally:
                    tool.press(box, 1)
                self.assertTrue(tool.running(), "Esc keeps the window")
                self.assert_nothing_changed(tool)
                tool.close("syscommand")
                self.assertEqual(tool.wait_exit(), 0)

    def test_closing_ends_the_run_and_the_program(self):
        for server, way in (("silent", "syscommand"), ("held", "altf4"), ("held", "mouse")):
            with self.subTest(server=server, way=way):
                tool, form = self.start_run(server)
                # Straight to the form, which is in front: the banner stands over its middle
                # (not over its caption), and the harness's own raise would wait on it.
                DRIVER("close", "--hwnd", form["hwnd"], "--mode", way)
                self.assertEqual(tool.wait_exit(timeout=PROMPT), 0)
                self.assertTrue(tool.no_msgbox())
                self.assert_nothing_changed(tool)


if __name__ == "__main__":
    unittest.main(verbosity=2)
