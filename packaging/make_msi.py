#!/usr/bin/env python3
"""Writes the installer, autoreg-<version>.msi, from a folder holding what it installs
(autoreg.exe, 使用说明.html, LICENSE.txt, and autoreg.ini when the exe has no settings built
in), with Debian's wixl and msibuild (msitools), the same bytes whenever the same files are
packed at the same SOURCE_DATE_EPOCH.

usage: make_msi.py STAGE_DIR FILE_VERSION OUT.msi [PUBLISHER]

What wixl 0.101 needs done afterwards, and why:
- It drops every table string outside ASCII (the product's name, the publisher, the guide's
  file name, the shortcuts' names, the downgrade message) because it fills the tables before it
  sets the database's code page. So the code page (936) is forced first and those strings are
  written again with SQL, and a check fails the build should one still be empty.
- It has no element for the RemoveFile table: the run log the tool writes beside itself
  (autoreg.log, autoreg.log.1) gets its rows here, so an uninstall leaves nothing.
- It schedules the removal of an older version before the new one is installed, which would
  take the run log with it: the removal goes after InstallFinalize, so the old package's
  components that the new one keeps (all of them, by their fixed GUIDs) stay, and so does the
  log.
- It writes the summary's texts in UTF-8 under the code page it declares (936): Explorer would
  show them garbled. The summary keeps to ASCII ("autoreg"); the names a user reads in Programs
  and Features are the Property table's.
- It stores each file's modification time in the cabinet: the files are packed from copies
  dated SOURCE_DATE_EPOCH.
- It takes no package code and stamps the summary with the time of the build: the package
  code is derived from the version and the packed files, and both times are set to
  SOURCE_DATE_EPOCH.

Windows Installer compares only the first three parts of a version, so the file version
a.b.c.d becomes the product version a.b.(1000 c + d): 1.0.0.8 is 1.0.8, and 1.0.0.9 (1.0.9)
upgrades it in place.
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
NAME = "远程抄报注册文件更新工具"
DEFAULT_PUBLISHER = "示例税务服务中心"
DOWNGRADE = "已经安装了更新版本的远程抄报注册文件更新工具。"
# Our own namespace for the GUIDs derived here; the upgrade code in autoreg.wxs never changes.
NAMESPACE = uuid.UUID("6f1c3c52-8d0e-4f0b-9a51-2f4c1d7e9b30")
FILES = ["autoreg.exe", "使用说明.html", "LICENSE.txt"]
VT_FILETIME = 64
EPOCH_AS_FILETIME = 116444736000000000  # 1970-01-01 in 100 ns since 1601-01-01


def product_version(file_version):
    a, b, c, d = (int(x) for x in file_version.split("."))
    if not (a < 256 and b < 256 and c <= 65 and d < 1000):
        raise SystemExit(f"make_msi: file version {file_version} does not fit a product version")
    return f"{a}.{b}.{1000 * c + d}"


def guid(text):
    return str(uuid.uuid5(NAMESPACE, text)).upper()


def run(*cmd, cwd=None, env=None):
    done = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True)
    # wixl says "unimplemented" of attributes it ignores; only a failure is ours to report.
    if done.returncode != 0:
        raise SystemExit(f"make_msi: {' '.join(cmd)} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


def sql(msi, *queries):
    args = []
    for q in queries:
        args += ["-q", q]
    run("msibuild", msi, *args)


def quoted(text):
    return "'" + text.replace("'", "''") + "'"


def filetime(seconds):
    return EPOCH_AS_FILETIME + int(seconds) * 10_000_000


def set_summary_times(msi, start, end, epoch):
    """The summary stream's two times (created, last saved) are the only bytes of a build that
    change with the clock: each is a VT_FILETIME value between the build's start and end."""
    with open(msi, "rb") as f:
        data = bytearray(f.read())
    low, high = filetime(start - 2), filetime(end + 2)
    marker = struct.pack("<I", VT_FILETIME)
    found = 0
    at = data.find(marker)
    while at >= 0:
        value = struct.unpack_from("<Q", data, at + 4)[0] if at + 12 <= len(data) else 0
        if low <= value <= high:
            struct.pack_into("<Q", data, at + 4, filetime(epoch))
            found += 1
        at = data.find(marker, at + 1)
    if found != 2:
        raise SystemExit(f"make_msi: found {found} build times in the summary, not 2")
    with open(msi, "wb") as f:
        f.write(data)


