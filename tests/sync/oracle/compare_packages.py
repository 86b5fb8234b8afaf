#!/usr/bin/env python3
"""Compares two database packages file by file (SHA-256), leaving out the sync metadata file.

Prints a JSON list of the differences, each {"path": relative path, "only": "a"|"b"} or
{"path": relative path, "differs": true}, sorted by path. Symbolic links are listed as such
and never followed.
"""
import hashlib
import json
import os
import sys

SKIPPED = {"syncMetadata.kvmetadata"}


def digests(root):
    result = {}
    for folder, dirs, files in os.walk(root, followlinks=False):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            if relative in SKIPPED:
                continue
            if os.path.islink(path):
                result[relative] = "link:" + os.readlink(path)
                continue
            with open(path, "rb") as handle:
                result[relative] = hashlib.sha256(handle.read()).hexdigest()
    return result


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: compare_packages.py PACKAGE_A PACKAGE_B\n")
        return 2
    a, b = digests(sys.argv[1]), digests(sys.argv[2])
    differences = []
    for path in sorted(set(a) | set(b)):
        if path not in b:
            differences.append({"path": path, "only": "a"})
        elif path not in a:
            differences.append({"path": path, "only": "b"})
        elif a[path] != b[path]:
            differences.append({"path": path, "differs": True})
    json.dump(differences, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
