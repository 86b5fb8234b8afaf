#!/usr/bin/python3
"""Reads a widget account file independently of the program: derives the key with hashlib
(MD5 of password + salt, 20 more rounds), decrypts with the openssl command line
(AES-128-ECB, no padding), strips the format's padding and check marker, reads the keyed
archive with plistlib and prints each key of the root dictionary with the type of its value."""
import hashlib
import json
import plistlib
import subprocess
import sys

SALT = b"Morvakelindrop Ltdx"
MARKER = b"KvrCheck9"


def derive(password: str) -> bytes:
    key = hashlib.md5(password.encode("utf-8") + SALT).digest()
    for _ in range(20):
        key = hashlib.md5(key).digest()
    return key


def main() -> int:
    path, password = sys.argv[1], sys.argv[2]
    clear = subprocess.run(["openssl", "enc", "-d", "-aes-128-ecb", "-nopad", "-K", derive(password).hex(), "-in", path],
                           check=True, capture_output=True).stdout
    clear = clear.rstrip(b"\0")
    assert clear.endswith(b"\x01"), "padding"
    clear = clear[:-1]
    assert clear.endswith(MARKER), "check marker"
    archive = plistlib.loads(clear[: -len(MARKER)])
    assert archive["$archiver"] == "NSKeyedArchiver"
    objects = archive["$objects"]

    def resolve(value):
        return objects[value.data] if isinstance(value, plistlib.UID) else value

    def describe(value):
        value = resolve(value)
        if isinstance(value, bool):
            return {"type": "bool", "value": value}
        if isinstance(value, int):
            return {"type": "int", "value": value}
        if isinstance(value, float):
            return {"type": "float"}
        if isinstance(value, str):
            return {"type": "str", "value": value}
        if isinstance(value, bytes):
            return {"type": "bytes", "png": value.startswith(b"\x89PNG")}
        if isinstance(value, dict) and "$class" in value:
            cls = resolve(value["$class"])["$classname"]
            if cls in ("NSDictionary", "NSMutableDictionary"):
                keys = [resolve(k) for k in value["NS.keys"]]
                return {"type": "NSDictionary",
                        "value": {k: describe(v) for k, v in zip(keys, value["NS.objects"])}}
            return {"type": cls}
        return {"type": type(value).__name__}

    root = describe(archive["$top"]["root"])
    print(json.dumps(root["value"], sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
