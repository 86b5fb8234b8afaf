#!/usr/bin/env python3
"""Checks that every header compiles on its own.

The libraries are built as unity batches, so a header that only compiles after some other
header works by accident until a new file shifts the batches or a new file includes it first.
Each header under the given folders (default: every folder of src) is compiled alone, included
twice to catch a missing include guard, with the flags of the library that owns its folder,
taken from the build's compile_commands.json. The build must be configured and its precompiled
headers built (scripts/test does both).

Prints one line per failing header with its first errors; exits 1 when any header fails.
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import tempfile


def owning_commands(root, build):
    """Maps each source folder to (working directory, arguments) of a unity batch that has the
    folder on its include path; the batch's own folder wins over one that merely includes it."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    src = os.path.join(root, "src") + os.sep
    build_src = os.path.join(build, "src") + os.sep
    owner, fallback = {}, {}
    for c in commands:
        if "_unity" not in c["file"]:
            continue
        args = shlex.split(c["command"])
        entry = (c["directory"], args)
        # The batch lives below the build folder mirroring its library's source folder.
        if c["file"].startswith(build_src):
            rel = os.path.dirname(c["file"][len(build_src):]).split(os.sep + "CMakeFiles")[0]
            if rel.endswith("_unity"):
                rel = os.path.dirname(rel)
            lib_dir = os.path.join(root, "src", rel)
            owner.setdefault(lib_dir, entry)
        for a in args:
            if a.startswith("-I") and a[2:].startswith(src):
                fallback.setdefault(os.path.normpath(a[2:]), entry)
    return owner, fallback


def compile_alone(header, entry, tmpdir):
    workdir, args = entry
    kept, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c"):
            skip = True
            continue
        kept.append(a)
    probe = os.path.join(tmpdir, header.replace(os.sep, "_") + ".cpp")
    with open(probe, "w") as f:
        f.write('#include "%s"\n#include "%s"\n' % (header, header))
    result = subprocess.run(kept + ["-fsyntax-only", "-Wno-unused-function", probe], cwd=workdir,
                            capture_output=True, text=True)
    os.remove(probe)
    return result.returncode == 0, result.stderr


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folders", nargs="*", help="folders to check, relative to the source root "
                        "(default: every folder of src)")
    parser.add_argument("--build", default=os.path.join(root, "build", "test"),
                        help="configured build folder (default: build/test)")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count(),
                        help="compilers run at once")
    options = parser.parse_args()

    owner, fallback = owning_commands(root, os.path.abspath(options.build))
    folders = options.folders or ["src"]
    headers = []
    for folder in folders:
        for d, _, files in os.walk(os.path.join(root, folder)):
            headers += sorted(os.path.join(d, f) for f in files if f.endswith(".h"))

    def check(header):
        d = os.path.dirname(header)
        entry = owner.get(d) or fallback.get(d)
        probe = d
        while entry is None and probe.startswith(root + os.sep):
            entry = owner.get(probe)
            probe = os.path.dirname(probe)
        if entry is None:
            return header, False, "no library of the build has this folder on its include path"
        return (header,) + compile_alone(header, entry, tmpdir)

    with tempfile.TemporaryDirectory(prefix="check_headers") as tmpdir:
        with concurrent.futures.ThreadPoolExecutor(max(1, options.jobs)) as pool:
            results = list(pool.map(check, headers))

    failed = [(h, err) for h, ok, err in results if not ok]
    for header, err in failed:
        first = [line for line in err.splitlines() if "error" in line][:2] or [err.strip()]
        print("FAIL", os.path.relpath(header, root), "|", " ; ".join(first)[:300])
    print("%d headers, %d failing" % (len(headers), len(failed)), file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
