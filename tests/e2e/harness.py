"""End-to-end harness: runs the real autoreg.exe under Wine and drives it through uidriver.exe.

The caller's environment gives the Wine prefix and the display (scripts/wine-env.sh, or
WINEPREFIX and DISPLAY by hand). Every wait has a deadline; nothing sleeps for a fixed time.

    from harness import Driver, Tool, wait_until
    driver = Driver("/path/to/uidriver.exe")
    with Tool("/path/to/autoreg.exe", driver, ini="[help]\\nurl=http://x/\\n") as tool:
        form = tool.main_window()                 # waits for the shown TForm1
        btn = tool.control("TButton", "退出")
        tool.click(btn)
        assert tool.wait_exit() == 0

Each Tool runs its own copy of the executable in a fresh directory (so autoreg.ini beside it
belongs to that test, and the driver tells its windows from any other copy's by the image
path). The program and the driver run in one Wine virtual desktop, which draws caption bars
without a window manager; tests that share it hold the CTest resource lock
"autoreg_desktop".
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

DESKTOP = "autoreg"
DESKTOP_SIZE = "1024x768"
SCREEN = (1024, 768)

# Window styles, as Windows defines them.
WS_CAPTION = 0x00C00000
WS_SYSMENU = 0x00080000
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000
WS_DISABLED = 0x08000000
WS_TABSTOP = 0x00010000
WS_EX_DLGMODALFRAME = 0x00000001
WS_EX_TOPMOST = 0x00000008

SW_HIDE, SW_SHOWNORMAL, SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE, SW_SHOWNA = 0, 1, 3, 7, 8


class HarnessError(AssertionError):
    pass


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    """Calls predicate until it returns something true, and returns that; fails at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


