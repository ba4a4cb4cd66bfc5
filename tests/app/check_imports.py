"""Fails unless every DLL a Windows executable imports is one of Windows' KnownDLLs.

The tool runs elevated from a folder its user chose. For a DLL it imports, the loader looks
beside the executable first, unless the DLL is a KnownDLL, which always comes from the
system's own mapped copy. So a DLL outside that list, imported, is one that a file planted
beside autoreg.exe can replace; the tool loads such DLLs itself, from the system folder.

usage: check_imports.py OBJDUMP EXE
"""
import subprocess
import sys

# The KnownDLLs of Windows 7 (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\
# KnownDLLs, and its KnownDLLs32 twin under WOW64) that a program like ours may import; every
# later Windows keeps them. Not here although shipped with Windows: comctl32 (side by side),
# version, uxtheme, crypt32, secur32, winmm, wsock32.
KNOWN_DLLS = {
    "advapi32.dll", "comdlg32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "ws2_32.dll",
}


def imports(objdump, exe):
    out = subprocess.run([objdump, "-p", exe], capture_output=True, text=True, check=True).stdout
    return [line.split(":", 1)[1].strip() for line in out.splitlines() if line.strip().startswith("DLL Name:")]


def main(objdump, exe):
    dlls = imports(objdump, exe)
    foreign = [d for d in dlls if d.lower() not in KNOWN_DLLS]
    print(f"{exe} imports: {', '.join(dlls)}")
    if not dlls:
        print("no import table found")
        return 1
    if foreign:
        print(f"not KnownDLLs, so a copy beside the exe would be loaded: {', '.join(foreign)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
