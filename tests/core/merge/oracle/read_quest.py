#!/usr/bin/python3
"""Reads an archived merge question with plistlib alone and prints what it holds."""
import plistlib
import sys


def resolve(objects, value):
    if isinstance(value, plistlib.UID):
        return objects[value.data]
    return value


def as_python(objects, value, depth=0):
    value = resolve(objects, value)
    if depth > 20:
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
            return value["NS.time"]
        return {"$classname": cls}
    if value == "$null":
        return None
    return value


def main():
    with open(sys.argv[1], "rb") as handle:
        archive = plistlib.load(handle)
    assert archive["$archiver"] == "NSKeyedArchiver"
    objects = archive["$objects"]
    root = resolve(objects, archive["$top"]["root"])
    print("class=" + resolve(objects, root["$class"])["$classname"])
    object_a = as_python(objects, root["objectA"])
    print("objectA.ObjectClass=" + object_a["ObjectClass"])
    print("objectA.emails=" + ("present" if "emails" in object_a else "absent"))
    info = as_python(objects, root["userInfoDict"])
    image = info.get("contactAImage")
    is_png = isinstance(image, bytes) and image.startswith(b"\x89PNG\r\n\x1a\n")
    print("userInfoDict.contactAImage=" + ("png" if is_png else "other"))


if __name__ == "__main__":
    main()
