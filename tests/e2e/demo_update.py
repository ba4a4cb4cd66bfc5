"""The demo: a demo installation of the invoicing system in the current Wine prefix, a real FTP
server on 127.0.0.1:21 holding that taxpayer's registration file, autoreg.ini pointing at it,
and autoreg.exe.

    demo_update.py --exe autoreg.exe --driver uidriver.exe --make-paradox make_paradox --out DIR
                   [--headless]

With --headless the button is pressed through the UI driver, and what the user saw (the box's
text), the downloaded file and the registry value are printed, with screenshots in DIR.
Without it a person uses the window; the demo reports what is there once it is closed.
"""
import argparse
import os
import secrets
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Driver, Tool, wait_until, wine_env  # noqa: E402
from update_setup import (FtpServer, Installation, YEAR_KEY, fresh_dir, reg_value,  # noqa: E402
                          registration_name, set_app_path, set_year)

TAX, MACHINE, COMPANY = "91110108MA01ABCD2X", 1, "北京示例科技有限公司"
INSTALL_WIN = "C:\\开票系统\\Bin"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--driver", required=True)
    ap.add_argument("--make-paradox", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--headless", action="store_true")
    args = ap.parse_args()

    drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    out = fresh_dir(os.path.abspath(args.out))

    # The invoicing system: C:\开票系统\Bin and its database, found through App Paths.
    inst = Installation(drive_c, args.make_paradox, name="开票系统")
    inst.write_status([(TAX, MACHINE, COMPANY)])
    set_app_path(INSTALL_WIN)
    set_year(None)
    name = registration_name(TAX, MACHINE)
    print(f"demo: invoicing system at {INSTALL_WIN}, taxpayer {TAX}, machine {MACHINE:03d} ({COMPANY})")

    # The provider's server, with this taxpayer's file; a fresh password for each demo.
    root = fresh_dir(os.path.join(out, "ftproot"))
    payload = b"DEMO REGISTRATION FILE\r\n" + secrets.token_bytes(4096)
    with open(os.path.join(root, name), "wb") as f:
        f.write(payload)
    password = secrets.token_hex(8)
    hold = os.path.join(out, "release")
    server = FtpServer("127.0.0.1", root, password=password, hold_file=hold if args.headless else None)
    print(f"demo: FTP server on 127.0.0.1:21 serving {name} ({len(payload)} bytes)")

    workdir = fresh_dir(os.path.join(drive_c, "autoreg"))
    ini = f"[ftp]\nhost=127.0.0.1\nuser=test\npassword={password}\n[help]\nurl=https://help.example.com/autoreg/manual-update\n"
    driver = Driver(args.driver)
    tool = Tool(args.exe, driver, ini=ini, workdir=workdir)
    tool.win_exe = "C:\\autoreg\\autoreg.exe"  # inside drive_c, Wine names it by C:
    local = os.path.join(inst.bin, name)
    try:
        if args.headless:
            ok = run_headless(tool, driver, hold, out)
        else:
            print("demo: autoreg.exe is running; press 更新注册文件, then close the window")
            tool.start()
            tool.proc.wait()
            ok = os.path.exists(local)
    finally:
        server.stop()
        if tool.running():
            driver("kill", "--exe", tool.win_exe, check=False)

    if os.path.exists(local):
        with open(local, "rb") as f:
            same = f.read() == payload
        print(f"demo: downloaded {INSTALL_WIN}\\{name}, {os.path.getsize(local)} bytes"
              f" ({'identical to' if same else 'DIFFERENT from'} the server's file)")
        ok = ok and same
    else:
        print(f"demo: no file {INSTALL_WIN}\\{name}")
    print(f"demo: registry HKLM\\SOFTWARE\\Tesmirel\\Vantrelis regyccb = {reg_value(YEAR_KEY, 'regyccb')}")
    return 0 if ok else 1


def run_headless(tool, driver, hold, out):
    tool.start()
    tool.main_window()
    tool.screenshot(os.path.join(out, "1-window.png"))
    tool.click(tool.control("TButton", "更新注册文件"))
    # The server holds the transfer back until the banner has been photographed; a failure
    # before the transfer shows its box instead.
    shown = wait_until(lambda: {w["class"] for w in tool.windows() if w["visible"]} & {"TWndHint", "#32770"},
                       timeout=120, what="the banner or a box")
    if "TWndHint" in shown:
        tool.screenshot(os.path.join(out, "2-banner.png"))
    open(hold, "w").close()
    box = tool.msgbox(timeout=120)
    tool.screenshot(os.path.join(out, "3-result.png"))
    print(f"demo: the box says: {box['message']}")
    tool.press(box, 1)
    wait_until(tool.no_msgbox, timeout=15, what="the box to close")
    tool.close()
    code = tool.wait_exit()
    print(f"demo: autoreg.exe ended with exit code {code}; screenshots in {out}")
    return code == 0 and box["message"] == "恭喜，远程抄报文件注册成功！"


if __name__ == "__main__":
    sys.exit(main())
