#!/usr/bin/env python3
"""Two builds of the shipped files, from copies of the source tree in two
folders of different names and depths (the second with other file times and
permissions), give the same bytes: every shipped file of both targets, every
symbols file, and the release archives packed from them. Each shipped file
is stripped and names its symbols file by a debug link whose checksum is
that file's, where its entry point reads as a line of its source; each
Windows file carries its version resource and imports only KERNEL32 and
the C runtime.

Usage: reproducible_build.py SOURCE WORK
Builds only the shipped files (target shipped_files) of the win32 and
linux32 presets, without tests or benchmarks.
"""
import os
import re
import shutil
import subprocess
import sys
import zlib

PRESETS = ["win32", "linux32"]
OBJDUMP = {"win32": "i686-w64-mingw32-objdump", "linux32": "objdump"}
OBJCOPY = {"win32": "i686-w64-mingw32-objcopy", "linux32": "objcopy"}
NM = {"win32": "i686-w64-mingw32-nm", "linux32": "nm"}
ADDR2LINE = {"win32": "i686-w64-mingw32-addr2line", "linux32": "addr2line"}
ALLOWED_IMPORTS = {"kernel32.dll", "msvcrt.dll"}


def run(cmd, cwd):
    done = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.exit("%s (in %s) failed:\n%s" % (" ".join(cmd), cwd, done.stdout[-4000:]))
    return done.stdout


def source_files(source):
    listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=source,
                            stdout=subprocess.PIPE, check=True).stdout.decode()
    return [f for f in listed.split("\0") if f and os.path.isfile(os.path.join(source, f))]


def copy_tree(source, files, target, other_times):
    for name in files:
        to = os.path.join(target, name)
        os.makedirs(os.path.dirname(to), exist_ok=True)
        shutil.copyfile(os.path.join(source, name), to)
        shutil.copymode(os.path.join(source, name), to)
        if other_times:
            os.utime(to, (1234567890, 1234567890))
            os.chmod(to, os.stat(to).st_mode | 0o020)


def build(tree):
    for preset in PRESETS:
        run(["cmake", "--preset", preset, "-DBUILD_TESTING=OFF", "-DSE_BENCHMARKS=OFF"], tree)
        run(["cmake", "--build", "--preset", preset, "-j6", "--target", "shipped_files"], tree)
    run(["bash", "scripts/release.sh", "--pack", tree, os.path.join(tree, "out", "release")], tree)


def outputs(tree):
    found = []
    for folder in ["dist/win32", "dist/linux32", "build/win32/symbols", "build/linux32/symbols", "out/release"]:
        for name in sorted(os.listdir(os.path.join(tree, folder))):
            found.append(folder + "/" + name)
    return found


def debug_link(preset, path, scratch):
    """The file name and checksum a file's debug link holds."""
    dumped, copy = os.path.join(scratch, "debuglink"), os.path.join(scratch, "copy")
    run([OBJCOPY[preset], "--dump-section", ".gnu_debuglink=" + dumped, path, copy], scratch)
    with open(dumped, "rb") as f:
        data = f.read()
    return data[:data.index(0)].decode(), int.from_bytes(data[-4:], "little")


def entry_line(preset, symbols):
    """The source line of the file's entry point, as addr2line reads it from the symbols file."""
    table = run([NM[preset], symbols], os.path.dirname(symbols))
    for row in table.splitlines():
        parts = row.split()
        if len(parts) == 3 and parts[1] == "T" and parts[2] in ("getModuleProperties", "_getModuleProperties", "main", "_main"):
            return run([ADDR2LINE[preset], "-e", symbols, "0x" + parts[0]], os.path.dirname(symbols)).strip()
    sys.exit("%s: no entry point in its symbols" % symbols)


def check_shipped(tree, preset, lines):
    """Stripped, linked to its symbols (which read as source lines), and on
    Windows versioned and with its two imports only."""
    checked = 0
    folder = os.path.join(tree, "dist", preset)
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        headers = run([OBJDUMP[preset], "-h", path], folder)
        if ".debug_" in headers:
            sys.exit("%s: still holds debug sections" % path)
        link, crc = debug_link(preset, path, tree)
        if link != name + ".debug":
            sys.exit("%s: its debug link names %s" % (path, link))
        with open(os.path.join(tree, "build", preset, "symbols", link), "rb") as f:
            symbols = f.read()
        if zlib.crc32(symbols) != crc:
            sys.exit("%s: its debug link's checksum is not its symbols file's" % path)
        line = entry_line(preset, os.path.join(tree, "build", preset, "symbols", link))
        if not re.search(r"^/se-modules/modules/\w+/\w+\.cpp:\d+$", line):
            sys.exit("%s: its entry point reads as %r in its symbols file, not a source line" % (link, line))
        lines.append("%s %s" % (name, line))
        if preset == "win32":
            details = run([OBJDUMP[preset], "-p", path], folder)
            imports = {line.split(":", 1)[1].strip().lower() for line in details.splitlines()
                       if line.strip().startswith("DLL Name:")}
            if imports != ALLOWED_IMPORTS:
                sys.exit("%s: imports %s" % (path, sorted(imports)))
            if "Entry: ID: 0x000010" not in details:
                sys.exit("%s: objdump -p finds no version resource (type 16)" % path)
        checked += 1
    return checked


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    trees = [os.path.join(work, "a"), os.path.join(work, "a second folder", "deeper", "tree")]
    files = source_files(source)
    for k, tree in enumerate(trees):
        copy_tree(source, files, tree, other_times=k == 1)
        build(tree)

    first, second = outputs(trees[0]), outputs(trees[1])
    if first != second:
        sys.exit("the builds made different files:\n  %s\n  %s" % (first, second))
    differing = []
    for name in first:
        with open(os.path.join(trees[0], name), "rb") as a, open(os.path.join(trees[1], name), "rb") as b:
            if a.read() != b.read():
                differing.append(name)
    if differing:
        sys.exit("differ between the two folders:\n  " + "\n  ".join(differing))
    print("the same bytes from both folders: %d files (%s)" % (len(first), ", ".join(first)))

    for preset in PRESETS:
        lines = []
        count = check_shipped(trees[0], preset, lines)
        if count != 8:
            sys.exit("dist/%s holds %d files, not the eight" % (preset, count))
        print("dist/%s: %d files stripped, each linked to its symbols file; entry points at %s" % (
            preset, count, ", ".join(lines)))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
