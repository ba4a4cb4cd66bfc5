"""Fails unless every DLL a Windows executable imports ships with Windows itself.

usage: check_imports.py OBJDUMP EXE
"""
import subprocess
import sys

# Part of every Windows from 7 on; msvcrt.dll is the system's own C runtime.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "gdi32.dll", "imm32.dll",
    "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "uxtheme.dll", "version.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll",
}


def imports(objdump, exe):
    out = subprocess.run([objdump, "-p", exe], capture_output=True, text=True, check=True).stdout
    return [line.split(":", 1)[1].strip() for line in out.splitlines() if line.strip().startswith("DLL Name:")]


def main(objdump, exe):
    dlls = imports(objdump, exe)
    foreign = [d for d in dlls if d.lower() not in SYSTEM_DLLS]
    print(f"{exe} imports: {', '.join(dlls)}")
    if not dlls:
        print("no import table found")
        return 1
    if foreign:
        print(f"not part of Windows: {', '.join(foreign)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
