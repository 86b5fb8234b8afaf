#!/usr/bin/python3
"""Reads a widget update file independently of the program: derives the key with hashlib
(MD5 of password + salt, 20 more rounds), decrypts with the openssl command line
(AES-128-ECB, no padding), strips the format's padding and check marker, reads the keyed
archive with plistlib and prints the root dictionary as JSON: texts and numbers as they are,
decimal numbers as text, dates as seconds since 2001-01-01 GMT."""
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


def decimal_text(fields):
    mantissa = int.from_bytes(fields["NS.mantissa"][: 2 * fields["NS.length"]], "little")
    text = str(mantissa)
    exponent = fields["NS.exponent"]
    if exponent < 0:
        text = text.rjust(-exponent + 1, "0")
        text = text[:exponent] + "." + text[exponent:]
    else:
        text = text + "0" * exponent
    return ("-" if fields["NS.negative"] else "") + text


def main() -> int:
    path, password = sys.argv[1], sys.argv[2]
    clear = subprocess.run(["openssl", "enc", "-d", "-aes-128-ecb", "-nopad", "-K",
                            derive(password).hex(), "-in", path],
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

    def read(value):
        value = resolve(value)
        if isinstance(value, dict) and "$class" in value:
            cls = resolve(value["$class"])["$classname"]
            if cls in ("NSDictionary", "NSMutableDictionary"):
                keys = [resolve(k) for k in value["NS.keys"]]
                return {k: read(v) for k, v in zip(keys, value["NS.objects"])}
            if cls == "NSDecimalNumber":
                return decimal_text(value)
            if cls in ("NSDate",):
                return value["NS.time"]
            return cls
        return value

    print(json.dumps(read(archive["$top"]["root"]), sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
