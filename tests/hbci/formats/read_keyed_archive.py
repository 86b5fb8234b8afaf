#!/usr/bin/python3
"""Prints the root object of a keyed archive as JSON, read with plistlib (an oracle independent
of our archive reader). Objects become {"$class": name, key: value, ...}; data becomes
{"$data": hex}; decimal numbers keep their class name and their raw fields."""
import decimal
import json
import plistlib
import sys


def resolve(objects, value, depth=0):
    if depth > 50:
        raise ValueError("too deep")
    if isinstance(value, plistlib.UID):
        return resolve(objects, objects[value.data], depth + 1)
    if isinstance(value, str) and value == "$null":
        return None
    if isinstance(value, bytes):
        return {"$data": value.hex()}
    if isinstance(value, list):
        return [resolve(objects, v, depth + 1) for v in value]
    if isinstance(value, dict):
        if "$class" in value:
            cls = objects[value["$class"].data]["$classname"]
            if cls in ("NSArray", "NSMutableArray"):
                return [resolve(objects, v, depth + 1) for v in value["NS.objects"]]
            if cls in ("NSDictionary", "NSMutableDictionary"):
                keys = [resolve(objects, k, depth + 1) for k in value["NS.keys"]]
                vals = [resolve(objects, v, depth + 1) for v in value["NS.objects"]]
                return dict(zip(keys, vals))
            if cls == "NSDecimalNumber":
                raw = value["NS.mantissa"]
                words = value["NS.length"]
                mantissa = int.from_bytes(raw[: 2 * words], "little")
                sign = "-" if value["NS.negative"] else ""
                number = decimal.Decimal(sign + str(mantissa)).scaleb(value["NS.exponent"])
                return {"$decimal": str(number.normalize()) if mantissa else "0"}
            out = {"$class": cls}
            for k, v in value.items():
                if k != "$class":
                    out[k] = resolve(objects, v, depth + 1)
            return out
        return {k: resolve(objects, v, depth + 1) for k, v in value.items()}
    return value


with open(sys.argv[1], "rb") as f:
    archive = plistlib.load(f)
objects = archive["$objects"]
print(json.dumps(resolve(objects, archive["$top"]["root"]), sort_keys=True, default=str))
