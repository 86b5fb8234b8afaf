#!/usr/bin/python3
"""Oracle for the archived import-settings dictionaries, read with plistlib alone (independent of
our archive code): prints {key: kind} as JSON, kind one of "bool", "int", "date", "other"; exit 1
when the file is not a keyed archive of one dictionary.

  read_settings_archive.py FILE
"""
import json
import plistlib
import sys


def main(path):
    with open(path, "rb") as f:
        archive = plistlib.load(f)
    objects = archive["$objects"]
    root = objects[archive["$top"]["root"]]

    def deref(value):
        return objects[value] if isinstance(value, plistlib.UID) else value

    classes = deref(root["$class"])["$classes"]
    if "NSDictionary" not in classes:
        raise SystemExit("root is not a dictionary: %r" % classes)
    kinds = {}
    for key, value in zip(root["NS.keys"], root["NS.objects"]):
        value = deref(value)
        if isinstance(value, bool):
            kind = "bool"
        elif isinstance(value, int):
            kind = "int"
        elif isinstance(value, dict) and "NS.time" in value:
            kind = "date"
        else:
            kind = "other"
        kinds[deref(key)] = kind
    print(json.dumps(kinds, sort_keys=True))


if __name__ == "__main__":
    main(sys.argv[1])
