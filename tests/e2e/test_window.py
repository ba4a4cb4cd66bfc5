"""The main window of the real autoreg.exe under Wine, seen and used through the UI driver."""
import contextlib
import json
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (SCREEN, SW_HIDE, SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE, SW_SHOWNA, WS_CAPTION,  # noqa: E402
                     WS_EX_DLGMODALFRAME, WS_MAXIMIZEBOX, WS_MINIMIZEBOX, WS_SYSMENU, WS_TABSTOP,
                     WS_THICKFRAME, Driver, Tool, wait_until, win_path, wine_reg,
                     wine_reg_default)

EXE = os.environ["AUTOREG_EXE"]
DRIVER = Driver(os.environ["UIDRIVER_EXE"])
OUT = os.environ.get("AUTOREG_E2E_OUT", "/tmp")

TITLE = "远程抄报注册文件更新"
PRODUCT = "远程抄报注册文件更新工具"
OWNER_NOTICE = "版权所有(C) 示例税务服务中心"
# Without an address of its own in autoreg.ini, the link opens the guide beside the executable
# and shows its name (None below stands for it).
GUIDE = "使用说明.html"

# class, text, parent ("form" or "group"), left, top, width, height, font (face, px) that
# sizes a label (None: the size is fixed).
COMPONENTS = [
    ("TLabel", OWNER_NOTICE, "form", 352, 324, None, None, 12),
    ("TButton", "更新注册文件", "form", 120, 208, 137, 89, None),
    ("TButton", "退出", "form", 320, 208, 137, 89, None),
    ("TGroupBox", "", "form", 24, 16, 537, 169, None),
    ("TLabel", "1、该软件只限更新远程抄报注册文件使用，点击【更新注册文件】\r\n", "group", 24, 20, None, None, 16),
    ("TLabel", "2、运行该软件时请确保网络畅通且关闭网络防火墙;", "group", 24, 78, None, None, 16),
    ("TLabel", "3、若注册文件更新不成功，请点击下面链接，查看手动更新方法：", "group", 24, 110, None, None, 16),
    ("TLabel", None, "group", 49, 134, None, None, 16),
    ("TLabel", "即可自动更新远程抄报注册文件;", "group", 49, 44, None, None, 16),
]


def label_size(tool, text, px):
    """What a label of this text should measure: its widest line, and one line height per line."""
    lines = text.replace("\r\n", "\n").split("\n")
    widths = [tool.text_extent("宋体", px, line)["width"] if line else 0 for line in lines]
    line_height = tool.text_extent("宋体", px, "x")["line_height"]
    return max(widths), line_height * len(lines)


def is_reddish(rgb):
    r, g, b = int(rgb[0:2], 16), int(rgb[2:4], 16), int(rgb[4:6], 16)
    return r >= 90 and g <= 60 and b <= 60


class MainWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tool = Tool(EXE, DRIVER).start()
        cls.form = cls.tool.main_window()
        cls.kids = cls.tool.children(cls.form["hwnd"])

    @classmethod
    def tearDownClass(cls):
        cls.tool.stop()

    def test_caption_is_the_product_title_and_the_file_version(self):
        self.assertEqual(self.form["text"], PRODUCT + " V1.0.0.8")

    def test_owned_by_the_application_window_with_the_title(self):
        self.assertEqual(self.form["owner_class"], "TApplication")
        self.assertEqual(self.form["owner_text"], TITLE)

    def test_dialog_frame_fixed_client_area_centred(self):
        f = self.form
        self.assertEqual((f["client"]["width"], f["client"]["height"]), (588, 360))
        style, ex = int(f["style"], 16), int(f["exstyle"], 16)
        self.assertEqual(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU)
        for name, bit in (("sizing border", WS_THICKFRAME), ("maximise box", WS_MAXIMIZEBOX),
                          ("minimise box", WS_MINIMIZEBOX)):
            self.assertFalse(style & bit, name)
        self.assertTrue(ex & WS_EX_DLGMODALFRAME)
        r = f["rect"]
        self.assertLessEqual(abs(2 * r["left"] + r["width"] - SCREEN[0]), 1)
        self.assertLessEqual(abs(2 * r["top"] + r["height"] - SCREEN[1]), 1)

    def test_every_component_where_it_belongs_with_its_text(self):
        group = [c for c in self.kids if c["class"] == "TGroupBox"]
        self.assertEqual(len(group), 1)
        parents = {"form": self.form["hwnd"], "group": group[0]["hwnd"]}
        self.assertEqual(len(self.kids), len(COMPONENTS))
        for cls, text, parent, left, top, width, height, px in COMPONENTS:
            if text is None:
                text = GUIDE
            with self.subTest(text=text):
                found = [c for c in self.kids if c["class"] == cls and c["text"] == text]
                self.assertEqual(len(found), 1, [c["text"] for c in self.kids])
                c = found[0]
                self.assertEqual(c["parent"], parents[parent])
                self.assertTrue(c["visible"])
                r = c["rect_in_parent"]
                if px is not None:
                    width, height = label_size(self.tool, text, px)
                self.assertEqual((r["left"], r["top"], r["width"], r["height"]), (left, top, width, height))

    def test_only_the_two_buttons_and_the_help_link_take_the_tab_key(self):
        stops = sorted(c["text"] for c in self.kids if int(c["style"], 16) & WS_TABSTOP)
        self.assertEqual(stops, sorted(["更新注册文件", "退出", GUIDE]))
        # The focus goes to the first control when the window becomes active, which can be a
        # moment after it first shows: wait for the window to report a focus at all.
        def focused():
            return self.tool.window_info(self.form["hwnd"]).get("focus_text")

        self.assertEqual(wait_until(focused, timeout=10, what="the window to take the focus"), "更新注册文件")

    def test_instructions_drawn_in_maroon_on_the_button_face(self):
        label = next(c for c in self.kids if c["text"].startswith("2、"))
        colours = self.tool.pixels(label["hwnd"])
        background = max(colours, key=colours.get)
        form_colours = self.tool.pixels(self.form["hwnd"])
        self.assertEqual(background, max(form_colours, key=form_colours.get))
        self.assertTrue(any(is_reddish(rgb) for rgb in colours), colours)
        notice = next(c for c in self.kids if c["text"] == OWNER_NOTICE)
        self.assertFalse(any(is_reddish(rgb) for rgb in self.tool.pixels(notice["hwnd"])))

    def test_screenshot(self):
        path = self.tool.screenshot(os.path.join(OUT, "main-window.png"))
        self.assertGreater(os.path.getsize(path), 1000)


def close_by_exit_click(tool):
    tool.click(tool.control("TButton", "退出"))


def close_by_caption_button(tool):
    tool.close("mouse")


def close_by_system_command(tool):
    tool.close("syscommand")


def close_by_alt_f4(tool):
    tool.close("altf4")


def close_by_tab_and_enter(tool):
    form = tool.main_window()["hwnd"]
    tool.key("tab", hwnd=form)
    wait_until(lambda: tool.focus()["focus_text"] == "退出", what="focus on the Exit button")
    tool.key("enter", hwnd=form)


def close_by_tab_and_space(tool):
    form = tool.main_window()["hwnd"]
    tool.key("tab", hwnd=form)
    wait_until(lambda: tool.focus()["focus_text"] == "退出", what="focus on the Exit button")
    tool.key("space", hwnd=form)


class Closing(unittest.TestCase):
    def test_every_way_of_closing_ends_the_program_with_code_0(self):
        for way in (close_by_exit_click, close_by_caption_button, close_by_system_command, close_by_alt_f4,
                    close_by_tab_and_enter, close_by_tab_and_space):
            with self.subTest(way=way.__name__), Tool(EXE, DRIVER) as tool:
                tool.main_window()
                way(tool)
                self.assertEqual(tool.wait_exit(), 0)


class Covered(unittest.TestCase):
    def test_a_click_reaches_the_window_meant_when_another_copy_covers_it(self):
        # The second copy opens centred, right over the first; the click on the first one's
        # Exit button must bring it to the front and end it, and leave the other running.
        with Tool(EXE, DRIVER) as under:
            under.main_window()
            over = Tool(EXE, DRIVER).start(alone=False)
            try:
                over.main_window()
                under.click(under.control("TButton", "退出"))
                self.assertEqual(under.wait_exit(), 0)
                self.assertTrue(over.running())
            finally:
                over.stop()


