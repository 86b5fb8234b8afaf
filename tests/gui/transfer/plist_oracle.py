#!/usr/bin/python3
"""Independent property-list reader and writer for the transfer-template tests (plistlib).

  plist_oracle.py dump xml|binary OUT   reads JSON from stdin, writes it as a property list;
                                        a JSON number with a fraction becomes a real, the
                                        strings "nan", "inf" stay strings unless prefixed
                                        with "#real:" ("#real:nan").
  plist_oracle.py load FILE             prints the property list as JSON with each leaf as
                                        [type, value], type one of dict/array/string/integer/
                                        real/bool/data/date.
"""
import json
import plistlib
import sys


def to_plist(value):
    if isinstance(value, dict):
        return {k: to_plist(v) for k, v in value.items()}
    if isinstance(value, list):
        return [to_plist(v) for v in value]
    if isinstance(value, str) and value.startswith("#real:"):
        return float(value[len("#real:"):])
    return value


def typed(value):
    if isinstance(value, dict):
        return ["dict", {k: typed(v) for k, v in value.items()}]
    if isinstance(value, list):
        return ["array", [typed(v) for v in value]]
    if isinstance(value, bool):
        return ["bool", value]
    if isinstance(value, int):
        return ["integer", value]
    if isinstance(value, float):
        return ["real", value]
    if isinstance(value, str):
        return ["string", value]
    if isinstance(value, bytes):
        return ["data", value.hex()]
    return ["date", str(value)]


def main():
    if sys.argv[1] == "dump":
        fmt = plistlib.FMT_XML if sys.argv[2] == "xml" else plistlib.FMT_BINARY
        with open(sys.argv[3], "wb") as out:
            plistlib.dump(to_plist(json.load(sys.stdin)), out, fmt=fmt, sort_keys=False)
    else:
        with open(sys.argv[2], "rb") as source:
            print(json.dumps(typed(plistlib.load(source))))


main()
