#!/usr/bin/env python3
"""Writes the seed fonts of fuzz_font: a minimal TrueType font (a square for 'A', a
triangle for 'B', an empty glyph for the rest) and a few damaged forms of it, each after
the byte that gives the size. Run from
this folder: python3 make_font_seeds.py corpus/font"""
import os
import struct
import sys


def glyph(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    out = struct.pack(">hhhhh", 1, min(xs), min(ys), max(xs), max(ys))
    out += struct.pack(">H", len(points) - 1) + struct.pack(">H", 0)
    out += bytes([0x01] * len(points))  # on curve, 16-bit deltas
    px = py = 0
    for x, _ in points:
        out += struct.pack(">h", x - px)
        px = x
    for _, y in points:
        out += struct.pack(">h", y - py)
        py = y
    if len(out) % 2:
        out += b"\0"
    return out


def font(cff=False):
    glyphs = [b"", glyph([(100, 0), (100, 700), (600, 700), (600, 0)]),
              glyph([(50, 0), (350, 700), (650, 0)])]
    loca, glyf = [], b""
    for g in glyphs:
        loca.append(len(glyf) // 2)
        glyf += g
    loca.append(len(glyf) // 2)
    n = len(glyphs)
    tables = {
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 0, 1000,
                             0, 0, 0, -200, 700, 800, 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">IhhhHhhhhhhhhhhhH", 0x10000, 800, -200, 0, 700, 0, 0, 650, 1,
                             0, 0, 0, 0, 0, 0, 0, n),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x10000, n, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                             0),
        b"hmtx": b"".join(struct.pack(">Hh", 700, 50) for _ in range(n)),
        b"loca": b"".join(struct.pack(">H", x) for x in loca),
        b"glyf": glyf,
    }
    if cff:
        # OpenType with CFF outlines: the outlines in "CFF ", a short maxp, no loca/glyf.
        del tables[b"loca"], tables[b"glyf"]
        tables[b"maxp"] = struct.pack(">IH", 0x5000, n)
        tables[b"CFF "] = cff_table()
    # cmap: Windows Unicode, format 4, 'A' -> 1, 'B' -> 2, and the closing segment.
    ends, starts, deltas = [0x41, 0x42, 0xFFFF], [0x41, 0x42, 0xFFFF], [1 - 0x41, 2 - 0x42, 1]
    seg = len(ends)
    sub = struct.pack(">HHHHHHH", 4, 0, 0, seg * 2, 4, 1, seg * 2 - 4)
    sub += b"".join(struct.pack(">H", e) for e in ends) + b"\0\0"
    sub += b"".join(struct.pack(">H", s) for s in starts)
    sub += b"".join(struct.pack(">h", d) for d in deltas)
    sub += b"\0\0" * seg
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    tables[b"cmap"] = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    tags = sorted(tables)
    out = (b"OTTO" if cff else struct.pack(">I", 0x10000)) + struct.pack(">HHHH", len(tags), 64, 2,
                                                                         len(tags) * 16 - 64)
    offset = 12 + 16 * len(tags)
    body = b""
    for t in tags:
        data = tables[t]
        out += t + struct.pack(">III", 0, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


def with_line(f, ascender, descender):
    # The hhea table's ascender and descender (at 4 and 6 into it) set as given.
    count = struct.unpack(">H", f[4:6])[0]
    for i in range(count):
        rec = f[12 + 16 * i: 28 + 16 * i]
        if rec[:4] == b"hhea":
            at = struct.unpack(">I", rec[8:12])[0]
            return f[:at + 4] + struct.pack(">hh", ascender, descender) + f[at + 8:]
    raise ValueError("no hhea table")


def cff_number(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        return bytes([(v - 108) // 256 + 247, (v - 108) % 256])
    if -1131 <= v <= -108:
        return bytes([(-v - 108) // 256 + 251, (-v - 108) % 256])
    return b"\x1c" + struct.pack(">h", v)


def cff_index(items):
    # Offsets of one byte suffice for the small items here.
    if not items:
        return b"\0\0"
    offsets, at = [1], 1
    for it in items:
        at += len(it)
        offsets.append(at)
    assert at < 256
    return struct.pack(">HB", len(items), 1) + bytes(offsets) + b"".join(items)


def cff_table():
    # Glyph programs: .notdef empty, 'A' a square, 'B' a triangle (moves and lines).
    def outline(points):
        out, px, py = b"", 0, 0
        for i, (x, y) in enumerate(points):
            out += cff_number(x - px) + cff_number(y - py) + (b"\x15" if i == 0 else b"\x05")
            px, py = x, y
        return out + b"\x0e"
    charstrings = [b"\x0e", outline([(100, 0), (100, 700), (600, 700), (600, 0)]),
                   outline([(50, 0), (350, 700), (650, 0)])]
    private = cff_number(0) + b"\x14" + cff_number(0) + b"\x15"
    header, names = b"\x01\x00\x04\x01", cff_index([b"Seed"])
    strings, subrs = cff_index([]), cff_index([])

    def long_int(v):
        return b"\x1d" + struct.pack(">i", v)
    # The top dictionary has a fixed size, so the offsets it gives can be worked out.
    top_size = len(cff_index([long_int(0) + b"\x11" + long_int(0) + long_int(0) + b"\x12"]))
    chars_at = len(header) + len(names) + top_size + len(strings) + len(subrs)
    chars = cff_index(charstrings)
    private_at = chars_at + len(chars)
    top = cff_index([long_int(chars_at) + b"\x11" + long_int(len(private)) + long_int(private_at) +
                     b"\x12"])
    return header + names + top + strings + subrs + chars + private


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "corpus/font"
    os.makedirs(folder, exist_ok=True)
    f = font()
    seeds = {
        "tiny.ttf": f,
        "truncated.ttf": f[: len(f) // 2],
        "header_only.ttf": f[:12],
        "png_named_ttf": b"\x89PNG\r\n\x1a\n" + b"\0" * 32,
        "bad_offsets.ttf": f[:28] + struct.pack(">I", 0x7FFFFFF0) + f[32:],
        "tiny_cff.otf": font(cff=True),
        "ascender_32767.ttf": with_line(f, 32767, -200),
        "descender_min.otf": with_line(font(cff=True), 800, -32768),
    }
    # The fuzz target takes the font size from the first byte.
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(bytes([11]) + data)


if __name__ == "__main__":
    main()