class Keyboard(unittest.TestCase):
    def test_tab_cycles_between_the_buttons_and_the_help_link_and_escape_does_nothing(self):
        url = "http://127.0.0.1/autoreg-help"
        with Tool(EXE, DRIVER, ini=f"[help]\nurl={url}\n") as tool:
            form = tool.main_window()["hwnd"]
            self.assertEqual(tool.focus()["focus_text"], "更新注册文件")
            for expected in ("退出", url, "更新注册文件", "退出"):
                tool.key("tab", hwnd=form)
                wait_until(lambda: tool.focus()["focus_text"] == expected, what=f"focus on {expected}")
            tool.key("shift", "tab", hwnd=form)
            wait_until(lambda: tool.focus()["focus_text"] == "更新注册文件", what="focus back on the update button")
            tool.key("shift", "tab", hwnd=form)
            wait_until(lambda: tool.focus()["focus_text"] == url, what="focus back on the help link")
            tool.key("tab", hwnd=form)
            wait_until(lambda: tool.focus()["focus_text"] == "更新注册文件", what="focus on the update button again")
            # Escape is neither a cancel button nor a close: the key after it is still handled
            # by a living window.
            tool.key("escape", hwnd=form)
            tool.key("tab", hwnd=form)
            wait_until(lambda: tool.focus()["focus_text"] == "退出", what="focus after escape")
            self.assertTrue(tool.running())
            self.assertTrue(tool.no_msgbox())


class ShowCommand(unittest.TestCase):
    def test_start_up_show_command(self):
        # show command, minimised, maximised
        cases = [(SW_SHOWMINNOACTIVE, True, False), (SW_SHOWMAXIMIZED, False, True),
                 (SW_HIDE, False, False), (SW_SHOWNA, False, False)]
        for show, iconic, zoomed in cases:
            with self.subTest(show=show), Tool(EXE, DRIVER, show=show) as tool:
                form = wait_until(lambda: DRIVER("wait-window", "--class", "TForm1", "--exe", tool.win_exe,
                                                 "--visible", "--timeout", 20000), what="the window")
                info = tool.window_info(form["hwnd"])
                self.assertEqual((info["iconic"], info["zoomed"]), (iconic, zoomed))
                tool.close("syscommand")
                self.assertEqual(tool.wait_exit(), 0)


