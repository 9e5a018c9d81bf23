#!/usr/bin/env python3
"""Writes the ZIP archives the archive tests read, into the folder given.

OUT/src/ holds the loose files; each archive below holds the same files, so a test
compares every entry it reads with the file of the same name.
  py_deflated.zip  deflated by zipfile
  py_stored.zip    stored (method 0) by zipfile
  py_comment.zip   deflated, with an archive comment
  PY.PK3           deflated, named as a .pk3
"""
import os
import sys
import zipfile

out = sys.argv[1]
files = {
    "a.txt": b"".join(b"line %d of the first entry\n" % i for i in range(3000)),
    "dir/b.bin": bytes((i * i * 7 + i // 3) % 256 for i in range(70000)),
    "Docs/Read Me.txt": b"first\r\nsecond\r\nthird\r\n" * 20 + b"no line feed at the end",
    "empty.txt": b"",
}
for name, data in files.items():
    path = os.path.join(out, "src", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write(name, method, comment=b""):
    with zipfile.ZipFile(os.path.join(out, name), "w", method) as z:
        for entry, data in files.items():
            z.writestr(zipfile.ZipInfo(entry), data, compress_type=method)
        z.comment = comment


write("py_deflated.zip", zipfile.ZIP_DEFLATED)
write("py_stored.zip", zipfile.ZIP_STORED)
write("py_comment.zip", zipfile.ZIP_DEFLATED, b"made for the archive tests")
write("PY.PK3", zipfile.ZIP_DEFLATED)
