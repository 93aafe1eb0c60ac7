#!/usr/bin/env python3
# Reads the container of `xlsx_sample --long-name` as outside programs do:
# Python's zipfile must find the entry whose name fills the 16-bit length
# (65,535 bytes, UTF-8), read back its bytes, and find its CRC-32 to be
# zlib's; the entries around it must read back too. unzip is left out: it
# cuts names longer than its own buffer of a few kilobytes.
import sys
import zipfile
import zlib

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


# The name and contents xlsx_sample writes.
LONGEST = 65535
folder = "thư mục/".encode()
name = b""
while len(name) + len(folder) + 4 <= LONGEST:
    name += folder
name += b"a" * (LONGEST - 4 - len(name)) + b".txt"
contents = bytes(range(256)) * 2


def short(n):
    return f"{n[:20]}...{n[-8:]} ({len(n.encode())} bytes)"


try:
    with zipfile.ZipFile(sys.argv[1]) as z:
        infos = z.infolist()
        check([i.filename.encode() for i in infos] == [b"a.txt", name, b"z.txt"],
              f"entries in order: {[short(i.filename) for i in infos]}")
        bad = z.testzip()
        check(bad is None, f"every CRC matches, not that of {short(bad or '')}")
        if len(infos) == 3:
            info = infos[1]
            check(info.flag_bits & 0x800 != 0, "the name is marked UTF-8")
            check(info.compress_type == zipfile.ZIP_STORED, "the entry is stored")
            check(info.file_size == len(contents), f"size {info.file_size}")
            check(info.CRC == zlib.crc32(contents), f"CRC {info.CRC:08x} against zlib's {zlib.crc32(contents):08x}")
            check(z.read(info) == contents, "the contents read back")
            check(z.read("a.txt") == b"hello", "the entry before it reads back")
            check(z.read("z.txt") == b"", "the entry after it reads back")
except zipfile.BadZipFile as e:
    check(False, f"zipfile reads the container: {str(e)[:200]}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
