"""The real autoreg.exe under Wine at 96, 120, 144 and 192 DPI (the prefix's LogPixels): every
control's text fits inside the control, every control inside its parent, and the busy banner
is centred with its text inside. One tool start per DPI: the update is held at the transfer by
the FTP server, so the window and the banner are read together.

Also: the manifest embedded in the executable declares what Windows 10 and 11 need (per-monitor
DPI awareness with system awareness as the fallback, the supported versions, administrator
rights) and no dependency on Common Controls 6, and the process really runs without version 6:
the controls keep the classic, unthemed look.
"""
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import SCREEN, Driver, Tool, use_desktop, wait_until, wine_reg, wine_reg_value  # noqa: E402
from update_setup import FtpServer, Installation, fresh_dir, registration_name, set_app_path, set_year  # noqa: E402

EXE = os.environ["AUTOREG_EXE"]
DRIVER = Driver(os.environ["UIDRIVER_EXE"])
MAKE_PARADOX = os.environ["MAKE_PARADOX"]
OUT = os.environ.get("AUTOREG_E2E_OUT", "/tmp")

DPIS = (96, 120, 144, 192)
# The shared 1024x768 desktop holds the window up to 144 DPI; at 192 DPI it takes a screen the
# size of a 200 % display (Windows, like Wine, keeps a window within the screen). That desktop
# closes by itself once its programs are gone.
BIG_DESKTOP, BIG_SCREEN = "autoreg-dpi192", (2048, 1536)
# Wine reads the screen's DPI from here first (and from HKLM\System\CurrentControlSet\Hardware
# Profiles\Current\Software\Fonts only when this is absent), once per process.
DPI_KEY = r"HKCU\Control Panel\Desktop"

ADDRESS = "127.0.0.11"  # no other test listens there: they run at once
TAX, MACHINE, COMPANY = "91110108MA01ABCD2X", 7, "北京示例科技有限公司"
BANNER_TEXT = "正在自动更新远程抄报注册文件，请稍后...（按 Esc 键可取消）"
FACE = "宋体"
# Design sizes at 96 DPI (app/main_window.cpp, desktop/wait_hint*): the client area, the banner,
# its text's inset, and the font of each control's text: (class, text or None for any, px, bold).
CLIENT = (588, 360)
BANNER, BANNER_INSET, BANNER_FONT_PX = (500, 30), 10, 12
HINT_EXTRA_HEIGHT = 4  # a hint window grows by this when shown (ui/hint_bounds.h)
FONTS = [
    ("TButton", "更新注册文件", 19, True),
    ("TButton", "退出", 12, False),
    ("TLabel", "版权所有(C) 示例税务服务中心", 12, False),
    ("TLabel", None, 16, False),  # the instructions and the link
]

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPAT = "urn:schemas-microsoft-com:compatibility.v1"
WINDOWS_SETTINGS = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WINDOWS_SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
# Microsoft's supportedOS IDs ("Targeting your application for Windows").
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}


def scaled(px, dpi):
    """What ui/scale.cpp does: MulDiv(px, dpi, 96), rounding halves away from zero."""
    return (px * dpi + 48) // 96


def font_of(cls, text):
    for c, t, px, bold in FONTS:
        if c == cls and (t is None or t == text):
            return px, bold
    return None


def x_windows():
    """The names of the X display's top windows (Wine names a virtual desktop after it)."""
    out = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, timeout=30).stdout
    return "\n".join(line for line in out.splitlines() if "Wine desktop" in line)


def embedded_manifest(exe):
    with open(exe, "rb") as f:
        data = f.read()
    start = data.find(b"<assembly")
    end = data.find(b"</assembly>", start)
    if start < 0 or end < 0:
        raise AssertionError("no manifest in the executable")
    return ET.fromstring(data[start:end + len(b"</assembly>")])


