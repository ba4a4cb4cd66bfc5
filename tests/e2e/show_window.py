"""Shows the tool's window headless and reports what a person would see: saves a screenshot,
prints the caption and every control's text and place, then closes the window.

usage: show_window.py AUTOREG_EXE UIDRIVER_EXE SCREENSHOT.png
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Driver, Tool  # noqa: E402


def main(exe, driver_exe, shot):
    driver = Driver(driver_exe)
    with Tool(exe, driver) as tool:
        form = tool.main_window()
        print(f"window: {form['text']!r}  client {form['client']['width']}x{form['client']['height']}"
              f" at ({form['client']['left']},{form['client']['top']})")
        for c in reversed(tool.children(form["hwnd"])):
            r = c["rect_in_parent"]
            where = "in the group box" if c["parent"] != form["hwnd"] else "on the window"
            print(f"  {c['class']:<9} {r['left']:>3},{r['top']:>3} {r['width']:>3}x{r['height']:<3} {where:<16}"
                  f" {c['text']!r}")
        print(f"focus on: {form['focus_text']!r}")
        tool.screenshot(shot)
        print(f"screenshot: {shot}")
        tool.close("syscommand")
        print(f"closed; exit code {tool.wait_exit()}")


if __name__ == "__main__":
    main(*sys.argv[1:4])
