#!/usr/bin/python3
"""Plays the sync client between two cloud folders on command, for tests of two devices.

    folder_client.py mirror SOURCE TARGET --state FILE [--limit N] [--device ID]

Brings every file below SOURCE to TARGET, one file at a time: each is written under a hidden
temporary name beside its place, then renamed over it. A file that both sides changed since the
last mirror (the state file remembers what each path held then) stays as TARGET has it, and
SOURCE's version lands beside it as "NAME.sync-conflict-STAMP-ID.EXT". Files TARGET still holds
unchanged but SOURCE no longer has are removed. --limit stops after N files, as a client that
is interrupted in the middle of a package. Symbolic links and the client's own files (hidden
names, *.tmp, *.part, conflict copies) are left alone. Prints what it did, one line a file.
"""

import argparse
import datetime
import hashlib
import json
import os
import sys


def client_file(name):
    return (name.startswith(".") or name.endswith(".tmp") or name.endswith(".part")
            or ".sync-conflict-" in name or " (conflicted copy" in name)


def files_below(root):
    found = {}
    for folder, dirs, names in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not client_file(d)
                         and not os.path.islink(os.path.join(folder, d)))
        for name in sorted(names):
            path = os.path.join(folder, name)
            if client_file(name) or os.path.islink(path) or not os.path.isfile(path):
                continue
            found[os.path.relpath(path, root)] = path
    return found


def digest(path):
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


def write_whole(source, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    temp = os.path.join(os.path.dirname(target), "." + os.path.basename(target) + ".tmp")
    with open(source, "rb") as src, open(temp, "wb") as dst:
        dst.write(src.read())
    os.replace(temp, target)


STAMP = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")


def conflict_name(relative, device):
    folder, name = os.path.split(relative)
    stem, dot, ext = name.partition(".")
    stamp = STAMP
    copy = f"{stem}.sync-conflict-{stamp}-{device}" + (f".{ext}" if dot else "")
    return os.path.join(folder, copy)


def mirror(args):
    state = {}
    if os.path.exists(args.state):
        with open(args.state) as handle:
            state = json.load(handle)
    source = files_below(args.source)
    target = files_below(args.target)
    done = 0
    for relative, path in sorted(source.items()):
        if args.limit is not None and done >= args.limit:
            break
        new = digest(path)
        there = os.path.join(args.target, relative)
        old = digest(there) if relative in target else None
        if old == new:
            state[relative] = new
            continue
        last = state.get(relative)
        if old is not None and last is not None and old != last and new != last:
            write_whole(path, os.path.join(args.target, conflict_name(relative, args.device)))
            print("conflict", relative)
        else:
            write_whole(path, there)
            state[relative] = new
            print("copied", relative)
        done += 1
    if args.limit is None or done < args.limit:
        for relative, path in sorted(target.items()):
            if relative not in source and state.get(relative) == digest(path):
                os.remove(path)
                state.pop(relative, None)
                print("removed", relative)
        for folder, dirs, names in os.walk(args.target, topdown=False):
            if folder != args.target and not os.listdir(folder):
                relative = os.path.relpath(folder, args.target)
                if not os.path.isdir(os.path.join(args.source, relative)):
                    os.rmdir(folder)
    with open(args.state, "w") as handle:
        json.dump(state, handle)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    run = sub.add_parser("mirror")
    run.add_argument("source")
    run.add_argument("target")
    run.add_argument("--state", required=True)
    run.add_argument("--limit", type=int)
    run.add_argument("--device", default="DEVICE1")
    args = parser.parse_args()
    return mirror(args)


if __name__ == "__main__":
    sys.exit(main())
