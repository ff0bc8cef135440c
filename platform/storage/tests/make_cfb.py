#!/usr/bin/env python3
"""A small, independent compound file writer used as a test helper.

Builds a compound file by hand, straight from the published format, so that
the reader under test meets a file it did not write itself. The layout differs
on purpose from the one the library writes: FAT sectors first, then the
directory, the mini FAT, the mini stream and the big streams; sibling trees
are chains through the right links.

Usage: make_cfb.py OUTPUT [3|4]
The tree written (contents are byte patterns, see pattern()):
  Small            stream, 11 bytes  "hello small"
  Big              stream, 10000 bytes pattern(10000, 7)
  Sub/             storage
    Inner          stream, 10 bytes "inner text"
    Deeper/        storage
      Huge         stream, 70000 bytes pattern(70000, 3)
      Tiny         stream, 0 bytes
"""
import struct
import sys

ENDOFCHAIN = 0xFFFFFFFE
FREESECT = 0xFFFFFFFF
FATSECT = 0xFFFFFFFD
NOSTREAM = 0xFFFFFFFF


def pattern(n, seed):
    return bytes((i * seed + 11) % 251 for i in range(n))


def tree():
    return ("Root Entry", [
        ("Small", b"hello small"),
        ("Big", pattern(10000, 7)),
        ("Sub", [
            ("Inner", b"inner text"),
            ("Deeper", [
                ("Huge", pattern(70000, 3)),
                ("Tiny", b""),
            ]),
        ]),
    ])


def sort_key(name):
    return (len(name), name.upper())


def build(version):
    shift = 9 if version == 3 else 12
    ss = 1 << shift
    cutoff = 4096

    # Flatten the directory: depth first, each storage's children sorted.
    entries = []  # dicts

    def add(name, content):
        idx = len(entries)
        e = {"name": name, "left": NOSTREAM, "right": NOSTREAM, "child": NOSTREAM,
             "start": ENDOFCHAIN, "size": 0}
        entries.append(e)
        if isinstance(content, list):
            e["type"] = 1
            kids = sorted(content, key=lambda c: sort_key(c[0]))
            ids = [add(n, c) for n, c in kids]
            for a, b in zip(ids, ids[1:]):
                entries[a]["right"] = b
            if ids:
                e["child"] = ids[0]
        else:
            e["type"] = 2
            e["data"] = content
            e["size"] = len(content)
        return idx

    add(*tree())
    entries[0]["type"] = 5

    # Mini stream for small streams.
    mini = bytearray()
    minifat = []
    for e in entries:
        if e["type"] == 2 and 0 < e["size"] < cutoff:
            n = (e["size"] + 63) // 64
            e["start"] = len(minifat)
            for i in range(n):
                minifat.append(len(minifat) + 1 if i + 1 < n else ENDOFCHAIN)
            mini += e["data"] + b"\0" * (n * 64 - e["size"])

    def sectors_for(nbytes):
        return (nbytes + ss - 1) // ss

    dir_bytes = len(entries) * 128
    minifat_bytes = len(minifat) * 4
    big = [e for e in entries if e["type"] == 2 and e["size"] >= cutoff]
    content = (sectors_for(dir_bytes) + sectors_for(minifat_bytes) + sectors_for(len(mini))
               + sum(sectors_for(e["size"]) for e in big))
    per = ss // 4
    nfat = 1
    while nfat * per < nfat + content:
        nfat += 1
    assert nfat <= 109

    fat = [FREESECT] * (nfat * per)
    for i in range(nfat):
        fat[i] = FATSECT
    body = []  # sectors after the FAT
    next_sector = [nfat]

    def place(data):
        if not data:
            return ENDOFCHAIN
        n = sectors_for(len(data))
        start = next_sector[0]
        for i in range(n):
            fat[start + i] = start + i + 1 if i + 1 < n else ENDOFCHAIN
            chunk = data[i * ss:(i + 1) * ss]
            body.append(chunk + b"\0" * (ss - len(chunk)))
        next_sector[0] += n
        return start

    # The directory is placed after we know the big streams' starts, but its
    # sectors are reserved first so it comes right after the FAT.
    dir_start = next_sector[0]
    ndir = sectors_for(dir_bytes)
    for i in range(ndir):
        fat[dir_start + i] = dir_start + i + 1 if i + 1 < ndir else ENDOFCHAIN
        body.append(None)
    next_sector[0] += ndir
    minifat_start = place(b"".join(struct.pack("<I", v) for v in minifat))
    mini_start = place(bytes(mini))
    for e in big:
        e["start"] = place(e["data"])
    entries[0]["start"] = mini_start
    entries[0]["size"] = len(mini)

    dirdata = bytearray()
    for e in entries:
        raw = e["name"].encode("utf-16-le")
        rec = raw + b"\0" * (64 - len(raw))
        rec += struct.pack("<HBB", len(raw) + 2, e["type"], 1)
        rec += struct.pack("<III", e["left"], e["right"], e["child"])
        rec += b"\0" * 16 + struct.pack("<I", 0) + b"\0" * 16
        rec += struct.pack("<I", e["start"] if e["type"] != 1 else 0)
        rec += struct.pack("<Q", e["size"])
        assert len(rec) == 128
        dirdata += rec
    while len(dirdata) % ss:
        dirdata += b"\0" * 64 + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", NOSTREAM, NOSTREAM, NOSTREAM) + b"\0" * 52
    for i in range(ndir):
        body[i] = bytes(dirdata[i * ss:(i + 1) * ss])

    header = bytearray(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16)
    header += struct.pack("<HHHHH", 0x3E, version, 0xFFFE, shift, 6)
    header += b"\0" * 6
    header += struct.pack("<I", ndir if version == 4 else 0)
    header += struct.pack("<I", nfat)
    header += struct.pack("<I", dir_start)
    header += struct.pack("<I", 0)
    header += struct.pack("<I", cutoff)
    header += struct.pack("<I", minifat_start if minifat else ENDOFCHAIN)
    header += struct.pack("<I", sectors_for(minifat_bytes))
    header += struct.pack("<I", ENDOFCHAIN)
    header += struct.pack("<I", 0)
    difat = list(range(nfat)) + [FREESECT] * (109 - nfat)
    header += b"".join(struct.pack("<I", v) for v in difat)
    assert len(header) == 512
    header += b"\0" * (ss - 512)

    fatdata = b"".join(struct.pack("<I", v) for v in fat)
    return bytes(header) + fatdata + b"".join(body)


def main():
    out = sys.argv[1]
    version = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with open(out, "wb") as f:
        f.write(build(version))


if __name__ == "__main__":
    main()