def win_path(path):
    """The Windows form of a host path (Wine maps / to Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_env():
    env = dict(os.environ)
    for name in ("WINEPREFIX", "DISPLAY"):
        if not env.get(name):
            raise HarnessError(f"{name} is not set: run under scripts/wine-env.sh or set it")
    env.setdefault("WINEDEBUG", "-all")
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    env["LANG"] = env["LC_ALL"] = "zh_CN.UTF-8"
    return env


def wine_reg(*args, check=True):
    """Runs `wine reg ARGS`; returns (exit code, what it printed). Output goes to a file, not a
    pipe (see Driver). reg.exe prints its own errors on standard output, so a failure reports
    both streams and the code.

    A change that fails is tried again, twice at most, and each failure is told on standard
    error: now and then, on a loaded machine, a `reg add` under Wine exits 1 having printed
    nothing, while the same command a moment later succeeds. That is the test bench's fault,
    never the tool's (no product code runs here), and the retry keeps a real failure, one that
    repeats, as loud as before."""
    attempts = 3 if check and args and args[0].lower() in ("add", "delete") else 1
    for attempt in range(1, attempts + 1):
        with tempfile.TemporaryFile() as out_file, tempfile.TemporaryFile() as err_file:
            proc = subprocess.Popen(["wine", "reg", *args], env=wine_env(), stdin=subprocess.DEVNULL,
                                    stdout=out_file, stderr=err_file)
            rc = proc.wait(timeout=60)
            out_file.seek(0)
            err_file.seek(0)
            out = out_file.read().decode("utf-8", "replace")
            err = err_file.read().decode("utf-8", "replace")
        if rc == 0 or not check:
            return rc, out
        failure = f"wine reg {' '.join(args)} -> {rc}; printed {out.strip()!r}, stderr {err.strip()!r}"
        if attempt == attempts:
            raise HarnessError(failure)
        print(f"harness: {failure}; trying again", file=sys.stderr, flush=True)
        time.sleep(0.5 * attempt)


def _reg_data(out, name):
    """The data of value name (None for the default value) in what `reg query` printed."""
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) < 2 or not parts[1].startswith("REG_"):
            continue
        if name is None or parts[0].lower() == name.lower():
            data = parts[2].strip() if len(parts) > 2 else ""
            return int(data, 16) if parts[1] == "REG_DWORD" else data
    return None


def wine_reg_default(key):
    """The default value of a registry key, as text."""
    data = _reg_data(wine_reg("query", key, "/ve", check=False)[1], None)
    if data is None:
        raise HarnessError(f"no default value under {key}")
    return data


def wine_reg_value(key, name, *view):
    """A registry value: its text, a DWORD as an int, None when it is absent. view: "/reg:32"
    for the 32-bit view."""
    return _reg_data(wine_reg("query", key, "/v", name, *view, check=False)[1], name)


_desktop_ready = {}


def use_desktop(*exe_names, desktop=DESKTOP, size=DESKTOP_SIZE):
    """Makes these programs start in the shared virtual desktop (once per prefix), or in
    another one of the given size (the driver must be in the tool's desktop to see it)."""
    prefix = os.environ.get("WINEPREFIX")
    todo = [n for n in exe_names if _desktop_ready.get((prefix, n)) != desktop]
    if not todo:
        return
    wine_reg("add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", desktop, "/d", size, "/f")
    for name in todo:
        wine_reg("add", rf"HKCU\Software\Wine\AppDefaults\{name}\Explorer", "/v", "Desktop", "/d", desktop, "/f")
        _desktop_ready[(prefix, name)] = desktop


class Driver:
    """Runs uidriver.exe commands; each returns the parsed JSON answer."""

    def __init__(self, exe):
        self.exe = os.path.abspath(exe)
        use_desktop(os.path.basename(self.exe))

    def __call__(self, *args, check=True, timeout=60):
        # Every way through the driver ends in a JSON answer. Now and then, on a loaded
        # machine, a Wine program exits 1 without having run at all (no answer, nothing
        # said); the same command a moment later runs. That is the test bench, not the tool,
        # so such a start is tried again, twice at most, and told on standard error. Wine's
        # own errors are kept for it (err+all), to say why if it ever repeats.
        for attempt in range(1, 4):
            rc, out, err = self._run(args, timeout)
            if rc == 0 or out or attempt == 3:
                break
            print(f"harness: uidriver {' '.join(map(str, args))} -> {rc} without an answer; Wine said: "
                  f"{err[-2000:] or '(nothing)'}; trying again", file=sys.stderr, flush=True)
            time.sleep(0.5 * attempt)
        answer = json.loads(out[-1]) if out else {}
        if check and rc != 0:
            # No answer at all means the driver never ran its command: what Wine said tells why.
            said = "" if out else f"; Wine said: {err[-2000:] or '(nothing)'}"
            raise HarnessError(f"uidriver {' '.join(map(str, args))} -> {rc}: {answer}{said}")
        answer["_rc"] = rc
        return answer

    def _run(self, args, timeout):
        """One start of the driver: its exit code, the lines of its answer, what Wine said."""
        cmd = ["wine", self.exe, *[str(a) for a in args]]
        env = wine_env()
        if env.get("WINEDEBUG") == "-all":
            env["WINEDEBUG"] = "-all,err+all"
        # The answer goes to a file, not a pipe: a program Wine starts on the side (the
        # virtual desktop's explorer) can inherit the driver's output and keep a pipe open
        # long after the driver is gone.
        with tempfile.TemporaryFile() as out_file, tempfile.TemporaryFile() as err_file:
            proc = subprocess.Popen(cmd, env=env, stdout=out_file, stderr=err_file,
                                    stdin=subprocess.DEVNULL)
            try:
                rc = proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                raise HarnessError(f"uidriver {' '.join(map(str, args))} did not finish in {timeout}s")
            out_file.seek(0)
            out = out_file.read().decode("utf-8", "replace").strip().splitlines()
            err_file.seek(0)
            err = err_file.read().decode("utf-8", "replace").strip()
        return rc, out, err


class Tool:
    """One run of autoreg.exe, in its own directory."""

    def __init__(self, exe, driver, ini=None, show=None, workdir=None, env=None, args=()):
        self.driver = driver
        self.env = env or {}
        self.args = list(args)
        self.dir = workdir or tempfile.mkdtemp(prefix="autoreg-e2e-")
        self.exe = os.path.join(self.dir, "autoreg.exe")
        shutil.copy2(exe, self.exe)
        if ini is not None:
            with open(os.path.join(self.dir, "autoreg.ini"), "w", encoding="utf-8") as f:
                f.write(ini)
        self.win_exe = win_path(self.exe)
        self.show = show
        self.proc = None
        use_desktop("autoreg.exe")

    # --- life ---
    def start(self, alone=True):
        # One copy of the tool on the desktop at a time: an earlier case's window, still up
        # or on its way out, would cover this one's and take its clicks. (alone=False is for
        # the test that puts two copies on screen on purpose.)
        if alone:
            wait_no_tool_windows(self.driver)
        if self.show is None:
            cmd = ["wine", self.exe, *self.args]
        else:
            # The driver starts it, as a shell would, with the show command given.
            cmd = ["wine", self.driver.exe, "run", "--show", str(self.show), "--", self.win_exe, *self.args]
        self.proc = subprocess.Popen(cmd, env={**wine_env(), **self.env}, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self

    def wait_exit(self, timeout=60):
        """The exit code, once the process has ended and its windows are gone too. The
        deadline is generous: on a loaded machine a fresh prefix's first copy takes its time
        to tear down, and a deadline only bounds a wait that succeeds sooner."""
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            still = [f"{w['class']} {w.get('text', '')!r}" for w in self.windows()]
            raise HarnessError(f"autoreg.exe still running after {timeout}s; its windows: {still or 'none'}")
        wait_until(lambda: not self.windows(), timeout=timeout, interval=0.2,
                   what=f"the windows of {self.win_exe} to go")
        return code

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def stop(self):
        """Ends this copy and returns once its process has exited and its windows are gone."""
        if self.proc is not None:
            if self.running() or self.windows():
                self.driver("kill", "--exe", self.win_exe, check=False)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            # The host process can end before the Windows side has torn its windows down
            # (the wine launcher is not always the process that runs the exe).
            wait_until(lambda: not self.windows(), timeout=30, interval=0.2,
                       what=f"the windows of {self.win_exe} to go")
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # --- reading ---
    def main_window(self, timeout=60):
        # A generous deadline: a Wine process started beside other tests on a busy machine can
        # take many seconds to show its first window. A passing run does not wait for it.
        return self.driver("wait-window", "--class", "TForm1", "--exe", self.win_exe, "--visible",
                           "--timeout", int(timeout * 1000), timeout=timeout + 30)

    def window_info(self, hwnd):
        return self.driver("window-info", "--hwnd", hwnd)

    def windows(self):
        return self.driver("list-windows", "--exe", self.win_exe)["windows"]

    def children(self, hwnd=None):
        hwnd = hwnd or self.main_window()["hwnd"]
        return self.driver("children", "--hwnd", hwnd)["children"]

    def control(self, cls, text=None, hwnd=None):
        found = [c for c in self.children(hwnd) if c["class"] == cls and (text is None or c["text"] == text)]
        if len(found) != 1:
            raise HarnessError(f"{len(found)} controls of class {cls} with text {text!r}")
        return found[0]

    def msgbox(self, timeout=10):
        """Waits for a message box of this program: caption, message, icon, buttons..."""
        return self.driver("msgbox", "--exe", self.win_exe, "--timeout", int(timeout * 1000))

    def no_msgbox(self):
        return not any(w["class"] == "#32770" and w["visible"] for w in self.windows())

    def focus(self):
        return self.window_info(self.main_window()["hwnd"])

    def cursor(self, x=None, y=None):
        args = ["cursor"] if x is None else ["cursor", "--x", x, "--y", y]
        return self.driver(*args)

    def pixels(self, hwnd):
        return {c["rgb"]: c["count"] for c in self.driver("pixels", "--hwnd", hwnd)["colours"]}

    def text_extent(self, face, height, text, bold=False):
        args = ["text-extent", "--face", face, "--height", height, "--text", text]
        return self.driver(*(args + (["--bold"] if bold else [])))

    def text_widths(self, face, height, texts, bold=False):
        """The widths of several texts in one font, and its line height (one driver start)."""
        args = ["text-extent", "--face", face, "--height", height, "--text", ""] + (["--bold"] if bold else [])
        answer = self.driver(*(args + ["--"] + list(texts)))
        return answer["widths"], answer["line_height"]

    def screenshot(self, path):
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        subprocess.run(["import", "-window", "root", path], env=wine_env(), check=True, timeout=60)
        return path

    # --- acting ---
    def raise_window(self, hwnd, timeout=15):
        """Brings the window holding hwnd to the front and waits until nothing covers it, so
        that pointer and keys reach the window the test means, whatever an earlier case left."""
        return self.driver("raise", "--hwnd", hwnd, "--timeout", int(timeout * 1000), timeout=timeout + 30)

    def click(self, control, mode="mouse"):
        if mode == "mouse":
            self.raise_window(control["hwnd"])
        return self.driver("click", "--hwnd", control["hwnd"], "--mode", mode)

    def key(self, *keys, hwnd=None):
        args = ["key", "--keys", ",".join(keys)]
        if hwnd:
            self.raise_window(hwnd)
        return self.driver(*(args + (["--hwnd", hwnd] if hwnd else [])))

    def press(self, box, button, mode="post"):
        if mode == "mouse":
            self.raise_window(box["hwnd"])
        return self.driver("press", "--hwnd", box["hwnd"], "--button", button, "--mode", mode)

    def close(self, mode="syscommand"):
        form = self.main_window()["hwnd"]
        if mode != "syscommand":
            self.raise_window(form)
        return self.driver("close", "--hwnd", form, "--mode", mode)


def wait_no_tool_windows(driver, timeout=30):
    """Waits until no copy of autoreg.exe has a window left in this prefix."""
    def clear():
        return not driver("list-windows", "--exe", "autoreg.exe")["windows"]
    try:
        wait_until(clear, timeout=timeout, interval=0.2, what="earlier copies of autoreg.exe to close")
    except HarnessError:
        left = [(w["class"], w["exe"]) for w in driver("list-windows", "--exe", "autoreg.exe")["windows"]]
        raise HarnessError(f"windows of an earlier autoreg.exe are still up: {left}") from None
