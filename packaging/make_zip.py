"""Writes a zip that is the same, byte for byte, whenever the same files are packed: entries
sorted, dated from SOURCE_DATE_EPOCH (the commit's time), with fixed permissions.

usage: make_zip.py OUT.zip FILE...     (each FILE is stored under its base name)

Names outside ASCII (使用说明.html) are stored the way Chinese Windows reads them: in code page
936 in the entry itself, which the zip folders of Windows 7 and 10 and the usual unpackers on
a Chinese system decode with the system's code page, plus Info-ZIP's Unicode path field with
the UTF-8 name, which 7-Zip, Info-ZIP unzip and others prefer when present.
"""
import os
import struct
import sys
import time
import zipfile
import zlib

ANSI = "cp936"
UNICODE_PATH_FIELD = 0x7075


class ChineseWindowsName(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        try:
            return self.filename.encode("ascii"), self.flag_bits
        except UnicodeEncodeError:
            return self.filename.encode(ANSI), self.flag_bits


def entry(name, epoch):
    date = time.gmtime(max(epoch, 315532800))[:6]  # a zip date cannot be before 1980
    info = ChineseWindowsName(name, date_time=date)
    info.create_system = 3  # Unix, so that the permissions below mean what they say
    info.external_attr = (0o100644 << 16)
    info.compress_type = zipfile.ZIP_DEFLATED
    if not name.isascii():
        header_name = name.encode(ANSI)
        utf8 = name.encode("utf-8")
        body = struct.pack("<BI", 1, zlib.crc32(header_name)) + utf8
        info.extra = struct.pack("<HH", UNICODE_PATH_FIELD, len(body)) + body
    return info


def main(out, files):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for path in sorted(files, key=lambda p: os.path.basename(p).encode("utf-8")):
            with open(path, "rb") as f:
                z.writestr(entry(os.path.basename(path), epoch), f.read(), compresslevel=9)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
