#!/usr/bin/env python3
"""deep_plist.py IN OUT FORMAT DEPTH

Writes to OUT the property list IN (a dictionary) with one more entry, "deep": arrays
nested so that the whole file is DEPTH deep (the root counting one), as FORMAT, "xml" or
"binary". The binary file is written object by object from a flat table, and the XML
file around plistlib's own text, so that no recursion ever walks the deep branch.
"""
import plistlib
import struct
import sys


def binary(root, depth):
    objects = []  # (marker, payload bytes, refs)

    def add(marker, payload=b"", refs=()):
        objects.append((marker, payload, list(refs)))
        return len(objects) - 1

    def value(item):
        if isinstance(item, bool):
            return add(0x09 if item else 0x08)
        if isinstance(item, int):
            return add(0x13, struct.pack(">q", item))
        if isinstance(item, str):
            if item.isascii():
                return add(0x50, item.encode("ascii"))
            return add(0x60, item.encode("utf-16-be"))
        if isinstance(item, list):
            return add(0xA0, refs=[value(member) for member in item])
        if isinstance(item, dict):
            keys = [value(key) for key in item]
            values = [value(member) for member in item.values()]
            return add(0xD0, refs=keys + values)
        raise SystemExit(f"deep_plist.py: no way to write {type(item).__name__}")

    top = value(root)
    inner = add(0xA0)
    for _ in range(depth - 2):
        inner = add(0xA0, refs=[inner])
    marker, payload, refs = objects[top]
    half = len(refs) // 2
    objects[top] = (marker, payload, refs[:half] + [add(0x50, b"deep")] + refs[half:] + [inner])

    def length(marker, count):
        if count < 15:
            return bytes([marker | count])
        return bytes([marker | 0x0F, 0x13]) + struct.pack(">Q", count)

    out = bytearray(b"bplist00")
    offsets = []
    for marker, payload, refs in objects:
        offsets.append(len(out))
        if marker in (0xA0, 0xD0):
            count = len(refs) // 2 if marker == 0xD0 else len(refs)
            out += length(marker, count) + b"".join(struct.pack(">I", ref) for ref in refs)
        elif marker in (0x50, 0x60):
            units = len(payload) // (2 if marker == 0x60 else 1)
            out += length(marker, units) + payload
        else:
            out += bytes([marker]) + payload
    table = len(out)
    out += b"".join(struct.pack(">Q", offset) for offset in offsets)
    out += bytes(6) + bytes([8, 4]) + struct.pack(">QQQ", len(objects), top, table)
    return bytes(out)


def xml(root, depth):
    marked = dict(root, deep="@deep branch@")
    text = plistlib.dumps(marked, fmt=plistlib.FMT_XML).decode("utf-8")
    branch = "<array>" * (depth - 1) + "</array>" * (depth - 1)
    return text.replace("<string>@deep branch@</string>", branch).encode("utf-8")


def main():
    source, target, kind, depth = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    with open(source, "rb") as f:
        root = plistlib.load(f)
    with open(target, "wb") as f:
        f.write(binary(root, depth) if kind == "binary" else xml(root, depth))


if __name__ == "__main__":
    main()