class Manifest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = embedded_manifest(EXE)

    def test_still_asks_for_administrator_rights(self):
        level = self.root.find(f".//{{{ASM_V3}}}requestedExecutionLevel")
        self.assertEqual(level.get("level"), "requireAdministrator")

    def test_declares_windows_7_to_11(self):
        ids = {e.get("Id").lower() for e in self.root.iter(f"{{{COMPAT}}}supportedOS")}
        self.assertEqual(ids, set(SUPPORTED_OS))

    def test_per_monitor_v2_aware_with_system_awareness_as_the_fallback(self):
        # Windows 10 1703 and later take dpiAwareness (the window rescales on WM_DPICHANGED);
        # a Windows that does not know it takes dpiAware.
        aware = [e.text.strip() for e in self.root.iter(f"{{{WINDOWS_SETTINGS}}}dpiAware")]
        self.assertEqual(aware, ["true"])
        awareness = [e.text.strip() for e in self.root.iter(f"{{{WINDOWS_SETTINGS_2016}}}dpiAwareness")]
        self.assertEqual(awareness, ["PerMonitorV2"])

    def test_no_dependency_on_common_controls_6(self):
        self.assertEqual(list(self.root.iter(f"{{{ASM_V1}}}dependency")), [])
        self.assertEqual([e for e in self.root.iter(f"{{{ASM_V1}}}assemblyIdentity")
                          if e.get("name") == "Microsoft.Windows.Common-Controls"], [])


