"""Writes a valid widget tree for the benchmarks.

usage: make_tree.py DIR FILES BYTES FANOUT random|text

FILES files of BYTES bytes, over two levels of FANOUT directories (0: all at
the top). "random" bytes do not compress; "text" is words drawn at random,
which every archive method has something to compress in. One process writes
them all: a process per file would take longer than the benchmark.
"""
import json
import os
import random
import sys

root, files, size, fanout, kind = sys.argv[1], *map(int, sys.argv[2:5]), sys.argv[5]
os.makedirs(root)
manifest = {
    "schemaVersion": 1, "id": "bench.widget", "name": "Bench",
    "version": "1.0.0", "description": "benchmark tree", "author": "bench",
    "license": "MIT", "kind": "desktop-widget",
    "runtime": {"type": "hosted", "entry": "index.html"},
    "compatibility": {"compositors": [], "architectures": []},
    "permissions": {"network": False, "processExecution": False},
}
with open(os.path.join(root, "manifest.json"), "w") as out:
    json.dump(manifest, out)
with open(os.path.join(root, "index.html"), "w") as out:
    out.write("<p>bench</p>\n")

rng = random.Random(7)
if kind == "text":
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(4000)]
    # A pool of text cut into files, so that writing tens of MiB stays quick.
    pool = " ".join(rng.choice(words) for _ in range(400000)).encode()


def contents():
    if kind == "random":
        return os.urandom(size)
    data = bytearray()
    while len(data) < size:
        start = rng.randrange(len(pool) // 2)
        data += pool[start:start + size - len(data)]
    return data


for i in range(files):
    sub = root
    if fanout:
        sub = os.path.join(root, f"d{i % fanout}", f"e{i // fanout % fanout}")
        os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, f"f{i}.bin"), "wb") as out:
        out.write(contents())
