#!/usr/bin/python3
"""Reads a keyed archive with plistlib alone and prints it as JSON.

Usage: read_archive.py FILE [SKIP]   (SKIP bytes before the archive are printed as a UUID)
Objects of classes other than arrays, dictionaries and dates print as {"$classname": ...}
with their own keys.
"""
import json
import plistlib
import sys
import uuid


def resolve(objects, value):
    if isinstance(value, plistlib.UID):
        return objects[value.data]
    return value


def as_python(objects, value, depth=0):
    value = resolve(objects, value)
    if depth > 30:
        raise ValueError("too deep")
    if isinstance(value, dict) and "$class" in value:
        cls = resolve(objects, value["$class"])["$classname"]
        if cls in ("NSDictionary", "NSMutableDictionary"):
            keys = [as_python(objects, k, depth + 1) for k in value["NS.keys"]]
            vals = [as_python(objects, v, depth + 1) for v in value["NS.objects"]]
            return dict(zip(keys, vals))
        if cls in ("NSArray", "NSMutableArray"):
            return [as_python(objects, v, depth + 1) for v in value["NS.objects"]]
        if cls == "NSDate":
            return {"$date": value["NS.time"]}
        out = {"$classname": cls}
        for key, item in value.items():
            if key != "$class":
                out[key] = as_python(objects, item, depth + 1)
        return out
    if value == "$null":
        return None
    if isinstance(value, bytes):
        return {"$data": value.hex()}
    return value


def main():
    with open(sys.argv[1], "rb") as handle:
        data = handle.read()
    skip = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    result = {}
    if skip:
        result["identifier"] = str(uuid.UUID(bytes=data[:skip])).upper()
    archive = plistlib.loads(data[skip:])
    assert archive["$archiver"] == "NSKeyedArchiver"
    objects = archive["$objects"]
    result["root"] = as_python(objects, archive["$top"]["root"])
    print(json.dumps(result, sort_keys=True))


if __name__ == "__main__":
    main()
