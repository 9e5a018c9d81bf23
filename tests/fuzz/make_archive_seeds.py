#!/usr/bin/env python3
"""Writes the seed corpora of fuzz_rpk and fuzz_zip (small archives of each shape the
readers know) into corpus/rpk and corpus/zip beside this script."""
import io
import os
import zipfile

here = os.path.dirname(os.path.abspath(__file__))


def rpk(*entries, tail=b""):
    out = b""
    for name, data in entries:
        out += b"[[NEW_ENTRY:" + name + b":" + str(len(data)).encode() + b"]\n" + data + b"\n"
    return out + tail


def zipped(method, files, comment=b""):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in files:
            z.writestr(zipfile.ZipInfo(name), data, compress_type=method)
        z.comment = comment
    return buf.getvalue()


text = b"hello archive\r\nsecond line\n" * 4
seeds = {
    "rpk/two": rpk((b"a.png", b"PNGDATA"), (b"dir/b.wav", text)),
    "rpk/cr_header": b"[[NEW_ENTRY:a:3]\r\nabc\n",
    "rpk/truncated": rpk((b"a", b"xyz"), tail=b"[[NEW_ENTRY:b:9"),
    "rpk/dirs": rpk((b"gfx/ui/c.png", b"c"), (b"win\\e.txt", b"e"), (b"~x", b"")),
    "zip/deflated": zipped(zipfile.ZIP_DEFLATED, [("a.txt", text), ("dir/b.bin", bytes(range(64)) * 3)]),
    "zip/stored": zipped(zipfile.ZIP_STORED, [("s.txt", b"stored"), ("empty", b"")]),
    "zip/comment": zipped(zipfile.ZIP_DEFLATED, [("c.txt", text)], b"note"),
    "zip/empty": zipped(zipfile.ZIP_DEFLATED, []),
}
for name, data in seeds.items():
    path = os.path.join(here, "corpus", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