class HelpLink(unittest.TestCase):
    HANDLER_KEY = r"HKLM\Software\Classes\http\shell\open\command"

    def test_the_address_setting_drives_the_link_text(self):
        cases = [
            (None, None),
            ("[help]\nurl=http://127.0.0.1/help?a=1&b=2\n", "http://127.0.0.1/help?a=1&b=2"),
            ("\ufeff[HELP]\nURL = https://example.org/x\n", "https://example.org/x"),
            ("[help]\nurl=C:\\windows\\system32\\cmd.exe\n", None),
            ("[ftp]\nhost=192.0.2.1\n", None),
        ]
        for ini, shown in cases:
            with self.subTest(ini=ini), Tool(EXE, DRIVER, ini=ini) as tool:
                if shown is None:
                    shown = GUIDE
                form = tool.main_window()
                link = tool.control("TLabel", shown, form["hwnd"])
                width, height = label_size(tool, shown, 16)
                self.assertEqual((link["rect_in_parent"]["width"], link["rect_in_parent"]["height"]),
                                 (width, height))

    @contextlib.contextmanager
    def recorded_handler(self, tool):
        """Whatever the shell runs for http addresses in this prefix records its arguments in
        the file it yields, for as long as the block lasts."""
        record = os.path.join(tool.dir, "opened.json")
        original = wine_reg_default(self.HANDLER_KEY)
        wine_reg("add", self.HANDLER_KEY, "/ve", "/d", f'"{win_path(DRIVER.exe)}" record-args '
                 f'"{win_path(record)}" "%1"', "/f")
        try:
            yield record
        finally:
            wine_reg("add", self.HANDLER_KEY, "/ve", "/d", original, "/f")

    def test_click_hands_the_address_to_the_shell(self):
        url = "http://127.0.0.1/autoreg-help?from=e2e&x=1"
        with Tool(EXE, DRIVER, ini=f"[help]\nurl={url}\n") as tool:
            with self.recorded_handler(tool) as record:
                form = tool.main_window()
                link = tool.control("TLabel", url, form["hwnd"])
                tool.click(link)
                # The shell starts the handler as a program of its own, the session's first
                # through the shell: on two busy cores that took over 30 s once.
                wait_until(lambda: os.path.exists(record) and os.path.getsize(record) > 0, timeout=90,
                           what="the shell to start the address's handler")
                with open(record, encoding="utf-8") as f:
                    args = [a["arg"] for a in json.load(f)["args"]]
                self.assertEqual(args, [url])
                self.assertTrue(tool.running())
                self.assertTrue(tool.no_msgbox())


    def test_without_the_desktop_shell_the_address_is_shown_to_copy(self):
        # Without actxprxy the tool cannot reach the desktop's shell (Wine's explorer serves
        # it, but its interfaces cannot be marshalled to the tool), as on a machine with
        # another shell or none. The tool, elevated, must not open the address itself (the
        # browser would run as administrator): the handler registered for http addresses is
        # never started, and a box gives the address to copy.
        url = "http://127.0.0.1/autoreg-help?from=e2e&x=1"
        with Tool(EXE, DRIVER, ini=f"[help]\nurl={url}\n",
                  env={"WINEDLLOVERRIDES": "mscoree,mshtml=;actxprxy="}) as tool:
            with self.recorded_handler(tool) as record:
                form = tool.main_window()
                link = tool.control("TLabel", url, form["hwnd"])
                tool.click(link)
                box = tool.msgbox(timeout=30)
                self.assertEqual(box["text"], TITLE)
                self.assertEqual(box["icon"], "information")
                self.assertEqual([b["text"] for b in box["buttons"]], ["确定"])
                self.assertTrue(box["message"].startswith("无法打开帮助页面。"), box["message"])
                self.assertTrue(box["message"].endswith("\r\n\r\n" + url), box["message"])
                tool.press(box, 1)
                wait_until(tool.no_msgbox, timeout=15, what="the box to close")
                self.assertFalse(os.path.exists(record), "the tool opened the address itself")
                self.assertTrue(tool.running())


    def test_tab_reaches_the_link_and_enter_or_space_opens_it(self):
        # As in the test above, without the desktop's shell the box with the address shows
        # that the link was opened; the keys reach it only through the focus.
        url = "http://127.0.0.1/autoreg-help?from=keyboard"
        for key in ("enter", "space"):
            with self.subTest(key=key), Tool(EXE, DRIVER, ini=f"[help]\nurl={url}\n",
                                             env={"WINEDLLOVERRIDES": "mscoree,mshtml=;actxprxy="}) as tool:
                form = tool.main_window()["hwnd"]
                for _ in range(2):
                    tool.key("tab", hwnd=form)
                wait_until(lambda: tool.focus()["focus_text"] == url, what="focus on the help link")
                tool.key(key, hwnd=form)
                box = tool.msgbox(timeout=30)
                self.assertEqual(box["text"], TITLE)
                self.assertTrue(box["message"].startswith("无法打开帮助页面。"), box["message"])
                self.assertTrue(box["message"].endswith("\r\n\r\n" + url), box["message"])
                tool.press(box, 1)
                wait_until(tool.no_msgbox, timeout=15, what="the box to close")
                # The focus comes back to the link, and the window lives on.
                wait_until(lambda: tool.focus()["focus_text"] == url, what="focus back on the help link")
                self.assertTrue(tool.running())


class PlantedDll(unittest.TestCase):
    def test_a_version_dll_beside_the_exe_is_never_used(self):
        # "Native first" makes Wine look beside the program first, as Windows does for a DLL
        # that is not a KnownDLL. Whether the planted file gets loaded at all cannot be told
        # here: Wine's own user32 imports version.dll, and Wine resolves its system DLLs'
        # imports through the program's search order, where Windows takes the dependencies
        # of a KnownDLL from the system folder. Whether the tool's own code calls it can be
        # told: the planted DLL marks such calls (and passes every call on to the real one).
        tool = Tool(EXE, DRIVER, env={"WINEDLLOVERRIDES": "mscoree,mshtml=;version=n,b"})
        shutil.copy(os.environ["PLANTED_VERSION_DLL"], os.path.join(tool.dir, "version.dll"))
        mark = os.path.join(tool.dir, "planted-dll-called")
        try:
            tool.start()
            form = tool.main_window()
            self.assertEqual(form["text"], PRODUCT + " V1.0.0.8")
            tool.close("syscommand")
            self.assertEqual(tool.wait_exit(), 0)
            self.assertFalse(os.path.exists(mark), "the tool called the version.dll beside it")
        finally:
            tool.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
