#!/usr/bin/env python3
"""Writes decoder_fuzz seeds: each method fixture's compressed data behind
the 6-byte header that decoder_fuzz reads (method index, flags, size)."""

import os
import struct
import sys
import zipfile

METHODS = [0, 8, 9, 12, 14, 93, 95, 98]  # the order decoder_fuzz uses


def main(fixtures, out):
    for name in sorted(os.listdir(fixtures)):
        if not name.startswith("method-"):
            continue
        path = os.path.join(fixtures, name)
        info = zipfile.ZipFile(path).infolist()[0]
        raw = open(path, "rb").read()
        at = info.header_offset
        name_len, extra_len = struct.unpack("<HH", raw[at + 26:at + 30])
        start = at + 30 + name_len + extra_len
        data = raw[start:start + info.compress_size]
        header = struct.pack("<BBI", METHODS.index(info.compress_type),
                             info.flag_bits & 0xFF, info.file_size)
        with open(os.path.join(out, name[:-4]), "wb") as f:
            f.write(header + data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