class AtEveryDpi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="autoreg-dpi-")
        cls.inst = Installation(os.path.join(cls.work, "install"), MAKE_PARADOX)
        cls.inst.write_status([(TAX, MACHINE, COMPANY)])
        root = fresh_dir(os.path.join(cls.work, "ftproot"))
        with open(os.path.join(root, registration_name(TAX, MACHINE)), "wb") as f:
            f.write(b"registration file\r\n")
        cls.hold = os.path.join(cls.work, "release")
        cls.server = FtpServer(ADDRESS, root, hold_file=cls.hold)
        cls.inst.register()
        cls.ini = f"[ftp]\nhost={ADDRESS}\nuser=test\npassword=secret\n[help]\nurl=https://help.example.com/m\n"
        cls.earlier_dpi = wine_reg_value(DPI_KEY, "LogPixels")

    @classmethod
    def tearDownClass(cls):
        if cls.earlier_dpi is None:
            wine_reg("delete", DPI_KEY, "/v", "LogPixels", "/f")
        else:
            wine_reg("add", DPI_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(cls.earlier_dpi), "/f")
        cls.server.stop()
        set_app_path(None)
        set_year(None)

    def test_text_inside_every_control_and_the_banner_at_every_dpi(self):
        for dpi in DPIS:
            with self.subTest(dpi=dpi):
                self.check(dpi)

    def check(self, dpi):
        wine_reg("add", DPI_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
        self.assertEqual(DRIVER("dpi")["screen"], dpi, "Wine must take the DPI from LogPixels")
        if os.path.exists(self.hold):
            os.remove(self.hold)
        self.server.clear_log()
        screen = BIG_SCREEN if dpi > 144 else SCREEN
        tool = Tool(EXE, DRIVER, ini=self.ini)
        if screen != SCREEN:
            use_desktop("autoreg.exe", "uidriver.exe", desktop=BIG_DESKTOP, size="%dx%d" % screen)
        try:
            self.run_held_update(tool, dpi, screen)
        finally:
            open(self.hold, "w").close()  # a held transfer must not outlive a failed case
            tool.stop()
            if screen != SCREEN:
                use_desktop("autoreg.exe", "uidriver.exe")
                wait_until(lambda: BIG_DESKTOP not in x_windows(), timeout=30, what=f"desktop {BIG_DESKTOP} to close")

    def run_held_update(self, tool, dpi, screen):
        tool.start()
        form = tool.main_window()
        self.assertEqual((form["client"]["width"], form["client"]["height"]),
                         (scaled(CLIENT[0], dpi), scaled(CLIENT[1], dpi)))
        kids = tool.children(form["hwnd"])
        if dpi == 96:
            self.assert_classic_controls(form)
        if dpi == 144:
            # The window at 150 %, before and with the banner (docs/window-150.png is the first).
            tool.raise_window(form["hwnd"])
            tool.screenshot(os.path.join(OUT, "dpi-144.png"))
        # The update is held at the transfer: the banner stays up while it is read.
        button = tool.control("TButton", "更新注册文件")
        tool.click(button, mode="post")
        banner = DRIVER("wait-window", "--class", "TWndHint", "--exe", tool.win_exe, "--visible",
                        "--timeout", 60000)
        wait_until(lambda: any(c.startswith("RETR") for c in self.server.commands()), timeout=30,
                   what="the transfer to start")
        self.assert_controls(tool, form, kids, dpi)
        self.assert_banner(tool, banner, dpi, screen)
        if dpi == 144:
            tool.screenshot(os.path.join(OUT, "dpi-144-banner.png"))
        open(self.hold, "w").close()
        box = tool.msgbox(timeout=60)
        self.assertEqual(box["message"], "恭喜，远程抄报文件注册成功！")
        tool.press(box, 1)
        wait_until(tool.no_msgbox, timeout=15, what="the box to close")

    def assert_classic_controls(self, form):
        # Version 6 comes from its side-by-side assembly; the classic comctl32, if loaded at
        # all, from the system folder.
        paths = [m["path"].lower() for m in DRIVER("modules", "--hwnd", form["hwnd"])["modules"]]
        self.assertTrue(any(p.endswith("\\user32.dll") for p in paths), f"modules read: {paths}")
        v6 = [p for p in paths if "microsoft.windows.common-controls" in p]
        self.assertEqual(v6, [], "the classic controls: Common Controls 6 must not be loaded")

    def assert_controls(self, tool, form, kids, dpi):
        size = {form["hwnd"]: (form["client"]["width"], form["client"]["height"])}
        size.update({c["hwnd"]: (c["client"]["width"], c["client"]["height"]) for c in kids})
        texts = {}  # (px, bold) -> [(control, its lines)]
        for c in kids:
            where = f"{c['class']} {c['text']!r} at {dpi} DPI"
            r, parent = c["rect_in_parent"], size[c["parent"]]
            self.assertTrue(r["left"] >= 0 and r["top"] >= 0 and r["left"] + r["width"] <= parent[0]
                            and r["top"] + r["height"] <= parent[1], f"{where} must lie inside its parent {parent}: {r}")
            font = font_of(c["class"], c["text"])
            if c["text"] and font:
                texts.setdefault(font, []).append((c, c["text"].replace("\r\n", "\n").rstrip("\n").split("\n")))
        self.assertEqual(sum(len(v) for v in texts.values()), 8, "every control with a text is measured")
        for (px, bold), controls in texts.items():
            widths, line_height = tool.text_widths(FACE, scaled(px, dpi), [l for _, lines in controls for l in lines],
                                                   bold=bold)
            for c, lines in controls:
                where = f"{c['class']} {c['text']!r} at {dpi} DPI"
                mine, widths = widths[:len(lines)], widths[len(lines):]
                self.assertLessEqual(max(mine), c["client"]["width"], f"{where}: text width")
                self.assertLessEqual(line_height * len(lines), c["client"]["height"], f"{where}: text height")

    def assert_banner(self, tool, banner, dpi, screen):
        self.assertEqual(banner["text"], BANNER_TEXT)
        r = banner["rect"]
        w, h = scaled(BANNER[0], dpi), scaled(BANNER[1], dpi)
        self.assertEqual((r["width"], r["height"]), (w, h + HINT_EXTRA_HEIGHT), f"banner at {dpi} DPI")
        # Centred on the screen (the hint window's extra height grows downwards).
        self.assertLessEqual(abs(2 * r["left"] + r["width"] - screen[0]), 1, f"banner at {dpi} DPI: {r}")
        self.assertLessEqual(abs(2 * r["top"] + r["height"] - HINT_EXTRA_HEIGHT - screen[1]), 1,
                             f"banner at {dpi} DPI: {r}")
        (width,), line_height = tool.text_widths(FACE, scaled(BANNER_FONT_PX, dpi), [BANNER_TEXT], bold=True)
        inset = scaled(BANNER_INSET, dpi)
        client = banner["client"]
        self.assertLessEqual(inset + width, client["width"], f"banner text width at {dpi} DPI")
        self.assertLessEqual(inset + line_height, client["height"], f"banner text height at {dpi} DPI")
        if screen != SCREEN:
            return  # off the 1024x768 X display that the pixels are read from
        colours = tool.pixels(banner["hwnd"])
        blue = sum(n for rgb, n in colours.items() if rgb.endswith("ff") and int(rgb[0:2], 16) < 0x60)
        self.assertGreater(blue, scaled(100, dpi), f"the banner's blue text must be painted at {dpi} DPI")


if __name__ == "__main__":
    unittest.main(verbosity=2)
