"""Writes a store whose installations.json records the true content digest
of every version, as installs would leave it, for the verify benchmark.

usage: make_digest_store.py ROOT WIDGETS FILES BYTES

Each widget has one version 1.0.0 holding manifest.json, main.qml and FILES
files of BYTES random bytes, all at the top of the version directory. The
digest is computed here from its definition (each file's path, then its
contents, in byte order of the paths), not by zelkon.
"""
import hashlib
import json
import os
import sys

root, widgets, files, size = sys.argv[1], *map(int, sys.argv[2:5])
registry = {}
for i in range(1, widgets + 1):
    wid = f"org.bench.v{i:05d}"
    version_dir = os.path.join(root, "plugins", wid, "1.0.0")
    os.makedirs(version_dir)
    manifest = {
        "schemaVersion": 1, "id": wid, "name": f"Widget {i}",
        "version": "1.0.0", "description": "benchmark widget", "author": "bench",
        "license": "MIT", "kind": "desktop-widget",
        "runtime": {"type": "hosted", "entry": "main.qml"},
        "compatibility": {"compositors": [], "architectures": []},
        "permissions": {"network": False, "processExecution": False},
    }
    contents = {"manifest.json": json.dumps(manifest).encode(), "main.qml": b"Item {}\n"}
    for f in range(files):
        contents[f"asset{f:03d}.bin"] = os.urandom(size)
    sha = hashlib.sha256()
    for name in sorted(contents):
        with open(os.path.join(version_dir, name), "wb") as out:
            out.write(contents[name])
        sha.update(name.encode())
        sha.update(contents[name])
    registry[wid] = {"active": None,
                     "versions": [{"sha256": sha.hexdigest(), "version": "1.0.0"}]}
os.makedirs(os.path.join(root, "config"), exist_ok=True)
with open(os.path.join(root, "installations.json"), "w") as out:
    json.dump(registry, out, indent=2, sort_keys=True)
    out.write("\n")
