"""Checks the autoreg.exe we ship without running it (32-bit PEs cannot run on our build
machines): a PE32 for i386, no build time in its header, at most 1 MiB, importing only
Windows' KnownDLLs (so no DLL planted beside it is loaded), with the file version and the icon
in its resources.

usage: check_exe.py OBJDUMP EXE VERSION      (VERSION like 1.0.0.8)
Prints one line per check; exits 1 if any fails.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app"))
from check_imports import KNOWN_DLLS, imports  # noqa: E402

MAX_SIZE = 1024 * 1024
IMAGE_FILE_MACHINE_I386 = 0x014C
PE32_MAGIC = 0x010B
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, self.timestamp = struct.unpack_from("<HHI", data, pe + 4)
        optional_size = struct.unpack_from("<H", data, pe + 20)[0]
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        # Data directories follow the 96-byte PE32 optional header; entry 2 is the resources.
        self.resource_rva = struct.unpack_from("<I", data, opt + 96 + 2 * 8)[0] if self.magic == PE32_MAGIC else 0
        self.sections = []
        for i in range(sections):
            off = opt + optional_size + 40 * i
            vsize, rva, raw_size, raw = struct.unpack_from("<IIII", data, off + 8)
            self.sections.append((rva, max(vsize, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} is in no section")

    def resource_types(self):
        """The resource type IDs at the root of the resource tree."""
        if not self.resource_rva:
            return set()
        root = self.offset(self.resource_rva)
        named, ids = struct.unpack_from("<HH", self.data, root + 12)
        entries = root + 16
        return {struct.unpack_from("<I", self.data, entries + 8 * i)[0] for i in range(named, named + ids)}

    def file_version(self):
        at = self.data.find(struct.pack("<I", VS_FIXEDFILEINFO_SIGNATURE))
        if at < 0:
            return None
        ms, ls = struct.unpack_from("<II", self.data, at + 8)
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def main(objdump, exe, version):
    with open(exe, "rb") as f:
        pe = Pe(f.read())
    dlls = imports(objdump, exe)
    foreign = [d for d in dlls if d.lower() not in KNOWN_DLLS]
    types = pe.resource_types()
    size = os.path.getsize(exe)
    checks = [
        ("PE32 for i386", pe.magic == PE32_MAGIC and pe.machine == IMAGE_FILE_MACHINE_I386,
         f"magic {pe.magic:#06x}, machine {pe.machine:#06x}"),
        ("no build time in the header", pe.timestamp == 0, f"time stamp {pe.timestamp}"),
        ("at most 1 MiB", size <= MAX_SIZE, f"{size} bytes"),
        ("imports only KnownDLLs", bool(dlls) and not foreign,
         ", ".join(dlls) + (f"; not KnownDLLs: {', '.join(foreign)}" if foreign else "")),
        (f"file version {version}", RT_VERSION in types and pe.file_version() == version,
         f"version {pe.file_version()}"),
        ("the icon", {RT_ICON, RT_GROUP_ICON} <= types, f"resource types {sorted(types)}"),
    ]
    for name, ok, detail in checks:
        print(f"{'ok  ' if ok else 'FAIL'} {name}: {detail}")
    return 0 if all(ok for _, ok, _ in checks) else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