def check_names(msi):
    """Every name a user sees came through."""
    shown = run("msiinfo", "export", msi, "Property") + run("msiinfo", "export", msi, "Shortcut") + \
        run("msiinfo", "export", msi, "File")
    for text in (NAME, "使用说明.html"):
        if text not in shown:
            raise SystemExit(f"make_msi: {text} is missing from the package")


def main():
    if len(sys.argv) not in (4, 5):
        raise SystemExit(__doc__)
    stage, file_version, out = sys.argv[1:4]
    publisher = sys.argv[4] if len(sys.argv) == 5 else DEFAULT_PUBLISHER
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    with_template = os.path.exists(os.path.join(stage, "autoreg.ini"))
    packed = FILES + (["autoreg.ini"] if with_template else [])
    digest = hashlib.sha256(file_version.encode())
    for name in packed:
        with open(os.path.join(stage, name), "rb") as f:
            digest.update(name.encode() + b"\0" + f.read())
    version = product_version(file_version)
    with open(os.path.join(HERE, "autoreg.wxs"), encoding="utf-8") as f:
        wxs = f.read()
    for key, value in {"@PRODUCT_CODE@": guid("product " + version),
                       "@PACKAGE_CODE@": guid("package " + digest.hexdigest()),
                       "@VERSION@": version, "@PUBLISHER@": "publisher",
                       "@WITH_TEMPLATE@": "yes" if with_template else "no"}.items():
        wxs = wxs.replace(key, value)
    work = tempfile.mkdtemp(prefix="make-msi-")
    try:
        source = os.path.join(work, "autoreg.wxs")
        with open(source, "w", encoding="utf-8") as f:
            f.write(wxs)
        files = os.path.join(work, "files")
        os.makedirs(files)
        for name in packed:
            shutil.copyfile(os.path.join(stage, name), os.path.join(files, name))
            os.utime(os.path.join(files, name), (epoch, epoch))
        built = os.path.join(work, "autoreg.msi")
        start = time.time()
        # wixl looks for each File's Source relative to where it runs.
        run("wixl", "-a", "x86", "-o", built, source, cwd=files)
        force = os.path.join(work, "_ForceCodepage.idt")
        with open(force, "w", newline="") as f:
            f.write("\r\n\r\n936\t_ForceCodepage\r\n")
        run("msibuild", built, "-i", force)
        sql(built,
            f"UPDATE `Property` SET `Value` = {quoted(NAME)} WHERE `Property` = 'ProductName'",
            f"UPDATE `Property` SET `Value` = {quoted(publisher)} WHERE `Property` = 'Manufacturer'",
            "UPDATE `File` SET `FileName` = 'GUIDE.HTM|使用说明.html' WHERE `File` = 'guide'",
            f"UPDATE `Shortcut` SET `Name` = {quoted('AUTOREG|' + NAME)}",
            f"UPDATE `LaunchCondition` SET `Description` = {quoted(DOWNGRADE)}",
            "UPDATE `InstallExecuteSequence` SET `Sequence` = 6650 WHERE `Action` = 'RemoveExistingProducts'",
            "INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) "
            "VALUES ('RunLog', 'Program', 'AUTOREG.LOG|autoreg.log', 'INSTALLDIR', 2)",
            "INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) "
            "VALUES ('OlderRunLog', 'Program', 'AUTOREG.1|autoreg.log.1', 'INSTALLDIR', 2)")
        run("msibuild", built, "-s", "autoreg", "autoreg", "Intel;2052", "{" + guid("package " + digest.hexdigest()) + "}")
        end = time.time()
        set_summary_times(built, start, end, epoch)
        check_names(built)
        shutil.move(built, out)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
