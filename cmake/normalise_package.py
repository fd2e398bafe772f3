#!/usr/bin/env python3
"""Rewrites packages that cpack made so that their bytes depend on their
files alone, not on who built them, where, when or how:

    normalise_package.py PACKAGE...

.tar.gz, .zip and .deb (whose control and data archives are rewritten the
same way). Every entry is owned by 0/0 with no names, is dated
SOURCE_DATE_EPOCH (or keeps its date where that is unset), has mode 0755
if it is a folder or anyone may run it and 0644 otherwise, and comes in
the order of its name's bytes. gzip's header holds no name and no time;
a .zip's dates are UTC. What these replace: CMake 3.25 records the
builder's user and group, and its folders take the builder's umask; zip
dates are local time; a checkout's files take the umask of whoever cloned
it.
"""

import gzip
import io
import os
import sys
import tarfile
import time
import zipfile

AR_MAGIC = b"!<arch>\n"
AR_HEADER = 60


def main(packages):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    epoch = int(epoch) if epoch else None
    for package in packages:
        with open(package, "rb") as file:
            original = file.read()
        made = normalise(package, original, epoch)
        with open(package, "wb") as file:
            file.write(made)


def normalise(name, data, epoch):
    if name.endswith((".tar.gz", ".tgz")):
        return gzipped(normal_tar(gzip.decompress(data), epoch))
    if name.endswith(".zip"):
        return normal_zip(data, epoch)
    if name.endswith(".deb"):
        return normal_deb(data, epoch)
    sys.exit(f"normalise_package: {name}: not a .tar.gz, .zip or .deb")


def normal_mode(mode, is_folder):
    return 0o755 if is_folder or mode & 0o111 else 0o644


def normal_tar(data, epoch):
    out = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(data)) as source, \
            tarfile.open(fileobj=out, mode="w", format=tarfile.GNU_FORMAT) as made:
        for member in sorted(source.getmembers(), key=lambda m: m.name.encode()):
            member.uid = member.gid = 0
            member.uname = member.gname = ""
            if epoch is not None:
                member.mtime = epoch
            if not member.issym():
                member.mode = normal_mode(member.mode, member.isdir())
            content = source.extractfile(member) if member.isfile() else None
            made.addfile(member, content)
    return out.getvalue()


def gzipped(data):
    out = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=out, compresslevel=9, mtime=0) as packed:
        packed.write(data)
    return out.getvalue()


def normal_zip(data, epoch):
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as source, \
            zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as made:
        for entry in sorted(source.infolist(), key=lambda e: e.filename.encode()):
            date = time.gmtime(epoch)[:6] if epoch is not None else entry.date_time
            info = zipfile.ZipInfo(entry.filename, date_time=date)
            info.create_system = 3  # Unix, so that the modes below are read
            info.external_attr = (normal_mode(entry.external_attr >> 16, entry.is_dir())
                                  | (0o040000 if entry.is_dir() else 0o100000)) << 16
            info.compress_type = zipfile.ZIP_STORED if entry.is_dir() else zipfile.ZIP_DEFLATED
            made.writestr(info, source.read(entry))
    return out.getvalue()


def normal_deb(data, epoch):
    if not data.startswith(AR_MAGIC):
        sys.exit("normalise_package: a .deb that is not an ar archive")
    made = bytearray(AR_MAGIC)
    for name, content in ar_members(data):
        if name.startswith(("control.tar", "data.tar")):
            if not name.endswith(".tar.gz"):
                sys.exit(f"normalise_package: the .deb's {name} is not a .tar.gz")
            content = gzipped(normal_tar(gzip.decompress(content), epoch))
        made += ar_header(name, len(content), epoch or 0) + content
        if len(content) % 2:
            made += b"\n"
    return bytes(made)


def ar_members(data):
    at = len(AR_MAGIC)
    while at < len(data):
        header = data[at:at + AR_HEADER]
        name = header[:16].decode().rstrip().rstrip("/")
        size = int(header[48:58].decode())
        at += AR_HEADER
        yield name, data[at:at + size]
        at += size + size % 2


def ar_header(name, size, mtime):
    return (f"{name:<16}{mtime:<12}{0:<6}{0:<6}{'100644':<8}{size:<10}`\n").encode()


if __name__ == "__main__":
    main(sys.argv[1:])
