#!/usr/bin/env python3
"""Packs a folder into a zip archive whose bytes depend on the files' names
and contents alone: entries in sorted order under one top folder, every
time 1980-01-01 00:00, every file 0644, one compression level, and a
SHA-256 list of the files (SHA256SUMS, as sha256sum -c reads it) packed
beside them.

Usage: release_archive.py FOLDER ARCHIVE.zip
The archive's top folder takes FOLDER's name.
"""
import hashlib
import os
import sys
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)
SUMS = "SHA256SUMS"


def files_under(folder):
    found = []
    for parent, dirs, names in os.walk(folder):
        dirs.sort()
        for name in names:
            path = os.path.join(parent, name)
            found.append(os.path.relpath(path, folder).replace(os.sep, "/"))
    return sorted(f for f in found if f != SUMS)


def entry(name):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 3  # Unix, so that the permissions below are read
    info.external_attr = 0o100644 << 16
    return info


def pack(folder, archive):
    top = os.path.basename(os.path.normpath(folder))
    files = files_under(folder)
    sums = []
    with zipfile.ZipFile(archive + ".part", "w") as z:
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            sums.append("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name))
            z.writestr(entry(top + "/" + name), data, compresslevel=9)
        z.writestr(entry(top + "/" + SUMS), "".join(sums).encode(), compresslevel=9)
    os.replace(archive + ".part", archive)
    return len(files)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    count = pack(sys.argv[1], sys.argv[2])
    print("%s: %d files and %s" % (sys.argv[2], count, SUMS))


if __name__ == "__main__":
    main()
